// zorq-bench nodes N: creation and deletion cost of pins, resident memory per node, and what
// of it is still held once the delete is over and a frame has passed.
#include <stdlib.h>
#include "bench/bench.h"
#include "core/data.h"

static int npBenchNodes(int argc, char** argv)
{
	long count = npBenchCountArg(argc, argv, 0, 100000, 1);
	NPdata* data = npBenchData();

	long rssBefore = npBenchRssBytes();
	double t0 = npBenchNow();
	int made = npBenchBuildTrees(data, (int)count);
	double t1 = npBenchNow();
	long rssAfter = npBenchRssBytes();

	npBenchDeleteRoots(data);
	double t2 = npBenchNow();
	npNodeFreeRetired(data);	// what the next frame does: a large delete's memory goes back
	long rssDeleted = npBenchRssBytes();

	npBenchFigure("nodes", made, "nodes");
	npBenchFigure("create_ns_per_node", (t1 - t0) * 1e9 / made, "ns");
	npBenchFigure("delete_ns_per_node", (t2 - t1) * 1e9 / made, "ns");
	npBenchFigure("bytes_per_node", (double)(rssAfter - rssBefore) / made, "bytes");
	npBenchFigure("kept_after_delete_bytes_per_node", (double)(rssDeleted - rssBefore) / made, "bytes");
	npFreeData(data);
	return 0;
}

NP_BENCH_COMMAND(nodes, "nodes", "N", npBenchNodes);

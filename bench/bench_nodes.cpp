// zorq-bench nodes N: creation and deletion cost of pins, and resident memory per node.
#include <stdlib.h>
#include "bench/bench.h"
#include "core/data.h"

// Takes the clock and resident memory on either side of building the trees, then times their
// deletion, and divides each difference by the nodes actually made rather than the number asked
// for.
static int npBenchNodes(int argc, char** argv)
{
	long count = npBenchCountArg(argc, argv, 0, 100000, 1);
	NPdata* data = npBenchData();

	long rssBefore = npBenchRssBytes();
	double t0 = npBenchNow();
	int made = npBenchBuildTrees(data, (int)count);
	double t1 = npBenchNow();
	// Read while the nodes still exist, before the deletion below.
	long rssAfter = npBenchRssBytes();

	npBenchDeleteRoots(data);
	double t2 = npBenchNow();

	npBenchFigure("nodes", made, "nodes");
	npBenchFigure("create_ns_per_node", (t1 - t0) * 1e9 / made, "ns");
	npBenchFigure("delete_ns_per_node", (t2 - t1) * 1e9 / made, "ns");
	npBenchFigure("bytes_per_node", (double)(rssAfter - rssBefore) / made, "bytes");
	npFreeData(data);
	return 0;
}

NP_BENCH_COMMAND(nodes, "nodes", "N", npBenchNodes);

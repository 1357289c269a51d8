// zorq-bench nodes N [draw]: creation and deletion cost of pins, resident memory per node, and
// what of it is still held once the delete is over and a frame has passed. With `draw` the
// nodes are built in a window and drawn a few frames first, so the bytes a node are given
// with and without the draw state.
#include <stdlib.h>
#include <string.h>
#include <GL/freeglut.h>
#include "bench/bench.h"
#include "core/data.h"
#include "core/frame.h"
#include "render/draw.h"

static int npBenchNodes(int argc, char** argv)
{
	long count = npBenchCountArg(argc, argv, 0, 100000, 1);
	bool draw = argc > 1 && strcmp(argv[1], "draw") == 0;
	int muted = -1;
	NPdata* data = draw ? npBenchOpenWindow("nodes", 1280, 1024, &muted) : npBenchData();
	if (!data) return 1;

	long rssBefore = npBenchRssBytes();
	double t0 = npBenchNow();
	int made = npBenchBuildTrees(data, (int)count);
	double t1 = npBenchNow();
	long rssAfter = npBenchRssBytes();
	long rssDrawn = rssAfter;
	if (draw) {
		for (int f = 0; f < 3; f++) {
			npFrameUpdate(data);
			npDrawFrame(data);
			glutSwapBuffers();
			glFinish();
		}
		rssDrawn = npBenchRssBytes();
	}

	double t2a = npBenchNow();
	npBenchDeleteRoots(data);
	double t2 = npBenchNow();
	npNodeFreeRetired(data);	// what the next frame does: a large delete's memory goes back
	long rssDeleted = npBenchRssBytes();
	if (muted >= 0) npBenchUnmute(muted);

	npBenchFigure("nodes", made, "nodes");
	npBenchFigure("create_ns_per_node", (t1 - t0) * 1e9 / made, "ns");
	npBenchFigure("delete_ns_per_node", (t2 - t2a) * 1e9 / made, "ns");
	npBenchFigure("bytes_per_node", (double)(rssAfter - rssBefore) / made, "bytes");
	if (draw)
		npBenchFigure("bytes_per_node_drawing", (double)(rssDrawn - rssBefore) / made, "bytes");
	npBenchFigure("kept_after_delete_bytes_per_node", (double)(rssDeleted - rssBefore) / made, "bytes");
	if (draw) npBenchCloseWindow(data);
	else npFreeData(data);
	return 0;
}

NP_BENCH_COMMAND(nodes, "nodes", "N [draw]", npBenchNodes);

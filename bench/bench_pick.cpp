// zorq-bench pick N [REPEATS]: the latency of one pick (the identifier-colour frame, the
// pixel read back and the click action on the node found) against one normal frame of the
// same scene, N nodes in 9-node trees in a real window (Xvfb will do). Picks and frames
// alternate, so both see the same state of a shared machine.
#include <GL/freeglut.h>
#include "bench/bench.h"
#include "core/data.h"
#include "core/frame.h"
#include "render/draw.h"

static int npBenchPick(int argc, char** argv)
{
	long count = npBenchCountArg(argc, argv, 0, 10000, 9);
	int repeats = (int)npBenchArg(argc, argv, 1, 10, 1);
	int saved;
	NPdata* data = npBenchOpenWindow("pick", 0, 0, &saved);
	if (!data) return 1;
	int made = npBenchBuildTrees(data, (int)count);
	npBenchLayoutBlock(data);
	npFrameUpdate(data);
	npDrawFrame(data);
	glFinish();
	// the middle of the window, where the block is
	int x = data->io.gl.windowSize[0] / 2, y = data->io.gl.windowSize[1] / 2;
	npPickAt(data, x, y);	// warm up: the first pick selects the node, later ones find it selected
	int picked = data->io.gl.pickID;

	double pickTime = 0.0, frameTime = 0.0;
	for (int r = 0; r < repeats; r++) {
		glFinish();
		double t0 = npBenchNow();
		npPickAt(data, x, y);	// the read-back waits for the frame
		double t1 = npBenchNow();
		npDrawFrame(data);
		glFinish();
		double t2 = npBenchNow();
		pickTime += t1 - t0;
		frameTime += t2 - t1;
	}
	npBenchUnmute(saved);

	double pickMs = 1e3 * pickTime / repeats, frameMs = 1e3 * frameTime / repeats;
	npBenchFigure("nodes", (double)made, "nodes");
	npBenchFigure("picked_id", (double)picked, "id");
	npBenchFigure("pick_ms", pickMs, "ms");
	npBenchFigure("frame_ms", frameMs, "ms");
	npBenchFigure("pick_to_frame", pickMs / frameMs, "ratio");
	npBenchCloseWindow(data);
	return 0;
}

NP_BENCH_COMMAND(pick, "pick", "N [REPEATS]", npBenchPick);

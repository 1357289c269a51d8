// zorq-bench layout N E [window]: the force layout of a random graph of N nodes and E edges
// (a chain through every node, the other edges mostly between near node numbers, one in
// eight anywhere). Prints the seconds to settle, one step through the octree against one
// step of the all-pairs sum it replaces, and the quality figures of the layout tests. With
// "window", the graph also goes through the program's own load of an edge list into a
// window, and the frame rate while it unfolds is set against the frame rate once it is done.
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include <vector>
#include <GL/freeglut.h>
#include "bench/bench.h"
#include "core/data.h"
#include "core/frame.h"
#include "core/work_crew.h"
#include "data/file_load.h"
#include "render/draw.h"
#include "scene/layout.h"
#include "scene/layout_engine.h"
#include "tests/scene/layout_graphs.h"

namespace {

// Seconds of the all-pairs repulsion for `sample` nodes against all others, scaled to all.
double npBenchPairStep(const float* pos, int count, int sample)
{
	double t0 = npBenchNow();
	volatile float sink = 0;
	for (int k = 0; k < sample; k++) {
		int i = (int)((long)k * count / sample);
		float f[3] = {0, 0, 0};
		for (int j = 0; j < count; j++) {
			if (j == i) continue;
			float dx = pos[3 * i] - pos[3 * j], dy = pos[3 * i + 1] - pos[3 * j + 1];
			float dz = pos[3 * i + 2] - pos[3 * j + 2];
			float d2 = dx * dx + dy * dy + dz * dz + 1e-9f;
			float s = 1.0f / (d2 * d2);
			f[0] += dx * s; f[1] += dy * s; f[2] += dz * s;
		}
		sink = sink + f[0] + f[1] + f[2];
	}
	return (npBenchNow() - t0) * count / sample;
}

std::vector<float> npBenchLayOut(const NPtestGraph& g, uint64_t seed, double* seconds, int* steps)
{
	NPlayoutEngine engine;
	std::vector<float> pos(3 * (size_t)g.count + 3);
	double t0 = npBenchNow();
	if (!npLayoutEngineInit(&engine, g.count, g.start.data(), g.target.data(), seed)) return pos;
	while (npLayoutEngineStep(&engine)) {}
	if (seconds) *seconds = npBenchNow() - t0;
	if (steps) *steps = engine.steps;
	npLayoutEnginePositions(&engine, pos.data(), kNPlayoutEdgeLength);
	npLayoutEngineFree(&engine);
	return pos;
}

// The frame rate of the window while the loaded graph is laid out, and after.
int npBenchLayoutWindow(const NPtestGraph& g)
{
	int saved;
	NPdata* data = npBenchOpenWindow("layout", 1280, 1024, &saved);
	if (!data) return 1;
	char path[] = "/tmp/zorq-bench-layout-XXXXXX.csv";
	int fd = mkstemps(path, 4);
	FILE* f = fd >= 0 ? fdopen(fd, "w") : nullptr;
	if (!f) {
		npBenchUnmute(saved);
		fprintf(stderr, "zorq-bench layout: cannot write the edge list\n");
		npBenchCloseWindow(data);
		return 1;
	}
	fprintf(f, "source,target\n");
	for (auto& e : g.edges) fprintf(f, "n%d,n%d\n", e.first, e.second);
	fclose(f);
	double t0 = npBenchNow();
	npLoadFile(path, data);
	while (npLoadRunning() > 0) {	// the window goes on drawing while the table loads
		npFrameUpdate(data);
		npDrawFrame(data);
		glutSwapBuffers();
		glFinish();
	}
	double loaded = npBenchNow() - t0;
	unlink(path);
	// the camera stands back far enough to see the whole graph
	NPnode* cam = data->map.currentCam;
	float reach = kNPlayoutEdgeLength * 2.0f * cbrtf((float)g.count);
	if (cam) {
		cam->translate = {0.0f, -reach * 2.0f, reach};
		cam->rotate = {60.0f, 0.0f, 0.0f};
	}
	int frames = 0, framesAfter = 0;
	double t1 = npBenchNow(), worst = 0;
	bool started = false;
	while (npBenchNow() - t1 < 120.0) {
		double f0 = npBenchNow();
		npFrameUpdate(data);
		npDrawFrame(data);
		glutSwapBuffers();
		glFinish();
		double took = npBenchNow() - f0;
		bool running = npLayoutRunning(nullptr, nullptr);
		started = started || running;
		if (!running && started) break;
		if (running) {
			frames++;
			if (took > worst) worst = took;
		}
	}
	double laying = npBenchNow() - t1;
	double t2 = npBenchNow();
	while (framesAfter < 20) {
		npFrameUpdate(data);
		npDrawFrame(data);
		glutSwapBuffers();
		glFinish();
		framesAfter++;
	}
	double after = npBenchNow() - t2;
	npBenchUnmute(saved);
	npBenchFigure("window_load_s", loaded, "s");
	npBenchFigure("window_settle_s", laying, "s");
	npBenchFigure("window_fps_while_laying_out", frames / (laying > 0 ? laying : 1), "fps");
	npBenchFigure("window_slowest_frame_while_laying_out", worst, "s");
	npBenchFigure("window_fps_after", framesAfter / (after > 0 ? after : 1), "fps");
	npBenchFigure("window_fps_ratio_while_to_after",
		(frames / (laying > 0 ? laying : 1)) / (framesAfter / (after > 0 ? after : 1)), "x");
	npBenchCloseWindow(data);
	return 0;
}

// Whether any argument from `from` on is `word`.
bool npBenchHasWord(int argc, char** argv, int from, const char* word)
{
	for (int i = from; i < argc; i++)
		if (strcmp(argv[i], word) == 0) return true;
	return false;
}

// Seconds a frame of the window over `frames` frames.
double npBenchGraphFrames(NPdata* data, int frames)
{
	double t0 = npBenchNow();
	for (int f = 0; f < frames; f++) {
		npFrameUpdate(data);
		npDrawFrame(data);
		glutSwapBuffers();
		glFinish();
	}
	return (npBenchNow() - t0) / frames;
}

void npBenchHideKind(NPdata* data, bool links, int hide)
{
	for (int id = 1; id < kNPnodeMax; id++) {
		NPnode* node = data->map.nodeID[id];
		if (!node || (node->type == kNPnodeLink) != links) continue;
		if (node->type != kNPnodeLink && node->type != kNPnodePin) continue;
		node->hide = hide;
	}
}

// The graph loaded into the window and its layout paused after 8 s ("settled": run to its
// end; "drawn": frames drawn while it loads; "far": the camera farther off): seconds a frame
// as it is, without the heads-up display, without the links and without the nodes.
int npBenchLayoutDraw(int argc, char** argv)
{
	long count = npBenchCountArg(argc, argv, 0, 100000, 2);
	long edges = npBenchArg(argc, argv, 1, count * 5, count - 1);
	int frames = (int)npBenchArg(argc, argv, 2, 3, 1);
	NPtestGraph g = npTestRandomGraph((int)count, (int)edges, 4);
	int saved;
	NPdata* data = npBenchOpenWindow("layout-draw", 1280, 1024, &saved);
	if (!data) return 1;
	char path[] = "/tmp/zorq-bench-layout-XXXXXX.csv";
	int fd = mkstemps(path, 4);
	FILE* f = fd >= 0 ? fdopen(fd, "w") : nullptr;
	if (!f) {
		npBenchUnmute(saved);
		npBenchCloseWindow(data);
		return 1;
	}
	fprintf(f, "source,target\n");
	for (auto& e : g.edges) fprintf(f, "n%d,n%d\n", e.first, e.second);
	fclose(f);
	npLoadFile(path, data);
	bool drawn = npBenchHasWord(argc, argv, 3, "drawn");	// frames while it loads, as the window does
	while (npLoadRunning() > 0) {
		npFrameUpdate(data);
		if (drawn) {
			npDrawFrame(data);
			glutSwapBuffers();
			glFinish();
		}
	}
	unlink(path);
	// a few hundred steps, then still; or to the end with a fourth argument
	double t0 = npBenchNow();
	bool settled = npBenchHasWord(argc, argv, 3, "settled");
	bool started = false;
	while (settled ? npBenchNow() - t0 < 120.0 : npBenchNow() - t0 < 8.0) {
		npFrameUpdate(data);
		bool running = npLayoutRunning(nullptr, nullptr);
		started = started || running;
		if (settled && started && !running) break;
	}
	if (!settled) npLayoutPause(data, true);
	// the camera where the layout put it, seeing the whole graph; or, with "far", where the
	// layout benchmark puts it before the layout moves it
	if (npBenchHasWord(argc, argv, 3, "far") && data->map.currentCam) {
		float reach = kNPlayoutEdgeLength * 2.0f * cbrtf((float)g.count);
		data->map.currentCam->translate = {0.0f, -reach * 2.0f, reach};
		data->map.currentCam->rotate = {60.0f, 0.0f, 0.0f};
	}
	npBenchGraphFrames(data, 1);
	npBenchUnmute(saved);
	npBenchFigure("frame_s", npBenchGraphFrames(data, frames), "s");
	static const char* kLevels[kNPlodLevelCount] = {"full", "medium", "coarse", "points",
		"sprites", "culled"};
	for (int level = 0; level < kNPlodLevelCount; level++) {
		char name[64];
		snprintf(name, sizeof(name), "lod_%s", kLevels[level]);
		npBenchFigure(name, data->io.gl.lodCount[level], "shapes");
	}
	// the scale the layout gave the graph's nodes
	NPnode* first = data->map.nodeRootCount > kNPnodeRootUser ? data->map.nodeRoot[kNPnodeRootUser] : nullptr;
	if (first) npBenchFigure("node_scale", first->scale.x, "x");
	data->io.hud.drawHUD = 0;
	npBenchFigure("frame_without_hud_s", npBenchGraphFrames(data, frames), "s");
	npBenchHideKind(data, true, 1);
	npBenchFigure("frame_without_hud_links_s", npBenchGraphFrames(data, frames), "s");
	npBenchHideKind(data, true, 0);
	npBenchHideKind(data, false, 1);
	npBenchFigure("frame_without_hud_nodes_s", npBenchGraphFrames(data, frames), "s");
	npBenchCloseWindow(data);
	return 0;
}

int npBenchLayout(int argc, char** argv)
{
	long count = npBenchCountArg(argc, argv, 0, 10000, 2);
	long edges = npBenchArg(argc, argv, 1, count * 5, count - 1);
	bool window = argc > 2 && strcmp(argv[2], "window") == 0;
	NPtestGraph g = npTestRandomGraph((int)count, (int)edges, 4);
	double settle = 0;
	int steps = 0;
	std::vector<float> pos = npBenchLayOut(g, 9, &settle, &steps);
	npBenchFigure("nodes", (double)g.count, "nodes");
	npBenchFigure("edges", (double)(g.target.size() / 2), "edges");
	npBenchFigure("threads", npCrewSize(), "threads");
	npBenchFigure("settle_s", settle, "s");
	npBenchFigure("steps", steps, "steps");

	// one step's charges at the settled positions: through the octree, and by every pair
	NPoctree tree = {};
	double t0 = npBenchNow();
	npOctreeBuild(&tree, pos.data(), g.count);
	std::vector<float> force(3 * (size_t)g.count);
	for (int i = 0; i < g.count; i++)
		npOctreeRepulse(&tree, pos.data(), i, 0.9f, 1.0f, 0.0f, &force[3 * (size_t)i]);
	double octree = npBenchNow() - t0;
	npOctreeFree(&tree);
	int sample = g.count < 2000 ? g.count : 2000;
	double pairs = npBenchPairStep(pos.data(), g.count, sample);
	npBenchFigure("octree_step_one_thread_s", octree, "s");
	npBenchFigure("pair_sum_step_one_thread_s", pairs, "s");
	npBenchFigure("pair_sum_over_octree", pairs / (octree > 0 ? octree : 1e-9), "x");

	// the quality figures of the layout tests
	NPtestGraph clusters = npTestTwoClusters(60, 0.4, 78);
	std::vector<float> p = npBenchLayOut(clusters, 1, nullptr, nullptr);
	npBenchFigure("clusters_centre_distance_over_radius", npTestClusterSeparation(p.data(), 60), "x");
	NPtestGraph lattice = npTestLattice(20);
	p = npBenchLayOut(lattice, 11, nullptr, nullptr);
	npBenchFigure("lattice_six_nearest_are_neighbours", 100.0 * npTestNeighbourShare(lattice, p.data()), "%");
	int crossed = 0, trees = 0;
	for (int branches : {3, 4, 6})
		for (uint64_t seed = 1; seed <= 8; seed++) {
			std::vector<int> branchOf;
			NPtestGraph t = npTestTree(branches, 6, &branchOf);
			p = npBenchLayOut(t, seed, nullptr, nullptr);
			crossed += npTestCrossedBranches(p.data(), branchOf, branches) > 0;
			trees++;
		}
	npBenchFigure("trees_with_crossed_branches", 100.0 * crossed / trees, "%");
	if (window) return npBenchLayoutWindow(g);
	return 0;
}

}	// namespace

NP_BENCH_COMMAND(layout, "layout", "N E [window]", npBenchLayout);
NP_BENCH_COMMAND(layoutDraw, "layout-draw", "N E [FRAMES [settled] [drawn] [far]]", npBenchLayoutDraw);

// zorq-bench draw N [FRAMES]: the scene of N nodes in 9-node trees drawn in a real window
// (Xvfb will do), pacing off, each frame finished, at full detail; against it the bare cost
// of calling the same display lists the same number of times with one translate per call;
// then the same frames with level of detail, first from lists and points alone, then with
// small shapes as sprites, the share of their pixels that differ from the full-detail frame
// (at all, and by more than an eighth of a channel's range), and all of it once more from a
// camera that sees the whole scene.
// zorq-bench draw-lod N [FRAMES [default|overview]]: the program's own frames alone (level of
// detail, sprites), at the default camera and the overview (or the one view named), with the
// drawing thread's own CPU time a frame and each view's pixels against one full-detail frame;
// and full detail against itself with the camera turned by under a tenth of a pixel. Besides
// the shares that differ at all and by more than an eighth, `_near` counts the pixels with no
// match within 8 levels a channel among the other frame's pixels at most one pixel away, and
// `_near_visible` those with none within an eighth.
// zorq-bench draw-antialias N [FRAMES]: the same scene in a window with 4 samples a pixel
// where the display has them, its frames with sampling on against off, at both cameras.
// zorq-bench draw-memory N [FRAMES]: N tori in 9-node trees drawn in a 1280 x 1024 window,
// and the resident memory after building them, after the first frame and after the last.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <vector>
#include <GL/freeglut.h>
#include "bench/bench.h"
#include "core/data.h"
#include "core/frame.h"
#include "render/draw.h"
#include "render/antialias.h"
#include "scene/node_motion.h"

constexpr int kNPbenchOverviewFrames = 10;

struct NPbenchCall {
	float x, y, z;
	GLuint list;
};

// The lists a frame calls, one per drawn node, where the frame drew them; parents before
// children, links left out with what hangs below them.
static void npBenchGatherCalls(NPnode* root, GLuint base, std::vector<NPbenchCall>* calls)
{
	std::vector<NPnode*> stack = {root};
	while (!stack.empty()) {
		NPnode* node = stack.back();
		stack.pop_back();
		if (node->type == kNPnodeLink) continue;
		int code = node->geometry;
		if (!node->hide && code >= 0 && code < kNPgeoCount)
			calls->push_back({node->world.x, node->world.y, node->world.z, base + (GLuint)code});
		for (int i = npNodeChildCount(node) - 1; i >= 0; i--) {
			NPnode* child = npNodeChild(node, i);
			if (child) stack.push_back(child);
		}
	}
}

// The CPU seconds of the calling thread: what the frames cost it, waits for the rasteriser's
// threads and the crew left out.
static double npBenchThreadCpu()
{
	timespec t;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
	return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

static double sNPbenchMainCpu;	// of the last run of frames

static double npBenchFrames(int frames, void (*frame)(NPdata*, const std::vector<NPbenchCall>&),
	NPdata* data, const std::vector<NPbenchCall>& calls)
{
	double c0 = npBenchThreadCpu(), t0 = npBenchNow();
	for (int f = 0; f < frames; f++) {
		frame(data, calls);
		glFinish();
	}
	sNPbenchMainCpu = npBenchThreadCpu() - c0;
	return npBenchNow() - t0;
}

static void npBenchSceneFrame(NPdata* data, const std::vector<NPbenchCall>&)
{
	npDrawFrame(data);
}

static void npBenchBaselineFrame(NPdata* data, const std::vector<NPbenchCall>& calls)
{
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	for (const NPbenchCall& c : calls) {
		glPushMatrix();
		glTranslatef(c.x, c.y, c.z);
		glCallList(c.list);
		glPopMatrix();
	}
}

// The frame in the back buffer, RGB, bottom row first.
static std::vector<uint8_t> npBenchReadBack(NPdata* data)
{
	int w = data->io.gl.windowSize[0], h = data->io.gl.windowSize[1];
	std::vector<uint8_t> pixels((size_t)w * (size_t)h * 3);
	glReadBuffer(GL_BACK);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
	return pixels;
}

// A pixel differs visibly when a channel is off by more than this: an eighth of its range.
constexpr int kNPbenchVisibleStep = 32;

// A pixel matches nearby when some pixel of the other frame at most one pixel away has every
// channel within kNPbenchNearStep of it (`near`), or within kNPbenchVisibleStep (`nearVisible`).
constexpr int kNPbenchNearStep = 8;

struct NPbenchDiff {
	double any;	// the share of pixels that differ in any channel at all
	double visible;	// the share off by more than kNPbenchVisibleStep in a channel
	double near;	// the share that match no pixel of the other frame within one pixel
	double nearVisible;	// the same, off by more than kNPbenchVisibleStep
};

// Whether pixel (x, y) of `b` has a match in `a` within one pixel (see kNPbenchNearStep).
static bool npBenchMatchesNear(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
	int w, int h, int x, int y, int step)
{
	const uint8_t* q = &b[3 * ((size_t)y * (size_t)w + (size_t)x)];
	for (int dy = -1; dy <= 1; dy++)
		for (int dx = -1; dx <= 1; dx++) {
			int nx = x + dx, ny = y + dy;
			if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
			const uint8_t* p = &a[3 * ((size_t)ny * (size_t)w + (size_t)nx)];
			if (abs((int)p[0] - (int)q[0]) <= step && abs((int)p[1] - (int)q[1]) <= step
				&& abs((int)p[2] - (int)q[2]) <= step)
				return true;
		}
	return false;
}

static NPbenchDiff npBenchCompare(const NPdata* data, const std::vector<uint8_t>& full,
	const std::vector<uint8_t>& lod)
{
	int w = data->io.gl.windowSize[0], h = data->io.gl.windowSize[1];
	size_t pixels = full.size() / 3, differ = 0, visible = 0, far = 0, farVisible = 0;
	for (size_t i = 0; i < pixels; i++) {
		int most = 0;
		for (int c = 0; c < 3; c++) {
			int d = abs((int)full[3 * i + c] - (int)lod[3 * i + c]);
			most = d > most ? d : most;
		}
		differ += most > 0;
		visible += most > kNPbenchVisibleStep;
		int x = w > 0 ? (int)(i % (size_t)w) : 0, y = w > 0 ? (int)(i / (size_t)w) : 0;
		// either way: a shape left out and a shape added both count
		for (int k = 0; k < 2 && w > 0; k++) {
			int step = k == 0 ? kNPbenchNearStep : kNPbenchVisibleStep;
			if (most <= step) break;
			bool off = !npBenchMatchesNear(full, lod, w, h, x, y, step)
				|| !npBenchMatchesNear(lod, full, w, h, x, y, step);
			(k == 0 ? far : farVisible) += off;
		}
	}
	NPbenchDiff diff = {0.0, 0.0, 0.0, 0.0};
	if (pixels) {
		diff.any = (double)differ / (double)pixels;
		diff.visible = (double)visible / (double)pixels;
		diff.near = (double)far / (double)pixels;
		diff.nearVisible = (double)farVisible / (double)pixels;
	}
	return diff;
}

// How the level-of-detail frame differs from the full-detail one, with sprites or without.
static NPbenchDiff npBenchPixelDiff(NPdata* data, int sprites)
{
	data->io.gl.fullDetail = 1;
	npDrawFrame(data);
	std::vector<uint8_t> full = npBenchReadBack(data);
	data->io.gl.fullDetail = 0;
	data->io.gl.sprites = sprites;
	npDrawFrame(data);
	data->io.gl.sprites = 1;
	return npBenchCompare(data, full, npBenchReadBack(data));
}

// How full detail differs from itself when the camera turns by 0.005 degrees, which moves the
// picture by less than a tenth of a pixel: the floor below which no other drawing of the same
// view can come, however true to the shapes.
static NPbenchDiff npBenchFullDetailFloor(NPdata* data)
{
	NPnode* cam = data->map.currentCam;
	data->io.gl.fullDetail = 1;
	npDrawFrame(data);
	std::vector<uint8_t> full = npBenchReadBack(data);
	NPfloatXYZ rotate = cam->rotate;
	cam->rotate.y += 0.005f;
	npCameraMotion(cam, data);
	npDrawFrame(data);
	std::vector<uint8_t> turned = npBenchReadBack(data);
	cam->rotate = rotate;
	npCameraMotion(cam, data);
	data->io.gl.fullDetail = 0;
	return npBenchCompare(data, full, turned);
}

static void npBenchLodCounts(NPdata* data, const char* prefix)
{
	static const char* kNames[kNPlodLevelCount] = {"full", "medium", "coarse", "points", "sprites",
		"culled"};
	for (int level = 0; level < kNPlodLevelCount; level++) {
		char name[64];
		snprintf(name, sizeof(name), "%s%s", prefix, kNames[level]);
		npBenchFigure(name, data->io.gl.lodCount[level], "shapes");
	}
}

static double npBenchLodFrames(NPdata* data, int frames, int sprites)
{
	data->io.gl.fullDetail = 0;
	data->io.gl.sprites = sprites;
	npDrawFrame(data);	// the batch of points grows to its size once
	glFinish();
	std::vector<NPbenchCall> none;
	double t = npBenchFrames(frames, npBenchSceneFrame, data, none);
	data->io.gl.sprites = 1;
	return t;
}

// The level-of-detail figures of one view, `prefix` naming it: lists and points alone, then
// with sprites, each against the full-detail time of the same view.
static void npBenchLodFigures(NPdata* data, const char* prefix, int frames, double fullTime)
{
	char name[96];
	double listTime = npBenchLodFrames(data, frames, 0);
	NPbenchDiff listDiff = npBenchPixelDiff(data, 0);
	double lodTime = npBenchLodFrames(data, frames, 1);
	npBenchLodCounts(data, prefix);
	NPbenchDiff lodDiff = npBenchPixelDiff(data, 1);
	snprintf(name, sizeof(name), "draw_fps_%slists", prefix);
	npBenchFigure(name, frames / listTime, "fps");
	snprintf(name, sizeof(name), "%slists_pixel_diff", prefix);
	npBenchFigure(name, listDiff.any, "fraction");
	snprintf(name, sizeof(name), "%slists_pixel_diff_visible", prefix);
	npBenchFigure(name, listDiff.visible, "fraction");
	snprintf(name, sizeof(name), "draw_fps_%ssprites", prefix);
	npBenchFigure(name, frames / lodTime, "fps");
	snprintf(name, sizeof(name), "%ssprites_to_lists", prefix);
	npBenchFigure(name, listTime / lodTime, "ratio");
	if (fullTime > 0.0) {
		snprintf(name, sizeof(name), "%ssprites_to_full", prefix);
		npBenchFigure(name, fullTime / lodTime, "ratio");
	}
	snprintf(name, sizeof(name), "%spixel_diff", prefix);
	npBenchFigure(name, lodDiff.any, "fraction");
	snprintf(name, sizeof(name), "%spixel_diff_visible", prefix);
	npBenchFigure(name, lodDiff.visible, "fraction");
	npBenchFigure(prefix[0] == 'l' ? "draw_fps_lod" : "draw_fps_lod_overview", frames / lodTime, "fps");
}

// Puts the camera 450 units in front of the block, level with its middle, looking at it.
static void npBenchOverview(NPdata* data)
{
	NPnode* cam = data->map.currentCam;
	float top = 0.0f;
	for (int i = kNPnodeRootUser; i < data->map.nodeRootCount; i++) {
		float z = data->map.nodeRoot[i]->translate.z;
		top = z > top ? z : top;
	}
	cam->translate = {0.0f, -450.0f, 0.5f * top};
	cam->rotate = {90.0f, 0.0f, 0.0f};
	cam->rotate_rate = {0.0f, 0.0f, 0.0f};
	cam->translate_rate = {0.0f, 0.0f, 0.0f};
	npCameraMotion(cam, data);
}

static int npBenchDraw(int argc, char** argv)
{
	long count = npBenchCountArg(argc, argv, 0, 10000, 9);
	int frames = (int)npBenchArg(argc, argv, 1, 200, 1);
	int saved;
	NPdata* data = npBenchOpenWindow("draw", 0, 0, &saved);
	if (!data) return 1;
	int made = npBenchBuildTrees(data, (int)count);
	npBenchLayoutBlock(data);
	npFrameUpdate(data);
	data->io.gl.fullDetail = 1;
	npDrawFrame(data);	// warm up, and every node's world position for the baseline
	glFinish();
	npBenchUnmute(saved);

	std::vector<NPbenchCall> calls;
	calls.reserve((size_t)made);
	for (int i = kNPnodeRootUser; i < data->map.nodeRootCount; i++)
		npBenchGatherCalls(data->map.nodeRoot[i], data->io.gl.listBase, &calls);

	double drawTime = npBenchFrames(frames, npBenchSceneFrame, data, calls);
	double baseTime = npBenchFrames(frames, npBenchBaselineFrame, data, calls);
	double perNode = 1e9 / ((double)frames * (double)calls.size());

	npBenchFigure("nodes", (double)calls.size(), "nodes");
	npBenchFigure("draw_ns_per_node", drawTime * perNode, "ns");
	npBenchFigure("draw_fps", frames / drawTime, "fps");
	npBenchFigure("baseline_ns_per_node", baseTime * perNode, "ns");
	npBenchFigure("draw_to_baseline", drawTime / baseTime, "ratio");

	npBenchLodFigures(data, "lod_", frames, drawTime);

	// a camera that sees every node, most of them small; its frames are slow enough that a
	// few of them give the figure
	npBenchOverview(data);
	int overFrames = frames < kNPbenchOverviewFrames ? frames : kNPbenchOverviewFrames;
	data->io.gl.fullDetail = 1;
	std::vector<NPbenchCall> none;
	double overFullTime = npBenchFrames(overFrames, npBenchSceneFrame, data, none);
	double overBaseTime = npBenchFrames(overFrames, npBenchBaselineFrame, data, calls);
	npBenchFigure("draw_fps_overview", overFrames / overFullTime, "fps");
	npBenchFigure("baseline_fps_overview", overFrames / overBaseTime, "fps");
	npBenchLodFigures(data, "overview_", overFrames, overFullTime);
	npBenchCloseWindow(data);
	return 0;
}

NP_BENCH_COMMAND(draw, "draw", "N [FRAMES]", npBenchDraw);

static int npBenchDrawLod(int argc, char** argv)
{
	long count = npBenchCountArg(argc, argv, 0, 221184, 9);
	int frames = (int)npBenchArg(argc, argv, 1, 30, 1);
	int saved;
	NPdata* data = npBenchOpenWindow("draw-lod", 0, 0, &saved);
	if (!data) return 1;
	int made = npBenchBuildTrees(data, (int)count);
	npBenchLayoutBlock(data);
	npFrameUpdate(data);
	npBenchUnmute(saved);
	npBenchFigure("nodes", made, "nodes");
	const char* views[2] = {"default", "overview"};
	// a third argument names one view alone, for a profile of its frames
	const char* only = argc > 2 ? argv[2] : nullptr;
	for (int v = 0; v < 2; v++) {
		if (v == 1) npBenchOverview(data);
		if (only && strcmp(only, views[v]) != 0) continue;
		double lodTime = npBenchLodFrames(data, frames, 1);
		double mainCpu = sNPbenchMainCpu;
		NPbenchDiff diff = npBenchPixelDiff(data, 1);
		char name[96];
		snprintf(name, sizeof(name), "%s_fps", views[v]);
		npBenchFigure(name, frames / lodTime, "fps");
		snprintf(name, sizeof(name), "%s_main_thread_cpu_ms", views[v]);
		npBenchFigure(name, 1e3 * mainCpu / frames, "ms");
		snprintf(name, sizeof(name), "%s_pixel_diff", views[v]);
		npBenchFigure(name, diff.any, "fraction");
		snprintf(name, sizeof(name), "%s_pixel_diff_visible", views[v]);
		npBenchFigure(name, diff.visible, "fraction");
		snprintf(name, sizeof(name), "%s_pixel_diff_near", views[v]);
		npBenchFigure(name, diff.near, "fraction");
		snprintf(name, sizeof(name), "%s_pixel_diff_near_visible", views[v]);
		npBenchFigure(name, diff.nearVisible, "fraction");
		NPbenchDiff floor = npBenchFullDetailFloor(data);
		snprintf(name, sizeof(name), "%s_full_detail_turned_pixel_diff", views[v]);
		npBenchFigure(name, floor.any, "fraction");
		snprintf(name, sizeof(name), "%s_full_detail_turned_pixel_diff_visible", views[v]);
		npBenchFigure(name, floor.visible, "fraction");
		snprintf(name, sizeof(name), "%s_full_detail_turned_pixel_diff_near", views[v]);
		npBenchFigure(name, floor.near, "fraction");
		snprintf(name, sizeof(name), "%s_full_detail_turned_pixel_diff_near_visible", views[v]);
		npBenchFigure(name, floor.nearVisible, "fraction");
	}
	npBenchCloseWindow(data);
	return 0;
}

NP_BENCH_COMMAND(drawLod, "draw-lod", "N [FRAMES [default|overview]]", npBenchDrawLod);

static int npBenchDrawMemory(int argc, char** argv)
{
	long count = npBenchCountArg(argc, argv, 0, 1000000, 9);
	int frames = (int)npBenchArg(argc, argv, 1, 5, 1);
	int saved;
	NPdata* data = npBenchOpenWindow("draw-memory", 1280, 1024, &saved);
	if (!data) return 1;
	int made = npBenchBuildTrees(data, (int)count);
	for (int id = 1; id < kNPnodeMax; id++) {
		NPnode* node = data->map.nodeID[id];
		if (!node || node->type != kNPnodePin) continue;
		node->topo = kNPtopoTorus;
		node->geometry = kNPgeoTorus;
	}
	long built = npBenchRssBytes();

	long first = 0;
	double t0 = npBenchNow();
	for (int f = 0; f < frames; f++) {
		npFrameUpdate(data);
		npDrawFrame(data);
		glutSwapBuffers();
		glFinish();
		if (f == 0) first = npBenchRssBytes();
	}
	double t1 = npBenchNow();
	long last = npBenchRssBytes();
	npBenchUnmute(saved);
	const double mb = 1e6;
	npBenchFigure("nodes", made, "nodes");
	npBenchFigure("rss_built_mb", built / mb, "MB");
	npBenchFigure("rss_first_frame_mb", first / mb, "MB");
	npBenchFigure("rss_last_frame_mb", last / mb, "MB");
	npBenchFigure("drawing_growth_mb", (last - built) / mb, "MB");
	npBenchFigure("frame_s", (t1 - t0) / frames, "s");
	npBenchCloseWindow(data);
	return 0;
}

NP_BENCH_COMMAND(drawMemory, "draw-memory", "N [FRAMES]", npBenchDrawMemory);

static double npBenchAntialiasFrames(NPdata* data, int frames, int on)
{
	data->io.gl.antialias = on;
	npAntialiasApply(data);
	npDrawFrame(data);
	glFinish();
	std::vector<NPbenchCall> none;
	return npBenchFrames(frames, npBenchSceneFrame, data, none);
}

static int npBenchDrawAntialias(int argc, char** argv)
{
	long count = npBenchCountArg(argc, argv, 0, 10000, 9);
	int frames = (int)npBenchArg(argc, argv, 1, 50, 1);
	npAntialiasOption(nullptr);
	int saved;
	NPdata* data = npBenchOpenWindow("draw-antialias", 0, 0, &saved);
	if (!data) return 1;
	int made = npBenchBuildTrees(data, (int)count);
	npBenchLayoutBlock(data);
	npFrameUpdate(data);
	npBenchUnmute(saved);
	npBenchFigure("nodes", made, "nodes");
	npBenchFigure("window_samples", data->io.gl.windowSamples, "samples");
	const char* views[2] = {"default", "overview"};
	for (int v = 0; v < 2; v++) {
		if (v == 1) {
			npBenchOverview(data);
			frames = frames < kNPbenchOverviewFrames ? frames : kNPbenchOverviewFrames;
		}
		double off = npBenchAntialiasFrames(data, frames, 0);
		double on = npBenchAntialiasFrames(data, frames, 1);
		char name[64];
		snprintf(name, sizeof(name), "%s_fps_plain", views[v]);
		npBenchFigure(name, frames / off, "fps");
		snprintf(name, sizeof(name), "%s_fps_antialias", views[v]);
		npBenchFigure(name, frames / on, "fps");
		snprintf(name, sizeof(name), "%s_antialias_cost", views[v]);
		npBenchFigure(name, on / off, "ratio");
	}
	npBenchCloseWindow(data);
	return 0;
}

NP_BENCH_COMMAND(drawAntialias, "draw-antialias", "N [FRAMES]", npBenchDrawAntialias);

// The scene order of a pass: the main grid, the user trees (placed by the walk, a slice of
// roots per thread on large scenes, then replayed in order), the links, the point batch and
// the main grid's children: its sub-grids and the nodes a table hangs there.
#include <stdlib.h>
#include "core/data.h"
#include "core/work_crew.h"
#include "render/draw.h"
#include "render/draw_lod.h"
#include "render/draw_pass.h"

void npInitDrawState(NPdata* data)
{
	data = npData(data);
	for (int i = 0; i < data->io.linkPreQueCount; i++)
		if (data->io.linkPreQue[i]) data->io.linkPreQue[i]->linkDrawn = 0;
	data->io.linkQueCount = 0;
	data->io.linkPreQueCount = 0;
	data->io.hud.tagDrawCount = 0;
}

void npCloseDrawState(NPdata* data)
{
	data = npData(data);
	if (!data) return;
	NPgl* gl = &data->io.gl;
	free(gl->lodPoints);
	gl->lodPoints = nullptr;
	gl->lodPointCapacity = 0;
	for (int k = 0; k < kNPlinkWidthsMax; k++) {
		free(gl->linkVertices[k]);
		gl->linkVertices[k] = nullptr;
		gl->linkVertexCapacity[k] = 0;
	}
	if (gl->drawSlices) {
		for (int s = 0; s < 2 * kNPdrawSliceMax; s++) {
			free(gl->drawSlices[s].records);
			free(gl->drawSlices[s].points);
		}
		free(gl->drawSlices);
		gl->drawSlices = nullptr;
	}
}

// One stretch of roots: root ordinal k stands for root index first + k × step.
struct NPdrawJob {
	const NPdrawPass* pass;
	NPdrawSlice* slices;
	NPnode** roots;
	int first, step, count;
	int perSlice, sliceCount;
	int currentRoot;
};

static void npDrawSliceTask(void* argument, int begin, int end)
{
	const NPdrawJob* job = (const NPdrawJob*)argument;
	for (int s = begin; s < end; s++) {
		NPdrawWalk walk;
		npWalkBegin(&walk, job->pass, &job->slices[s]);
		int from = s * job->perSlice;
		int to = from + job->perSlice < job->count ? from + job->perSlice : job->count;
		for (int k = from; k < to; k++) {
			int i = job->first + k * job->step;
			NPnode* root = __atomic_load_n(&job->roots[i], __ATOMIC_RELAXED);
			if (root) npWalkTree(&walk, root, i == job->currentRoot);
		}
		npWalkEnd(&walk);
	}
}

static void npDrawRecordsLost(NPdata* data)
{
	static bool posted = false;	// every frame would repeat it
	if (posted) return;
	posted = true;
	npPostMsg(data, "err 5277 - out of memory for drawing: some shapes are not drawn", 1);
}

static void npDrawReplayChunk(NPdrawPass* pass, const NPdrawJob* job)
{
	for (int s = 0; s < job->sliceCount; s++) {
		if (job->slices[s].lost) npDrawRecordsLost(pass->data);
		npDrawReplay(pass, &job->slices[s]);
	}
}

// The roots of the stretch that begins at ordinal `done`: the first is short, since nothing
// can be replayed while it is walked.
static int npDrawChunkRoots(int done, int total)
{
	int roots = done == 0 ? kNPdrawFirstChunkRoots : kNPdrawChunkRoots;
	return total - done < roots ? total - done : roots;
}

// Sets `job` up for the stretch of roots from ordinal `done` on, in `slices`.
static void npDrawChunk(NPdrawJob* job, const NPdrawPass* pass, NPdrawSlice* slices, int sliceMax,
	int done, int total, int step)
{
	NPmap* map = &pass->data->map;
	job->pass = pass;
	job->slices = slices;
	job->roots = map->nodeRoot;
	job->first = kNPnodeRootUser + done * step;
	job->step = step;
	job->count = npDrawChunkRoots(done, total);
	job->currentRoot = map->currentPinRootIndex;
	int sliceCount = job->count < sliceMax ? job->count : sliceMax;
	job->perSlice = (job->count + sliceCount - 1) / sliceCount;
	job->sliceCount = (job->count + job->perSlice - 1) / job->perSlice;
}

// The user trees from root index 4 on, every `step`-th, a stretch of roots at a time. On a
// large scene the crew walks the next stretch while this thread replays the last one into
// OpenGL, so the two sets of slices take turns.
static void npDrawUserTrees(NPdrawPass* pass, int rootCount, int step)
{
	NPdata* data = pass->data;
	NPgl* gl = &data->io.gl;
	if (!gl->drawSlices)
		gl->drawSlices = (NPdrawSlice*)calloc(2 * kNPdrawSliceMax, sizeof(NPdrawSlice));
	NPdrawSlice single = {};	// when the slices cannot be had, one that lives for this pass
	bool shared = gl->drawSlices
		&& __atomic_load_n(&data->map.nodeCount, __ATOMIC_RELAXED) >= kNPdrawCrewNodes
		&& npCrewSize() > 1;
	int sliceMax = shared ? kNPdrawSliceMax : 1;
	NPdrawSlice* sets[2] = {&single, &single};
	if (gl->drawSlices) {
		sets[0] = gl->drawSlices;
		sets[1] = gl->drawSlices + kNPdrawSliceMax;
	}

	int total = (rootCount - kNPnodeRootUser + step - 1) / step;
	NPdrawJob jobs[2];
	npDrawChunk(&jobs[0], pass, sets[0], sliceMax, 0, total, step);
	if (shared) npCrewRun(jobs[0].sliceCount, 1, npDrawSliceTask, &jobs[0]);
	else npDrawSliceTask(&jobs[0], 0, 1);
	for (int done = 0, turn = 0; done < total; done += jobs[turn].count, turn ^= 1) {
		int next = done + jobs[turn].count;
		NPdrawJob* following = &jobs[turn ^ 1];
		if (next < total) {
			npDrawChunk(following, pass, sets[turn ^ 1], sliceMax, next, total, step);
			if (shared) npCrewStart(following->sliceCount, 1, npDrawSliceTask, following);
		}
		npDrawReplayChunk(pass, &jobs[turn]);
		if (next < total) {
			if (shared) npCrewWait();
			else npDrawSliceTask(following, 0, 1);
		}
	}
	free(single.records);
	free(single.points);
}

// A tree that hangs under the main grid itself, walked and replayed on this thread.
static void npDrawGridTree(NPdrawPass* pass, NPnode* root, NPdrawSlice* slice)
{
	NPdrawWalk walk;
	npWalkBegin(&walk, pass, slice);
	npWalkTree(&walk, root, false);
	npWalkEnd(&walk);
	if (slice->lost) npDrawRecordsLost(pass->data);
	npDrawReplay(pass, slice);
}

void npDrawNodes(NPdata* data)
{
	data = npData(data);
	NPmap* map = &data->map;
	NPio* io = &data->io;
	NPdrawPass pass;
	npDrawPassBegin(&pass, data);

	int rootCount = __atomic_load_n(&map->nodeRootCount, __ATOMIC_ACQUIRE);
	NPnode* grid = rootCount > kNPnodeRootGrid
		? __atomic_load_n(&map->nodeRoot[kNPnodeRootGrid], __ATOMIC_RELAXED) : nullptr;
	if (grid) npDrawGrid(&pass, grid, pass.view);

	int step = io->gl.subsample < 1 ? 1 : io->gl.subsample;
	if (rootCount > kNPnodeRootUser) npDrawUserTrees(&pass, rootCount, step);
	npLodPointsFlush(&pass);

	// a table may hang pins and links directly under the main grid: they are drawn as the
	// nodes they are, in world space like the sub-grids
	if (grid) {
		NPdrawSlice slice = {};
		npNodeEachChild(grid, [&](NPnode* sub) {
			if (sub->type == kNPnodeGrid) npDrawGrid(&pass, sub, pass.view);
			else if (sub->type == kNPnodeLink) npQueueLink(data, sub);
			else npDrawGridTree(&pass, sub, &slice);
			for (int k = 0; k < io->linkQueCount; k++) npDrawLink(&pass, io->linkQue[k]);
			io->linkQueCount = 0;
		});
		free(slice.records);
		free(slice.points);
		npLodPointsFlush(&pass);
	}
	// a link met only once this frame (its other end's tree skipped by subsample) is
	// forgotten only now: one end may hang under the grid, met after the user trees
	for (int k = 0; k < io->linkPreQueCount; k++) io->linkPreQue[k]->linkDrawn = 0;
	io->linkPreQueCount = 0;
	npPassLoad(pass.view);
	npLodPassEnd(&pass);
	npDrawPassEnd(&pass);
}

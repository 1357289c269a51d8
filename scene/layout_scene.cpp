// The layout in the scene: which nodes a layout takes, the frame step that runs it on the
// work crew and moves the nodes, its progress lines and the camera that follows a loaded
// graph (the console words are in console/console_words.cpp). Root pins are
// the graph's nodes (a root's position is its place in the world) and links between them
// its edges; a link whose end is a child node counts for that node's root.
#include <algorithm>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "scene/layout.h"
#include "scene/layout_engine.h"
#include "scene/node.h"
#include "core/data.h"
#include "core/os/os.h"

namespace {

struct NPlayoutScene {
	bool running, paused;
	NPlayoutEngine engine;
	int32_t* ids;	// node id of each engine node
	int count;
	int edges;
	float* pos;	// positions to apply, 3 per node
	double started, lastReport, busy;	// clock at start and last line; seconds stepped
	double lastEnd;	// clock when the last frame's steps ended
	// a loaded graph: the camera keeps the whole graph in view until the user moves it
	bool frameCamera;
	NPfloatXYZ cameraAt;
	// a loaded graph: its nodes and links are sized to the room the layout gives them
	bool fitLook;
	float fitted;	// the scale last given, 0 before the first
};

NPlayoutScene sLayout = {};
// a request from a loader, taken by the frame
int32_t* sRequestIds = nullptr;
int sRequestCount = 0;
NPosLock sRequestLock = {};

NPnode* npLayoutRootOf(NPnode* node)
{
	for (int guard = 0; node && node->parent && guard < kNPnodeMax; guard++) node = node->parent;
	return node;
}

// Forgets the layout; the pause stays, as the channels' does.
void npLayoutClear()
{
	bool paused = sLayout.paused;
	npLayoutEngineFree(&sLayout.engine);
	free(sLayout.ids);
	free(sLayout.pos);
	memset(&sLayout, 0, sizeof(sLayout));
	sLayout.paused = paused;
}

// The other end's root of a link listed at `root`, or null.
NPnode* npLayoutOtherEnd(NPnode* root, NPnode* link)
{
	if (!link || link->type != kNPnodeLink) return nullptr;
	NPnode* a = npLayoutRootOf(link->parent);
	NPnode* b = npLayoutRootOf(npNodeChild(link, 0));
	if (!a || !b) return nullptr;
	return a == root ? b : b == root ? a : nullptr;
}

bool npLayoutIsGraphNode(NPdata* data, NPnode* node)
{
	if (!node || node->parent || node->type != kNPnodePin) return false;
	return node != data->map.nodeRoot[kNPnodeRootNull];
}

// Builds the engine from the nodes with these ids; takes the array.
bool npLayoutBegin(NPdata* data, int32_t* ids, int count)
{
	npLayoutClear();
	NPmap* map = &data->map;
	// index of each taken node by id; 0 = not taken
	int32_t* indexOf = (int32_t*)calloc((size_t)kNPnodeMax, sizeof(int32_t));
	if (!indexOf) {
		free(ids);
		npPostMsgAllocFailed(data, (long long)sizeof(int32_t) * kNPnodeMax, "the layout", kNPallocNamed);
		return false;
	}
	int n = 0;
	for (int k = 0; k < count; k++) {
		int id = ids[k];
		if (id <= 0 || id >= kNPnodeMax || indexOf[id]) continue;
		if (!npLayoutIsGraphNode(data, map->nodeID[id])) continue;
		ids[n++] = id;
		indexOf[id] = n;
	}
	// edges, each seen from both ends: counted first, then filled
	int* start = (int*)calloc((size_t)n + 1, sizeof(int));
	if (!start) {
		free(indexOf);
		free(ids);
		return false;
	}
	int* target = nullptr;
	for (int pass = 0; pass < 2; pass++) {
		int* fill = nullptr;
		if (pass == 1) {
			for (int i = 0; i < n; i++) start[i + 1] += start[i];
			target = (int*)malloc(sizeof(int) * (size_t)(start[n] > 0 ? start[n] : 1));
			fill = (int*)malloc(sizeof(int) * ((size_t)n + 1));
			if (!target || !fill) {
				free(target);
				free(fill);
				target = nullptr;
				break;
			}
			memcpy(fill, start, sizeof(int) * ((size_t)n + 1));
		}
		for (int i = 0; i < n; i++) {
			NPnode* root = map->nodeID[ids[i]];
			int children = npNodeChildCount(root);
			for (int c = 0; c < children; c++) {
				NPnode* other = npLayoutOtherEnd(root, npNodeChild(root, c));
				if (!other || other == root || other->id <= 0 || other->id >= kNPnodeMax) continue;
				int j = indexOf[other->id] - 1;
				if (j < 0 || map->nodeID[other->id] != other) continue;
				if (pass == 0) start[i + 1]++;
				else target[fill[i]++] = j;
			}
		}
		if (pass == 1) {
			// a link is listed at both ends, and two nodes may share several links: each
			// neighbour once
			int write = 0;
			for (int i = 0; i < n; i++) {
				int b = start[i], e = fill[i];
				start[i] = write;
				std::sort(target + b, target + e);
				for (int k = b; k < e; k++)
					if (k == b || target[k] != target[k - 1]) target[write++] = target[k];
			}
			start[n] = write;
			free(fill);
			sLayout.edges = write / 2;
			bool ok = npLayoutEngineInit(&sLayout.engine, n, start, target, 1);
			free(target);
			target = nullptr;
			free(start);
			free(indexOf);
			sLayout.pos = (float*)malloc(sizeof(float) * 3 * ((size_t)n + 1));
			if (!ok || !sLayout.pos) {
				free(ids);
				npLayoutClear();
				npPostMsgAllocFailed(data, (long long)n * 64, "the layout", kNPallocNamed);
				return false;
			}
			sLayout.ids = ids;
			sLayout.count = n;
			sLayout.running = true;
			sLayout.started = nposGetTime();
			sLayout.lastReport = sLayout.started;
			npPostMsgf(data, kNPmsgStatus, "layout: %d nodes, %d links, %d levels%s", n,
				sLayout.edges, sLayout.engine.levels, sLayout.paused ? ", paused (Space goes on)" : "");
			return true;
		}
	}
	free(start);
	free(indexOf);
	free(ids);
	npPostMsgAllocFailed(data, (long long)n * 16, "the layout", kNPallocNamed);
	return false;
}

// Puts the camera where it sees a ball of `radius` about `centre`: looking down at 30
// degrees from the front (the tilt of the front preset less 60), its far plane behind it.
void npLayoutFrameCamera(NPdata* data, NPfloatXYZ centre, float radius)
{
	NPlayoutScene* s = &sLayout;
	NPnode* cam = data->map.currentCam;
	if (!cam || cam->type != kNPnodeCamera) return;
	if (s->cameraAt.x != cam->translate.x || s->cameraAt.y != cam->translate.y
		|| s->cameraAt.z != cam->translate.z) {
		if (s->cameraAt.x != 0.0f || s->cameraAt.y != 0.0f || s->cameraAt.z != 0.0f) {
			s->frameCamera = false;	// the user has moved it: it stays theirs
			return;
		}
	}
	NPcamera* record = (NPcamera*)cam->data;
	float half = record && record->fov > 1.0f ? record->fov * 0.5f : 17.5f;
	float distance = 1.1f * radius / sinf(half / 57.29578f) + 10.0f;
	const float tilt = 60.0f;
	cam->translate = {centre.x, centre.y - distance * sinf(tilt / 57.29578f),
		centre.z + distance * cosf(tilt / 57.29578f)};
	cam->rotate = {tilt, 0.0f, 0.0f};
	cam->translate_rate = {0.0f, 0.0f, 0.0f};
	cam->rotate_rate = {0.0f, 0.0f, 0.0f};
	if (record && record->clip_far < 2.0f * distance + 2.0f * radius)
		record->clip_far = 2.0f * distance + 2.0f * radius;
	s->cameraAt = cam->translate;
}

// Sizes the laid-out nodes and their links' cylinders by `scale` against the sizes they were
// made with (a node table's sizes, an edge's weight), when it has moved by more than a
// twentieth since it was last given: a big graph shrinks and grows with its layout, and the
// camera that follows it keeps its nodes the same size in the window.
void npLayoutFitLook(NPdata* data, float scale)
{
	NPlayoutScene* s = &sLayout;
	float last = s->fitted > 0.0f ? s->fitted : 1.0f;
	if (fabsf(scale - last) <= 0.05f * last) return;
	s->fitted = scale;
	float by = scale / last;
	for (int i = 0; i < s->count; i++) {
		NPnode* node = data->map.nodeID[s->ids[i]];
		if (!node || !npLayoutIsGraphNode(data, node)) continue;
		node->scale = {node->scale.x * by, node->scale.y * by, node->scale.z * by};
		int children = npNodeChildCount(node);
		for (int c = 0; c < children; c++) {
			NPnode* link = npNodeChild(node, c);
			if (!link || link->type != kNPnodeLink || link->parent != node) continue;
			link->ratio *= by;
		}
	}
}

// Moves the nodes to the engine's positions: centred over the grid, the lowest on it.
void npLayoutApply(NPdata* data)
{
	NPlayoutScene* s = &sLayout;
	if (s->count == 0) return;
	npLayoutEnginePositions(&s->engine, s->pos, kNPlayoutEdgeLength);
	float low = INFINITY;
	for (int i = 0; i < s->count; i++) low = fminf(low, s->pos[3 * i + 2]);
	float radius = 0.0f, high = 0.0f;
	for (int i = 0; i < s->count; i++) {
		NPnode* node = data->map.nodeID[s->ids[i]];
		float z = s->pos[3 * i + 2] - low;
		high = fmaxf(high, z);
		if (!node || !npLayoutIsGraphNode(data, node)) continue;	// deleted meanwhile
		node->translate = {s->pos[3 * i], s->pos[3 * i + 1], z};
	}
	for (int i = 0; i < s->count; i++) {
		float dx = s->pos[3 * i], dy = s->pos[3 * i + 1], dz = s->pos[3 * i + 2] - low - 0.5f * high;
		radius = fmaxf(radius, sqrtf(dx * dx + dy * dy + dz * dz));
	}
	if (s->fitLook) npLayoutFitLook(data, npLayoutFittedScale(radius, s->count));
	if (s->frameCamera) npLayoutFrameCamera(data, {0.0f, 0.0f, 0.5f * high}, radius);
}

void npLayoutReport(NPdata* data, const char* what)
{
	NPlayoutEngine* e = &sLayout.engine;
	npPostMsgf(data, kNPmsgStatus, "layout %s: step %d, level %d of %d, energy %.4g", what,
		e->steps, e->levels - e->current, e->levels, e->energy);
}

}	// namespace

float npLayoutFittedScale(float radius, int count)
{
	if (count < 2 || !(radius > 0.0f)) return 1.0f;
	// the side of the cube each node has to itself in a ball of that radius
	float room = radius * cbrtf(4.18879f / (float)count);
	float scale = room * kNPlayoutNodeRoom / kNPlayoutPinHeight;
	if (!(scale < 1.0f)) return 1.0f;
	return scale > kNPlayoutScaleMin ? scale : kNPlayoutScaleMin;
}

void npLayoutRequest(NPdata* data, int32_t* ids, int count)
{
	nposLock(&sRequestLock);
	free(sRequestIds);
	sRequestCount = count;
	__atomic_store_n(&sRequestIds, ids, __ATOMIC_RELEASE);	// the frame looks without the lock
	nposUnlock(&sRequestLock);
}

bool npLayoutStart(NPdata* data, bool wholeScene)
{
	data = npData(data);
	NPmap* map = &data->map;
	int roots = map->nodeRootCount;
	int32_t* ids = (int32_t*)malloc(sizeof(int32_t) * (size_t)(roots > 0 ? roots : 1));
	if (!ids) return false;
	int n = 0;
	if (wholeScene) {
		for (int r = kNPnodeRootUser; r < roots; r++)
			if (npLayoutIsGraphNode(data, map->nodeRoot[r])) ids[n++] = map->nodeRoot[r]->id;
	} else {
		// the roots reached through links from the current node's root, breadth first
		NPnode* first = npLayoutRootOf(map->currentNode);
		char* seen = first && npLayoutIsGraphNode(data, first)
			? (char*)calloc((size_t)kNPnodeMax, 1) : nullptr;
		if (seen) {
			ids[n++] = first->id;
			seen[first->id] = 1;
			for (int head = 0; head < n; head++) {
				NPnode* root = map->nodeID[ids[head]];
				int children = npNodeChildCount(root);
				for (int c = 0; c < children; c++) {
					NPnode* other = npLayoutOtherEnd(root, npNodeChild(root, c));
					if (!other || other->id <= 0 || other->id >= kNPnodeMax || seen[other->id]) continue;
					if (!npLayoutIsGraphNode(data, other) || n >= roots) continue;
					seen[other->id] = 1;
					ids[n++] = other->id;
				}
			}
			free(seen);
		}
	}
	if (n < 2) {
		free(ids);
		npPostMsg(data, wholeScene ? "warn 4930 - layout: the scene has no nodes to lay out"
			: "warn 4931 - layout: the current node is not linked to other root nodes "
			"(\"layout all\" lays out the whole scene)", kNPmsgWarn);
		return false;
	}
	return npLayoutBegin(data, ids, n);
}

void npLayoutStop(NPdata* data)
{
	data = npData(data);
	if (!sLayout.running) {
		npPostMsg(data, "layout: none running", kNPmsgStatus);
		return;
	}
	npLayoutReport(data, "stopped");
	npLayoutClear();
}

void npLayoutPause(NPdata* data, bool paused)
{
	sLayout.paused = paused;
	if (sLayout.running) npLayoutReport(npData(data), paused ? "paused" : "resumed");
}

bool npLayoutRunning(int* steps, float* energy)
{
	if (steps) *steps = sLayout.engine.steps;
	if (energy) *energy = sLayout.engine.energy;
	return sLayout.running;
}

bool npLayoutMoving()
{
	return (sLayout.running && !sLayout.paused) || __atomic_load_n(&sRequestIds, __ATOMIC_ACQUIRE) != nullptr;
}

void npLayoutUpdate(NPdata* data)
{
	data = npData(data);
	if (__atomic_load_n(&sRequestIds, __ATOMIC_ACQUIRE) && !npFileLoading(&data->io.file)) {
		nposLock(&sRequestLock);
		int32_t* ids = sRequestIds;
		int count = sRequestCount;
		__atomic_store_n(&sRequestIds, (int32_t*)nullptr, __ATOMIC_RELAXED);
		sRequestCount = 0;
		nposUnlock(&sRequestLock);
		if (ids && npLayoutBegin(data, ids, count)) {
			sLayout.fitLook = true;
			sLayout.frameCamera = true;
			sLayout.cameraAt = {0.0f, 0.0f, 0.0f};
		}
	}
	NPlayoutScene* s = &sLayout;
	if (!s->running || s->paused) return;
	double begin = nposGetTime();
	double drawn = s->lastEnd > 0 ? begin - s->lastEnd : 0;	// the rest of the last frame
	double budget = drawn * 0.5 > kNPlayoutFrameBudget ? drawn * 0.5 : kNPlayoutFrameBudget;
	if (budget > kNPlayoutFrameBudgetMax) budget = kNPlayoutFrameBudgetMax;
	bool more = true;
	do {
		more = npLayoutEngineStep(&s->engine);
	} while (more && nposGetTime() - begin < budget);
	double now = nposGetTime();
	s->lastEnd = now;
	s->busy += now - begin;
	npLayoutApply(data);
	if (!more) {
		npPostMsgf(data, kNPmsgStatus, "layout done: %d nodes, %d links, %d steps, %.2f s "
			"(%.2f s of layout work)", s->count, s->edges, s->engine.steps, now - s->started, s->busy);
		npLayoutClear();
		return;
	}
	if (now - s->lastReport >= kNPlayoutReportEvery) {
		s->lastReport = now;
		npLayoutReport(data, "running");
	}
}

void npLayoutFinish(NPdata* data)
{
	data = npData(data);
	if (__atomic_load_n(&sRequestIds, __ATOMIC_ACQUIRE)) npLayoutUpdate(data);
	if (!sLayout.running) return;
	bool paused = sLayout.paused;
	sLayout.paused = false;
	while (npLayoutEngineStep(&sLayout.engine)) {}
	npLayoutUpdate(data);	// applies the settled positions and reports the end
	sLayout.paused = paused;
}

void npLayoutFree()
{
	npLayoutClear();
	nposLock(&sRequestLock);
	free(sRequestIds);
	__atomic_store_n(&sRequestIds, (int32_t*)nullptr, __ATOMIC_RELAXED);
	sRequestCount = 0;
	nposUnlock(&sRequestLock);
}

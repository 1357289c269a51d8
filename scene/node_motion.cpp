// Per-frame node motion. The walk visits every node of the scene once per frame, so the
// common case (a pin with rates and limits, no interaction) makes no calls and no stores when
// nothing moved; rare cases (facet changes, unknown types) leave the inlined path.
#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#include "scene/node_motion.h"
#include "core/data.h"
#include "core/work_crew.h"

static inline float npClampLimits(float v, int lo, float setLo, int hi, float setHi)
{
	if (lo && v < setLo) v = setLo;
	if (hi && v > setHi) v = setHi;
	return v;
}

static inline void npWrapAngles(NPfloatXYZ* r)
{
	r->x = r->x < 0.0f ? 0.0f : (r->x > 180.0f ? 180.0f : r->x);
	if (r->y > 360.0f) r->y -= 360.0f;
	if (r->y < 0.0f) r->y += 360.0f;
	if (r->z > 180.0f) r->z -= 360.0f;
	if (r->z < -180.0f) r->z += 360.0f;
}

static void npFacetReport(const NPnode* node)
{
	printf("id: %d   facet: %d\n", node->id, node->facet);
}

// A child on a cube moves to the neighbouring face when it passes an edge.
static void npCubeWrap(NPfloatXYZ& t, NPnode* node)
{
	int& f = node->facet;
	if (t.x > 180.0f) {
		t.x -= 360.0f;
		f = f == 2 ? 4 : (f == 3 || f == 6) ? 2 : (f == 4 || f == 5) ? 1 : 3;
		npFacetReport(node);
	} else if (t.x < -180.0f) {
		t.x += 360.0f;
		f = f == 2 ? 3 : (f == 3 || f == 6) ? 1 : (f == 4 || f == 5) ? 2 : 4;
		npFacetReport(node);
	}
	if (t.y > 180.0f) {
		t.y -= 360.0f;
		f = f < 5 ? 5 : 3;
		npFacetReport(node);
	} else if (t.y < -180.0f) {
		t.y += 360.0f;
		f = f < 5 ? 6 : 4;
		npFacetReport(node);
	}
}

// --- the step of one node, three axes at a time ----------------------------------------
// Lane w of every vector is zero and is never stored; the step is the same IEEE arithmetic
// as one axis at a time, so results do not depend on the machine's vector width.
typedef float NPv4 __attribute__((vector_size(16)));
typedef int32_t NPm4 __attribute__((vector_size(16)));
// The same vectors read straight from a record: three fields and the first of the next one,
// which stays inside the record since no vector field ends it.
typedef float NPv4field __attribute__((vector_size(16), aligned(4), may_alias));
typedef int32_t NPm4field __attribute__((vector_size(16), aligned(4), may_alias));

static const NPm4 kNPlanesXYZ = {-1, -1, -1, 0};

static inline NPv4 npLoadXYZ(const NPnode* node, size_t offset)
{
	NPv4 v = *(const NPv4field*)((const char*)node + offset);
	NPm4 bits = (NPm4)v & kNPlanesXYZ;
	return (NPv4)bits;
}

// The same for the last field of the motion lines: the vector starts one lane early so that
// it does not reach into the next line.
static inline NPv4 npLoadXYZLast(const NPnode* node, size_t offset)
{
	NPv4 v = *(const NPv4field*)((const char*)node + offset - sizeof(float));
#if defined(__clang__)
	NPv4 shifted = __builtin_shufflevector(v, v, 1, 2, 3, 3);
#else
	NPv4 shifted = __builtin_shuffle(v, (NPm4){1, 2, 3, 3});
#endif
	return (NPv4)((NPm4)shifted & kNPlanesXYZ);
}

static inline NPm4 npLoadFlags(const NPnode* node, size_t offset)
{
	NPm4 v = *(const NPm4field*)((const char*)node + offset);
	return (v != 0) & kNPlanesXYZ;
}

static inline void npStoreXYZ(NPnode* node, size_t offset, NPv4 v)
{
	memcpy((char*)node + offset, &v, sizeof(NPfloatXYZ));
}

static inline NPv4 npSelect(NPm4 mask, NPv4 a, NPv4 b)
{
	return (NPv4)(((NPm4)a & mask) | ((NPm4)b & ~mask));
}

static inline bool npAny(NPm4 mask)
{
#if defined(__SSE__)
	return (_mm_movemask_ps((__m128)mask) & 7) != 0;
#else
	return (mask[0] | mask[1] | mask[2]) != 0;
#endif
}

// How a parent's surface wraps its children's translate x and y: a value above `bound`
// loses `span`, one below -`bound` gains it. The same for all children of one parent.
struct NPsurfaceWrap {
	NPv4 bound;
	NPv4 span;
	int rule;
};

enum { kNPwrapNone, kNPwrapAlways, kNPwrapByOwnTopo, kNPwrapCube };

static const float kNPnoBound = 3.4e38f;

static inline NPsurfaceWrap npSurfaceWrapOf(const NPnode* parent)
{
	NPsurfaceWrap w = {{180.0f, 180.0f, kNPnoBound, kNPnoBound}, {360.0f, 360.0f, 0.0f, 0.0f},
		kNPwrapNone};
	if (!parent) return w;
	switch (parent->topo) {
	case kNPtopoCube:
	case kNPtopoZCube:
		w.rule = kNPwrapCube;
		break;
	case kNPtopoCylinder:
	case kNPtopoZCylinder:
		w.bound[1] = 90.0f;
		w.span[1] = 180.0f;
		w.rule = kNPwrapAlways;
		break;
	case kNPtopoZSphere:
	case kNPtopoPin:
	case kNPtopoRod:
		w.rule = kNPwrapAlways;
		break;
	default:
		w.rule = kNPwrapByOwnTopo;	// the child's own shape decides
		break;
	}
	return w;
}

// Under a parent of no particular shape, round children wrap and others do not.
static inline bool npWrapsOnItsOwn(const NPnode* node)
{
	return node->topo == kNPtopoSphere || node->topo == kNPtopoTorus
		|| node->topo == kNPtopoZTorus;
}

static inline NPv4 npWrapSurface(NPv4 t, NPnode* node, const NPsurfaceWrap* w)
{
	switch (w->rule) {
	case kNPwrapNone:
		return t;
	case kNPwrapByOwnTopo:
		if (!npWrapsOnItsOwn(node)) return t;
		break;
	case kNPwrapCube:
		if (npAny((t > w->bound) | (t < -w->bound))) {
			NPfloatXYZ v = {t[0], t[1], t[2]};
			npCubeWrap(v, node);
			t[0] = v.x;
			t[1] = v.y;
		}
		return t;
	default:
		break;
	}
	t = npSelect(t > w->bound, t - w->span, t);
	return npSelect(t < -w->bound, t + w->span, t);
}

static const NPv4 kNPangleHigh = {180.0f, 360.0f, 180.0f, kNPnoBound};
static const NPv4 kNPangleLow = {0.0f, 0.0f, -180.0f, -kNPnoBound};

// True when the surface wrap has nothing to do for `t`.
static inline bool npOnSurface(NPv4 t, const NPnode* node, const NPsurfaceWrap* w)
{
	if (w->rule == kNPwrapNone) return true;
	if (w->rule == kNPwrapByOwnTopo && !npWrapsOnItsOwn(node)) return true;
	return !npAny((t > w->bound) | (t < -w->bound));
}

// A node without rates whose values already sit within its limits, angle ranges and surface:
// the step would change nothing, which is the case for most nodes of most scenes.
static inline bool npAtRest(const NPnode* node, NPv4 t, NPv4 r, NPm4 lo, NPm4 hi,
	const NPsurfaceWrap* wrap)
{
	if (npAny((r > kNPangleHigh) | (r < kNPangleLow))) return false;
	if (npAny(lo) && npAny(lo & (t < npLoadXYZLast(node, offsetof(NPnode, set_lo))))) return false;
	if (npAny(hi) && npAny(hi & (t > npLoadXYZ(node, offsetof(NPnode, set_hi))))) return false;
	return npOnSurface(t, node, wrap);
}

// Rates, limits, angle ranges and the surface wrap. A field is written back only when it
// changed: most nodes stand still, and leaving their lines clean spares the memory traffic
// of writing them back, which dominates the walk over a large scene.
static __attribute__((noinline)) void npMotionMove(NPnode* node, const NPsurfaceWrap* wrap)
{
	static const NPv4 kOne = {1.0f, 1.0f, 1.0f, 0.0f};
	static const NPv4 kTurn = {360.0f, 360.0f, 360.0f, 0.0f};
	static const NPm4 kAngleWraps = {0, -1, -1, 0};	// tilt (x) is held in 0 .. 180 instead

	const NPv4 t0 = npLoadXYZ(node, offsetof(NPnode, translate));
	const NPv4 r0 = npLoadXYZ(node, offsetof(NPnode, rotate));
	const NPv4 tr = npLoadXYZ(node, offsetof(NPnode, translate_rate));
	const NPv4 rr = npLoadXYZ(node, offsetof(NPnode, rotate_rate));
	const NPv4 sr = npLoadXYZ(node, offsetof(NPnode, scale_rate));
	const NPm4 lo = npLoadFlags(node, offsetof(NPnode, trigger_lo));
	const NPm4 hi = npLoadFlags(node, offsetof(NPnode, trigger_hi));
	const NPv4 s0 = npLoadXYZ(node, offsetof(NPnode, scale));
	NPv4 t = t0 + tr;
	NPv4 r = r0 + rr;
	NPv4 s = s0 * (kOne + sr);
	if (npAny(lo)) {
		NPv4 floor = npLoadXYZLast(node, offsetof(NPnode, set_lo));
		t = npSelect(lo & (t < floor), floor, t);
	}
	if (npAny(hi)) {
		NPv4 ceiling = npLoadXYZ(node, offsetof(NPnode, set_hi));
		t = npSelect(hi & (t > ceiling), ceiling, t);
	}
	r = npSelect(r > kNPangleHigh, npSelect(kAngleWraps, r - kTurn, kNPangleHigh), r);
	r = npSelect(r < kNPangleLow, npSelect(kAngleWraps, r + kTurn, kNPangleLow), r);
	t = npWrapSurface(t, node, wrap);

	if (npAny((t != t0) & kNPlanesXYZ)) npStoreXYZ(node, offsetof(NPnode, translate), t);
	if (npAny((r != r0) & kNPlanesXYZ)) npStoreXYZ(node, offsetof(NPnode, rotate), r);
	if (npAny((s != s0) & kNPlanesXYZ)) npStoreXYZ(node, offsetof(NPnode, scale), s);
}

// The step as the walk calls it: a node at rest costs a few vector compares, and only a node
// that may move pays for the call.
static inline __attribute__((always_inline)) void npMotionStep(NPnode* node,
	const NPsurfaceWrap* wrap)
{
	const NPv4 tr = npLoadXYZ(node, offsetof(NPnode, translate_rate));
	const NPv4 rr = npLoadXYZ(node, offsetof(NPnode, rotate_rate));
	const NPv4 sr = npLoadXYZ(node, offsetof(NPnode, scale_rate));
	// any rate bit set, -0 included, takes the full step
	if (!npAny(((NPm4)tr | (NPm4)rr | (NPm4)sr) != 0)
		&& npAtRest(node, npLoadXYZ(node, offsetof(NPnode, translate)),
			npLoadXYZ(node, offsetof(NPnode, rotate)),
			npLoadFlags(node, offsetof(NPnode, trigger_lo)),
			npLoadFlags(node, offsetof(NPnode, trigger_hi)), wrap))
		return;
	npMotionMove(node, wrap);
}

// What the walk needs from the data record, read once per frame.
struct NPmotionWalk {
	NPdata* data;
	NPnode* mainGrid;
	NPnode* currentNode;
	bool regionTest;	// the Select tool tests every moved node against the region box
};

static inline __attribute__((always_inline)) void npInteract(NPnode* node,
	const NPmotionWalk* walk)
{
	if (walk->regionTest) npRegionTest(node, walk->data);
	else if (node->selected || node == walk->currentNode) npToolDrag(walk->data, node);
}

// --- cameras --------------------------------------------------------------------------
void npCameraMotion(NPnode* cam, NPdata* data)
{
	data = npData(data);
	NPmap* map = &data->map;
	NPmouse* mouse = &data->io.mouse;
	if (cam == map->currentNode) npCameraNavigate(cam, data);
	bool orbiting = cam == map->currentCam && cam->proximity.x != 0.0f;
	if (orbiting && mouse->cam_mode != kNPcamModeFly) npCameraOrbit(data, cam);

	NPfloatXYZ& r = cam->rotate;
	r.x += cam->rotate_rate.x;
	r.y += cam->rotate_rate.y;
	r.z += cam->rotate_rate.z;
	npWrapAngles(&r);

	const double kRad = 1.0 / 57.29578;
	double tilt = r.x * kRad, heading = r.y * kRad;
	double down = 90.0 * kRad - tilt;
	cam->rotate_vec.x = (float)(cos(down) * sin(heading));
	cam->rotate_vec.y = (float)(cos(down) * cos(heading));
	cam->rotate_vec.z = (float)(-sin(down));
	cam->rotate_vec.s = r.z;

	cam->scale.x += cam->scale_rate.x;
	cam->scale.y += cam->scale_rate.y;
	cam->scale.z += cam->scale_rate.z;

	const NPfloatXYZ& v = cam->translate_rate;
	double ch = cos(heading), sh = sin(heading);
	cam->translate_vec.x = (float)(ch * v.x + sh * v.y);
	cam->translate_vec.y = (float)(ch * v.y - sh * v.x);
	cam->translate_vec.z = 0.5f * v.z;

	if (cam == map->currentCam && cam->proximity.x != 0.0f) {
		// an orbiting camera: the rates steer the orbit instead of moving the camera
		if (v.z > 0.0f || cam->proximity.x > -v.z) cam->proximity.x *= 1.0f + 0.2f * v.z;
		r.x -= 4.0f * v.y;
		r.y -= 5.0f * v.x;
	} else {
		cam->translate.x += cam->translate_vec.x;
		cam->translate.y += cam->translate_vec.y;
		cam->translate.z += cam->translate_vec.z;
	}
	cam->translate.z = npClampLimits(cam->translate.z, cam->trigger_lo.z, cam->set_lo.z,
		cam->trigger_hi.z, cam->set_hi.z);
}

// --- the walk -------------------------------------------------------------------------
static void npUnknownType(NPdata* data)
{
	npPostMsg(data, "err 2559 - unknown node type", 1);
}

static inline __attribute__((always_inline)) void npUpdateNode(NPnode* node,
	const NPsurfaceWrap* wrap, const NPmotionWalk* walk)
{
	if (node->freeze) return;
	if (node->type == kNPnodePin) {	// most nodes of every scene
		npInteract(node, walk);
		npMotionStep(node, wrap);
		return;
	}
	switch (node->type) {
	case kNPnodePin:
	case kNPnodeLink:
	case kNPnodeNull:
	case kNPnodeType2:
	case kNPnodeType3:
	case kNPnodeType4:
		npInteract(node, walk);
		npMotionStep(node, wrap);
		return;
	case kNPnodeGrid:
		if (node == walk->mainGrid) {
			node->scale.x *= 1.0f + node->scale_rate.x;
			node->scale.y *= 1.0f + node->scale_rate.y;
			node->scale.z *= 1.0f + node->scale_rate.z;
		} else {
			npInteract(node, walk);
			npMotionStep(node, wrap);
		}
		return;
	case kNPnodeCamera:
		npCameraMotion(node, walk->data);
		return;
	case kNPnodeHUD:
		return;
	default:
		npUnknownType(walk->data);
		return;
	}
}

// The lines of a node that its motion reads, requested ahead of use: the walk is bound by
// memory, not by arithmetic, once a scene outgrows the caches.
static inline void npPrefetchNode(const NPnode* node)
{
	const char* p = (const char*)node;
	for (size_t at = 0; at < kNPnodeMotionBytes; at += 64) __builtin_prefetch(p + at, 1, 3);
}

// How far ahead of the walk children are requested: enough nodes to cover a miss to memory.
constexpr int kNPprefetchAhead = 4;

static void npUpdateChildren(NPnode* node, const NPmotionWalk* walk);

static inline bool npHasSubtree(const NPnode* node)
{
	return node->type != kNPnodeLink && npNodeChildCount(node) > 0;
}

// A child's own step, after its subtree unless `alone`.
static inline __attribute__((always_inline)) void npUpdateChild(NPnode* child,
	const NPsurfaceWrap* wrap, const NPmotionWalk* walk, bool alone = false)
{
	if (!alone && npHasSubtree(child)) npUpdateChildren(child, walk);
	if (child->color_shift != 0.0f && !child->freeze)
		npSetIndexColor(&child->color_index, &child->color);
	npUpdateNode(child, wrap, walk);
}

// Children first, each after its own children; a link's far end is not its subtree.
static void npUpdateChildren(NPnode* node, const NPmotionWalk* walk)
{
	const NPsurfaceWrap wrap = npSurfaceWrapOf(node);
	int count = npNodeChildCount(node);
	for (int seg = 0, base = 0; base < count && seg < kNPchildSegMax; seg++) {
		NPnode** block = __atomic_load_n(&node->childSeg[seg], __ATOMIC_ACQUIRE);
		if (!block) break;
		int size = kNPchildSegBase << seg;
		int n = count - base < size ? count - base : size;
		// the next segment's first children, so that crossing into it does not stall
		if (base + size < count && seg + 1 < kNPchildSegMax) {
			NPnode** following = __atomic_load_n(&node->childSeg[seg + 1], __ATOMIC_ACQUIRE);
			int m = count - base - size;
			for (int k = 0; following && k < kNPprefetchAhead && k < m; k++) {
				NPnode* early = __atomic_load_n(&following[k], __ATOMIC_RELAXED);
				if (early) npPrefetchNode(early);
			}
		}
		for (int k = 0; k < n; k++) {
			if (k + kNPprefetchAhead < n) {
				NPnode* early = __atomic_load_n(&block[k + kNPprefetchAhead], __ATOMIC_RELAXED);
				if (early) npPrefetchNode(early);
			}
			NPnode* child = __atomic_load_n(&block[k], __ATOMIC_RELAXED);
			if (child) npUpdateChild(child, &wrap, walk);
		}
		base += size;
	}
}

static const NPsurfaceWrap kNProotWrap = npSurfaceWrapOf(nullptr);

static void npUpdateTree(NPnode* root, const NPmotionWalk* walk)
{
	if (npNodeChildCount(root) > 0) npUpdateChildren(root, walk);
	npUpdateNode(root, &kNProotWrap, walk);
}

// Requests the root `ahead` places on, and the first children of the next root.
static inline void npPrefetchRoots(NPnode** roots, int i, int end)
{
	if (i + 4 < end) {
		NPnode* far = __atomic_load_n(&roots[i + 4], __ATOMIC_RELAXED);
		if (far) npPrefetchNode(far);
	}
	if (i + 1 < end) {
		NPnode* next = __atomic_load_n(&roots[i + 1], __ATOMIC_RELAXED);
		NPnode** block = next ? __atomic_load_n(&next->childSeg[0], __ATOMIC_RELAXED) : nullptr;
		if (block) {
			int n = npNodeChildCount(next);
			for (int k = 0; k < kNPprefetchAhead && k < n && k < kNPchildSegBase; k++) {
				NPnode* child = __atomic_load_n(&block[k], __ATOMIC_RELAXED);
				if (child) npPrefetchNode(child);
			}
		}
	}
}

// One slice of the user roots, for the main thread or one of the crew.
struct NPmotionSlice {
	const NPmotionWalk* walk;
	NPnode** roots;	// the first user root
};

static void npUpdateRoots(void* argument, int begin, int end)
{
	const NPmotionSlice* slice = (const NPmotionSlice*)argument;
	for (int i = begin; i < end; i++) {
		npPrefetchRoots(slice->roots, i, end);
		NPnode* root = __atomic_load_n(&slice->roots[i], __ATOMIC_RELAXED);
		if (root) npUpdateTree(root, slice->walk);
	}
}

// A scene held by a few roots is shared out below them: an item is a subtree (a node and
// the parent whose surface it moves on); a node whose children became items takes its own
// step once the crew is done, as it would after its children in a walk.
struct NPmotionItem {
	NPnode* node;
	NPnode* parent;
};

struct NPmotionItems {
	const NPmotionWalk* walk;
	NPmotionItem* items;
	int count;
};

static void npUpdateItems(void* argument, int begin, int end)
{
	const NPmotionItems* list = (const NPmotionItems*)argument;
	for (int i = begin; i < end; i++) {
		if (i + kNPprefetchAhead < end) npPrefetchNode(list->items[i + kNPprefetchAhead].node);
		const NPmotionItem& item = list->items[i];
		if (!item.parent) {
			npUpdateTree(item.node, list->walk);
			continue;
		}
		const NPsurfaceWrap wrap = npSurfaceWrapOf(item.parent);
		npUpdateChild(item.node, &wrap, list->walk);
	}
}

// The item lists, kept from frame to frame (main thread only).
static NPmotionItem* sNPitems[2];
static int sNPitemRoom[2];
static NPmotionItem* sNPsplit;
static int sNPsplitRoom;

static bool npItemRoom(NPmotionItem** list, int* room, int need)
{
	if (need <= *room) return true;
	int grown = *room ? *room : 256;
	while (grown < need) grown *= 2;
	NPmotionItem* bigger = (NPmotionItem*)realloc(*list, sizeof(NPmotionItem) * (size_t)grown);
	if (!bigger) return false;
	*list = bigger;
	*room = grown;
	return true;
}

// Splits the user trees until there are `want` items or nothing more to split; false when
// memory ran out (the caller then walks alone).
static bool npSplitTrees(NPnode** roots, int rootCount, int want, NPmotionItems* out,
	int* splitCount)
{
	int cur = 0, count = 0, splits = 0;
	if (!npItemRoom(&sNPitems[cur], &sNPitemRoom[cur], rootCount)) return false;
	for (int i = 0; i < rootCount; i++) {
		NPnode* root = __atomic_load_n(&roots[i], __ATOMIC_RELAXED);
		if (root) sNPitems[cur][count++] = {root, nullptr};
	}
	while (count < want) {
		int next = 1 - cur, made = 0;
		bool split = false;
		for (int i = 0; i < count; i++) {
			NPmotionItem item = sNPitems[cur][i];
			int children = npHasSubtree(item.node) ? npNodeChildCount(item.node) : 0;
			if (children < 1) {
				if (!npItemRoom(&sNPitems[next], &sNPitemRoom[next], made + 1)) return false;
				sNPitems[next][made++] = item;
				continue;
			}
			if (!npItemRoom(&sNPitems[next], &sNPitemRoom[next], made + children)
				|| !npItemRoom(&sNPsplit, &sNPsplitRoom, splits + 1))
				return false;
			int before = made;
			npNodeEachChild(item.node, [&](NPnode* child) {
				if (made - before < children) sNPitems[next][made++] = {child, item.node};
			});
			sNPsplit[splits++] = item;
			split = true;
		}
		cur = next;
		count = made;
		if (!split) break;
	}
	out->items = sNPitems[cur];
	out->count = count;
	*splitCount = splits;
	return true;
}

// The user trees, shared with the crew for a large scene. Each node's step reads and writes
// that node alone (and its parent's shape), so trees can move in any order; the tool drag
// called from it must keep to the node it is given. The region test changes the selection
// of the whole scene, so while the Select tool is active the main thread walks alone.
static void npUpdateUserTrees(NPmap* map, int rootCount, const NPmotionWalk* walk)
{
	int userRoots = rootCount - kNPnodeRootUser;
	if (userRoots <= 0) return;
	NPnode** roots = &map->nodeRoot[kNPnodeRootUser];
	NPmotionSlice slice = {walk, roots};
	int crew = walk->regionTest || map->nodeCount < kNPmotionCrewNodes ? 1 : npCrewSize();
	if (crew > 1 && userRoots < crew * 16) {
		NPmotionItems list = {walk, nullptr, 0};
		int splits = 0;
		if (npSplitTrees(roots, userRoots, crew * 16, &list, &splits)) {
			int per = list.count / (crew * 16);
			npCrewRun(list.count, per < 1 ? 1 : per, npUpdateItems, &list);
			// deepest first: a node split later lies below one split earlier
			for (int i = splits - 1; i >= 0; i--) {
				const NPmotionItem& item = sNPsplit[i];
				if (!item.parent) {
					npUpdateNode(item.node, &kNProotWrap, walk);
					continue;
				}
				const NPsurfaceWrap wrap = npSurfaceWrapOf(item.parent);
				npUpdateChild(item.node, &wrap, walk, true);
			}
			return;
		}
		crew = 1;
	}
	if (crew == 1) {
		npUpdateRoots(&slice, 0, userRoots);
		return;
	}
	// slices small enough that a thread held up by the machine delays the frame little
	int per = userRoots / (crew * 16);
	npCrewRun(userRoots, per < 1 ? 1 : (per > 1024 ? 1024 : per), npUpdateRoots, &slice);
}

void npNodeUpdate(NPdata* data)
{
	data = npData(data);
	NPmap* map = &data->map;
	int rootCount = __atomic_load_n(&map->nodeRootCount, __ATOMIC_ACQUIRE);
	NPmotionWalk walk = {data, rootCount > kNPnodeRootGrid ? map->nodeRoot[kNPnodeRootGrid] : nullptr,
		map->currentNode, data->io.mouse.tool == kNPtoolSelect};

	for (int i = kNPnodeRootCamera; i < kNPnodeRootUser && i < rootCount; i++)
		if (map->nodeRoot[i]) npUpdateTree(map->nodeRoot[i], &walk);

	// a loader thread is building user trees: leave them alone until it is done. The root
	// count is read again after the flag: a load that ended since the frame began has
	// published roots the first count does not include, and they must move with the rest.
	if (!npFileLoading(&data->io.file)) {
		walk.currentNode = map->currentNode;
		npUpdateUserTrees(map, __atomic_load_n(&map->nodeRootCount, __ATOMIC_ACQUIRE), &walk);
	}

	NPuser* user = data->ctrl.userTable[0];
	if (user && user->node) user->node->trigger_hi.x = 0;	// the region box re-arms it
}

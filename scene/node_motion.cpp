// Per-frame node motion. The walk visits every node of the scene once per frame, so the
// common case (a pin with rates and limits, no interaction) makes no calls and no stores when
// nothing moved; rare cases (facet changes, unknown types) leave the inlined path.
#include <math.h>
#include <stddef.h>
#include <stdint.h>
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

static void npFacetPrint(int id, int facet)
{
	printf("id: %d   facet: %d\n", id, facet);
}

static bool npLaterFacet(const NPnode* node);

static void npFacetReport(const NPnode* node)
{
	if (!npLaterFacet(node)) npFacetPrint(node->id, node->facet);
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

static const float kNPnoBound = __builtin_inff();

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
	// a field holding a NaN never compares equal, so the step writes it back
	const NPv4 sc = npLoadXYZ(node, offsetof(NPnode, scale));
	if (npAny((t != t) | (r != r) | (sc != sc))) return false;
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
static bool npLaterUnknown(NPnode* node);

static void npUnknownType(NPnode* node, NPdata* data)
{
	if (!npLaterUnknown(node)) npPostMsg(data, "err 2559 - unknown node type", 1);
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
		npUnknownType(node, walk->data);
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
static bool npLaterLink(NPnode* link, NPnode* owner);

static inline bool npHasSubtree(const NPnode* node)
{
	return node->type != kNPnodeLink && npNodeChildCount(node) > 0;
}

// A child's own step, once its subtree has moved.
static inline __attribute__((always_inline)) void npUpdateOwn(NPnode* child,
	const NPsurfaceWrap* wrap, const NPmotionWalk* walk)
{
	if (child->color_shift != 0.0f && !child->freeze)
		npSetIndexColor(&child->color_index, &child->color);
	npUpdateNode(child, wrap, walk);
}

// A child's own step, after its subtree unless `alone`.
static inline __attribute__((always_inline)) void npUpdateChild(NPnode* child,
	const NPsurfaceWrap* wrap, const NPmotionWalk* walk, bool alone = false)
{
	if (!alone && npHasSubtree(child)) npUpdateChildren(child, walk);
	npUpdateOwn(child, wrap, walk);
}

// A level of the walk left for a child's subtree: the node, its child count as the level
// read it, and the place of the next child to look at.
struct NPmotionFrame {
	NPnode* node;
	int next;
	int count;
};

// Each thread keeps its stack from frame to frame: a tree may be as deep as the node limit,
// far deeper than a thread's own stack would allow a walk that calls itself per level. The
// deep part of a tree is walked by whichever thread takes it, so a stack grown beyond
// kNPmotionStackKept levels is given back after the walk rather than kept by every thread.
struct NPmotionStack {
	NPmotionFrame* frames;
	int room;
};

static thread_local NPmotionStack tNPstack;
constexpr int kNPmotionStackKept = 65536;

static bool npMotionStackGrow(NPmotionStack* stack)
{
	int grown = stack->room ? stack->room * 2 : 64;
	NPmotionFrame* bigger = (NPmotionFrame*)realloc(stack->frames,
		sizeof(NPmotionFrame) * (size_t)grown);
	if (!bigger) return false;
	stack->frames = bigger;
	stack->room = grown;
	return true;
}

static void npMotionStackShort(const NPnode* node)
{
	static int reported;
	if (!__atomic_exchange_n(&reported, 1, __ATOMIC_RELAXED))
		printf("err 2863 - out of memory, the frame walk leaves the subtree of id: %d\n", node->id);
}

// The children of one level, segment by segment, as the walk reads them. The shape their
// parent gives them is kept apart: the steps take its address, and the rest of the level
// is better off in registers.
struct NPmotionLevel {
	NPnode* node;
	NPnode** block;
	int count, seg, base, k, n;
};

// The next segment of the level's child list; false when the level has no more children.
// Its first children are requested now, and the following segment's first ones, so that
// crossing into it does not stall.
static inline __attribute__((always_inline)) bool npMotionOpenSegment(NPmotionLevel* at)
{
	if (at->block) {
		at->base += kNPchildSegBase << at->seg;
		at->seg++;
	}
	if (at->base >= at->count || at->seg >= kNPchildSegMax) return false;
	NPnode** block = __atomic_load_n(&at->node->childSeg[at->seg], __ATOMIC_ACQUIRE);
	if (!block) return false;
	int size = kNPchildSegBase << at->seg;
	at->block = block;
	at->n = at->count - at->base < size ? at->count - at->base : size;
	at->k = 0;
	if (at->base + size < at->count && at->seg + 1 < kNPchildSegMax) {
		NPnode** following = __atomic_load_n(&at->node->childSeg[at->seg + 1], __ATOMIC_ACQUIRE);
		int m = at->count - at->base - size;
		for (int k = 0; following && k < kNPprefetchAhead && k < m; k++) {
			NPnode* early = __atomic_load_n(&following[k], __ATOMIC_RELAXED);
			if (early) npPrefetchNode(early);
		}
	}
	return true;
}

static inline __attribute__((always_inline)) void npMotionEnter(NPmotionLevel* at,
	NPsurfaceWrap* wrap, NPnode* node, int count)
{
	at->node = node;
	at->block = nullptr;
	at->count = count;
	at->seg = 0;
	at->base = 0;
	at->k = 0;
	at->n = 0;
	*wrap = npSurfaceWrapOf(node);
	npMotionOpenSegment(at);
}

// Back to a level left for a child's subtree, just after that child.
static inline __attribute__((always_inline)) void npMotionResume(NPmotionLevel* at,
	NPsurfaceWrap* wrap, const NPmotionFrame& frame)
{
	int seg, off;
	npChildSlot(frame.next - 1, &seg, &off);
	at->node = frame.node;
	at->count = frame.count;
	at->seg = seg;
	at->base = frame.next - 1 - off;
	at->block = __atomic_load_n(&frame.node->childSeg[seg], __ATOMIC_ACQUIRE);
	int size = kNPchildSegBase << seg;
	at->n = at->count - at->base < size ? at->count - at->base : size;
	at->k = off + 1;
	*wrap = npSurfaceWrapOf(frame.node);
}

// Every node below `top`, children first, each after its own children; a link's far end is
// not its subtree. The order is that of a walk calling itself per child; the levels above
// the current one wait on the thread's heap stack.
static void npUpdateChildren(NPnode* top, const NPmotionWalk* walk)
{
	NPmotionStack* stack = nullptr;	// most subtrees are one level: no stack at all
	int depth = 0;
	NPmotionLevel at;
	NPsurfaceWrap wrap;
	npMotionEnter(&at, &wrap, top, npNodeChildCount(top));
	for (;;) {
		// the rest of the current segment, as tight as a walk of one level
		NPnode** block = at.block;
		NPnode* below = nullptr;
		int k = at.k, n = at.n;
		while (k < n) {
			if (k + kNPprefetchAhead < n) {
				NPnode* early = __atomic_load_n(&block[k + kNPprefetchAhead], __ATOMIC_RELAXED);
				if (early) npPrefetchNode(early);
			}
			NPnode* child = __atomic_load_n(&block[k++], __ATOMIC_RELAXED);
			if (!child) continue;
			if (child->type == kNPnodeLink && npLaterLink(child, at.node)) continue;
			if (__builtin_expect(npHasSubtree(child), 0)) {
				below = child;
				break;
			}
			npUpdateOwn(child, &wrap, walk);
		}
		at.k = k;
		if (below) {
			if (!stack) stack = &tNPstack;
			if (depth < stack->room || npMotionStackGrow(stack)) {
				stack->frames[depth++] = {at.node, at.base + at.k, at.count};
				npMotionEnter(&at, &wrap, below, npNodeChildCount(below));
			} else {
				npMotionStackShort(below);
				npUpdateOwn(below, &wrap, walk);
			}
			continue;
		}
		if (npMotionOpenSegment(&at)) continue;
		if (depth == 0) break;
		NPnode* done = at.node;
		npMotionResume(&at, &wrap, stack->frames[--depth]);
		npUpdateOwn(done, &wrap, walk);
	}
	if (stack && stack->room > kNPmotionStackKept) {
		free(stack->frames);
		stack->frames = nullptr;
		stack->room = 0;
	}
}

static const NPsurfaceWrap kNProotWrap = npSurfaceWrapOf(nullptr);

static void npUpdateTree(NPnode* root, const NPmotionWalk* walk)
{
	if (npHasSubtree(root)) npUpdateChildren(root, walk);
	npUpdateNode(root, &kNProotWrap, walk);
}

// A node under `parent` (null for a root), after its subtree unless `alone`.
static void npUpdatePiece(NPnode* node, const NPnode* parent, const NPmotionWalk* walk,
	bool alone)
{
	if (!parent) {
		if (alone) npUpdateNode(node, &kNProotWrap, walk);
		else npUpdateTree(node, walk);
		return;
	}
	const NPsurfaceWrap wrap = npSurfaceWrapOf(parent);
	npUpdateChild(node, &wrap, walk, alone);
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

// --- sharing the user trees with the crew ----------------------------------------------
// Each node's step reads and writes that node alone (and its parent's shape), so subtrees can
// move on different threads in any order, with two exceptions. A link sits in the child lists
// of both its ends, so two threads could reach it at once, and the order of its two steps
// matters when the ends differ in shape: a slice sorts the link steps it meets into groups
// by link, and once the walk is done the crew steps the groups, each in walk order, so both
// steps of a link are taken by one thread in the order of a walk on one thread. And lines
// the steps print (facet changes, unknown types) are kept with their place in the walk and
// come out in that order at the end. The tool drag called from a step must keep to the node
// it is given. The region test changes the selection of the whole scene, so while the Select
// tool is active the main thread walks alone.
enum { kNPlaterLink, kNPlaterFacet, kNPlaterUnknown };

// A link step or a line, with its place in the walk: the item (root or piece) whose walk met
// it, its number within the slice, and for a line printed while a link or a split node took
// its step, its number after that step's place.
struct NPmotionLater {
	int item, order, sub;
	int kind;
	int facet;
	NPnode* node;
	NPnode* owner;	// a link's list owner, whose surface it moves on; null for a root
};

struct NPmotionLaters {
	NPmotionLater* list;
	int count, room;
};

// What one slice of a run, one link group, or the main thread keeps; only the thread that
// runs it adds to it.
struct NPmotionOut {
	NPmotionLaters lines;
	NPmotionLaters* groups;	// a slice's link steps by group; null where no links are met
	int order;	// next number within the slice
	int sub;	// above 0 while a link or a split node takes its step
	int links;	// link steps kept
};

static thread_local NPmotionOut* tNPout;	// set while a slice, a group or the replay runs
static thread_local int tNPitem;

static bool npAppend(NPmotionLaters* laters, const NPmotionLater& later, int first = 64)
{
	if (laters->count == laters->room) {
		int grown = laters->room ? laters->room * 2 : first;
		NPmotionLater* bigger = (NPmotionLater*)realloc(laters->list,
			sizeof(NPmotionLater) * (size_t)grown);
		if (!bigger) return false;
		laters->list = bigger;
		laters->room = grown;
	}
	laters->list[laters->count++] = later;
	return true;
}

static int sNPlinkGroups;	// groups of the current run

static inline int npGroupOf(const NPnode* link)
{
	uint64_t spread = ((uint64_t)(uintptr_t)link >> 6) * 11400714819323198485ull;
	return (int)((spread >> 40) % (uint64_t)sNPlinkGroups);
}

// False when nothing keeps it (the main thread walking alone): the caller then does it in
// place. Out of memory, a line is printed or posted at once (out of order), and a link
// misses this step rather than be stepped by two threads at once.
static bool npLater(int kind, NPnode* node, NPnode* owner)
{
	NPmotionOut* out = tNPout;
	if (!out) return false;
	if (kind == kNPlaterLink) {
		if (!out->groups) return false;
		out->links++;
		// a slice has a list for every group, so they start small: memory follows the links
		npAppend(&out->groups[npGroupOf(node)], {tNPitem, out->order++, 0, kind, 0, node, owner}, 4);
		return true;
	}
	NPmotionLater line = {tNPitem, out->order, 0, kind, node->facet, node, nullptr};
	if (out->sub > 0) line.sub = out->sub++;
	else out->order++;
	return npAppend(&out->lines, line);
}

static bool npLaterLink(NPnode* link, NPnode* owner)
{
	return npLater(kNPlaterLink, link, owner);
}

static bool npLaterFacet(const NPnode* node)
{
	return npLater(kNPlaterFacet, (NPnode*)node, nullptr);
}

static bool npLaterUnknown(NPnode* node)
{
	return npLater(kNPlaterUnknown, node, nullptr);
}

// Kept from frame to frame (main thread only): one record per slice, with its link groups,
// one per link group, and the main thread's own.
static NPmotionOut* sNPslices;
static int sNPsliceRoom;
static NPmotionOut* sNPgroupOuts;
static int sNPgroupRoom;
static NPmotionOut sNPmainOut;

static void npOutReset(NPmotionOut* out)
{
	// groups hold something only where links were kept last time: most scenes have none
	for (int g = 0; out->links && out->groups && g < sNPgroupRoom; g++) out->groups[g].count = 0;
	out->lines.count = 0;
	out->order = 0;
	out->sub = 0;
	out->links = 0;
}

// Room for `slices` slices and `groups` link groups; false when memory ran out.
static bool npOutsFor(int slices, int groups)
{
	if (groups > sNPgroupRoom) {
		NPmotionOut* bigger = (NPmotionOut*)realloc(sNPgroupOuts,
			sizeof(NPmotionOut) * (size_t)groups);
		if (!bigger) return false;
		for (int g = sNPgroupRoom; g < groups; g++) bigger[g] = {};
		sNPgroupOuts = bigger;
		for (int i = 0; i < sNPsliceRoom; i++) {	// every slice needs the new groups too
			for (int g = 0; sNPslices[i].groups && g < sNPgroupRoom; g++)
				free(sNPslices[i].groups[g].list);
			free(sNPslices[i].groups);
			sNPslices[i].groups = nullptr;
			sNPslices[i].links = 0;
		}
		sNPgroupRoom = groups;
	}
	if (slices > sNPsliceRoom) {
		NPmotionOut* bigger = (NPmotionOut*)realloc(sNPslices, sizeof(NPmotionOut) * (size_t)slices);
		if (!bigger) return false;
		for (int i = sNPsliceRoom; i < slices; i++) bigger[i] = {};
		sNPslices = bigger;
		sNPsliceRoom = slices;
	}
	for (int i = 0; i < slices; i++) {
		if (sNPslices[i].groups) continue;
		sNPslices[i].groups = (NPmotionLaters*)calloc((size_t)sNPgroupRoom, sizeof(NPmotionLaters));
		if (!sNPslices[i].groups) return false;
	}
	sNPlinkGroups = groups;
	return true;
}

// A piece of the user trees: a subtree (a node and the parent whose surface it moves on),
// or, marked `after`, the own step of a node whose children became pieces, which the main
// thread takes once they are done, as a walk would after its children.
struct NPmotionItem {
	NPnode* node;
	NPnode* parent;
	bool after;
};

struct NPmotionShare {
	const NPmotionWalk* walk;
	NPnode** roots;	// sharing by root: the first user root
	NPmotionItem* items;	// sharing below the roots
	int slice;	// items per slice of the run
	bool shared;	// false: the main thread walks alone and keeps nothing for later
};

static inline void npBeginSlice(const NPmotionShare* share, int begin)
{
	if (!share->shared) return;
	NPmotionOut* out = &sNPslices[begin / share->slice];
	npOutReset(out);
	tNPout = out;
}

static void npUpdateRoots(void* argument, int begin, int end)
{
	const NPmotionShare* share = (const NPmotionShare*)argument;
	npBeginSlice(share, begin);
	for (int i = begin; i < end; i++) {
		tNPitem = i;
		npPrefetchRoots(share->roots, i, end);
		NPnode* root = __atomic_load_n(&share->roots[i], __ATOMIC_RELAXED);
		if (!root || (root->type == kNPnodeLink && npLaterLink(root, nullptr))) continue;
		npUpdateTree(root, share->walk);
	}
	tNPout = nullptr;
}

static void npUpdateItems(void* argument, int begin, int end)
{
	const NPmotionShare* share = (const NPmotionShare*)argument;
	npBeginSlice(share, begin);
	for (int i = begin; i < end; i++) {
		tNPitem = i;
		if (i + kNPprefetchAhead < end) npPrefetchNode(share->items[i + kNPprefetchAhead].node);
		const NPmotionItem& item = share->items[i];
		if (item.after || (item.node->type == kNPnodeLink && npLaterLink(item.node, item.parent)))
			continue;
		npUpdatePiece(item.node, item.parent, share->walk, false);
	}
	tNPout = nullptr;
}

// The item lists, kept from frame to frame (main thread only).
static NPmotionItem* sNPitems[2];
static int sNPitemRoom[2];

static bool npItemRoom(int list, int need)
{
	if (need <= sNPitemRoom[list]) return true;
	int grown = sNPitemRoom[list] ? sNPitemRoom[list] : 256;
	while (grown < need) grown *= 2;
	NPmotionItem* bigger = (NPmotionItem*)realloc(sNPitems[list],
		sizeof(NPmotionItem) * (size_t)grown);
	if (!bigger) return false;
	sNPitems[list] = bigger;
	sNPitemRoom[list] = grown;
	return true;
}

constexpr int kNPsplitLevels = 16;

// Splits the user trees level by level, each subtree into its children's subtrees followed
// by its own step, until there are `want` items or nothing more to split. Items stay in walk
// order. Null when memory ran out (the caller then walks alone).
static NPmotionItem* npSplitTrees(NPnode** roots, int rootCount, int want, int* itemCount)
{
	int cur = 0, count = 0;
	if (!npItemRoom(cur, rootCount)) return nullptr;
	for (int i = 0; i < rootCount; i++) {
		NPnode* root = __atomic_load_n(&roots[i], __ATOMIC_RELAXED);
		if (root) sNPitems[cur][count++] = {root, nullptr, false};
	}
	// a run of one-child levels adds no pieces, only own steps: a bounded number of levels
	// keeps a deep chain from costing its depth squared (the rest is walked by one thread)
	for (int pieces = count, level = 0; pieces < want && level < kNPsplitLevels; level++) {
		int next = 1 - cur, made = 0;
		pieces = 0;
		bool split = false;
		for (int i = 0; i < count; i++) {
			NPmotionItem item = sNPitems[cur][i];
			int children = item.after || !npHasSubtree(item.node) ? 0 : npNodeChildCount(item.node);
			if (!npItemRoom(next, made + children + 1)) return nullptr;
			if (children == 0) {
				sNPitems[next][made++] = item;
				pieces += !item.after;
				continue;
			}
			int first = made;
			npNodeEachChild(item.node, [&](NPnode* child) {
				if (made - first < children) sNPitems[next][made++] = {child, item.node, false};
			});
			pieces += made - first;
			sNPitems[next][made++] = {item.node, item.parent, true};
			split = true;
		}
		cur = next;
		count = made;
		if (!split) break;
	}
	*itemCount = count;
	return sNPitems[cur];
}

// --- after the shared walk -----------------------------------------------------------
// Entries are scattered over the scene and cheap to step, so they are requested further
// ahead than nodes of a tree.
constexpr int kNPreplayAhead = 8;

struct NPlinkRun {
	const NPmotionWalk* walk;
	int slices;
};

// Group g: its link steps from every slice, slices in walk order.
static void npStepLinkGroups(void* argument, int begin, int end)
{
	const NPlinkRun* run = (const NPlinkRun*)argument;
	for (int g = begin; g < end; g++) {
		NPmotionOut* out = &sNPgroupOuts[g];
		out->lines.count = 0;
		tNPout = out;
		for (int s = 0; s < run->slices; s++) {
			const NPmotionLaters* steps = &sNPslices[s].groups[g];
			for (int k = 0; k < steps->count; k++) {
				if (k + kNPreplayAhead < steps->count) {
					const NPmotionLater& ahead = steps->list[k + kNPreplayAhead];
					npPrefetchNode(ahead.node);
					if (ahead.owner) __builtin_prefetch(&ahead.owner->topo, 0, 3);
				}
				const NPmotionLater& step = steps->list[k];
				tNPitem = step.item;
				out->order = step.order;
				out->sub = 1;
				npUpdatePiece(step.node, step.owner, run->walk, false);
			}
		}
		tNPout = nullptr;
	}
}

static int npLineOrder(const void* a, const void* b)
{
	const NPmotionLater* x = *(const NPmotionLater* const*)a;
	const NPmotionLater* y = *(const NPmotionLater* const*)b;
	if (x->item != y->item) return x->item < y->item ? -1 : 1;
	if (x->order != y->order) return x->order < y->order ? -1 : 1;
	return x->sub < y->sub ? -1 : (x->sub > y->sub ? 1 : 0);
}

static void npEmitLine(const NPmotionLater& line, const NPmotionWalk* walk)
{
	if (line.kind == kNPlaterFacet) npFacetPrint(line.node->id, line.facet);
	else npUnknownType(line.node, walk->data);
}

// Prints and posts every kept line in walk order.
static void npEmitLines(int slices, int groups, const NPmotionWalk* walk)
{
	size_t total = sNPmainOut.lines.count;
	for (int s = 0; s < slices; s++) total += sNPslices[s].lines.count;
	for (int g = 0; g < groups; g++) total += sNPgroupOuts[g].lines.count;
	if (total == 0) return;
	const NPmotionLater** lines = (const NPmotionLater**)malloc(sizeof(NPmotionLater*) * total);
	size_t n = 0;
	auto gather = [&](const NPmotionLaters& from) {
		for (int k = 0; k < from.count; k++) {
			if (lines) lines[n++] = &from.list[k];
			else npEmitLine(from.list[k], walk);	// out of memory: out of order
		}
	};
	for (int s = 0; s < slices; s++) gather(sNPslices[s].lines);
	gather(sNPmainOut.lines);
	for (int g = 0; g < groups; g++) gather(sNPgroupOuts[g].lines);
	if (!lines) return;
	// a line's place is unique, so the order does not depend on the sort
	qsort(lines, n, sizeof(NPmotionLater*), npLineOrder);
	for (size_t k = 0; k < n; k++) npEmitLine(*lines[k], walk);
	free(lines);
}

// The own steps of split nodes (main thread), then the link groups (crew), then the lines.
static void npReplay(const NPmotionShare* share, int count, const NPmotionWalk* walk)
{
	int slices = (count + share->slice - 1) / share->slice;
	npOutReset(&sNPmainOut);
	int links = 0;
	for (int s = 0; s < slices; s++) links += sNPslices[s].links;
	if (share->items) {
		tNPout = &sNPmainOut;
		for (int i = 0; i < count; i++) {
			const NPmotionItem& item = share->items[i];
			if (!item.after) continue;
			tNPitem = i;
			sNPmainOut.order = 0;
			sNPmainOut.sub = 1;
			npUpdatePiece(item.node, item.parent, walk, true);
		}
		tNPout = nullptr;
	}
	int groups = links > 0 ? sNPlinkGroups : 0;
	if (groups > 0) {
		NPlinkRun run = {walk, slices};
		npCrewRun(groups, 1, npStepLinkGroups, &run);
	}
	npEmitLines(slices, groups, walk);
}

// Items per slice: small enough that a thread held up by the machine delays the frame little.
static int npSliceOf(int count, int crew)
{
	int per = count / (crew * 16);
	return per < 1 ? 1 : (per > 1024 ? 1024 : per);
}

static void npUpdateUserTrees(NPmap* map, int rootCount, const NPmotionWalk* walk)
{
	int userRoots = rootCount - kNPnodeRootUser;
	if (userRoots <= 0) return;
	NPnode** roots = &map->nodeRoot[kNPnodeRootUser];
	NPmotionShare share = {walk, roots, nullptr, 1, false};
	int crew = walk->regionTest || map->nodeCount < kNPmotionCrewNodes ? 1 : npCrewSize();
	int count = userRoots;
	if (crew > 1 && userRoots < crew * 16) {
		share.items = npSplitTrees(roots, userRoots, crew * 16, &count);
		if (!share.items) crew = 1;
	}
	if (crew > 1) {
		share.slice = npSliceOf(count, crew);
		if (!npOutsFor((count + share.slice - 1) / share.slice, crew * 16)) crew = 1;
	}
	if (crew == 1) {
		npUpdateRoots(&share, 0, userRoots);
		return;
	}
	share.shared = true;
	npCrewRun(count, share.slice, share.items ? npUpdateItems : npUpdateRoots, &share);
	npReplay(&share, count, walk);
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
		npUpdateUserTrees(map, __atomic_load_n(&map->nodeRootCount, __ATOMIC_ACQUIRE), &walk);
	}

	NPuser* user = data->ctrl.userTable[0];
	if (user && user->node) user->node->trigger_hi.x = 0;	// the region box re-arms it
}

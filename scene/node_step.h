// The step of one node, three axes at a time: rates, limits, angle ranges and the surface its
// parent gives it. Internal to the motion files: the walks inline the test for a node at rest
// and call npMotionMove (scene/node_step.cpp) only for a node that may move.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#include "scene/node.h"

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

// Rates, limits, angle ranges and the surface wrap; writes back only the fields that changed.
// Kept out of line: the walk inlines only the test below.
void npMotionMove(NPnode* node, const NPsurfaceWrap* wrap);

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

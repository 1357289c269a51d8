// The step of one node that may move: rates, limits, angle ranges and the surface wrap,
// three axes at a time, and the facet change of a child passing the edge of a cube.
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include "scene/node_step.h"
#include "scene/node_motion.h"
#include "scene/motion_walk.h"

void npFacetPrint(int id, int facet)
{
	printf("id: %d   facet: %d\n", id, facet);
}

static void npFacetReport(const NPnode* node)
{
	if (!npDeferFacetLine(node)) npFacetPrint(node->id, node->facet);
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

// Rates, limits, angle ranges and the surface wrap. A field is written back only when it
// changed: most nodes stand still, and leaving their lines clean spares the memory traffic
// of writing them back, which dominates the walk over a large scene.
__attribute__((noinline)) NP_MOTION_HOT void npMotionMove(NPnode* node, const NPsurfaceWrap* wrap)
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
	// bits, not values: a NaN that stays a NaN is no change to show
	if (npAny(((NPm4)t != (NPm4)t0) | ((NPm4)r != (NPm4)r0) | ((NPm4)s != (NPm4)s0)))
		npMotionChanged();
}

// One flag for every walking thread; it is read before it is written, so a frame in which
// many nodes move writes its line once per thread, not once per node.
static int sNPmotionChanged = 1;

void npMotionChanged()
{
	if (!__atomic_load_n(&sNPmotionChanged, __ATOMIC_RELAXED))
		__atomic_store_n(&sNPmotionChanged, 1, __ATOMIC_RELAXED);
}

bool npMotionChangedTake()
{
	return __atomic_exchange_n(&sNPmotionChanged, 0, __ATOMIC_RELAXED) != 0;
}

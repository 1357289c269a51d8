// Per-frame node motion. The walk visits every node of the scene once per frame, so the
// common case (a pin with rates and limits, no interaction) makes no calls and no stores when
// nothing moved; rare cases (facet changes, unknown types) leave the inlined path.
#include <math.h>
#include <stdio.h>
#include "scene/node_motion.h"
#include "core/data.h"

// What the walk needs from the data record, read once per frame.
struct NPmotionWalk {
	NPdata* data;
	NPnode* mainGrid;
	bool regionTest;	// the Select tool tests every moved node against the region box
};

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

static inline float npWrap180(float v)
{
	if (v > 180.0f) v -= 360.0f;
	if (v < -180.0f) v += 360.0f;
	return v;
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

// translate x and y of a child are a position on the parent's surface.
static inline void npSurfaceWrap(NPfloatXYZ& t, NPnode* node, const NPnode* parent)
{
	int P = parent->topo;
	switch (P) {
	case kNPtopoCube:
	case kNPtopoZCube:
		if (t.x > 180.0f || t.x < -180.0f || t.y > 180.0f || t.y < -180.0f) npCubeWrap(t, node);
		return;
	case kNPtopoCylinder:
	case kNPtopoZCylinder:
		t.x = npWrap180(t.x);
		if (t.y > 90.0f) t.y -= 180.0f;
		if (t.y < -90.0f) t.y += 180.0f;
		return;
	default:
		break;
	}
	int own = node->topo;
	if (own == kNPtopoSphere || own == kNPtopoTorus || own == kNPtopoZTorus || P == kNPtopoZSphere
		|| P == kNPtopoPin || P == kNPtopoRod) {
		t.x = npWrap180(t.x);
		t.y = npWrap180(t.y);
	}
}

static inline bool npSameXYZ(const NPfloatXYZ& a, const NPfloatXYZ& b)
{
	return a.x == b.x && a.y == b.y && a.z == b.z;
}

static inline void npMotionStep(NPnode* node, const NPnode* parent)
{
	const NPfloatXYZ t0 = node->translate, r0 = node->rotate, s0 = node->scale;
	const NPfloatXYZ& tr = node->translate_rate;
	const NPfloatXYZ& rr = node->rotate_rate;
	const NPfloatXYZ& sr = node->scale_rate;
	NPfloatXYZ t = {t0.x + tr.x, t0.y + tr.y, t0.z + tr.z};
	NPfloatXYZ r = {r0.x + rr.x, r0.y + rr.y, r0.z + rr.z};
	NPfloatXYZ s = {s0.x * (1.0f + sr.x), s0.y * (1.0f + sr.y), s0.z * (1.0f + sr.z)};
	const NPintXYZ& lo = node->trigger_lo;
	const NPintXYZ& hi = node->trigger_hi;
	t.x = npClampLimits(t.x, lo.x, node->set_lo.x, hi.x, node->set_hi.x);
	t.y = npClampLimits(t.y, lo.y, node->set_lo.y, hi.y, node->set_hi.y);
	t.z = npClampLimits(t.z, lo.z, node->set_lo.z, hi.z, node->set_hi.z);
	npWrapAngles(&r);
	if (parent) npSurfaceWrap(t, node, parent);
	// most nodes stand still: leaving their lines clean spares the memory traffic of writing
	// them back, which dominates the walk over a large scene
	if (!npSameXYZ(t, t0)) node->translate = t;
	if (!npSameXYZ(r, r0)) node->rotate = r;
	if (!npSameXYZ(s, s0)) node->scale = s;
}

static inline void npInteract(NPnode* node, const NPmotionWalk* walk)
{
	NPdata* data = walk->data;
	if (walk->regionTest) npRegionTest(node, data);
	else if (node->selected || node == data->map.currentNode) npToolDrag(data, node);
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

static inline void npUpdateNode(NPnode* node, NPnode* parent, const NPmotionWalk* walk)
{
	if (node->freeze) return;
	switch (node->type) {
	case kNPnodePin:
	case kNPnodeLink:
	case kNPnodeNull:
	case kNPnodeType2:
	case kNPnodeType3:
	case kNPnodeType4:
		npInteract(node, walk);
		npMotionStep(node, parent);
		return;
	case kNPnodeGrid:
		if (node == walk->mainGrid) {
			node->scale.x *= 1.0f + node->scale_rate.x;
			node->scale.y *= 1.0f + node->scale_rate.y;
			node->scale.z *= 1.0f + node->scale_rate.z;
		} else {
			npInteract(node, walk);
			npMotionStep(node, parent);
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
	// lines 0 and 2 .. 5 of the record; line 1 (the child count) matters only for parents
	const char* p = (const char*)node;
	__builtin_prefetch(p, 1, 3);
	for (int line = 128; line < 384; line += 64) __builtin_prefetch(p + line, 1, 3);
}

static inline bool npHasChildren(const NPnode* node)
{
	// a node that never had a child has no first segment; that spares reading the count
	return __atomic_load_n(&node->childSeg[0], __ATOMIC_RELAXED) && npNodeChildCount(node) > 0;
}

// Children first, each after its own children; a link's far end is not its subtree.
static void npUpdateChildren(NPnode* node, const NPmotionWalk* walk)
{
	int count = npNodeChildCount(node);
	for (int seg = 0, base = 0; base < count && seg < kNPchildSegMax; seg++) {
		NPnode** block = __atomic_load_n(&node->childSeg[seg], __ATOMIC_ACQUIRE);
		if (!block) break;
		int size = kNPchildSegBase << seg;
		int n = count - base < size ? count - base : size;
		for (int k = 0; k < n; k++) {
			if (k + 3 < n) {
				NPnode* ahead = __atomic_load_n(&block[k + 3], __ATOMIC_RELAXED);
				if (ahead) npPrefetchNode(ahead);
			}
			NPnode* child = __atomic_load_n(&block[k], __ATOMIC_RELAXED);
			if (!child) continue;
			if (child->type != kNPnodeLink && npHasChildren(child)) npUpdateChildren(child, walk);
			if (child->color_shift != 0.0f && !child->freeze)
				npSetIndexColor(&child->color_index, &child->color);
			npUpdateNode(child, node, walk);
		}
		base += size;
	}
}

static void npUpdateTree(NPnode* root, const NPmotionWalk* walk)
{
	if (npHasChildren(root)) npUpdateChildren(root, walk);
	npUpdateNode(root, nullptr, walk);
}

// Requests the root `ahead` places on, and the first children of the next root.
static inline void npPrefetchRoots(NPnode** roots, int i, int rootCount)
{
	if (i + 4 < rootCount) {
		NPnode* far = __atomic_load_n(&roots[i + 4], __ATOMIC_RELAXED);
		if (far) npPrefetchNode(far);
	}
	if (i + 1 < rootCount) {
		NPnode* next = __atomic_load_n(&roots[i + 1], __ATOMIC_RELAXED);
		NPnode** block = next ? __atomic_load_n(&next->childSeg[0], __ATOMIC_RELAXED) : nullptr;
		if (block) {
			int n = npNodeChildCount(next);
			for (int k = 0; k < 3 && k < n; k++) {
				NPnode* child = __atomic_load_n(&block[k], __ATOMIC_RELAXED);
				if (child) npPrefetchNode(child);
			}
		}
	}
}

void npNodeUpdate(NPdata* data)
{
	data = npData(data);
	NPmap* map = &data->map;
	int rootCount = __atomic_load_n(&map->nodeRootCount, __ATOMIC_ACQUIRE);
	NPmotionWalk walk = {data, rootCount > kNPnodeRootGrid ? map->nodeRoot[kNPnodeRootGrid] : nullptr,
		data->io.mouse.tool == kNPtoolSelect};

	for (int i = kNPnodeRootCamera; i < kNPnodeRootUser && i < rootCount; i++)
		if (map->nodeRoot[i]) npUpdateTree(map->nodeRoot[i], &walk);

	// a loader thread is building user trees: leave them alone until it is done
	if (!npFileLoading(&data->io.file)) {
		for (int i = kNPnodeRootUser; i < rootCount; i++) {
			npPrefetchRoots(map->nodeRoot, i, rootCount);
			NPnode* root = __atomic_load_n(&map->nodeRoot[i], __ATOMIC_RELAXED);
			if (root) npUpdateTree(root, &walk);
		}
	}

	NPuser* user = data->ctrl.userTable[0];
	if (user && user->node) user->node->trigger_hi.x = 0;	// the region box re-arms it
}

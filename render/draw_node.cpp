// The placing walk: root and child placement for every parent shape, the surface lift,
// Pin-mode highlights, and the window and world positions recorded for each node. Every
// node's model-view is composed on the CPU (render/matrix.h); what OpenGL has to draw is
// left as records (see draw_pass.h), so slices of the scene can be walked side by side and
// drawn in order afterwards.
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include "core/data.h"
#include "render/draw.h"
#include "render/draw_lod.h"
#include "render/draw_sprite.h"
#include "render/draw_pass.h"

// Rotation by `rotate`: y about -z, then x about -x, then z about -z.
static inline void npNodeRotation(NPmat4* m, const NPfloatXYZ& r)
{
	npMatRotateZ(m, -r.y);
	npMatRotateX(m, -r.x);
	npMatRotateZ(m, -r.z);
}

// Scale by k × s, or by k alone for a rod, whose length comes from its own scale when drawn.
static inline void npScaleBy(NPmat4* m, const NPnode* node, float k)
{
	if (node->topo == kNPtopoRod) npMatScale1(m, k);
	else npMatScale(m, k * node->scale.x, k * node->scale.y, k * node->scale.z);
}

// --- placement on the parent ----------------------------------------------------------
static void npTurnToFacet(NPmat4* m, int facet)
{
	switch (facet) {
	case 1: npMatRotateY(m, 90.0f); npMatRotateZ(m, 90.0f); break;
	case 2: npMatRotateY(m, 90.0f); npMatRotateX(m, 180.0f); npMatRotateZ(m, 90.0f); break;
	case 3: npMatRotateY(m, 90.0f); npMatRotateX(m, -90.0f); npMatRotateZ(m, 90.0f); break;
	case 4: npMatRotateY(m, 90.0f); npMatRotateX(m, 90.0f); npMatRotateZ(m, 90.0f); break;
	case 6: npMatRotateY(m, 180.0f); break;
	default: break;	// facet 5 is the top face: no turn
	}
}

static void npPlaceOnTorus(NPmat4* m, NPnode* node, const NPnode* parent)
{
	const NPfloatXYZ& t = node->translate;
	int P = parent->topo;
	npMatScale1(m, 1.5f);
	npMatRotateZ(m, t.x + 90.0f);
	npMatTranslate(m, 1.0f, 0.0f, 0.0f);	// the centre of the tube
	if (node->topo == kNPtopoTorus) {
		npMatRotateX(m, 90.0f);
		npMatRotateZ(m, -90.0f);
		npMatRotateZ(m, t.y);
		npMatTranslate(m, 0.0f, node->scale.x * 0.1591f * t.z / 57.29578f, 0.0f);
		if (P == kNPtopoZTorus) npMatScale1(m, 0.5f);
	} else {
		npMatRotateY(m, 90.0f);
		npMatRotateY(m, -t.y);
		npMatRotateZ(m, 90.0f);
		float R = P == kNPtopoZTorus ? 0.0f : parent->ratio;
		npMatTranslate(m, 0.0f, 0.0f, t.z / 360.0f + R);
		npMatScale1(m, 0.5f);
	}
	npNodeRotation(m, node->rotate);
	npScaleBy(m, node, 0.33333334f);
}

static void npPlaceOnParent(NPmat4* m, NPnode* node, const NPnode* parent)
{
	const NPfloatXYZ& t = node->translate;
	const NPfloatXYZ& s = node->scale;
	bool rod = node->topo == kNPtopoRod;
	int P = parent->topo;
	switch (P) {
	case kNPtopoCube:
	case kNPtopoZCube:
		if (node->facet == 0) node->facet = node->id % 6 + 1;
		npTurnToFacet(m, node->facet);
		if (P == kNPtopoCube) npMatTranslate(m, 0.0f, 0.0f, 0.7071068f);
		// ±180 reaches the face edge: 180 × 0.0039283712 = 0.7071068
		npMatScale1(m, 0.0039283712f);
		npMatTranslate(m, t.x, t.y, t.z);
		npNodeRotation(m, node->rotate);
		npMatScale1(m, 127.27921f);
		if (!rod) npMatScale(m, s.x, s.y, s.z);
		return;
	case kNPtopoSphere:
	case kNPtopoPoint:
	case kNPtopoZSphere: {
		npMatRotateZ(m, t.x + 180.0f);
		npMatRotateX(m, 90.0f - t.y);	// t.y - 90 about -x
		// 229.18312 = 4 × 57.29578: t.z is a height in degrees, four radians to a unit
		float d = P == kNPtopoPoint ? t.z : t.z / 229.18312f + (P == kNPtopoSphere ? 1.0f : 0.0f);
		npMatTranslate(m, 0.0f, 0.0f, d);
		npNodeRotation(m, node->rotate);
		if (P == kNPtopoPoint) npMatScale(m, s.x, s.y, s.z);
		else npScaleBy(m, node, 0.25f);
		return;
	}
	case kNPtopoCylinder:
	case kNPtopoZCylinder:
		npMatRotateZ(m, t.x + 180.0f);
		npMatRotateX(m, 90.0f);
		npMatTranslate(m, 0.0f, t.y / 90.0f, t.z / 229.18312f + (P == kNPtopoCylinder ? 1.0f : 0.0f));
		npNodeRotation(m, node->rotate);
		npScaleBy(m, node, 0.25f);
		return;
	case kNPtopoPin:
	case kNPtopoRod: {
		// 37.22 degrees a unit of height: ±180 moves a child 4.84 along the pin's axis,
		// within the pin's length of 10

		float h = P == kNPtopoPin ? t.x / 37.22f + 5.0f
			: (2.0f * t.x / 37.22f + 10.0f) * parent->scale.z;
		npMatTranslate(m, 0.0f, 0.0f, h);
		// the halving is for a pin node on a pin node, whatever shape the child shows
		if (node->type == kNPnodePin && parent->type == kNPnodePin && P == kNPtopoPin) npScaleBy(m, node, 0.5f);
		else if (!rod) npMatScale(m, s.x, s.y, s.z);
		npMatTranslate(m, t.z * 0.008333333f, 0.0f, 0.0f);
		npNodeRotation(m, node->rotate);
		return;
	}
	case kNPtopoGrid:
		npMatTranslate(m, t.x, t.y, t.z);
		npNodeRotation(m, node->rotate);
		if (!rod) npMatScale(m, s.x, s.y, s.z);
		return;
	case kNPtopoTorus:
	case kNPtopoZTorus:
		npPlaceOnTorus(m, node, parent);
		return;
	case kNPtopoDefault:
	case kNPtopoNone:
	case kNPtopoCone:
	case kNPtopoPlot:
	case kNPtopoSurface:
	case kNPtopoMesh:
		// deeper than the first level these parents lay their children out like a torus; load
		// linking re-levels moved subtrees while frames are drawn
		if (__atomic_load_n(&node->branch_level, __ATOMIC_RELAXED) >= 2) {
			npPlaceOnTorus(m, node, parent);
			return;
		}
		break;
	default:
		break;
	}
	npMatTranslate(m, t.x * s.x, t.y * s.y, t.z);
	npNodeRotation(m, node->rotate);
	if (!rod) npMatScale(m, s.x, s.y, s.z);
}

// Raises the child so that its shape rests on the parent's surface.
static void npSurfaceLift(NPmat4* m, const NPnode* node, int P)
{
	switch (P) {
	case kNPtopoPin: case kNPtopoRod: case kNPtopoPoint: case kNPtopoZCube:
	case kNPtopoZSphere: case kNPtopoZTorus: case kNPtopoZCylinder:
		return;
	default:
		break;
	}
	float lift;
	switch (node->topo) {
	case kNPtopoCube: lift = 0.7071068f; break;
	case kNPtopoTorus: lift = P == kNPtopoTorus ? 0.0f : 0.75f; break;
	case kNPtopoPin: case kNPtopoRod: case kNPtopoGrid: lift = 0.0f; break;
	default: lift = 1.0f; break;
	}
	if (lift != 0.0f) npMatTranslate(m, 0.0f, 0.0f, lift);
}

// --- what the walk leaves for OpenGL ------------------------------------------------------
static bool npWalkGrow(NPdrawSlice* out)
{
	int capacity = out->capacity ? 2 * out->capacity : 256;
	NPdrawRecord* grown = (NPdrawRecord*)realloc(out->records, sizeof(NPdrawRecord) * (size_t)capacity);
	if (!grown) return false;
	out->records = grown;
	out->capacity = capacity;
	return true;
}

// A new record of `kind` for `node` with the colour and line width OpenGL would have now;
// null when the slice cannot hold it.
static NPdrawRecord* npWalkRecord(NPdrawWalk* w, int kind, NPnode* node)
{
	NPdrawSlice* out = w->out;
	if (out->count == out->capacity && !npWalkGrow(out)) {
		out->lost = true;
		return nullptr;
	}
	NPdrawRecord* r = &out->records[out->count++];
	r->node = node;
	r->color = w->color;
	r->lineWidth = w->lineWidth;
	r->kind = (uint8_t)kind;
	r->level = kNPlodFull;
	r->code = 0;
	return r;
}

static uint8_t npColorByte(float v)
{
	return (uint8_t)(v * 255.0f + 0.5f);
}

static void npWalkPoint(NPdrawWalk* w, const float p[3])
{
	NPdrawSlice* out = w->out;
	if (out->pointCount == out->pointCapacity) {
		int capacity = out->pointCapacity ? 2 * out->pointCapacity : 1024;
		NPlodPoint* grown = (NPlodPoint*)realloc(out->points, sizeof(NPlodPoint) * (size_t)capacity);
		if (!grown) {
			out->lost = true;
			return;
		}
		out->points = grown;
		out->pointCapacity = capacity;
	}
	NPlodPoint* point = &out->points[out->pointCount++];
	point->x = p[0];
	point->y = p[1];
	point->z = p[2];
	const NPdrawColor& c = w->color;
	for (int i = 0; i < 4; i++) point->rgba[i] = c.isFloat ? npColorByte(c.f[i]) : c.ub[i];
	npLodDot(point);
}

// The sprite the walk gave the shape: the last point, given its shape.
static void npWalkSprite(NPdrawWalk* w, const NPlodPoint& sprite)
{
	float p[3] = {sprite.x, sprite.y, sprite.z};
	int before = w->out->pointCount;
	npWalkPoint(w, p);
	if (w->out->pointCount == before) return;
	NPlodPoint* point = &w->out->points[before];
	memcpy(point->axis, sprite.axis, sizeof(point->axis));
	memcpy(point->sprite, sprite.sprite, sizeof(point->sprite));
}

static void npWalkNodeColor(NPdrawWalk* w, const NPnode* node)
{
	NPdrawColor& c = w->color;
	c.isFloat = false;
	if (w->pass->pick) {
		npIdColor(node->id, c.ub);
		c.ub[3] = 255;
	} else {
		c.ub[0] = node->color.r;
		c.ub[1] = node->color.g;
		c.ub[2] = node->color.b;
		c.ub[3] = node->color.a;
	}
}

// Highlight colours; a picking frame keeps the node's identifier colour instead.
static void npWalkColorIf(NPdrawWalk* w, float r, float g, float b, float a)
{
	if (w->pass->pick) return;
	NPdrawColor& c = w->color;
	c.isFloat = true;
	c.f[0] = r;
	c.f[1] = g;
	c.f[2] = b;
	c.f[3] = a;
}

static void npWalkLineWidth(NPdrawWalk* w, float width)
{
	w->lineWidth = npPassValidLineWidth(w->pass, width);
}

// The node's shape under m: culled, a point, or a record of the list level to draw.
static void npWalkShape(NPdrawWalk* w, NPnode* node, const NPmat4& m)
{
	const NPdrawPass* pass = w->pass;
	int level = kNPlodFull;
	if (pass->lod) {
		bool textured = !pass->pick && npTextureLoaded(&pass->data->io.texture, node->texture_id);
		float eye[3];
		level = npLodNodeLevel(pass, node, m, textured, eye);
		NPlodPoint sprite;
		if (level >= 0 && level < kNPlodPoint && pass->sprites
			&& npSpriteOf(pass, node->geometry, node->topo, node->ratio, m, textured, &sprite)) {
			level = kNPlodSprite;
			npWalkSprite(w, sprite);
		}
		if (level >= 0) w->out->lodCount[level]++;
		if (level == kNPlodPoint) npWalkPoint(w, eye);
	}
	if (level >= 0 && level < kNPlodPoint) {
		NPdrawRecord* r = npWalkRecord(w, kNPrecordShape, node);
		if (r) {
			r->m = m;
			r->level = (uint8_t)level;
		}
	}
	npWalkLineWidth(w, 1.0f);	// where drawing the shape leaves it
}

// --- highlights (Pin mode) --------------------------------------------------------------
// A highlight shape (the wire pin or the wire ring) at its level of detail. One that shrinks
// to a point is moved towards the eye by its radius: it then lies in front of the node's own
// point and tints it, as the ring around a node a pixel wide does.
static void npWalkHighlight(NPdrawWalk* w, int code, NPnode* node, const NPmat4& m)
{
	const NPdrawPass* pass = w->pass;
	int level = kNPlodFull;
	if (pass->lod) {
		NPlodShape shape;
		float ratio = code == kNPgeoTorusWire ? node->ratio : 0.0f;
		if (!npLodShapeOf(code, ratio, false, w->lineWidth, &shape)) return;
		float eye[3], radius;
		level = npLodLevel(pass, m, shape, true, eye, &radius);
		w->out->lodCount[level]++;
		if (level == kNPlodCulled) return;
		if (level == kNPlodPoint) {
			float distance = sqrtf(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
			float k = distance > radius ? 1.0f - radius / distance : 1.0f;
			float front[3] = {eye[0] * k, eye[1] * k, eye[2] * k};
			npWalkPoint(w, front);
			return;
		}
	}
	NPdrawRecord* r = npWalkRecord(w, kNPrecordHighlight, node);
	if (!r) return;
	r->m = m;
	r->level = (uint8_t)level;
	r->code = (uint8_t)code;
}

static void npRootHighlight(NPdrawWalk* w, NPnode* node, bool isCurrentRoot, const NPmat4& m)
{
	if (!node->selected && !isCurrentRoot) return;
	const NPdrawPass* pass = w->pass;
	bool rod = node->topo == kNPtopoRod;
	npWalkLineWidth(w, 1.0f);
	NPmat4 h = m;
	if (isCurrentRoot) {
		if (rod) {
			npMatScale(&h, 1.15f, 1.15f, 2.0f * node->scale.z);
		} else {
			npMatTranslate(&h, 0.0f, 0.0f, -0.1f);
			npMatScale1(&h, 1.15f);
		}
		if (node->selected) npWalkColorIf(w, 1.0f, 1.0f, 0.0f, 0.8f);
		else if (node == pass->currentNode) npWalkColorIf(w, 1.0f, 0.0f, 0.0f, 1.0f);
		else npWalkColorIf(w, 0.5f, 0.5f, 0.5f, 0.7f);
		npWalkHighlight(w, kNPgeoPinWire, node, h);
		if (pass->currentNode && pass->currentNode->selected) npWalkColorIf(w, 1.0f, 1.0f, 0.0f, 0.8f);
		else npWalkColorIf(w, 1.0f, 0.0f, 0.0f, 1.0f);
		if (rod) {
			if (node->scale.z == 0.0f) return;	// a flat rod has no length to mark
			npMatTranslate(&h, 0.0f, 0.0f, 5.0f);
			npMatScale(&h, 1.0f, 1.0f, 0.6666667f / (2.0f * node->scale.z));
		} else {
			npMatScale(&h, 1.0f, 1.0f, 0.6666667f);
		}
		npWalkHighlight(w, kNPgeoPinWire, node, h);
		return;
	}
	npWalkColorIf(w, 1.0f, 1.0f, 0.0f, 0.8f);
	if (!rod) npMatTranslate(&h, 0.0f, 0.0f, -0.1f);
	npMatScale1(&h, 1.05f);
	npWalkHighlight(w, kNPgeoPinWire, node, h);
}

static void npChildHighlight(NPdrawWalk* w, NPnode* node, const NPmat4& m)
{
	if (node->selected) {
		NPmat4 h = m;
		npMatScale1(&h, 1.03f);
		npWalkColorIf(w, 1.0f, 1.0f, 0.0f, 0.8f);
		npWalkHighlight(w, kNPgeoTorusWire, node, h);
	}
	if (node == w->pass->currentPin) {
		NPmat4 h = m;
		npMatScale1(&h, 1.04f);
		if (node->freeze) npWalkColorIf(w, 0.0f, 1.0f, 1.0f, 0.6f);
		else npWalkColorIf(w, 1.0f, 0.0f, 0.0f, 1.0f);
		npWalkHighlight(w, kNPgeoTorusWire, node, h);
	}
}

// --- roots and children -----------------------------------------------------------------
// The rod's shape: 2 × ratio wide and 10 × scale.z long, standing on the local origin.
static void npWalkRod(NPdrawWalk* w, NPnode* node, const NPmat4& m)
{
	NPmat4 r = m;
	npMatScale(&r, 2.0f * node->ratio, 2.0f * node->ratio, 5.0f * node->scale.z);
	npMatTranslate(&r, 0.0f, 0.0f, 1.0f);
	npWalkShape(w, node, r);
}

// Places the root and leaves in `frame` the frame its children are placed in.
static void npDrawRootNode(NPdrawWalk* w, NPnode* node, bool isCurrentRoot, NPmat4* frame)
{
	const NPdrawPass* pass = w->pass;
	npWalkNodeColor(w, node);
	const NPfloatXYZ& G = pass->gridScale;
	const NPfloatXYZ& t = node->translate;
	NPmat4 m = pass->view;
	npMatTranslate(&m, G.x * t.x, G.y * t.y, G.z * t.z);
	npNodeRotation(&m, node->rotate);
	npWalkLineWidth(w, node->line_width);

	bool rod = node->topo == kNPtopoRod;
	if (rod) {
		if (!node->hide) npWalkRod(w, node, m);
	} else {
		// the scale holds for the children too, also while the root itself is hidden
		npMatScale(&m, node->scale.x, node->scale.y, node->scale.z);
		if (!node->hide) npWalkShape(w, node, m);
	}

	npPassScreen(pass, m, NPfloatXYZ{0.0f, 0.0f, 0.0f}, node);
	if (node->tag_mode) npWalkRecord(w, kNPrecordTag, node);

	if (rod) npPassWorld(pass, m, 0.0f, 0.0f, 10.0f, node);
	else if (node->topo == kNPtopoPin) npPassWorld(pass, m, 0.0f, 0.0f, 5.0f, node);
	else node->world = {G.x * t.x, G.y * t.y, G.z * t.z};

	if (pass->pickMode == kNPpickPin) npRootHighlight(w, node, isCurrentRoot, m);
	*frame = m;
}

// Places a child on `parent`, whose frame is `frame`, and leaves the child's own frame in
// `out`; false when the child's children are not walked (a link, or a node taken out).
static bool npDrawChildNode(NPdrawWalk* w, NPnode* node, const NPnode* parent, const NPmat4& frame,
	NPmat4* out, bool* links)
{
	const NPdrawPass* pass = w->pass;
	if (node->type == kNPnodeLink) {
		npWalkRecord(w, kNPrecordLink, node);
		*links = true;
		return false;
	}
	if (!__atomic_load_n(&node->parent, __ATOMIC_RELAXED)) return false;

	NPmat4& m = *out;
	m = frame;
	npWalkNodeColor(w, node);
	npPlaceOnParent(&m, node, parent);
	npSurfaceLift(&m, node, parent->topo);

	if (node->topo == kNPtopoRod) npPassWorld(pass, m, 0.0f, 0.0f, 10.0f, node);
	else if (node->topo == kNPtopoPin) npPassWorld(pass, m, 0.0f, 0.0f, 5.0f, node);
	else npPassWorld(pass, m, 0.0f, 0.0f, 0.0f, node);

	if (!node->hide) {
		npWalkLineWidth(w, node->line_width);
		if (node->topo == kNPtopoPin && node->geometry != kNPgeoPin && node->geometry != kNPgeoPinWire) {
			NPmat4 head = m;	// the shape sits at the pin's head
			npMatTranslate(&head, 0.0f, 0.0f, 5.0f);
			npWalkShape(w, node, head);
		} else if (node->topo == kNPtopoRod) {
			npWalkRod(w, node, m);
		} else {
			npWalkShape(w, node, m);
		}
		npWalkLineWidth(w, 1.0f);
	}

	npPassScreen(pass, m, node->tag_offset, node);
	if (node->tag_mode) npWalkRecord(w, kNPrecordTag, node);
	if (pass->pickMode == kNPpickPin) npChildHighlight(w, node, m);
	return true;
}

void npWalkTree(NPdrawWalk* w, NPnode* root, bool isCurrentRoot)
{
	NPdrawStack* stack = &w->stack;
	stack->depth = 0;
	bool links = false;
	NPmat4 m;
	npDrawRootNode(w, root, isCurrentRoot, &m);
	NPdrawLevel* level = npDrawStackPush(stack, root);
	if (level) level->m = m;
	while ((level = npDrawStackTop(stack))) {
		NPnode* child = npDrawLevelNext(level);
		if (!child) {
			stack->depth--;
			continue;
		}
		if (!npDrawChildNode(w, child, level->node, level->m, &m, &links)) continue;
		if (npNodeChildCount(child) == 0) continue;	// a leaf needs no level
		NPdrawLevel* below = npDrawStackPush(stack, child);
		if (below) below->m = m;
		else npDrawStackFull(w->pass->data, stack->depth);
	}
	// the links whose second end lay in this tree are drawn before the next tree
	if (links) npWalkRecord(w, kNPrecordTreeEnd, root);
}

void npWalkBegin(NPdrawWalk* w, const NPdrawPass* pass, NPdrawSlice* out)
{
	w->pass = pass;
	w->out = out;
	out->count = 0;
	out->pointCount = 0;
	out->lost = false;
	for (int i = 0; i < kNPlodLevelCount; i++) out->lodCount[i] = 0;
	npDrawStackInit(&w->stack);
	w->lineWidth = pass->lineWidthMin;
	w->color.isFloat = false;
	for (int i = 0; i < 4; i++) w->color.ub[i] = 255;
}

void npWalkEnd(NPdrawWalk* w)
{
	npDrawStackFree(&w->stack);
}

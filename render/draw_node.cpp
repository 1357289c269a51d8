// The scene pass: scene order, root and child placement for every parent shape, the surface
// lift, Pin-mode highlights, and the window and world positions recorded for each node.
// Every node's model-view is composed on the CPU (render/matrix.h) and loaded once before
// its shape is drawn, so no OpenGL state is read back per node.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include "core/data.h"
#include "render/draw.h"
#include "render/draw_lod.h"
#include "render/draw_pass.h"
#include "scene/tag.h"

void npInitDrawState(NPdata* data)
{
	data = npData(data);
	for (int i = 0; i < data->io.linkPreQueCount; i++)
		if (data->io.linkPreQue[i]) data->io.linkPreQue[i]->linkDrawn = 0;
	data->io.linkQueCount = 0;
	data->io.linkPreQueCount = 0;
	data->io.hud.tagDrawCount = 0;
}

void npDrawPassShapes(NPdrawPass* pass, NPdata* data)
{
	NPgl* gl = &data->io.gl;
	pass->data = data;
	pass->pick = gl->pickRender != 0;
	pass->pickMode = data->io.mouse.pick_mode;
	pass->currentNode = nullptr;
	pass->currentPin = nullptr;
	pass->gridScale = NPfloatXYZ{1.0f, 1.0f, 1.0f};
	pass->listBase = gl->listBase;
	pass->lineWidth = -1.0f;
	pass->lineWidthMin = gl->lineWidthRange[0];
	pass->lineWidthMax = gl->lineWidthRange[1];
	pass->fenceSync = gl->fenceSync != 0;
	pass->shapesSinceFence = 0;
	pass->fence = nullptr;
	pass->lod = false;
	pass->lodListBase = gl->lodListBase;
	pass->colorPending = false;
	for (int c = 0; c < 4; c++) pass->color[c] = 255;
	pass->pointCount = 0;
	for (int i = 0; i < kNPlodLevelCount; i++) pass->lodCount[i] = 0;
	npDrawStackInit(&pass->stack);
}

void npDrawPassBegin(NPdrawPass* pass, NPdata* data)
{
	npDrawPassShapes(pass, data);
	glGetFloatv(GL_MODELVIEW_MATRIX, pass->view.m);
	NPnode* cam = data->map.currentCam;
	NPcamera* camData = cam ? (NPcamera*)cam->data : nullptr;
	if (camData && cam->type == kNPnodeCamera) {
		for (int i = 0; i < 16; i++) pass->viewInverse.m[i] = camData->inverseMatrix[i];
	} else {
		npMatInvert(pass->view.m, pass->viewInverse.m);
	}
	glGetFloatv(GL_PROJECTION_MATRIX, pass->projection.m);
	GLint vp[4];
	glGetIntegerv(GL_VIEWPORT, vp);
	for (int i = 0; i < 4; i++) pass->viewport[i] = (float)vp[i];
	pass->windowWidth = data->io.gl.windowSize[0];
	pass->windowHeight = data->io.gl.windowSize[1];
	pass->currentNode = data->map.currentNode;
	pass->currentPin = data->map.currentPin;
	// a loader thread publishes roots while frames are drawn
	int roots = __atomic_load_n(&data->map.nodeRootCount, __ATOMIC_ACQUIRE);
	NPnode* grid = roots > kNPnodeRootGrid
		? __atomic_load_n(&data->map.nodeRoot[kNPnodeRootGrid], __ATOMIC_RELAXED) : nullptr;
	if (grid) pass->gridScale = grid->scale;
	pass->lod = !data->io.gl.fullDetail;
	if (pass->lod) npLodPassBegin(pass);
}

void npDrawPassEnd(NPdrawPass* pass)
{
	if (pass->fence) {
		glDeleteSync((GLsync)pass->fence);
		pass->fence = nullptr;
	}
	npDrawStackFree(&pass->stack);
}

void npPassNodeColor(NPdrawPass* pass, const NPnode* node)
{
	uint8_t* c = pass->color;
	if (pass->pick) {
		npIdColor(node->id, c);
		c[3] = 255;
	} else {
		c[0] = node->color.r;
		c[1] = node->color.g;
		c[2] = node->color.b;
		c[3] = node->color.a;
	}
	pass->colorPending = true;
	if (!pass->lod) npPassApplyColor(pass);
}

void npPassScreen(NPdrawPass* pass, const NPmat4& m, NPfloatXYZ p, NPnode* node)
{
	float eye[4], clip[4];
	npMatApply(m, p.x, p.y, p.z, eye);
	const float* q = pass->projection.m;
	for (int r = 0; r < 4; r++)
		clip[r] = q[r] * eye[0] + q[4 + r] * eye[1] + q[8 + r] * eye[2] + q[12 + r] * eye[3];
	if (clip[3] == 0.0f) return;	// no projection: keep the last one
	float w = 1.0f / clip[3];
	node->screen.x = pass->viewport[0] + pass->viewport[2] * (clip[0] * w + 1.0f) * 0.5f;
	node->screen.y = pass->viewport[1] + pass->viewport[3] * (clip[1] * w + 1.0f) * 0.5f;
	node->screen.z = (clip[2] * w + 1.0f) * 0.5f;
}

void npPassWorld(NPdrawPass* pass, const NPmat4& m, float x, float y, float z, NPnode* node)
{
	float eye[4], world[4];
	npMatApply(m, x, y, z, eye);
	const float* v = pass->viewInverse.m;
	for (int r = 0; r < 3; r++)
		world[r] = v[r] * eye[0] + v[4 + r] * eye[1] + v[8 + r] * eye[2] + v[12 + r] * eye[3];
	node->world = {world[0], world[1], world[2]};
}

void npPassTagList(NPdrawPass* pass, NPnode* node)
{
	if (!node->tag_mode) return;
	NPhud* hud = &pass->data->io.hud;
	const NPfloatXYZ& s = node->screen;
	if (s.z < 0.0f || s.z > 1.0f) return;
	if (s.x < 0.0f || s.x > (float)pass->windowWidth) return;
	if (s.y < 0.0f || s.y > (float)pass->windowHeight) return;
	if (hud->tagDrawCount >= kNPtagDrawMax || !hud->tagDraw) return;
	hud->tagDraw[hud->tagDrawCount++] = node;
}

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

static uint8_t npColorByte(float v)
{
	return (uint8_t)(v * 255.0f + 0.5f);
}

static void npColorIf(NPdrawPass* pass, float r, float g, float b, float a)
{
	if (pass->pick) return;
	glColor4f(r, g, b, a);
	pass->color[0] = npColorByte(r);
	pass->color[1] = npColorByte(g);
	pass->color[2] = npColorByte(b);
	pass->color[3] = npColorByte(a);
	pass->colorPending = false;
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
		float h = P == kNPtopoPin ? t.x / 37.22f + 5.0f
			: (2.0f * t.x / 37.22f + 10.0f) * parent->scale.z;
		npMatTranslate(m, 0.0f, 0.0f, h);
		if (node->topo == kNPtopoPin && P == kNPtopoPin) npMatScale(m, 0.5f * s.x, 0.5f * s.y, 0.5f * s.z);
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

// --- highlights (Pin mode) --------------------------------------------------------------
// A highlight shape (the wire pin or the wire ring) at its level of detail. One that shrinks
// to a point is moved towards the eye by its radius: it then lies in front of the node's own
// point and tints it, as the ring around a node a pixel wide does.
static void npHighlightShape(NPdrawPass* pass, int code, float ratio, const NPmat4& m)
{
	int level = kNPlodFull;
	if (pass->lod) {
		NPlodShape shape;
		if (!npLodShapeOf(code, ratio, false, 1.0f, &shape)) return;
		float eye[3], radius;
		level = npLodLevel(pass, m, shape, true, eye, &radius);
		pass->lodCount[level]++;
		if (level == kNPlodCulled) return;
		if (level == kNPlodPoint) {
			float distance = sqrtf(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
			float k = distance > radius ? 1.0f - radius / distance : 1.0f;
			float front[3] = {eye[0] * k, eye[1] * k, eye[2] * k};
			npLodPointAdd(pass, front);
			return;
		}
		npPassApplyColor(pass);
	}
	npPassLoad(m);
	if (code == kNPgeoTorusWire) npLodTorus(pass, ratio, false, level);
	else npLodCallList(pass, code, level);
}

static void npWirePin(NPdrawPass* pass, const NPmat4& m)
{
	npHighlightShape(pass, kNPgeoPinWire, 0.0f, m);
}

static void npRootHighlight(NPdrawPass* pass, NPnode* node, bool isCurrentRoot, const NPmat4& m)
{
	if (!node->selected && !isCurrentRoot) return;
	bool rod = node->topo == kNPtopoRod;
	npPassLineWidth(pass, 1.0f);
	NPmat4 h = m;
	if (isCurrentRoot) {
		if (rod) {
			npMatScale(&h, 1.15f, 1.15f, 2.0f * node->scale.z);
		} else {
			npMatTranslate(&h, 0.0f, 0.0f, -0.1f);
			npMatScale1(&h, 1.15f);
		}
		if (node->selected) npColorIf(pass, 1.0f, 1.0f, 0.0f, 0.8f);
		else if (node == pass->currentNode) npColorIf(pass, 1.0f, 0.0f, 0.0f, 1.0f);
		else npColorIf(pass, 0.5f, 0.5f, 0.5f, 0.7f);
		npWirePin(pass, h);
		if (pass->currentNode && pass->currentNode->selected) npColorIf(pass, 1.0f, 1.0f, 0.0f, 0.8f);
		else npColorIf(pass, 1.0f, 0.0f, 0.0f, 1.0f);
		if (rod) {
			if (node->scale.z == 0.0f) return;	// a flat rod has no length to mark
			npMatTranslate(&h, 0.0f, 0.0f, 5.0f);
			npMatScale(&h, 1.0f, 1.0f, 0.6666667f / (2.0f * node->scale.z));
		} else {
			npMatScale(&h, 1.0f, 1.0f, 0.6666667f);
		}
		npWirePin(pass, h);
		return;
	}
	npColorIf(pass, 1.0f, 1.0f, 0.0f, 0.8f);
	if (!rod) npMatTranslate(&h, 0.0f, 0.0f, -0.1f);
	npMatScale1(&h, 1.05f);
	npWirePin(pass, h);
}

static void npChildHighlight(NPdrawPass* pass, NPnode* node, const NPmat4& m)
{
	if (node->selected) {
		NPmat4 h = m;
		npMatScale1(&h, 1.03f);
		npColorIf(pass, 1.0f, 1.0f, 0.0f, 0.8f);
		npHighlightShape(pass, kNPgeoTorusWire, node->ratio, h);
	}
	if (node == pass->currentPin) {
		NPmat4 h = m;
		npMatScale1(&h, 1.04f);
		if (node->freeze) npColorIf(pass, 0.0f, 1.0f, 1.0f, 0.6f);
		else npColorIf(pass, 1.0f, 0.0f, 0.0f, 1.0f);
		npHighlightShape(pass, kNPgeoTorusWire, node->ratio, h);
	}
}

// --- roots and children -----------------------------------------------------------------
// The rod's shape: 2 × ratio wide and 10 × scale.z long, standing on the local origin.
static void npDrawRod(NPdrawPass* pass, NPnode* node, const NPmat4& m)
{
	NPmat4 r = m;
	npMatScale(&r, 2.0f * node->ratio, 2.0f * node->ratio, 5.0f * node->scale.z);
	npMatTranslate(&r, 0.0f, 0.0f, 1.0f);
	npPassGeometry(pass, node, r);
}

// Draws the root and leaves in `m` the frame its children are placed in.
static void npDrawRootNode(NPdrawPass* pass, NPnode* node, bool isCurrentRoot, NPmat4* frame)
{
	npPassNodeColor(pass, node);
	const NPfloatXYZ& G = pass->gridScale;
	const NPfloatXYZ& t = node->translate;
	NPmat4 m = pass->view;
	npMatTranslate(&m, G.x * t.x, G.y * t.y, G.z * t.z);
	npNodeRotation(&m, node->rotate);
	npPassLineWidth(pass, node->line_width);

	bool rod = node->topo == kNPtopoRod;
	if (rod) {
		if (!node->hide) npDrawRod(pass, node, m);
	} else {
		// the scale holds for the children too, also while the root itself is hidden
		npMatScale(&m, node->scale.x, node->scale.y, node->scale.z);
		if (!node->hide) npPassGeometry(pass, node, m);
	}

	npPassScreen(pass, m, NPfloatXYZ{0.0f, 0.0f, 0.0f}, node);
	npPassTagList(pass, node);

	if (rod) npPassWorld(pass, m, 0.0f, 0.0f, 10.0f, node);
	else if (node->topo == kNPtopoPin) npPassWorld(pass, m, 0.0f, 0.0f, 5.0f, node);
	else node->world = {G.x * t.x, G.y * t.y, G.z * t.z};

	if (pass->pickMode == kNPpickPin) npRootHighlight(pass, node, isCurrentRoot, m);
	*frame = m;
}

// Draws a child placed on `parent`, whose frame is `frame`, and leaves the child's own frame
// in `m`; false when the child's children are not drawn (a link, or a node taken out).
static bool npDrawChildNode(NPdrawPass* pass, NPnode* node, const NPnode* parent, const NPmat4& frame,
	NPmat4* out)
{
	if (node->type == kNPnodeLink) {
		npQueueLink(pass->data, node);
		return false;
	}
	if (!__atomic_load_n(&node->parent, __ATOMIC_RELAXED)) return false;

	NPmat4& m = *out;
	m = frame;
	npPassNodeColor(pass, node);
	npPlaceOnParent(&m, node, parent);
	npSurfaceLift(&m, node, parent->topo);

	if (node->topo == kNPtopoRod) npPassWorld(pass, m, 0.0f, 0.0f, 10.0f, node);
	else if (node->topo == kNPtopoPin) npPassWorld(pass, m, 0.0f, 0.0f, 5.0f, node);
	else npPassWorld(pass, m, 0.0f, 0.0f, 0.0f, node);

	if (!node->hide) {
		npPassLineWidth(pass, node->line_width);
		if (node->topo == kNPtopoPin && node->geometry != kNPgeoPin && node->geometry != kNPgeoPinWire) {
			NPmat4 head = m;	// the shape sits at the pin's head
			npMatTranslate(&head, 0.0f, 0.0f, 5.0f);
			npPassGeometry(pass, node, head);
		} else if (node->topo == kNPtopoRod) {
			npDrawRod(pass, node, m);
		} else {
			npPassGeometry(pass, node, m);
		}
		npPassLineWidth(pass, 1.0f);
	}

	npPassScreen(pass, m, node->tag_offset, node);
	npPassTagList(pass, node);
	if (pass->pickMode == kNPpickPin) npChildHighlight(pass, node, m);
	return true;
}

// A root and every node below it, depth first in child order: the order and the frames of
// a recursive walk, with the levels on the heap so that no depth overflows the stack.
static void npDrawTree(NPdrawPass* pass, NPnode* root, bool isCurrentRoot)
{
	NPdrawStack* stack = &pass->stack;
	stack->depth = 0;
	NPmat4 m;
	npDrawRootNode(pass, root, isCurrentRoot, &m);
	NPdrawLevel* level = npDrawStackPush(stack, root);
	if (!level) return;
	level->m = m;
	while ((level = npDrawStackTop(stack))) {
		NPnode* child = npDrawLevelNext(level);
		if (!child) {
			stack->depth--;
			continue;
		}
		if (!npDrawChildNode(pass, child, level->node, level->m, &m)) continue;
		if (npNodeChildCount(child) == 0) continue;	// a leaf needs no level
		NPdrawLevel* below = npDrawStackPush(stack, child);
		if (below) below->m = m;
		else npDrawStackFull(pass);
	}
}

// --- scene order ------------------------------------------------------------------------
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
	for (int i = kNPnodeRootUser; i < rootCount; i += step) {
		NPnode* root = __atomic_load_n(&map->nodeRoot[i], __ATOMIC_RELAXED);
		if (!root) continue;
		npDrawTree(&pass, root, i == map->currentPinRootIndex);
		// links whose second end lay in this tree: both ends now have this frame's world
		for (int k = 0; k < io->linkQueCount; k++) npDrawLink(&pass, io->linkQue[k]);
		io->linkQueCount = 0;
	}
	for (int k = 0; k < io->linkPreQueCount; k++) io->linkPreQue[k]->linkDrawn = 0;
	io->linkPreQueCount = 0;
	npLodPointsFlush(&pass);

	if (grid) npNodeEachChild(grid, [&](NPnode* sub) { npDrawGrid(&pass, sub, pass.view); });
	npPassLoad(pass.view);
	npLodPassEnd(&pass);
	npDrawPassEnd(&pass);
}

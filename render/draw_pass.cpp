// The scene pass's shared state: what it reads of the camera, projection and viewport once
// per pass, and the per-node helpers that turn a model-view into the node's window and
// world positions and its entry in the text tag draw list.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include "core/data.h"
#include "render/draw.h"
#include "render/draw_lod.h"
#include "render/draw_pass.h"
#include "scene/tag.h"

// Sets up and closes an NPdrawPass, and does on the CPU the matrix work that places a node.
// npDrawPassShapes gives the fields neutral values and leaves the matrices and viewport unset;
// npDrawPassBegin calls it first, then fills those in from OpenGL and the map. npPassScreen and
// npPassWorld therefore need a pass that went through npDrawPassBegin. They write their results
// into the node, and npPassTagList tests the `screen` it finds there, so npPassScreen has to come
// before it.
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
	// No width npPassLineWidth accepts equals this, so its first call reaches glLineWidth.
	pass->lineWidth = -1.0f;
	pass->lineWidthMin = gl->lineWidthRange[0];
	pass->lineWidthMax = gl->lineWidthRange[1];
	pass->fenceSync = gl->fenceSync != 0;
	pass->shapesSinceFence = 0;
	pass->fence = nullptr;
	pass->lod = false;
	pass->sprites = false;
	pass->lodListBase = gl->lodListBase;
	for (int c = 0; c < 4; c++) pass->color[c] = 255;
	pass->pointCount = 0;
	for (int i = 0; i < kNPlodLevelCount; i++) pass->lodCount[i] = 0;
	pass->linkWidths = 0;
	npDrawStackInit(&pass->stack);
}

void npDrawPassBegin(NPdrawPass* pass, NPdata* data)
{
	npDrawPassShapes(pass, data);
	glGetFloatv(GL_MODELVIEW_MATRIX, pass->view.m);
	NPnode* cam = data->map.currentCam;
	NPcamera* camData = cam ? (NPcamera*)cam->data : nullptr;
	// A camera node already carries its inverse; with no camera, or another node type, the view
	// just read is inverted.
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
	// The slot is read only when the count covers it; a null grid leaves gridScale at 1, 1, 1.
	NPnode* grid = roots > kNPnodeRootGrid
		? __atomic_load_n(&data->map.nodeRoot[kNPnodeRootGrid], __ATOMIC_RELAXED) : nullptr;
	if (grid) pass->gridScale = grid->scale;
	pass->lod = !data->io.gl.fullDetail;
	if (pass->lod) npLodPassBegin(pass);
	NPgl* gl = &data->io.gl;
	pass->sprites = pass->lod && !pass->pick && gl->sprites && gl->spriteProgram;
}

void npDrawPassEnd(NPdrawPass* pass)
{
	npPassLinesDrawn(pass);
	if (pass->fence) {
		glDeleteSync((GLsync)pass->fence);
		pass->fence = nullptr;
	}
	npDrawStackFree(&pass->stack);
}

void npPassNodeColor(NPdrawPass* pass, const NPnode* node)
{
	// Writing through `c` keeps pass->color equal to what glColor4ub gets.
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
	glColor4ub(c[0], c[1], c[2], c[3]);
}

void npPassScreen(const NPdrawPass* pass, const NPmat4& m, NPfloatXYZ p, NPnode* node)
{
	float eye[4], clip[4];
	npMatApply(m, p.x, p.y, p.z, eye);
	const float* q = pass->projection.m;
	// Matrices are stored by column: row r of column c is at index 4 * c + r.
	for (int r = 0; r < 4; r++)
		clip[r] = q[r] * eye[0] + q[4 + r] * eye[1] + q[8 + r] * eye[2] + q[12 + r] * eye[3];
	if (clip[3] == 0.0f) return;	// no projection: keep the last one
	float w = 1.0f / clip[3];
	// From -1..1 to window pixels: clip x 1 with w 2 gives 0.5, so a viewport 800 wide starting at
	// 0 gives 800 * 1.5 * 0.5 = 600.
	node->screen.x = pass->viewport[0] + pass->viewport[2] * (clip[0] * w + 1.0f) * 0.5f;
	node->screen.y = pass->viewport[1] + pass->viewport[3] * (clip[1] * w + 1.0f) * 0.5f;
	node->screen.z = (clip[2] * w + 1.0f) * 0.5f;
}

void npPassWorld(const NPdrawPass* pass, const NPmat4& m, float x, float y, float z, NPnode* node)
{
	float eye[4], world[4];
	npMatApply(m, x, y, z, eye);
	const float* v = pass->viewInverse.m;
	// m includes the camera view, so the inverse view cancels it and leaves world space. The
	// fourth row is not computed, which relies on an affine camera matrix.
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
	// Once the list is full, later nodes are left out; npInitDrawState sets the count back to 0.
	if (hud->tagDrawCount >= kNPtagDrawMax || !hud->tagDraw) return;
	hud->tagDraw[hud->tagDrawCount++] = node;
}

// State shared by the node drawers during one scene pass: the camera matrices read once per
// pass, the picking switch, the last line width handed to OpenGL, the walk's stack of
// levels and the fence that keeps the pass from running too far ahead of the rasteriser.
#pragma once

#include <GL/gl.h>
#include "render/gl.h"
#include "render/matrix.h"
#include "scene/node.h"

struct NPdata;

// One level of a tree walk: a node whose children are being visited, the frame they are
// placed in, and where the visit stands in the node's child list. The children are those
// listed when the level began; slots emptied meanwhile by another thread are skipped.
struct NPdrawLevel {
	NPmat4 m;
	NPnode* node;
	NPnode** block;	// the child segment being walked; null until it is loaded
	int32_t count;
	int32_t base;	// child index of the segment's first slot
	int32_t seg;
	int32_t k;	// next slot in the segment
};

// The walk's levels live on the heap: a tree may be as deep as the node limit, and a
// thread stack holds a few tens of thousands of levels at most. Shallow trees, the usual
// case, use the inline levels and allocate nothing.
constexpr int kNPdrawLevelsInline = 64;
struct NPdrawStack {
	NPdrawLevel* levels;
	int32_t depth;
	int32_t capacity;
	NPdrawLevel inlineLevels[kNPdrawLevelsInline];
};

// Every kNPdrawFenceNodes shapes a pass sets a fence and waits for the one it set a stretch
// earlier. A software rasteriser otherwise takes shapes faster than it can rasterise them
// and keeps what piles up: a million tori in one frame grew the process by gigabytes. A
// stretch is long enough that the waits cost nothing measurable on scenes of any size.
constexpr int kNPdrawFenceNodes = 4096;
// The longest wait for one fence; past it the pass goes on regardless.
constexpr uint64_t kNPdrawFenceWaitNs = 2000000000ull;

struct NPdrawPass {
	NPdata* data;
	NPmat4 view;	// the model-view right after the camera view
	NPmat4 viewInverse;
	NPmat4 projection;
	float viewport[4];
	int windowWidth, windowHeight;
	bool pick;	// identifier colours, no highlights, no textures
	int pickMode;
	NPnode* currentNode;
	NPnode* currentPin;
	NPfloatXYZ gridScale;	// the main grid's scale: root positions are in its units
	uint32_t listBase;
	float lineWidth;	// the width OpenGL has now; negative while unknown
	float lineWidthMin, lineWidthMax;
	bool fenceSync;
	int shapesSinceFence;
	void* fence;	// the fence set kNPdrawFenceNodes shapes ago, until it is waited for
	// level of detail (render/draw_lod.cpp); off in passes that draw single shapes
	bool lod;
	float frustum[6][4];	// the view's six planes in eye space, normals inward and of length 1
	float pixelScale;	// window pixels per eye-space unit at clip w = 1
	float wSlope;	// how fast clip w grows per eye-space unit, at most
	uint32_t lodListBase;
	uint8_t color[4];	// the colour of the node being drawn, as the point batch takes it
	bool colorPending;	// `color` has not been handed to OpenGL yet
	int pointCount;
	int lodCount[kNPlodLevelCount];
	NPdrawStack stack;
};

// Reads the camera, projection and viewport once; the model-view must hold the camera view.
void npDrawPassBegin(NPdrawPass* pass, NPdata* data);
// Releases what the pass still holds: its fence and a grown stack.
void npDrawPassEnd(NPdrawPass* pass);
// A pass for drawing single shapes outside the scene walk.
void npDrawPassShapes(NPdrawPass* pass, NPdata* data);

// A table may hold any float as a line width; OpenGL refuses 0, negatives and NaN with
// an error each time, and draws only widths within its range. The nearest width it draws
// is handed over instead.
inline float npPassValidLineWidth(const NPdrawPass* pass, float width)
{
	if (!(width >= pass->lineWidthMin)) return pass->lineWidthMin;	// NaN too
	if (width > pass->lineWidthMax) return pass->lineWidthMax;
	return width;
}

inline void npPassLineWidth(NPdrawPass* pass, float width)
{
	width = npPassValidLineWidth(pass, width);
	if (width == pass->lineWidth) return;
	glLineWidth(width);
	pass->lineWidth = width;
}

inline void npPassLoad(const NPmat4& m)
{
	glLoadMatrixf(m.m);
}

// Counts a shape handed to OpenGL; every kNPdrawFenceNodes shapes the pass sets a fence
// and waits for the previous one (render/draw_fence.cpp).
void npPassFence(NPdrawPass* pass);
inline void npPassShapeDrawn(NPdrawPass* pass)
{
	if (++pass->shapesSinceFence >= kNPdrawFenceNodes) npPassFence(pass);
}

// --- the walk's stack (render/draw_stack.cpp) ---------------------------------------
void npDrawStackInit(NPdrawStack* stack);
void npDrawStackFree(NPdrawStack* stack);
// A new top level for `node`, its children counted now; null when the stack cannot grow.
// Levels below the top may move: pointers to them do not survive a push.
NPdrawLevel* npDrawStackPush(NPdrawStack* stack, NPnode* node);
// Reports, once per run, that a walk left out the nodes below a level it could not push.
void npDrawStackFull(NPdrawPass* pass);
inline NPdrawLevel* npDrawStackTop(NPdrawStack* stack)
{
	return stack->depth > 0 ? &stack->levels[stack->depth - 1] : nullptr;
}
// The level's next child in list order, or null when its children are done.
inline NPnode* npDrawLevelNext(NPdrawLevel* level)
{
	while (level->base < level->count && level->seg < kNPchildSegMax) {
		int size = kNPchildSegBase << level->seg;
		if (!level->block) {
			level->block = __atomic_load_n(&level->node->childSeg[level->seg], __ATOMIC_ACQUIRE);
			if (!level->block) {
				level->count = 0;	// a missing segment ends the list
				return nullptr;
			}
		}
		int n = level->count - level->base < size ? level->count - level->base : size;
		while (level->k < n) {
			NPnode* child = __atomic_load_n(&level->block[level->k++], __ATOMIC_RELAXED);
			if (child) return child;
		}
		level->base += size;
		level->seg++;
		level->k = 0;
		level->block = nullptr;
	}
	return nullptr;
}

// The node's own colour, or its identifier colour in a picking frame. With level of detail
// on it reaches OpenGL only when the node's shape is drawn (npPassApplyColor): culled nodes
// and points cost no OpenGL call.
void npPassNodeColor(NPdrawPass* pass, const NPnode* node);
inline void npPassApplyColor(NPdrawPass* pass)
{
	if (!pass->colorPending) return;
	glColor4ub(pass->color[0], pass->color[1], pass->color[2], pass->color[3]);
	pass->colorPending = false;
}
// `screen` of the node from the projection of local point p under model-view m.
void npPassScreen(NPdrawPass* pass, const NPmat4& m, NPfloatXYZ p, NPnode* node);
// `world` of the node: local point p under model-view m, taken back through the camera.
void npPassWorld(NPdrawPass* pass, const NPmat4& m, float x, float y, float z, NPnode* node);
// Adds the node to the text tag draw list when its tag anchor is on screen.
void npPassTagList(NPdrawPass* pass, NPnode* node);
// The node's shape under model-view m (npDrawGeometry without the OpenGL matrix stack).
void npPassGeometry(NPdrawPass* pass, NPnode* node, const NPmat4& m);
// A torus ring of the given tube ratio, wire or solid, in the current OpenGL frame.
void npPassTorus(NPdrawPass* pass, float ratio, bool solid);
void npDrawLink(NPdrawPass* pass, NPnode* link);
// The grid and, below it, its sub-grids and theirs (the main grid's children excepted).
void npDrawGrid(NPdrawPass* pass, NPnode* grid, const NPmat4& frame);

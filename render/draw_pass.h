// State shared by the node drawers during one scene pass: the camera matrices read once per
// pass, the picking switch, the last line width handed to OpenGL, the walk's stack of
// levels and the fence that keeps the pass from running too far ahead of the rasteriser;
// the placing walk and the records it leaves for the pass to replay.
#pragma once

#include <GL/gl.h>
#include "render/gl.h"
#include "render/matrix.h"
#include "scene/node.h"

struct NPdata;

// One point of the batch: a shape's centre in eye space and its colour; a sprite also
// carries its axis in eye space and, as one texture coordinate, its radius in eye units, its
// width in window pixels, its kind (kNPspriteDot ... ) and the torus tube ratio.
struct NPlodPoint {
	float x, y, z;	// eye space
	uint8_t rgba[4];
	float axis[3];
	float sprite[4];
};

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
// stretch is long enough that the waits cost nothing measurable on scenes of any size. The
// rasteriser also keeps, for good, a pool as large as the most shapes it ever held at once
// (some 300 bytes a shape): stretches of 4096 left 150 bytes a node of a million-node scene
// held while it draws and after it is deleted, stretches of 512 under 30.
constexpr int kNPdrawFenceNodes = 512;
// The longest wait for one fence; past it the pass goes on regardless.
constexpr uint64_t kNPdrawFenceWaitNs = 2000000000ull;

constexpr int kNPlinkWidthsMax = 4;	// widths of link lines batched at once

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
	bool sprites;	// small solid spheres, tori and pins become sprites (render/draw_sprite.cpp)
	uint8_t color[4];	// the colour last handed to OpenGL, as the point batch takes it
	int pointCount;
	int lodCount[kNPlodLevelCount];
	// link lines batched (render/draw_link_batch.cpp), two vertices each, a batch a width
	int linkVertexCount[kNPlinkWidthsMax];
	float linkLineWidth[kNPlinkWidthsMax];
	int linkWidths;	// batches in use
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

// --- the placing walk (render/draw_node.cpp) and its replay (render/draw_replay.cpp) -----
// The user trees are drawn in two steps. The placing walk visits them, places every node,
// records its window and world positions, picks the level of each shape and writes what
// OpenGL has to draw as records, in walk order; a large scene is walked by the frame's crew,
// a slice of roots each. The main thread then replays the slices in order, so OpenGL gets
// the calls of one walk over the whole scene, in its order.
enum {
	kNPrecordShape = 0,	// the node's geometry at `level`
	kNPrecordHighlight,	// highlight shape `code` (the wire pin or the wire ring)
	kNPrecordLink,	// a link met by the walk
	kNPrecordTag,	// a node with a text tag
	kNPrecordTreeEnd	// a tree that met links is done: the links it completed are drawn
};

// The colour OpenGL would have at a point of the walk: a node's own (or its identifier
// colour) as bytes, or a highlight colour as floats, handed over the way it was set.
struct NPdrawColor {
	union {
		uint8_t ub[4];
		float f[4];
	};
	bool isFloat;
};

struct NPdrawRecord {
	NPmat4 m;
	NPnode* node;
	NPdrawColor color;
	float lineWidth;	// highlights: the width OpenGL would have
	uint8_t kind;
	uint8_t level;
	uint8_t code;
};

// Records and points of one slice of roots, kept from frame to frame and grown as needed.
struct NPdrawSlice {
	NPdrawRecord* records;
	int32_t count, capacity;
	NPlodPoint* points;
	int32_t pointCount, pointCapacity;
	int32_t lodCount[kNPlodLevelCount];
	bool lost;	// a record or point found no memory and was left out
};

// Slices a scene pass may be split into, and how many roots a pass walks before it replays
// what they gave: the records of a few thousand trees, not of the whole scene, are held.
constexpr int kNPdrawSliceMax = 64;
constexpr int kNPdrawChunkRoots = 4096;
constexpr int kNPdrawFirstChunkRoots = 512;
// Below this many nodes the calling thread walks alone.
constexpr int kNPdrawCrewNodes = 8192;

struct NPdrawWalk {
	const NPdrawPass* pass;
	NPdrawSlice* out;
	NPdrawStack stack;
	float lineWidth;	// as OpenGL would have it here in a single walk
	NPdrawColor color;
};

// A walk that writes into `out`, emptied first; npWalkEnd frees what its stack grew to.
void npWalkBegin(NPdrawWalk* w, const NPdrawPass* pass, NPdrawSlice* out);
void npWalkEnd(NPdrawWalk* w);
// Places a root and every node below it, depth first in child order: the order and the
// frames of a recursive walk, with the levels on the heap so that no depth overflows.
void npWalkTree(NPdrawWalk* w, NPnode* root, bool isCurrentRoot);
// Replays a slice's records through the pass and adds its points to the pass's batch.
void npDrawReplay(NPdrawPass* pass, NPdrawSlice* slice);
// The node's shape under model-view m at `level`: its texture, line width and list.
void npPassShapeAt(NPdrawPass* pass, NPnode* node, const NPmat4& m, int level);
// A highlight shape (the wire pin or the wire ring of `ratio`) under m at `level`.
void npPassHighlightAt(NPdrawPass* pass, int code, float ratio, const NPmat4& m, int level);

// --- the walk's stack (render/draw_stack.cpp) ---------------------------------------
void npDrawStackInit(NPdrawStack* stack);
void npDrawStackFree(NPdrawStack* stack);
// A new top level for `node`, its children counted now; null when the stack cannot grow.
// Levels below the top may move: pointers to them do not survive a push.
NPdrawLevel* npDrawStackPush(NPdrawStack* stack, NPnode* node);
// Reports, once per run, that a walk left out the nodes below a level it could not push.
void npDrawStackFull(NPdata* data, int depth);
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
			level->block = npNodeChildBlock(level->node, level->seg);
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

// The node's own colour, or its identifier colour in a picking frame.
void npPassNodeColor(NPdrawPass* pass, const NPnode* node);
// `screen` of the node from the projection of local point p under model-view m.
void npPassScreen(const NPdrawPass* pass, const NPmat4& m, NPfloatXYZ p, NPnode* node);
// `world` of the node: local point p under model-view m, taken back through the camera.
void npPassWorld(const NPdrawPass* pass, const NPmat4& m, float x, float y, float z, NPnode* node);
// Adds the node to the text tag draw list when its tag anchor is on screen.
void npPassTagList(NPdrawPass* pass, NPnode* node);
// The node's shape under model-view m (npDrawGeometry without the OpenGL matrix stack), at
// the level of detail its size calls for.
void npPassGeometry(NPdrawPass* pass, NPnode* node, const NPmat4& m);
// A torus ring of the given tube ratio, wire or solid, in the current OpenGL frame.
void npPassTorus(NPdrawPass* pass, float ratio, bool solid);
void npDrawLink(NPdrawPass* pass, NPnode* link);
// Fetches into the cache what npDrawLink will read of a link a little later: its record
// (stage 0), then the child table holding its far end and its near end's record (1), then the far
// end's record (2). Each stage reads only what an earlier one fetched.
void npLinkFetch(const NPnode* link, int stage);

// --- link lines in one batch (render/draw_link_batch.cpp) -------------------------------
// With level of detail the line of each link goes into the batch of its width, drawn in one
// call before anything else is drawn (so the order of one walk holds, lines of other widths
// aside), when a fifth width comes and at the end of the pass. A line is lit as the side of
// the link's cylinder that faces the eye.
struct NPlinkVertex {
	float x, y, z;	// eye space
	float normal[3];	// eye space
	uint8_t rgba[4];
};
constexpr int kNPlinkVertexFirst = 4096;	// a batch's first capacity
// Adds the line from world point a to world point b in the pass's current colour and `width`,
// lit with world normal n; false when the batch cannot hold it (the caller draws it alone).
bool npLinkLineAdd(NPdrawPass* pass, const NPfloatXYZ& a, const NPfloatXYZ& b, const float n[3],
	float width);
// Draws the batched lines and empties the batch.
void npLinkLinesFlush(NPdrawPass* pass);
inline void npPassLinesDrawn(NPdrawPass* pass)
{
	if (pass->linkWidths > 0) npLinkLinesFlush(pass);
}
// The world normal of the line from a to b: the side of its cylinder that faces the eye.
void npLinkLineNormal(const NPdrawPass* pass, const NPfloatXYZ& a, const NPfloatXYZ& b, float n[3]);
// The grid and, below it, its sub-grids and theirs (the main grid's children excepted).
void npDrawGrid(NPdrawPass* pass, NPnode* grid, const NPmat4& frame);

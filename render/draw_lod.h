// Level of detail in the scene pass: each shape is drawn from the list that its size in
// window pixels calls for, not at all when its bounds lie wholly outside the view, or as one
// point of a batch that is handed to OpenGL in one call.
#pragma once

#include <stdint.h>
#include "render/draw_pass.h"

// A shape narrower than this, in window pixels, is one point in its colour.
constexpr float kNPlodPointPixels = 2.0f;
// The point batch holds at most this many points (a shape and its highlight each give one);
// past it the batch is drawn and started again.
constexpr int kNPlodPointMax = 2 * kNPnodeMax;
constexpr int kNPlodPointFirst = 4096;	// the batch's first capacity

// Tessellation of the shapes at each list level: full, medium, coarse. The full numbers are
// the shapes' own; npLodShapeOf works out from them the sizes below which the coarser ones
// keep the outline within an eighth of a pixel of the full shape.
constexpr int kNPlodSphereSlices[3] = {24, 12, 8};
constexpr int kNPlodSphereStacks[3] = {12, 6, 4};
constexpr int kNPlodConeSlices[3] = {24, 12, 6};	// cones and cylinders
constexpr int kNPlodTorusSides[3] = {7, 4, 3};
constexpr int kNPlodTorusRings[3] = {16, 10, 8};
constexpr int kNPlodPinSlices[3] = {10, 6, 4};	// the pin's cone and its head
constexpr int kNPlodPinStacks[3] = {10, 4, 3};

// A shape's bounding sphere in the frame its list is called in, and the pixel diameters
// below which its medium and its coarse lists draw it as its full list does.
struct NPlodShape {
	float centreZ;	// the centre lies on the local z axis
	float radius;
	float mediumBelow;
	float coarseBelow;
	float lineExtra;	// pixels a wire shape's lines add to its width
	bool wire;
};

// The shape of geometry `code` (wire shapes already made solid in a picking frame), with the
// torus tube `ratio` and whether the list is called centred (translated by (0, 0, -1)) or
// from its own origin. False for codes that draw nothing.
bool npLodShapeOf(int code, float ratio, bool centred, float lineWidth, NPlodShape* shape);

// Cones, cylinders and pins are compiled from z = 0 upward; drawing centres them, except a
// pin's own pin shape, which stands on the node's origin.
inline bool npGeometryCentred(int code, int topo)
{
	if (code == kNPgeoConeWire || code == kNPgeoCone || code == kNPgeoCylinderWire
		|| code == kNPgeoCylinder)
		return true;
	return (code == kNPgeoPin || code == kNPgeoPinWire) && topo != kNPtopoPin;
}

// A picking frame draws wire shapes solid, so that their inside picks them.
inline int npGeometryPickSolid(int code)
{
	if (code == kNPgeoPinWire) return kNPgeoPin;
	if ((code & 1) == 0 && code != kNPgeoPin) return code + 1;
	return code;
}

// Reads the view's planes and pixel scale from the pass's projection and viewport.
void npLodPassBegin(NPdrawPass* pass);
// The level of a shape drawn under model-view m; `eye` receives its centre in eye space and
// `eyeRadius` its radius there. Shapes that may not become points (textured ones) get the
// coarse list at most.
int npLodLevel(const NPdrawPass* pass, const NPmat4& m, const NPlodShape& shape, bool mayBePoint,
	float eye[3], float* eyeRadius);
// The level of a node's geometry under m, or -1 when its code draws nothing; `eye`
// receives the shape's centre in eye space, where a point of the batch would go.
int npLodNodeLevel(const NPdrawPass* pass, const NPnode* node, const NPmat4& m, bool textured,
	float eye[3]);
// Adds one point at eye-space position p in the pass's current colour.
void npLodPointAdd(NPdrawPass* pass, const float p[3]);
// Makes the point a one-pixel dot facing the eye, as the batch without sprites draws it.
void npLodDot(NPlodPoint* point);
// Adds `count` points at the end of the pass's batch.
void npLodPointsAppend(NPdrawPass* pass, const NPlodPoint* points, int count);
// Draws the points gathered so far in one call and empties the batch.
void npLodPointsFlush(NPdrawPass* pass);
// Stores the pass's counts per level in the gl record.
void npLodPassEnd(NPdrawPass* pass);

// --- the coarser lists (render/geometry_lod_lists.cpp) ---------------------------------------
// Whether geometry `code` has medium and coarse lists of its own.
bool npLodHasLists(int code);
// Reserves and compiles the medium and coarse lists of every shape that has them; returns
// their base, 0 when they cannot be reserved (every level then uses the full lists).
uint32_t npBuildLodLists(NPdata* data);
// Calls the list of geometry `code` at `level` (full, medium or coarse).
void npLodCallList(const NPdrawPass* pass, int code, int level);
// A torus ring of tube ratio `ratio` at `level`, wire or solid, in the current OpenGL frame.
void npLodTorus(const NPdrawPass* pass, float ratio, bool solid, int level);

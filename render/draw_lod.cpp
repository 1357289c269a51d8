// Level of detail: a shape's bounding sphere taken through its model-view gives its place in
// the view and its diameter in window pixels, which pick its list. The sizes at which a
// coarser list takes over are those at which its outline lies within an eighth of a pixel of
// the full list's: a polygon of n sides inscribed in a circle of radius R falls short of it
// by R (1 - cos(pi / n)), so going from n to k sides moves the outline by R (cos(pi / n) -
// cos(pi / k)). Wire shapes keep their full list until their lines crowd closer than their
// width, since a coarser wire shows fewer lines long before its outline differs.
#define GL_GLEXT_PROTOTYPES 1
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <GL/gl.h>
#include "core/data.h"
#include "render/draw.h"
#include "render/draw_lod.h"
#include "render/draw_sprite.h"

constexpr float kNPlodPi = 3.14159265f;
// Bounds are widened a little, so that rounding never culls a shape whose edge shows.
constexpr float kNPlodMargin = 1.01f;
// How far a coarser list may move a shape's outline, in pixels. At half a pixel the outlines
// already agree, but the shading across larger shapes, lit at fewer vertices, does not: on
// the demonstration block that left one pixel in twenty different, an eighth one in 150.
constexpr float kNPlodOutlinePixels = 0.125f;

// The size below which a shape whose feature of radius `fraction` × its bounding radius has
// `full` sides at full detail and `coarser` at the level keeps its outline within
// kNPlodOutlinePixels: (D / 2) × fraction × (cos(pi / full) - cos(pi / coarser)) <= that.
static float npLodSizeLimit(float fraction, int full, int coarser)
{
	float shift = fraction * (cosf(kNPlodPi / (float)full) - cosf(kNPlodPi / (float)coarser));
	return shift > 0.0f ? 2.0f * kNPlodOutlinePixels / shift : 1e30f;
}

// Below this size the lines of a wire shape with `full` sides around a feature of radius
// `fraction` lie closer together than `width` pixels and run into one another.
static float npLodWireLimit(float fraction, int full, float width)
{
	return width * (float)full / (kNPlodPi * fraction);
}

struct NPlodFeature {
	float fraction;	// the feature's radius over the shape's bounding radius
	const int* sides;	// at full, medium and coarse
};

// A shape's limits for solid lines and, for its wire form, the size per pixel of line width
// below which its lines run together.
struct NPlodLimits {
	float mediumBelow;
	float coarseBelow;
	float wirePerWidth;
};

// Each level must keep every feature of the shape.
static NPlodLimits npLodLimitsOf(const NPlodFeature* features, int count)
{
	NPlodLimits limits = {1e30f, 1e30f, 1e30f};
	for (int i = 0; i < count; i++) {
		const NPlodFeature& f = features[i];
		float medium = npLodSizeLimit(f.fraction, f.sides[kNPlodFull], f.sides[kNPlodMedium]);
		float coarse = npLodSizeLimit(f.fraction, f.sides[kNPlodFull], f.sides[kNPlodCoarse]);
		float wire = npLodWireLimit(f.fraction, f.sides[kNPlodFull], 1.0f);
		limits.mediumBelow = medium < limits.mediumBelow ? medium : limits.mediumBelow;
		limits.coarseBelow = coarse < limits.coarseBelow ? coarse : limits.coarseBelow;
		limits.wirePerWidth = wire < limits.wirePerWidth ? wire : limits.wirePerWidth;
	}
	if (limits.coarseBelow > limits.mediumBelow) limits.coarseBelow = limits.mediumBelow;
	return limits;
}

static NPlodLimits npLodTorusLimits(float tube)
{
	const NPlodFeature f[] = {{1.0f / (1.0f + tube), kNPlodTorusRings},
		{tube / (1.0f + tube), kNPlodTorusSides}};
	return npLodLimitsOf(f, 2);
}

// The limits of the shapes whose proportions are fixed, worked out once.
struct NPlodTable {
	NPlodLimits sphere, cone, torus, pin;
};

static NPlodTable npLodTableBuild()
{
	NPlodTable t;
	// stacks are half the slices at every level, so the slices bound a sphere's error
	const NPlodFeature sphere[] = {{1.0f, kNPlodSphereSlices}};
	// cones and cylinders: radius 1 and height 2, so a bounding radius of sqrt(2)
	const NPlodFeature cone[] = {{0.70710678f, kNPlodConeSlices}};
	// the pin's head and its cone's base have radius 0.5 of its bounding 2.75
	const NPlodFeature pin[] = {{0.5f / 2.75f, kNPlodPinSlices}};
	t.sphere = npLodLimitsOf(sphere, 1);
	t.cone = npLodLimitsOf(cone, 1);
	t.torus = npLodTorusLimits(0.1f);
	t.pin = npLodLimitsOf(pin, 1);
	return t;
}

static const NPlodTable& npLodTable()
{
	static const NPlodTable table = npLodTableBuild();
	return table;
}

static void npLodUse(NPlodShape* shape, const NPlodLimits& limits, float width)
{
	shape->mediumBelow = limits.mediumBelow;
	shape->coarseBelow = limits.coarseBelow;
	if (!shape->wire) return;
	float wire = width * limits.wirePerWidth;
	if (wire < shape->mediumBelow) shape->mediumBelow = wire;
	if (wire < shape->coarseBelow) shape->coarseBelow = wire;
}

static bool npLodWireCode(int code)
{
	// even codes are wire, the pin's wire form is 17
	return code == kNPgeoPinWire || ((code & 1) == 0 && code != kNPgeoPin);
}

bool npLodShapeOf(int code, float ratio, bool centred, float lineWidth, NPlodShape* shape)
{
	if (code < 0 || code >= kNPgeoCount) return false;
	const NPlodTable& table = npLodTable();
	shape->wire = npLodWireCode(code);
	shape->centreZ = 0.0f;
	shape->mediumBelow = 0.0f;	// no coarser list: full at every size
	shape->coarseBelow = 0.0f;
	float width = lineWidth >= 1.0f ? lineWidth : 1.0f;	// NaN too
	if (width > 64.0f) width = 64.0f;
	// lines wider than a pixel make even a tiny wire shape wider than a point
	shape->lineExtra = shape->wire ? width - 1.0f : 0.0f;
	switch (code) {
	case kNPgeoCubeWire: case kNPgeoCube:
		shape->radius = 0.707107f * 1.7320508f;	// the half diagonal
		return true;
	case kNPgeoDodecahedronWire: case kNPgeoDodecahedron:
		shape->radius = 0.6f * 1.7320508f;	// GLUT's has its corners at sqrt(3), scaled by 0.6
		return true;
	case kNPgeoOctahedronWire: case kNPgeoOctahedron: case kNPgeoTetrahedronWire:
	case kNPgeoTetrahedron: case kNPgeoIcosahedronWire: case kNPgeoIcosahedron:
		shape->radius = 1.0f;
		return true;
	case kNPgeoSphereWire: case kNPgeoSphere:
		shape->radius = 1.0f;
		npLodUse(shape, table.sphere, width);
		return true;
	case kNPgeoConeWire: case kNPgeoCone: case kNPgeoCylinderWire: case kNPgeoCylinder:
		// built from z = 0 upward
		shape->centreZ = centred ? 0.0f : 1.0f;
		shape->radius = 1.4142136f;
		npLodUse(shape, table.cone, width);
		return true;
	case kNPgeoTorusWire: case kNPgeoTorus: {
		float tube = ratio == 0.0f ? 0.1f : fabsf(ratio);	// tube radius over ring radius
		if (!(tube < 1e6f)) return false;	// NaN or endless: GLUT draws nothing sensible either
		shape->radius = 1.5f * (1.0f + tube);
		npLodUse(shape, tube == 0.1f ? table.torus : npLodTorusLimits(tube), width);
		return true;
	}
	case kNPgeoPin: case kNPgeoPinWire:
		// a cone from the origin up to a head of radius 0.5 at z = 5
		shape->centreZ = centred ? 1.75f : 2.75f;
		shape->radius = 2.75f;
		npLodUse(shape, table.pin, width);
		return true;
	default:
		return false;
	}
}

void npLodPassBegin(NPdrawPass* pass)
{
	const float* p = pass->projection.m;
	// row i of the projection is (p[i], p[4 + i], p[8 + i], p[12 + i]); the view lies where
	// -w <= x, y, z <= w, so each plane is row 3 plus or minus one of the first three rows
	for (int k = 0; k < 6; k++) {
		int row = k / 2;
		float sign = (k & 1) ? -1.0f : 1.0f;
		float* plane = pass->frustum[k];
		for (int c = 0; c < 4; c++) plane[c] = p[4 * c + 3] + sign * p[4 * c + row];
		float length = sqrtf(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
		if (length > 0.0f)
			for (int c = 0; c < 4; c++) plane[c] /= length;
	}
	float sx = fabsf(p[0]) * pass->viewport[2] * 0.5f;
	float sy = fabsf(p[5]) * pass->viewport[3] * 0.5f;
	pass->pixelScale = sx > sy ? sx : sy;
	pass->wSlope = sqrtf(p[3] * p[3] + p[7] * p[7] + p[11] * p[11]);
	pass->pointCount = 0;
	for (int i = 0; i < kNPlodLevelCount; i++) pass->lodCount[i] = 0;
}

int npLodLevel(const NPdrawPass* pass, const NPmat4& m, const NPlodShape& shape, bool mayBePoint,
	float eye[3], float* eyeRadius)
{
	const float* a = m.m;
	for (int r = 0; r < 3; r++) eye[r] = a[8 + r] * shape.centreZ + a[12 + r];
	float scale2 = 0.0f;
	for (int c = 0; c < 3; c++) {
		float n2 = a[4 * c] * a[4 * c] + a[4 * c + 1] * a[4 * c + 1] + a[4 * c + 2] * a[4 * c + 2];
		scale2 = n2 > scale2 ? n2 : scale2;
	}
	float radius = shape.radius * kNPlodMargin * sqrtf(scale2);
	*eyeRadius = radius;
	for (int k = 0; k < 6; k++) {
		const float* plane = pass->frustum[k];
		float d = plane[0] * eye[0] + plane[1] * eye[1] + plane[2] * eye[2] + plane[3];
		if (d < -radius) return kNPlodCulled;	// NaN never culls
	}
	const float* p = pass->projection.m;
	float w = p[3] * eye[0] + p[7] * eye[1] + p[11] * eye[2] + p[15];
	float nearest = w - radius * pass->wSlope;
	// a shape that reaches the eye's plane may fill the window
	if (!(nearest > 0.0f)) return kNPlodFull;
	float pixels = 2.0f * radius * pass->pixelScale / nearest;
	if (mayBePoint && pixels + shape.lineExtra < kNPlodPointPixels) return kNPlodPoint;
	if (pixels < shape.coarseBelow) return kNPlodCoarse;
	if (pixels < shape.mediumBelow) return kNPlodMedium;
	return kNPlodFull;
}

int npLodNodeLevel(const NPdrawPass* pass, const NPnode* node, const NPmat4& m, bool textured,
	float eye[3])
{
	int code = pass->pick ? npGeometryPickSolid(node->geometry) : node->geometry;
	NPlodShape shape;
	if (!npLodShapeOf(code, node->ratio, npGeometryCentred(code, node->topo), node->line_width,
			&shape))
		return -1;
	float radius;
	// a point cannot show a texture: textured shapes keep a list
	return npLodLevel(pass, m, shape, !textured, eye, &radius);
}

// The batch lives in the gl record from frame to frame; it grows by doubling until it holds
// `need` points or kNPlodPointMax.
static bool npLodPointsGrow(NPdrawPass* pass, int need)
{
	NPgl* gl = &pass->data->io.gl;
	if (gl->lodPointCapacity >= kNPlodPointMax) return false;
	int capacity = gl->lodPointCapacity ? gl->lodPointCapacity : kNPlodPointFirst;
	while (capacity < need && capacity < kNPlodPointMax) capacity *= 2;
	if (capacity > kNPlodPointMax) capacity = kNPlodPointMax;
	NPlodPoint* grown = (NPlodPoint*)realloc(gl->lodPoints, sizeof(NPlodPoint) * (size_t)capacity);
	if (!grown) return false;
	gl->lodPoints = grown;
	gl->lodPointCapacity = capacity;
	return true;
}

void npLodPointAdd(NPdrawPass* pass, const float p[3])
{
	NPgl* gl = &pass->data->io.gl;
	if (pass->pointCount >= gl->lodPointCapacity && !npLodPointsGrow(pass, pass->pointCount + 1)) {
		npLodPointsFlush(pass);	// full, or no memory for more: draw what is there
		if (gl->lodPointCapacity == 0) return;
	}
	NPlodPoint* point = &gl->lodPoints[pass->pointCount++];
	point->x = p[0];
	point->y = p[1];
	point->z = p[2];
	for (int c = 0; c < 4; c++) point->rgba[c] = pass->color[c];
	npLodDot(point);
}

void npLodDot(NPlodPoint* point)
{
	point->axis[0] = point->axis[1] = 0.0f;
	point->axis[2] = 1.0f;
	point->sprite[0] = 0.0f;
	point->sprite[1] = 1.0f;
	point->sprite[2] = (float)kNPspriteDot;
	point->sprite[3] = 0.0f;
}

void npLodPointsAppend(NPdrawPass* pass, const NPlodPoint* points, int count)
{
	NPgl* gl = &pass->data->io.gl;
	while (count > 0) {
		if (pass->pointCount + count > gl->lodPointCapacity)
			npLodPointsGrow(pass, pass->pointCount + count);
		int room = gl->lodPointCapacity - pass->pointCount;
		if (room <= 0) {
			npLodPointsFlush(pass);	// full, or no memory for more: draw what is there
			room = gl->lodPointCapacity;
			if (room <= 0) return;
		}
		int n = count < room ? count : room;
		memcpy(&gl->lodPoints[pass->pointCount], points, sizeof(NPlodPoint) * (size_t)n);
		pass->pointCount += n;
		points += n;
		count -= n;
	}
}

void npLodPointsFlush(NPdrawPass* pass)
{
	npPassLinesDrawn(pass);
	if (pass->pointCount == 0) return;
	NPlodPoint* points = pass->data->io.gl.lodPoints;
	int dots = pass->pointCount;
	if (pass->sprites) {
		// the sprites through their shader, the dots as without sprites
		dots = npSpritesAfterDots(points, pass->pointCount);
		npSpritesDraw(pass, points + dots, pass->pointCount - dots);
	}
	// the points are in eye space; the lights were placed there when they were set
	glLoadIdentity();
	glNormal3f(0.0f, 0.0f, 1.0f);	// facing the eye, as the middle of a shape does
	glPointSize(1.0f);
	glEnableClientState(GL_VERTEX_ARRAY);
	glEnableClientState(GL_COLOR_ARRAY);
	glVertexPointer(3, GL_FLOAT, sizeof(NPlodPoint), &points[0].x);
	glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(NPlodPoint), points[0].rgba);
	if (dots > 0) glDrawArrays(GL_POINTS, 0, dots);
	glDisableClientState(GL_COLOR_ARRAY);
	glDisableClientState(GL_VERTEX_ARRAY);
	pass->pointCount = 0;
	// a colour array leaves the current colour undefined
	glColor4ub(pass->color[0], pass->color[1], pass->color[2], pass->color[3]);
}

void npLodPassEnd(NPdrawPass* pass)
{
	NPgl* gl = &pass->data->io.gl;
	for (int i = 0; i < kNPlodLevelCount; i++) gl->lodCount[i] = pass->lodCount[i];
}

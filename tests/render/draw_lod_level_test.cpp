// The choice of a shape's level from its bounds, without a window: the view's six planes,
// the pixel size under perspective, and the shapes that must never become points.
#include <gtest/gtest.h>
#include <math.h>
#include "render/draw_lod.h"
#include "render/draw_pass.h"

namespace {

// A pass looking down -z as gluPerspective(35, 4 / 3, 0.2, 2000) in a 400 x 300 viewport.
NPdrawPass npLevelPass()
{
	NPdrawPass pass = {};
	const float fov = 35.0f, aspect = 400.0f / 300.0f, zNear = 0.2f, zFar = 2000.0f;
	float f = 1.0f / tanf(0.5f * fov * 3.14159265f / 180.0f);
	float* p = pass.projection.m;
	p[0] = f / aspect;
	p[5] = f;
	p[10] = (zFar + zNear) / (zNear - zFar);
	p[11] = -1.0f;
	p[14] = 2.0f * zFar * zNear / (zNear - zFar);
	pass.viewport[2] = 400.0f;
	pass.viewport[3] = 300.0f;
	pass.lod = true;
	npLodPassBegin(&pass);
	return pass;
}

// The model-view of a shape at eye-space (x, y, z) scaled by s.
NPmat4 npAt(float x, float y, float z, float s)
{
	NPmat4 m = {{s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, x, y, z, 1}};
	return m;
}

int npLevelOf(const NPdrawPass& pass, int code, const NPmat4& m, bool mayBePoint = true,
	float lineWidth = 1.0f)
{
	NPlodShape shape;
	EXPECT_TRUE(npLodShapeOf(code, 0.1f, false, lineWidth, &shape));
	float eye[3], radius;
	return npLodLevel(&pass, m, shape, mayBePoint, eye, &radius);
}

}  // namespace

// A shape going away from the eye only ever loses detail, and passes through every level.
TEST(NPlodLevel, DetailFallsWithDistanceThroughEveryLevel)
{
	NPdrawPass pass = npLevelPass();
	for (int code : {kNPgeoSphere, kNPgeoTorus, kNPgeoPin, kNPgeoCone, kNPgeoCylinder}) {
		int last = kNPlodFull;
		bool seen[kNPlodPoint + 1] = {};
		for (float z = -3.0f; z > -1999.0f; z *= 1.02f) {
			int level = npLevelOf(pass, code, npAt(0.0f, 0.0f, z, 1.0f));
			ASSERT_GE(level, last) << "code " << code << " at " << z;
			ASSERT_LE(level, kNPlodPoint) << "code " << code << " at " << z;
			seen[level] = true;
			last = level;
		}
		for (int l = kNPlodFull; l <= kNPlodPoint; l++) EXPECT_TRUE(seen[l]) << code << " " << l;
	}
	// the cube and the platonic solids have nothing coarser: full down to a point
	for (float z = -3.0f; z > -1999.0f; z *= 1.02f) {
		int level = npLevelOf(pass, kNPgeoCube, npAt(0.0f, 0.0f, z, 1.0f));
		ASSERT_TRUE(level == kNPlodFull || level == kNPlodPoint) << z;
	}
}

TEST(NPlodLevel, ShapesWhollyOutsideAnyPlaneAreCulled)
{
	NPdrawPass pass = npLevelPass();
	// at depth 100 the view reaches y = ±31.5 and x = ±42.1; a unit sphere has radius 1.01
	struct Case { const char* name; float x, y, z; bool culled; } cases[] = {
		{"ahead", 0.0f, 0.0f, -100.0f, false},
		{"behind the eye", 0.0f, 0.0f, 100.0f, true},
		{"in the eye's plane", 0.0f, 0.0f, 0.0f, false},
		{"beyond the far plane", 0.0f, 0.0f, -2010.0f, true},
		{"just before the far plane", 0.0f, 0.0f, -1999.5f, false},
		{"left of the view", -44.0f, 0.0f, -100.0f, true},
		{"its edge just in, left", -42.5f, 0.0f, -100.0f, false},
		{"right of the view", 44.0f, 0.0f, -100.0f, true},
		{"above the view", 0.0f, 33.5f, -100.0f, true},
		{"its edge just in, above", 0.0f, 32.0f, -100.0f, false},
		{"below the view", 0.0f, -33.5f, -100.0f, true},
	};
	for (const Case& c : cases) {
		int level = npLevelOf(pass, kNPgeoSphere, npAt(c.x, c.y, c.z, 1.0f));
		EXPECT_EQ(level == kNPlodCulled, c.culled) << c.name;
	}
	// a scale that makes no sense never hides a shape
	NPmat4 nan = npAt(0.0f, 0.0f, -100.0f, NAN);
	EXPECT_NE(npLevelOf(pass, kNPgeoSphere, nan), kNPlodCulled);
}

TEST(NPlodLevel, ShapesNearTheEyeAreDrawnInFull)
{
	NPdrawPass pass = npLevelPass();
	// reaching into the eye's plane: no size can be worked out, so nothing is left out
	EXPECT_EQ(npLevelOf(pass, kNPgeoSphere, npAt(0.0f, 0.0f, -0.5f, 1.0f)), kNPlodFull);
	// big even when far off in the view
	EXPECT_EQ(npLevelOf(pass, kNPgeoSphere, npAt(0.0f, 0.0f, -1000.0f, 100.0f)), kNPlodFull);
}

// Tiny shapes that a point would not show: one with a texture, a wire shape with lines wider
// than a pixel; codes that draw nothing have no shape at all.
TEST(NPlodLevel, TinyShapesThatStayLists)
{
	NPdrawPass pass = npLevelPass();
	NPmat4 far = npAt(0.0f, 0.0f, -1500.0f, 1.0f);
	EXPECT_EQ(npLevelOf(pass, kNPgeoSphere, far), kNPlodPoint);
	EXPECT_EQ(npLevelOf(pass, kNPgeoSphere, far, false), kNPlodCoarse);
	EXPECT_EQ(npLevelOf(pass, kNPgeoSphereWire, far), kNPlodPoint);
	EXPECT_EQ(npLevelOf(pass, kNPgeoSphereWire, far, true, 3.0f), kNPlodCoarse);

	NPlodShape shape;
	for (int code : {-1, 20, 24, 49, 50, 1 << 30}) EXPECT_FALSE(npLodShapeOf(code, 0.1f, false, 1.0f, &shape));
	EXPECT_FALSE(npLodShapeOf(kNPgeoTorus, NAN, false, 1.0f, &shape));
	ASSERT_TRUE(npLodShapeOf(kNPgeoTorus, 0.0f, false, 1.0f, &shape));
	float r0 = shape.radius;
	ASSERT_TRUE(npLodShapeOf(kNPgeoTorus, 0.1f, false, 1.0f, &shape));
	EXPECT_FLOAT_EQ(r0, shape.radius);	// a ratio of 0 is drawn as 0.1
	ASSERT_TRUE(npLodShapeOf(kNPgeoTorus, 0.5f, false, 1.0f, &shape));
	EXPECT_FLOAT_EQ(shape.radius, 2.25f);	// ring 1.5, tube 0.75
}

// Node drawing in a real GL context: pixels read back from the back buffer, primitives
// counted in feedback mode, and picking frames decoded back to node ids.
#include <limits.h>
#include <gtest/gtest.h>
#include <float.h>
#include <math.h>
#include <GL/gl.h>
#include "render/draw.h"
#include "render/draw_pass.h"
#include "render/window.h"
#include "scene/tag.h"
#include "tests/gl_support.h"
#include "tests/support.h"

namespace {

struct NPpixels {
	std::vector<uint8_t> rgba;
	const uint8_t* at(int x, int y) const { return &rgba[((size_t)y * kNPtestGlWidth + x) * 4]; }
};

NPpixels npDrawAndRead(NPdata* data)
{
	npDrawFrame(data);
	return NPpixels{npTestReadBack()};
}

bool npDominant(const uint8_t* p, int channel)
{
	int v = p[channel];
	return v > 60 && v > 2 * p[(channel + 1) % 3] && v > 2 * p[(channel + 2) % 3];
}

// Whether any pixel within `radius` of (x, y) has `channel` dominant.
bool npColourNear(const NPpixels& px, float x, float y, int channel, int radius = 2)
{
	for (int dy = -radius; dy <= radius; dy++)
		for (int dx = -radius; dx <= radius; dx++) {
			int ix = (int)lroundf(x) + dx, iy = (int)lroundf(y) + dy;
			if (ix < 0 || iy < 0 || ix >= kNPtestGlWidth || iy >= kNPtestGlHeight) continue;
			if (npDominant(px.at(ix, iy), channel)) return true;
		}
	return false;
}

NPnode* npRootPin(NPdata* data, float x, float y, float z, NPubyteRGBA color)
{
	NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
	pin->translate = {x, y, z};
	pin->color = color;
	return pin;
}

class NPdrawTest : public NPglTest {};

}  // namespace

TEST_F(NPdrawTest, MainGridLinesFillTheProjectionOfItsExtent)
{
	NPpixels px = npDrawAndRead(data);
	int minX = kNPtestGlWidth, maxX = -1, minY = kNPtestGlHeight, maxY = -1;
	for (int y = 0; y < kNPtestGlHeight; y++)
		for (int x = 0; x < kNPtestGlWidth; x++) {
			if (!npDominant(px.at(x, y), 2)) continue;
			minX = x < minX ? x : minX;
			maxX = x > maxX ? x : maxX;
			minY = y < minY ? y : minY;
			maxY = y > maxY ? y : maxY;
		}
	float x0, y0, x1, y1;
	npTestProject(data, -180.0f, -90.0f, 0.0f, &x0, &y0);
	npTestProject(data, 180.0f, 90.0f, 0.0f, &x1, &y1);
	EXPECT_NEAR(minX, x0, 2.0f);
	EXPECT_NEAR(maxX, x1, 2.0f);
	EXPECT_NEAR(minY, y0, 2.0f);
	EXPECT_NEAR(maxY, y1, 2.0f);

	// 13 lines cross the row between two horizontal lines, 7 the column between two verticals
	auto runs = [&](bool alongRow, int at) {
		int count = 0;
		bool inside = false;
		int length = alongRow ? kNPtestGlWidth : kNPtestGlHeight;
		for (int i = 0; i < length; i++) {
			bool lit = npDominant(alongRow ? px.at(i, at) : px.at(at, i), 2);
			if (lit && !inside) count++;
			inside = lit;
		}
		return count;
	};
	float rx, ry;
	npTestProject(data, 15.0f, 15.0f, 0.0f, &rx, &ry);
	EXPECT_EQ(runs(true, (int)lroundf(ry)), 13);
	EXPECT_EQ(runs(false, (int)lroundf(rx)), 7);
}

TEST_F(NPdrawTest, PinAtTheOriginIsDrawnInItsColour)
{
	npTestAimCamera(data, 0.0f, 0.0f, 60.0f, 0.0f, 0.0f);
	NPnode* pin = npRootPin(data, 0.0f, 0.0f, 0.0f, {255, 0, 0, 255});
	pin->scale = {3.0f, 3.0f, 3.0f};
	NPpixels px = npDrawAndRead(data);
	float x, y;
	npTestProject(data, 0.0f, 0.0f, 15.0f, &x, &y);
	EXPECT_TRUE(npColourNear(px, x, y, 0, 0));
	EXPECT_NEAR(pin->screen.x, x, 0.5f);
	EXPECT_NEAR(pin->screen.y, y, 0.5f);
	// away from the pin only the black background and the grid lines remain
	EXPECT_FALSE(npColourNear(px, x + 40.0f, y + 25.0f, 0, 3));
}

static int npCountDominant(const NPpixels& px, int channel)
{
	int n = 0;
	for (int y = 0; y < kNPtestGlHeight; y++)
		for (int x = 0; x < kNPtestGlWidth; x++)
			if (npDominant(px.at(x, y), channel)) n++;
	return n;
}

// A new pin child of a pin root shows a torus; it is drawn at half its scale all the same.
TEST_F(NPdrawTest, PinChildOfAPinRootIsDrawnAtHalfSize)
{
	npTestAimCamera(data, 0.0f, 0.0f, 60.0f, 0.0f, 0.0f);
	NPnode* root = npRootPin(data, 0.0f, 0.0f, 0.0f, {0, 0, 255, 255});
	root->hide = 1;
	ASSERT_EQ(root->topo, kNPtopoPin);
	NPnode* child = npNodeNew(data, root, kNPnodePin);
	ASSERT_NE(child, nullptr);
	ASSERT_EQ(child->topo, kNPtopoTorus);
	child->color = {0, 0, 255, 255};
	// the same shape in the same place, as a node that is not a pin, is drawn at full size
	child->type = kNPnodeCamera;
	int whole = npCountDominant(npDrawAndRead(data), 2);
	ASSERT_GT(whole, 100);
	child->scale = {0.5f, 0.5f, 0.5f};
	int halfScale = npCountDominant(npDrawAndRead(data), 2);
	child->scale = {1.0f, 1.0f, 1.0f};
	child->type = kNPnodePin;
	int asPin = npCountDominant(npDrawAndRead(data), 2);
	EXPECT_NE(halfScale, whole);
	EXPECT_EQ(asPin, halfScale) << "a pin on a pin is drawn as at half its scale";
}

// A pin a table hangs directly under the main grid is drawn as a pin, not as a grid.
TEST_F(NPdrawTest, PinUnderTheMainGridIsDrawnAsAPin)
{
	npTestAimCamera(data, 0.0f, 0.0f, 60.0f, 0.0f, 0.0f);
	NPnode* pin = npNodeNew(data, grid(), kNPnodePin);
	ASSERT_NE(pin, nullptr);
	pin->translate = {0.0f, 0.0f, 0.0f};
	pin->scale = {3.0f, 3.0f, 3.0f};
	pin->color = {255, 0, 0, 255};
	NPpixels px = npDrawAndRead(data);
	EXPECT_GT(npCountDominant(px, 0), 30);
}

TEST_F(NPdrawTest, HiddenNodesAreNotDrawnButTheirChildrenAre)
{
	struct Case { bool hideRoot, hideChild; } cases[] = {{false, false}, {true, false}, {false, true}};
	npTestAimCamera(data, 0.0f, -80.0f, 10.0f, 90.0f, 0.0f);	// from the side
	grid()->hide = 1;
	NPnode* root = npRootPin(data, 0.0f, 0.0f, 0.0f, {0, 255, 0, 255});
	root->scale = {3.0f, 3.0f, 3.0f};
	NPnode* child = npNodeNew(data, root, kNPnodePin);
	child->topo = kNPtopoPin;
	child->geometry = kNPgeoPin;
	child->translate = {0.0f, 0.0f, 0.0f};
	child->color = {255, 0, 0, 255};
	for (const Case& c : cases) {
		root->hide = c.hideRoot;
		child->hide = c.hideChild;
		NPpixels px = npDrawAndRead(data);
		float rx, ry, cx, cy;
		npTestProject(data, 0.0f, 0.0f, 7.0f, &rx, &ry);	// the root's cone
		npTestProject(data, 0.0f, 0.0f, 22.5f, &cx, &cy);	// the child's head, 15 + 7.5 up
		EXPECT_EQ(npColourNear(px, rx, ry, 1), !c.hideRoot) << c.hideRoot << c.hideChild;
		EXPECT_EQ(npColourNear(px, cx, cy, 0), !c.hideChild) << c.hideRoot << c.hideChild;
		// placed either way: the child's head is its world point
		EXPECT_NEAR(child->world.z, 22.5f, 1e-3f);
	}
}

// Feedback mode returns every primitive that would reach the rasteriser, depth test or not.
static int npCountLines(NPdata* data)
{
	static GLfloat buffer[1 << 18];
	glFeedbackBuffer((GLsizei)(sizeof(buffer) / sizeof(buffer[0])), GL_3D, buffer);
	glRenderMode(GL_FEEDBACK);
	npDrawFrame(data);
	int n = glRenderMode(GL_RENDER);
	int lines = 0;
	for (int i = 0; i < n;) {
		int token = (int)buffer[i++];
		if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
			lines++;
			i += 6;
		} else if (token == GL_POLYGON_TOKEN) {
			i += 1 + 3 * (int)buffer[i];
		} else if (token == GL_PASS_THROUGH_TOKEN) {
			i += 1;
		} else {
			i += 3;	// points, bitmaps and pixel rectangles carry one vertex
		}
	}
	return lines;
}

TEST_F(NPdrawTest, LinkIsDrawnOnceAfterBothEndsArePlaced)
{
	grid()->hide = 1;	// only the link's line remains a line primitive
	NPnode* a = npRootPin(data, -10.0f, 0.0f, 0.0f, {0, 255, 0, 255});
	NPnode* b = npRootPin(data, 10.0f, 0.0f, 0.0f, {0, 255, 0, 255});
	NPnode* link = npNodeNewLink(b, data, a);
	ASSERT_NE(link, nullptr);
	link->geometry = 20;	// an empty list: the line alone
	EXPECT_EQ(npCountLines(data), 1);
	EXPECT_NEAR(link->world.x, 0.0f, 1e-3f);
	EXPECT_NEAR(link->world.z, 5.0f, 1e-3f);
	EXPECT_EQ(link->linkDrawn, 0);
	EXPECT_EQ(data->io.linkQueCount, 0);
	EXPECT_EQ(data->io.linkPreQueCount, 0);

	// the far end moved this frame: the link follows within the same frame
	b->translate.x = 30.0f;
	EXPECT_EQ(npCountLines(data), 1);
	EXPECT_NEAR(link->world.x, 10.0f, 1e-3f);

	// one end's tree skipped by subsample: the link is met once and not drawn
	data->io.gl.subsample = 2;
	EXPECT_EQ(npCountLines(data), 0);
}

// A table may hang a pin under the main grid itself; a link from a user tree to it is met
// in the user trees and again under the grid, and must be drawn in that same frame.
TEST_F(NPdrawTest, LinkToAPinUnderTheMainGridFollowsItInTheSameFrame)
{
	grid()->hide = 1;
	NPnode* a = npRootPin(data, -10.0f, 0.0f, 0.0f, {0, 255, 0, 255});
	NPstdoutCapture out;
	out.start();
	NPnode* b = npNodeNew(data, grid(), kNPnodePin);
	out.stop();
	ASSERT_NE(b, nullptr);
	b->translate = {10.0f, 0.0f, 0.0f};
	for (int order = 0; order < 2; order++) {
		NPnode* link = order ? npNodeNewLink(b, data, a) : npNodeNewLink(a, data, b);
		ASSERT_NE(link, nullptr);
		link->geometry = 20;
		b->translate.x = 10.0f;
		EXPECT_EQ(npCountLines(data), 1) << order << ": drawn in the first frame";
		float before = link->world.x;
		b->translate.x = 30.0f;
		EXPECT_EQ(npCountLines(data), 1) << order;
		EXPECT_GT(link->world.x, before + 1.0f) << order << ": the moved end of this frame";
		EXPECT_EQ(link->linkDrawn, 0) << order;
		EXPECT_EQ(data->io.linkPreQueCount, 0) << order;
		out.start();
		npNodeDelete(data, link);
		out.stop();
	}
}

TEST_F(NPdrawTest, PickingFrameGivesTheIdOfTheNodeUnderThePixel)
{
	npTestAimCamera(data, 0.0f, 0.0f, 100.0f, 0.0f, 0.0f);
	NPnode* pin = npRootPin(data, 0.0f, 0.0f, 0.0f, {255, 0, 0, 255});
	pin->scale = {2.0f, 2.0f, 2.0f};
	NPnode* wire = npRootPin(data, 30.0f, 0.0f, 0.0f, {255, 0, 0, 255});
	wire->topo = kNPtopoCube;
	wire->geometry = kNPgeoCubeWire;
	wire->scale = {4.0f, 4.0f, 4.0f};
	npDrawFrame(data);	// records every node's window position

	float bx, by;
	npTestProject(data, -30.0f, 20.0f, 0.0f, &bx, &by);	// on the grid, away from the pins
	struct Case { int pickMode; float x, y; int id; } cases[] = {
		{kNPpickPin, pin->screen.x, pin->screen.y, pin->id},
		{kNPpickPin, wire->screen.x, wire->screen.y, wire->id},	// inside the wire cube
		{kNPpickPin, bx, by, 0},
		{kNPpickGrid, bx, by, grid()->id},
		{kNPpickGrid, wire->screen.x, wire->screen.y, wire->id},
	};
	for (const Case& c : cases) {
		data->io.mouse.pick_mode = c.pickMode;
		NPstdoutCapture out;
		out.start();
		int id = npPickRender(data, (int)c.x, (int)c.y);
		std::string log = out.stop();
		EXPECT_EQ(id, c.id) << "pick mode " << c.pickMode << " at " << c.x << ", " << c.y;
		EXPECT_EQ(data->io.gl.pickID, c.id);
		EXPECT_EQ(data->io.gl.pickRender, 0);
		uint8_t rgb[3];
		npIdColor(grid()->id, rgb);
		char line[64];
		snprintf(line, sizeof(line), "r: %d   g: %d   b: %d\n", rgb[0], rgb[1], rgb[2]);
		EXPECT_EQ(log.find(line) != std::string::npos, c.pickMode == kNPpickGrid);
	}
}

TEST(NPpickColour, IdsRoundTripAndColoursPastTheTableNameNoNode)
{
	struct Case { int id; } cases[] = {{1}, {255}, {256}, {65535}, {65536}, {kNPnodeMax - 1}};
	for (const Case& c : cases) {
		uint8_t rgba[4] = {0, 0, 0, 255};
		npIdColor(c.id, rgba);
		EXPECT_EQ(npIdFromColor(rgba), c.id);
	}
	const uint8_t yellow[4] = {255, 255, 0, 255};
	EXPECT_EQ(npIdFromColor(yellow), 0);
}

namespace {
struct NPworldCase {
	const char* name;
	int parentTopo;
	int childTopo;
	NPfloatXYZ translate;
	NPfloatXYZ world;
};
}  // namespace

TEST_F(NPdrawTest, ChildWorldPositionFollowsTheParentShape)
{
	const float head = 5.0f + 2.5f;	// a half-size pin child's head above the parent's head
	const NPworldCase cases[] = {
		{"pin on pin at its head", kNPtopoPin, kNPtopoPin, {0, 0, 0}, {0, 0, head}},
		{"pin on pin moved up", kNPtopoPin, kNPtopoPin, {180, 0, 0}, {0, 0, head + 180 / 37.22f}},
		{"pin on pin moved down", kNPtopoPin, kNPtopoPin, {-180, 0, 0}, {0, 0, head - 180 / 37.22f}},
		{"on a sphere's surface", kNPtopoSphere, kNPtopoDefault, {0, 0, 0}, {0, 1.25f, 0}},
		{"at a zsphere's centre", kNPtopoZSphere, kNPtopoDefault, {0, 0, 0}, {0, 0, 0}},
		{"on a cylinder", kNPtopoCylinder, kNPtopoDefault, {0, 0, 0}, {0, 1.25f, 0}},
		{"inside a zcylinder", kNPtopoZCylinder, kNPtopoDefault, {0, 0, 0}, {0, 0, 0}},
		{"on a point", kNPtopoPoint, kNPtopoDefault, {0, 0, 0}, {0, 0, 0}},
		{"torus on torus, not lifted", kNPtopoTorus, kNPtopoTorus, {0, 0, 0}, {0, 1.5f, 0}},
		{"on a grid topology", kNPtopoGrid, kNPtopoDefault, {3, 4, 0}, {3, 4, 1}},
		{"on a default parent", kNPtopoDefault, kNPtopoDefault, {2, 3, 0}, {2, 3, 1}},
	};
	for (const NPworldCase& c : cases) {
		NPnode* root = npRootPin(data, 0.0f, 0.0f, 0.0f, {255, 255, 255, 255});
		root->translate = {0.0f, 0.0f, 0.0f};
		root->topo = c.parentTopo;
		NPnode* child = npNodeNew(data, root, kNPnodePin);
		child->topo = c.childTopo;
		child->translate = c.translate;
		npDrawFrame(data);
		EXPECT_NEAR(child->world.x, c.world.x, 1e-3f) << c.name;
		EXPECT_NEAR(child->world.y, c.world.y, 1e-3f) << c.name;
		EXPECT_NEAR(child->world.z, c.world.z, 1e-3f) << c.name;
		NPstdoutCapture quiet;
		quiet.start();
		npNodeDelete(data, root);
		quiet.stop();
	}
}

TEST_F(NPdrawTest, ChildOfATorusIsLiftedOffTheTube)
{
	NPnode* root = npRootPin(data, 0.0f, 0.0f, 0.0f, {255, 255, 255, 255});
	root->topo = kNPtopoTorus;
	NPnode* child = npNodeNew(data, root, kNPnodePin);
	child->topo = kNPtopoDefault;
	child->translate = {0.0f, 0.0f, 0.0f};
	npDrawFrame(data);
	// tube centre (0, 1.5, 0); the parent's ratio and the lift of 1 in the child's 0.25 scale
	float dx = child->world.x, dy = child->world.y - 1.5f, dz = child->world.z;
	EXPECT_NEAR(sqrtf(dx * dx + dy * dy + dz * dz), 0.15f + 0.25f, 1e-3f);
}

TEST_F(NPdrawTest, RootWorldPointsAreThePinHeadAndTheRodTop)
{
	NPnode* pin = npRootPin(data, 4.0f, 6.0f, 0.0f, {255, 255, 255, 255});
	NPnode* rod = npRootPin(data, -4.0f, 2.0f, 0.0f, {255, 255, 255, 255});
	rod->topo = kNPtopoRod;
	rod->geometry = kNPgeoCylinder;
	NPnode* cube = npRootPin(data, 8.0f, 1.0f, 2.0f, {255, 255, 255, 255});
	cube->topo = kNPtopoCube;
	grid()->scale = {2.0f, 2.0f, 2.0f};	// roots stand in the main grid's units
	npDrawFrame(data);
	EXPECT_NEAR(pin->world.x, 8.0f, 1e-3f);
	EXPECT_NEAR(pin->world.y, 12.0f, 1e-3f);
	EXPECT_NEAR(pin->world.z, 5.0f, 1e-3f);
	EXPECT_NEAR(rod->world.x, -8.0f, 1e-3f);
	EXPECT_NEAR(rod->world.z, 10.0f, 1e-3f);
	EXPECT_FLOAT_EQ(cube->world.x, 16.0f);
	EXPECT_FLOAT_EQ(cube->world.z, 4.0f);
}

TEST_F(NPdrawTest, RodRootSpansTenUnitsUpward)
{
	npTestAimCamera(data, 0.0f, -60.0f, 5.0f, 90.0f, 0.0f);
	grid()->hide = 1;
	NPnode* rod = npRootPin(data, 0.0f, 0.0f, 0.0f, {255, 0, 0, 255});
	rod->topo = kNPtopoRod;
	rod->geometry = kNPgeoCylinder;
	NPpixels px = npDrawAndRead(data);
	float x, yTop, yBottom, yAbove, yBelow;
	npTestProject(data, 0.0f, 0.0f, 9.5f, &x, &yTop);
	npTestProject(data, 0.0f, 0.0f, 0.5f, &x, &yBottom);
	npTestProject(data, 0.0f, 0.0f, 10.8f, &x, &yAbove);
	npTestProject(data, 0.0f, 0.0f, -0.8f, &x, &yBelow);
	EXPECT_TRUE(npColourNear(px, x, yTop, 0, 0));
	EXPECT_TRUE(npColourNear(px, x, yBottom, 0, 0));
	EXPECT_FALSE(npColourNear(px, x, yAbove, 0, 0));
	EXPECT_FALSE(npColourNear(px, x, yBelow, 0, 0));
}

TEST_F(NPdrawTest, TorusRatioSetsTheTubeRadius)
{
	npTestAimCamera(data, 0.0f, 0.0f, 100.0f, 0.0f, 0.0f);
	grid()->hide = 1;
	NPnode* torus = npRootPin(data, 0.0f, 0.0f, 0.0f, {255, 0, 0, 255});
	torus->geometry = kNPgeoTorus;
	torus->scale = {10.0f, 10.0f, 10.0f};
	struct Case { float ratio; float outer; } cases[] = {{0.25f, 1.875f}, {0.1f, 1.65f}, {0.0f, 1.65f}};
	for (const Case& c : cases) {
		torus->ratio = c.ratio;
		NPpixels px = npDrawAndRead(data);
		float cx, cy, ex, ey;
		npTestProject(data, 0.0f, 0.0f, 0.0f, &cx, &cy);
		npTestProject(data, 10.0f * c.outer, 0.0f, 0.0f, &ex, &ey);
		int row = (int)lroundf(cy), right = -1;
		for (int x = 0; x < kNPtestGlWidth; x++)
			if (npDominant(px.at(x, row), 0)) right = x;
		EXPECT_NEAR(right, ex, 2.5f) << "ratio " << c.ratio;
	}
}

TEST_F(NPdrawTest, CubeChildTakesAFacetOnItsFirstFrameAndKeepsIt)
{
	NPnode* root = npRootPin(data, 0.0f, 0.0f, 0.0f, {255, 255, 255, 255});
	root->topo = kNPtopoCube;
	NPnode* child = npNodeNew(data, root, kNPnodePin);
	child->topo = kNPtopoDefault;
	child->translate = {0.0f, 0.0f, 0.0f};
	ASSERT_EQ(child->facet, 0);
	npDrawFrame(data);
	int facet = child->id % 6 + 1;
	EXPECT_EQ(child->facet, facet);
	npDrawFrame(data);
	EXPECT_EQ(child->facet, facet);

	child->facet = 5;	// the top face: half-size children rest on the face at z = 0.7071
	npDrawFrame(data);
	EXPECT_NEAR(child->world.z, 0.7071068f + 0.5f, 1e-3f);
	child->translate.x = 180.0f;	// at the face edge
	npDrawFrame(data);
	EXPECT_NEAR(child->world.x, 0.7071068f, 1e-3f);
}

TEST_F(NPdrawTest, OnScreenTaggedNodesFillTheTextTagList)
{
	NPnode* near = npRootPin(data, 0.0f, 0.0f, 0.0f, {255, 255, 255, 255});
	NPnode* far = npRootPin(data, 5000.0f, 0.0f, 0.0f, {255, 255, 255, 255});
	NPnode* untagged = npRootPin(data, 20.0f, 0.0f, 0.0f, {255, 255, 255, 255});
	near->tag_mode = 1;
	far->tag_mode = 1;
	untagged->tag_mode = 0;
	npDrawFrame(data);
	EXPECT_EQ(data->io.hud.tagDrawCount, 0);	// the HUD pass empties it every frame
	npDrawNodes(data);	// one more scene pass with the same view
	ASSERT_EQ(data->io.hud.tagDrawCount, 1);
	EXPECT_EQ(data->io.hud.tagDraw[0], near);
}

TEST_F(NPdrawTest, GridLinesRepeatForEachLayerAndOutlineTheCurrentGrid)
{
	struct Case { int layers; bool current; int lines; } cases[] = {
		{0, false, 13 + 7}, {2, false, 3 * (13 + 7)}, {-1, false, 0},
		{0, true, 13 + 7 + 4 + 2}, {1, true, 2 * (13 + 7 + 4 + 2)},
	};
	for (const Case& c : cases) {
		grid()->segments.z = c.layers;
		data->map.currentNode = c.current ? grid() : data->map.currentCam;
		EXPECT_EQ(npCountLines(data), c.lines) << c.layers << " " << c.current;
	}
}

// A table may give a grid any segment count: the frame still ends, with a bounded number of
// lines, however large the count.
TEST_F(NPdrawTest, HugeSegmentCountsDrawABoundedGrid)
{
	grid()->segments = {INT_MAX, INT_MAX, INT_MAX};
	npDrawFrame(data);
	EXPECT_LE(npCountLines(data), 2 * 1001 * 101);
}

TEST_F(NPdrawTest, SubGridsAreDrawnWithTheirOwnSubGrids)
{
	NPnode* sub = npNodeNew(data, grid(), kNPnodeGrid);
	NPnode* subSub = npNodeNew(data, sub, kNPnodeGrid);
	ASSERT_TRUE(sub && subSub);
	EXPECT_EQ(npCountLines(data), 3 * (13 + 7));
	sub->hide = 1;	// a hidden grid keeps its sub-grids
	EXPECT_EQ(npCountLines(data), 2 * (13 + 7));
}

TEST_F(NPdrawTest, TextTagListKeepsTheFirst16383)
{
	std::vector<NPnode*> pins;
	for (int i = 0; i < kNPtagDrawMax + 20; i++) {
		NPnode* pin = npRootPin(data, 0.0f, 0.0f, 0.0f, {255, 255, 255, 255});
		pin->tag_mode = 2;
		pin->geometry = 20;	// nothing to rasterise: only the positions matter
		pins.push_back(pin);
	}
	npDrawFrame(data);
	npDrawNodes(data);
	ASSERT_EQ(data->io.hud.tagDrawCount, kNPtagDrawMax);
	EXPECT_EQ(data->io.hud.tagDraw[0], pins[0]);
	EXPECT_EQ(data->io.hud.tagDraw[kNPtagDrawMax - 1], pins[kNPtagDrawMax - 1]);
}

// Widths outside what OpenGL draws become the nearest width it does draw.
TEST(NPlineWidth, WidthsOutsideTheRangeBecomeTheNearestInIt)
{
	NPdrawPass pass = {};
	pass.lineWidthMin = 1.0f;
	pass.lineWidthMax = 10.0f;
	struct Case { float width, valid; } cases[] = {
		{3.0f, 3.0f}, {1.0f, 1.0f}, {10.0f, 10.0f}, {0.0f, 1.0f}, {-0.0f, 1.0f}, {-2.0f, 1.0f},
		{0.25f, 1.0f}, {1e-30f, 1.0f}, {NAN, 1.0f}, {-INFINITY, 1.0f}, {10.5f, 10.0f},
		{1e30f, 10.0f}, {INFINITY, 10.0f}, {FLT_MAX, 10.0f},
	};
	for (const Case& c : cases) EXPECT_EQ(npPassValidLineWidth(&pass, c.width), c.valid) << c.width;
}

// A table may give any node, link or grid a line width OpenGL refuses (0 comes from the
// line width command too); no frame may end with an OpenGL error for it.
TEST_F(NPdrawTest, UnusableLineWidthsLeaveNoOpenGLError)
{
	NPnode* a = npRootPin(data, -10.0f, 0.0f, 0.0f, {0, 255, 0, 255});
	NPnode* b = npRootPin(data, 10.0f, 0.0f, 0.0f, {0, 255, 0, 255});
	a->geometry = kNPgeoCubeWire;
	NPnode* child = npNodeNew(data, a, kNPnodePin);
	child->geometry = kNPgeoSphereWire;
	NPnode* link = npNodeNewLink(b, data, a);
	ASSERT_TRUE(child && link);
	NPnode* sub = npNodeNew(data, grid(), kNPnodeGrid);
	ASSERT_NE(sub, nullptr);
	data->map.currentPin = child;	// Pin-mode highlights draw wire shapes as well
	a->selected = 1;
	NPnode* drawn[] = {a, b, child, link, grid(), sub};
	const float widths[] = {0.0f, -1.0f, NAN, INFINITY, -INFINITY, 1e30f, 1e-30f, FLT_MAX};
	while (glGetError() != GL_NO_ERROR) {}
	for (float width : widths) {
		for (NPnode* node : drawn) {
			node->line_width = width;
			node->point_size = width;
		}
		NPstdoutCapture out;
		out.start();
		npDrawFrame(data);
		npPickRender(data, 200, 150);
		std::string log = out.stop();
		EXPECT_EQ(log.find("err: 2388"), std::string::npos) << "line width " << width << ": " << log;
		EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "line width " << width;
	}
}

// The per-frame tool drag: which nodes a drag moves, and how each tool moves, turns or
// resizes a node by the smoothed pointer movement, the edit axes and the parent's shape.
#include <gtest/gtest.h>
#include <math.h>
#include "input/tool.h"
#include "tests/ctrl_support.h"

namespace {

struct NPaxes { bool x, y, z; };

class NPtoolDragTest : public NPctrlTest {
protected:
	NPnode* pin = nullptr;	// a root pin with one torus child
	NPnode* torus = nullptr;
	void SetUp() override
	{
		NPctrlTest::SetUp();
		pin = tree(1);
		torus = npNodeChild(pin, 0);
		select(pin);
		camera()->proximity.x = 100.0f;	// orbiting: free moves go 10 units per unit of drag
		camera()->rotate.y = 0.0f;
	}
	NPnode* camera() { return data->map.currentCam; }
	// One frame of a drag with the left (mode 7) or the right button (mode 6).
	void drag(NPnode* node, int tool, float dx, float dy, bool right = false, NPaxes axes = {1, 1, 1})
	{
		NPmouse* mouse = &data->io.mouse;
		mouse->tool = tool;
		mouse->cam_mode = right ? kNPcamModeDragRight : kNPcamModeDragLeft;
		mouse->buttonRight = right;
		mouse->buttonLeft = !right;
		mouse->smoothX = dx;
		mouse->smoothY = dy;
		data->io.axes[0] = axes.x;
		data->io.axes[1] = axes.y;
		data->io.axes[2] = axes.z;
		npToolDrag(data, node);
	}
	// A child of `parent` laid out on a shape with the given topology.
	NPnode* childOf(int topo, int geometry = kNPgeoCube)
	{
		pin->topo = topo;
		pin->geometry = geometry;
		return torus;
	}
};

void npExpectXYZ(const NPfloatXYZ& v, float x, float y, float z, const char* what)
{
	EXPECT_NEAR(v.x, x, 1e-4f) << what;
	EXPECT_NEAR(v.y, y, 1e-4f) << what;
	EXPECT_NEAR(v.z, z, 1e-4f) << what;
}

}  // namespace

TEST_F(NPtoolDragTest, OnlyADragOfAPinOrLinkInAUserTreeWithADragToolMovesAnything)
{
	struct Case {
		const char* what;
		int camMode, tool, rootIndex;
		bool moves;
	} cases[] = {
		{"Move drag of a user pin", kNPcamModeDragLeft, kNPtoolMove, kNPnodeRootUser, true},
		{"no drag in progress", kNPcamModeNone, kNPtoolMove, kNPnodeRootUser, false},
		{"camera drag modes count as drags", kNPcamModeExamine, kNPtoolMove, kNPnodeRootUser, true},
		{"the current tree is the camera's", kNPcamModeDragLeft, kNPtoolMove, kNPnodeRootCamera, false},
		{"the current tree is the HUD's", kNPcamModeDragLeft, kNPtoolMove, kNPnodeRootHUD, false},
		{"a click tool", kNPcamModeDragLeft, kNPtoolTopo, kNPnodeRootUser, false},
		{"the Select tool", kNPcamModeDragLeft, kNPtoolSelect, kNPnodeRootUser, false},
		{"a tool number out of range", kNPcamModeDragLeft, 40, kNPnodeRootUser, false},
	};
	for (const Case& c : cases) {
		pin->translate = {0.0f, 0.0f, 0.0f};
		data->io.mouse.tool = c.tool;
		data->io.mouse.cam_mode = c.camMode;
		data->io.mouse.buttonRight = 0;
		data->io.mouse.smoothX = 10.0f;
		data->io.mouse.smoothY = 0.0f;
		data->map.nodeRootIndex = c.rootIndex;
		npToolDrag(data, pin);
		EXPECT_EQ(pin->translate.x != 0.0f, c.moves) << c.what;
	}
	// cameras and grids are never dragged, even in a user tree
	data->map.nodeRootIndex = kNPnodeRootUser;
	NPnode* cam = camera();
	NPfloatXYZ before = cam->translate;
	drag(cam, kNPtoolMove, 10.0f, 10.0f);
	npExpectXYZ(cam->translate, before.x, before.y, before.z, "camera");
}

TEST_F(NPtoolDragTest, SizeWithZOnlyGrowsZByAFiftiethPerFrameForTenPixelsUp)
{
	drag(pin, kNPtoolSize, 0.0f, -10.0f, false, {0, 0, 1});
	npExpectXYZ(pin->scale, 1.0f, 1.0f, 1.05f, "k = -10");
	// right or up grows, left or down shrinks, on every enabled axis
	drag(pin, kNPtoolSize, 4.0f, 0.0f, false, {1, 1, 0});
	npExpectXYZ(pin->scale, 1.02f, 1.02f, 1.05f, "k = -4");
	// the right button changes the torus ratio, kept within 0.01 .. 1
	drag(pin, kNPtoolSize, 0.0f, -50.0f, true);
	EXPECT_NEAR(pin->ratio, 0.15f, 1e-5f);
	drag(pin, kNPtoolSize, 0.0f, -5000.0f, true);
	EXPECT_FLOAT_EQ(pin->ratio, 1.0f);
	drag(pin, kNPtoolSize, 0.0f, 5000.0f, true);
	EXPECT_FLOAT_EQ(pin->ratio, 0.01f);
	npExpectXYZ(pin->scale, 1.02f, 1.02f, 1.05f, "the ratio drag leaves the scale");
}

TEST_F(NPtoolDragTest, ComboSlidesAChildAlongItsPinAndStopsAtHalfACircle)
{
	// w = 0.022 x dy; the slide is w x R = 2.2 units per pixel at radius 100
	drag(torus, kNPtoolCombo, 0.0f, 10.0f);
	EXPECT_NEAR(torus->translate.x, -22.0f, 1e-4f);
	for (int frame = 0; frame < 20; frame++) drag(torus, kNPtoolCombo, 0.0f, 10.0f);
	EXPECT_FLOAT_EQ(torus->translate.x, -180.0f);
	for (int frame = 0; frame < 40; frame++) drag(torus, kNPtoolCombo, 0.0f, -10.0f);
	EXPECT_FLOAT_EQ(torus->translate.x, 180.0f);
	EXPECT_FLOAT_EQ(torus->translate.y, 0.0f);
	// Create drags as Combo does; Move slides without the stop
	torus->translate.x = 170.0f;
	drag(torus, kNPtoolCreate, 0.0f, -10.0f);
	EXPECT_FLOAT_EQ(torus->translate.x, 180.0f);
	drag(torus, kNPtoolMove, 0.0f, -10.0f);
	EXPECT_NEAR(torus->translate.x, 202.0f, 1e-4f);
	// with the right button Move leaves a child on a pin alone
	drag(torus, kNPtoolMove, 10.0f, -10.0f, true);
	npExpectXYZ(torus->translate, 202.0f, 0.0f, 0.0f, "right-button Move");
}

TEST_F(NPtoolDragTest, ComboResizesAChildWithTheRightButton)
{
	torus->ratio = 0.5f;
	drag(torus, kNPtoolCombo, 100.0f, -20.0f, true, {1, 0, 1});
	EXPECT_NEAR(torus->ratio, 0.6f, 1e-5f);
	npExpectXYZ(torus->scale, 1.1f, 1.0f, 1.1f, "dragging up grows the enabled axes");
	npExpectXYZ(torus->translate, 0.0f, 0.0f, 0.0f, "a resize does not move");
	drag(torus, kNPtoolCombo, 1000.0f, 0.0f, true);
	EXPECT_FLOAT_EQ(torus->ratio, 1.0f);
}

TEST_F(NPtoolDragTest, FreeMoveFollowsTheCameraHeadingInDegrees)
{
	struct Case {
		float heading, dx, dy;
		NPfloatXYZ expect;
	} cases[] = {
		// u = 0.012 dx, w = 0.022 dy, T = 10: right of the camera and toward it
		{0.0f, 10.0f, 0.0f, {1.2f, 0.0f, 0.0f}},
		{0.0f, 0.0f, 10.0f, {0.0f, -2.2f, 0.0f}},
		{90.0f, 10.0f, 0.0f, {0.0f, -1.2f, 0.0f}},
		{90.0f, 0.0f, 10.0f, {-2.2f, 0.0f, 0.0f}},
		{180.0f, 10.0f, 0.0f, {-1.2f, 0.0f, 0.0f}},
	};
	for (const Case& c : cases) {
		pin->translate = {0.0f, 0.0f, 0.0f};
		camera()->rotate.y = c.heading;
		drag(pin, kNPtoolMove, c.dx, c.dy);
		npExpectXYZ(pin->translate, c.expect.x, c.expect.y, c.expect.z, "free move");
	}
}

TEST_F(NPtoolDragTest, FreeMoveByAxesAndButtons)
{
	struct Case {
		const char* what;
		NPaxes axes;
		bool right;
		NPfloatXYZ expect;
	} cases[] = {
		// dx = 10, dy = 10: u = 0.12, w = 0.22 (left) or o = -0.22 (right), T = 10
		{"XYZ", {1, 1, 1}, false, {1.2f, -2.2f, 0.0f}},
		{"X only", {1, 0, 0}, false, {1.2f, 0.0f, 0.0f}},
		{"Y only", {0, 1, 0}, false, {0.0f, -2.2f, 0.0f}},
		{"X and Z lowers by w", {1, 0, 1}, false, {1.2f, 0.0f, -2.2f}},
		{"Z only: sideways minus vertical", {0, 0, 1}, false, {0.0f, 0.0f, -1.0f}},
		{"no axes", {0, 0, 0}, false, {0.0f, 0.0f, 0.0f}},
		{"right button: dragging down lowers", {1, 1, 1}, true, {0.0f, 0.0f, -2.2f}},
	};
	for (const Case& c : cases) {
		pin->translate = {0.0f, 0.0f, 0.0f};
		drag(pin, kNPtoolCombo, 10.0f, 10.0f, c.right, c.axes);
		npExpectXYZ(pin->translate, c.expect.x, c.expect.y, c.expect.z, c.what);
	}
}

TEST_F(NPtoolDragTest, MoveWithoutAnOrbitRadiusLeavesRootsWhereTheyAre)
{
	camera()->proximity.x = 0.0f;
	for (int tool : {kNPtoolMove, kNPtoolCombo, kNPtoolCreate}) {
		drag(pin, tool, 30.0f, -20.0f);
		drag(pin, tool, 30.0f, -20.0f, true);
		npExpectXYZ(pin->translate, 0.0f, 0.0f, 0.0f, "radius 0");
	}
	// a child of a grid moves freely as well
	NPnode* grid = data->map.nodeRoot[kNPnodeRootGrid];
	NPnode* onGrid = npNodeNew(data, grid, kNPnodePin);
	ASSERT_NE(onGrid, nullptr);
	camera()->proximity.x = 100.0f;
	drag(onGrid, kNPtoolMove, 10.0f, 0.0f);
	EXPECT_NEAR(onGrid->translate.x, 1.2f, 1e-4f);
}

TEST_F(NPtoolDragTest, SurfaceMoveByAxesOnAShapedParent)
{
	struct Case {
		NPaxes axes;
		NPfloatXYZ expect;
	} cases[] = {
		// P = 0.42 dx = 4.2, Q = 35 x 0.022 dy = 7.7 for dx = dy = 10
		{{1, 1, 1}, {4.2f, -7.7f, 0.0f}},
		{{1, 1, 0}, {4.2f, -7.7f, 0.0f}},
		{{1, 0, 0}, {4.2f, 0.0f, 0.0f}},
		{{1, 0, 1}, {4.2f, 0.0f, -7.7f}},
		{{0, 1, 0}, {0.0f, -7.7f, 0.0f}},
		{{0, 1, 1}, {0.0f, -7.7f, 4.2f}},
		{{0, 0, 1}, {0.0f, 0.0f, -3.5f}},
		{{0, 0, 0}, {0.0f, 0.0f, 0.0f}},
	};
	NPnode* child = childOf(kNPtopoCube);
	for (int tool : {kNPtoolCombo, kNPtoolMove}) {
		for (const Case& c : cases) {
			child->translate = {0.0f, 0.0f, 0.0f};
			drag(child, tool, 10.0f, 10.0f, false, c.axes);
			npExpectXYZ(child->translate, c.expect.x, c.expect.y, c.expect.z, "surface move");
		}
	}
	// Move with the right button raises a child off the surface: 35 x (u - w + o)
	child->translate = {0.0f, 0.0f, 0.0f};
	drag(child, kNPtoolMove, 10.0f, -10.0f, true);
	npExpectXYZ(child->translate, 0.0f, 0.0f, 35.0f * (0.12f + 0.22f), "right-button Move");
}

TEST_F(NPtoolDragTest, ParentsThatSlideTheirChildren)
{
	struct Case {
		const char* what;
		int topo, geometry, tool;
		bool slides;
	} cases[] = {
		{"Combo on a rod", kNPtopoRod, kNPgeoCylinder, kNPtoolCombo, true},
		{"Combo on a default-topology solid pin", kNPtopoDefault, kNPgeoPin, kNPtoolCombo, true},
		{"Combo on a default-topology cube", kNPtopoDefault, kNPgeoCube, kNPtoolCombo, false},
		{"Move on a default-topology cube", kNPtopoDefault, kNPgeoCube, kNPtoolMove, true},
		{"Combo on a sphere", kNPtopoSphere, kNPgeoSphere, kNPtoolCombo, false},
		{"Move on a torus", kNPtopoTorus, kNPgeoTorus, kNPtoolMove, false},
	};
	for (const Case& c : cases) {
		NPnode* child = childOf(c.topo, c.geometry);
		child->translate = {0.0f, 0.0f, 0.0f};
		drag(child, c.tool, 10.0f, 10.0f, false, {0, 1, 0});
		// a slide moves x by -w R = -22; a surface move with Y alone moves y by -Q = -7.7
		if (c.slides) npExpectXYZ(child->translate, -22.0f, 0.0f, 0.0f, c.what);
		else npExpectXYZ(child->translate, 0.0f, -7.7f, 0.0f, c.what);
	}
}

TEST_F(NPtoolDragTest, LinksSlideWithComboAndCreate)
{
	NPnode* other = tree(0);
	NPstdoutCapture quiet;
	quiet.start();
	NPnode* link = npNodeNewLink(other, data, pin);
	quiet.stop();
	ASSERT_NE(link, nullptr);
	link->ratio = 0.5f;
	drag(link, kNPtoolCombo, 0.0f, 10.0f);
	EXPECT_NEAR(link->translate.x, -22.0f, 1e-4f);
	drag(link, kNPtoolCreate, 100.0f, 0.0f, true);
	EXPECT_NEAR(link->ratio, 0.6f, 1e-5f);
}

TEST_F(NPtoolDragTest, RotateByAxes)
{
	struct Case {
		const char* what;
		NPaxes axes;
		bool right;
		NPfloatXYZ expect;
	} cases[] = {
		// P = 4.2, Q = 7.7 for dx = dy = 10; right: 35 x (u + o) = 35 x (0.12 - 0.22) = -3.5
		{"XYZ", {1, 1, 1}, false, {-7.7f, 4.2f, 0.0f}},
		{"X and Z", {1, 0, 1}, false, {-7.7f, 0.0f, 4.2f}},
		{"X only", {1, 0, 0}, false, {-7.7f, 0.0f, 0.0f}},
		{"Y and Z", {0, 1, 1}, false, {0.0f, 4.2f, -7.7f}},
		{"Y only", {0, 1, 0}, false, {0.0f, 4.2f, 0.0f}},
		{"Z only", {0, 0, 1}, false, {0.0f, 0.0f, 11.9f}},
		{"no axes", {0, 0, 0}, false, {0.0f, 0.0f, 0.0f}},
		{"right button turns about z", {1, 1, 1}, true, {0.0f, 0.0f, -3.5f}},
	};
	for (const Case& c : cases) {
		torus->rotate = {0.0f, 0.0f, 0.0f};
		drag(torus, kNPtoolRotate, 10.0f, 10.0f, c.right, c.axes);
		npExpectXYZ(torus->rotate, c.expect.x, c.expect.y, c.expect.z, c.what);
	}
}

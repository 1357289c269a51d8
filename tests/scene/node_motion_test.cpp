// Node motion: rates, limits, angle and surface wrapping, frozen and loading trees, cameras.
#include <gtest/gtest.h>
#include <math.h>
#include "core/data.h"
#include "scene/node_motion.h"
#include "tests/support.h"

namespace {

// Every test gets its own scene from npTestData in SetUp and hands it back to npTestFree in
// TearDown, so tests create nodes freely and do not free them. The helpers build on that scene,
// which already holds the camera and main grid roots that some tests use.
class NPmotionTest : public ::testing::Test {
protected:
	NPdata* data = nullptr;
	void SetUp() override { data = npTestData(true); }
	void TearDown() override { npTestFree(data); }
	// A null parent makes the pin a root, so it has no parent shape to wrap on. The position is
	// zeroed so that expected values can be worked out from the rates alone.
	NPnode* rootPin()
	{
		NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
		pin->translate = {0.0f, 0.0f, 0.0f};
		return pin;
	}
	NPnode* camera() { return data->map.nodeRoot[kNPnodeRootCamera]; }
	// One npNodeUpdate applies a node's rates once, so n frames move a free node by n times its
	// rate.
	void frames(int n)
	{
		for (int i = 0; i < n; i++) npNodeUpdate(data);
	}
};

}  // namespace

TEST_F(NPmotionTest, AnglesWrapAndTiltIsClamped)
{
	// Heading (y) wraps at 0 and 360, roll (z) at plus and minus 180, while tilt (x) stops at 0
	// and 180. For example, heading 359.5 + 1 = 360.5 becomes 0.5, but tilt 179.5 + 1 = 180.5 is
	// held at 180.
	struct Case { NPfloatXYZ rotate, rate, expect; } cases[] = {
		{{10, 359.5f, 0}, {0, 1, 0}, {10, 0.5f, 0}},
		{{10, 0.5f, 0}, {0, -1, 0}, {10, 359.5f, 0}},
		{{10, 0, 179.5f}, {0, 0, 1}, {10, 0, -179.5f}},
		{{10, 0, -179.5f}, {0, 0, -1}, {10, 0, 179.5f}},
		{{179.5f, 0, 0}, {1, 0, 0}, {180, 0, 0}},
		{{0.5f, 0, 0}, {-1, 0, 0}, {0, 0, 0}},
	};
	for (const Case& c : cases) {
		// Pins of earlier cases stay in the scene and keep stepping; only the newest one is
		// checked, after exactly one frame.
		NPnode* pin = rootPin();
		pin->rotate = c.rotate;
		pin->rotate_rate = c.rate;
		frames(1);
		EXPECT_FLOAT_EQ(pin->rotate.x, c.expect.x);
		EXPECT_FLOAT_EQ(pin->rotate.y, c.expect.y);
		EXPECT_FLOAT_EQ(pin->rotate.z, c.expect.z);
	}
}

TEST_F(NPmotionTest, RatesMoveAndScaleGrowsByItsRate)
{
	NPnode* pin = rootPin();
	pin->translate = {1.0f, 2.0f, 3.0f};
	pin->translate_rate = {0.5f, -0.25f, 1.0f};
	// Scale is multiplied by 1 + rate on each frame, where translate adds its rate. Over two
	// frames x goes 1, 1.5, 2.25 and z goes 1, 0.5, 0.25.
	pin->scale_rate = {0.5f, 0.0f, -0.5f};
	frames(2);
	EXPECT_FLOAT_EQ(pin->translate.x, 2.0f);
	EXPECT_FLOAT_EQ(pin->translate.y, 1.5f);
	EXPECT_FLOAT_EQ(pin->translate.z, 5.0f);
	EXPECT_FLOAT_EQ(pin->scale.x, 2.25f);
	EXPECT_FLOAT_EQ(pin->scale.y, 1.0f);
	EXPECT_FLOAT_EQ(pin->scale.z, 0.25f);
}

TEST_F(NPmotionTest, PinsStopAtTheFloorButGridsSink)
{
	// No limit is set here, so the floor comes with the pin itself: z goes 1.5, 0.5, then -0.5 is
	// raised to 0 and stays there. The grid has no such stop and falls the full 5 units.
	NPnode* pin = rootPin();
	pin->translate.z = 2.5f;
	pin->translate_rate.z = -1.0f;
	NPnode* grid = npNodeNew(data, data->map.nodeRoot[kNPnodeRootGrid], kNPnodeGrid);
	grid->translate = {0.0f, 0.0f, 2.5f};
	grid->translate_rate.z = -1.0f;
	frames(5);
	EXPECT_FLOAT_EQ(pin->translate.z, 0.0f);
	EXPECT_FLOAT_EQ(grid->translate.z, -2.5f);
}

TEST_F(NPmotionTest, LimitsClampEachAxisWhereTheirTriggerIsSet)
{
	NPnode* pin = rootPin();
	pin->translate = {0.0f, 0.0f, 5.0f};
	pin->translate_rate = {2.0f, -2.0f, 2.0f};
	// A set_hi or set_lo value counts only on axes whose trigger is nonzero. x goes 2, then 4 is
	// cut to 3; y goes -2, then -4 is raised to -3; z would reach 7 on the first frame and is cut
	// to 6.
	pin->trigger_hi = {1, 0, 1};
	pin->set_hi = {3.0f, 0.0f, 6.0f};
	pin->trigger_lo = {0, 1, 0};
	pin->set_lo = {0.0f, -3.0f, 0.0f};
	frames(4);
	EXPECT_FLOAT_EQ(pin->translate.x, 3.0f);
	EXPECT_FLOAT_EQ(pin->translate.y, -3.0f);
	EXPECT_FLOAT_EQ(pin->translate.z, 6.0f);
}

TEST_F(NPmotionTest, CubeChildPassingTheEdgeMovesToTheNextFacet)
{
	NPnode* root = rootPin();
	root->topo = kNPtopoCube;
	NPnode* child = npNodeNew(data, root, kNPnodePin);
	child->translate = {179.5f, 0.0f, 0.0f};
	child->translate_rate = {1.0f, 0.0f, 0.0f};
	// Facet 0 is none of the six faces, which are numbered from 1. Crossing the +x edge from it is
	// expected to lead to facet 3.
	child->facet = 0;
	NPstdoutCapture out;
	out.start();
	frames(1);
	std::string log = out.stop();
	EXPECT_FLOAT_EQ(child->translate.x, -179.5f);
	EXPECT_EQ(child->facet, 3);
	char line[64];
	snprintf(line, sizeof(line), "id: %d   facet: %d\n", child->id, 3);
	EXPECT_NE(log.find(line), std::string::npos) << log;

	// every way off a face, from each face
	struct Case { int facet; NPfloatXYZ at; int expect; } cases[] = {
		{2, {180.5f, 0, 0}, 4}, {3, {180.5f, 0, 0}, 2}, {6, {180.5f, 0, 0}, 2}, {5, {180.5f, 0, 0}, 1},
		{2, {-180.5f, 0, 0}, 3}, {6, {-180.5f, 0, 0}, 1}, {4, {-180.5f, 0, 0}, 2}, {1, {-180.5f, 0, 0}, 4},
		{1, {0, 180.5f, 0}, 5}, {5, {0, 180.5f, 0}, 3}, {4, {0, -180.5f, 0}, 6}, {6, {0, -180.5f, 0}, 4},
	};
	// With the rates at zero the step adds nothing, so each case starts already beyond the edge
	// and the wrap must act on the position alone.
	child->translate_rate = {0.0f, 0.0f, 0.0f};
	for (const Case& c : cases) {
		child->facet = c.facet;
		child->translate = c.at;
		// Facet changes print a line, so the output is captured and dropped to keep it out of the
		// test log.
		out.start();
		frames(1);
		out.stop();
		EXPECT_EQ(child->facet, c.expect) << "from facet " << c.facet;
		EXPECT_LE(fabsf(child->translate.x), 180.0f);
		EXPECT_LE(fabsf(child->translate.y), 180.0f);
	}
}

TEST_F(NPmotionTest, SurfacePositionsWrapByTheParentShape)
{
	// Either the parent's shape or the child's own can cause wrapping. Cylinders wrap y over a
	// span of 180, so 95 becomes 95 - 180 = -85, while x wraps over 360, so 190 becomes -170.
	struct Case { int parentTopo, childTopo; NPfloatXYZ at, expect; } cases[] = {
		{kNPtopoCylinder, kNPtopoPin, {190, 95, 0}, {-170, -85, 0}},
		{kNPtopoZCylinder, kNPtopoPin, {-190, -95, 0}, {170, 85, 0}},
		{kNPtopoPin, kNPtopoTorus, {190, -190, 0}, {-170, 170, 0}},
		{kNPtopoZSphere, kNPtopoPin, {190, 0, 0}, {-170, 0, 0}},
		{kNPtopoDefault, kNPtopoSphere, {0, 190, 0}, {0, -170, 0}},
		{kNPtopoDefault, kNPtopoPin, {190, 190, 0}, {190, 190, 0}},	// nothing to wrap on
	};
	for (const Case& c : cases) {
		NPnode* root = rootPin();
		root->topo = c.parentTopo;
		NPnode* child = npNodeNew(data, root, kNPnodePin);
		child->topo = c.childTopo;
		child->translate = c.at;
		frames(1);
		EXPECT_FLOAT_EQ(child->translate.x, c.expect.x) << c.parentTopo << "/" << c.childTopo;
		EXPECT_FLOAT_EQ(child->translate.y, c.expect.y) << c.parentTopo << "/" << c.childTopo;
	}
}

TEST_F(NPmotionTest, FrozenNodeKeepsStillWhileItsChildrenMove)
{
	NPnode* root = rootPin();
	// Freezing skips only the node's own step: its rate is kept for later and the walk still goes
	// down to its children.
	root->freeze = 1;
	root->rotate_rate.y = 2.0f;
	NPnode* child = npNodeNew(data, root, kNPnodePin);
	// The start is read back rather than assumed to be 0, because npNodeNew chooses where a child
	// is placed.
	float x = child->translate.x;
	child->translate_rate.x = 1.0f;
	child->color_shift = 1.0f;
	child->color = {1, 2, 3, 40};
	child->color_index = 4;
	frames(3);
	EXPECT_FLOAT_EQ(root->rotate.y, 0.0f);
	EXPECT_FLOAT_EQ(root->rotate_rate.y, 2.0f);
	EXPECT_FLOAT_EQ(child->translate.x, x + 3.0f);
	// a colour-shifting child gets its palette colour back, alpha kept
	EXPECT_EQ(child->color.r, kNPpalette[4].r);
	EXPECT_EQ(child->color.g, kNPpalette[4].g);
	EXPECT_EQ(child->color.a, 40);
}

TEST_F(NPmotionTest, LoadingKeepsUserTreesStillButNotTheCameraOrGrid)
{
	NPnode* pin = rootPin();
	pin->translate_rate.x = 1.0f;
	NPnode* cam = camera();
	cam->translate_rate.x = 1.0f;
	NPnode* mainGrid = data->map.nodeRoot[kNPnodeRootGrid];
	mainGrid->scale_rate.x = 1.0f;
	float camX = cam->translate.x;
	// Motion held back by loading is not made up afterwards: the pin stays at 0 during this frame
	// and has moved by a single rate, to 1, after the next one.
	data->io.file.loading = 1;
	frames(1);
	EXPECT_FLOAT_EQ(pin->translate.x, 0.0f);
	// Only a change is checked, since a camera's rates act along its heading and the share that
	// falls on x depends on that heading.
	EXPECT_NE(cam->translate.x, camX);
	EXPECT_FLOAT_EQ(mainGrid->scale.x, 2.0f);
	data->io.file.loading = 0;
	frames(1);
	EXPECT_FLOAT_EQ(pin->translate.x, 1.0f);
}

TEST_F(NPmotionTest, MainGridOnlyGrowsWhileSubGridsMove)
{
	NPnode* mainGrid = data->map.nodeRoot[kNPnodeRootGrid];
	// These rates must have no effect on the main grid; of the rates set here, only its scale rate
	// acts, giving 1 * 1.5 = 1.5.
	mainGrid->translate_rate = {1.0f, 1.0f, 1.0f};
	mainGrid->scale_rate = {0.5f, 0.0f, 0.0f};
	NPnode* sub = npNodeNew(data, mainGrid, kNPnodeGrid);
	NPfloatXYZ at = sub->translate;
	sub->translate_rate = {1.0f, 0.0f, 0.0f};
	frames(1);
	EXPECT_FLOAT_EQ(mainGrid->translate.x, 0.0f);
	EXPECT_FLOAT_EQ(mainGrid->scale.x, 1.5f);
	EXPECT_FLOAT_EQ(sub->translate.x, at.x + 1.0f);
}

TEST_F(NPmotionTest, LinkMovesButItsFarEndIsNotItsSubtree)
{
	NPnode* a = rootPin();
	NPnode* b = rootPin();
	// The far end is the first argument and the near end the last, so this link runs from a to b.
	NPnode* link = npNodeNewLink(b, data, a);
	ASSERT_NE(link, nullptr);
	b->translate_rate.x = 1.0f;
	link->rotate_rate.y = 1.0f;
	frames(1);
	// B moves once, as a root, not again through the link; the link hangs at both ends
	EXPECT_FLOAT_EQ(b->translate.x, 1.0f);
	EXPECT_FLOAT_EQ(link->rotate.y, 2.0f);
}

TEST_F(NPmotionTest, UnknownNodeTypePostsAnError)
{
	NPnode* pin = rootPin();
	// The type is changed after creation, so the node is already listed as an ordinary root and
	// the walk is bound to reach it.
	pin->type = 42;
	NPstdoutCapture out;
	out.start();
	frames(1);
	std::string log = out.stop();
	EXPECT_NE(log.find("err 2559 - unknown node type"), std::string::npos);
}

TEST_F(NPmotionTest, CameraLooksStraightDownAtTiltZeroWhateverTheHeading)
{
	NPnode* cam = camera();
	for (float heading : {0.0f, 45.0f, 90.0f, 200.0f, 359.0f}) {
		// At tilt 0 the heading has no effect on the view direction, which stays (0, 0, -1). The
		// roll of 7 does not turn the vector either; it is passed through in rotate_vec.s.
		cam->rotate = {0.0f, heading, 7.0f};
		npCameraMotion(cam, data);
		EXPECT_NEAR(cam->rotate_vec.x, 0.0f, 1e-6f);
		EXPECT_NEAR(cam->rotate_vec.y, 0.0f, 1e-6f);
		EXPECT_NEAR(cam->rotate_vec.z, -1.0f, 1e-6f);
		EXPECT_FLOAT_EQ(cam->rotate_vec.s, 7.0f);
	}
	cam->rotate = {90.0f, 90.0f, 0.0f};	// level, heading along +x
	npCameraMotion(cam, data);
	EXPECT_NEAR(cam->rotate_vec.x, 1.0f, 1e-6f);
	EXPECT_NEAR(cam->rotate_vec.z, 0.0f, 1e-6f);
}

TEST_F(NPmotionTest, CameraRatesMoveItInItsHeadingAxes)
{
	NPnode* cam = camera();
	cam->translate = {0.0f, 0.0f, 10.0f};
	cam->rotate = {90.0f, 90.0f, 0.0f};
	// With the camera level and heading along +x, the forward rate of 1 appears wholly in x. The
	// up rate of 2 is expected to lift it by only 1, from 10 to 11.
	cam->translate_rate = {0.0f, 1.0f, 2.0f};	// forward along the heading, and up
	cam->scale_rate = {1.0f, 0.0f, 0.0f};
	npCameraMotion(cam, data);
	EXPECT_NEAR(cam->translate.x, 1.0f, 1e-5f);
	EXPECT_NEAR(cam->translate.y, 0.0f, 1e-5f);
	EXPECT_NEAR(cam->translate.z, 11.0f, 1e-5f);
	EXPECT_FLOAT_EQ(cam->scale.x, 2.0f);	// cameras add their scale rate
}

TEST_F(NPmotionTest, OrbitingCameraIsSteeredByItsRates)
{
	NPnode* cam = camera();
	NPnode* pin = rootPin();
	// The world position is set by hand because npCameraMotion is called alone here, without a
	// frame walk. It is the centre the camera orbits.
	pin->world = {0.0f, 0.0f, 5.0f};
	npSelectNode(pin, data);
	data->map.currentCam = cam;
	cam->rotate = {60.0f, 100.0f, 0.0f};
	cam->proximity.x = 50.0f;
	// While orbiting, the rates steer instead of moving the camera: together they take tilt from
	// 60 to 58, heading from 100 to 95 and proximity from 50 to 55.
	cam->translate_rate = {1.0f, 0.5f, 0.5f};
	// With approach at 0 the camera is put on its orbit at once; at 1 it would glide there over
	// several frames.
	data->io.mouse.approach = 0;
	npCameraMotion(cam, data);
	EXPECT_FLOAT_EQ(cam->rotate.x, 58.0f);
	EXPECT_FLOAT_EQ(cam->rotate.y, 95.0f);
	EXPECT_FLOAT_EQ(cam->proximity.x, 55.0f);
	// placed on the orbit at the start of the step, not moved by its rates
	float dx = cam->translate.x, dy = cam->translate.y, dz = cam->translate.z - 5.0f;
	// The radius is still 50, the proximity before this step raised it to 55.
	EXPECT_NEAR(sqrtf(dx * dx + dy * dy + dz * dz), 50.0f, 1e-3f);
}

TEST_F(NPmotionTest, AimedCameraGlidesFivePercentPerFrameThenSnaps)
{
	NPnode* cam = camera();
	NPnode* pin = rootPin();
	pin->world = {0.0f, 0.0f, 0.0f};
	npSelectNode(pin, data);
	cam->rotate = {0.0f, 0.0f, 0.0f};	// the orbit point is straight above the target
	cam->translate = {0.0f, 0.0f, 0.0f};
	cam->proximity.x = 100.0f;
	data->io.mouse.approach = 1;
	// The five percent is expected for a frame of one sixtieth of a second: 0.05 of the 100 units
	// to go is 5.
	data->io.timeDelta = 1.0 / 60.0;
	npCameraOrbit(data, cam);
	EXPECT_NEAR(cam->translate.z, 5.0f, 1e-4f);
	// With 0.05 left to go, another glide step would give only 99.9525. Landing on exactly 100
	// with approach cleared shows that the snap took place.
	cam->translate.z = 99.95f;
	npCameraOrbit(data, cam);
	EXPECT_EQ(data->io.mouse.approach, 0);
	EXPECT_FLOAT_EQ(cam->translate.z, 100.0f);
}

TEST_F(NPmotionTest, RegionBoxSelectsWhatItCovers)
{
	data->io.mouse.tool = kNPtoolSelect;
	NPnode* box = data->ctrl.userTable[0]->node;
	box->hide = 0;
	// For the box node, set_lo and set_hi are corners in screen coordinates, compared with each
	// pin's screen position, not limits on its motion.
	box->set_lo = {10.0f, 10.0f, 0.0f};
	box->set_hi = {100.0f, 100.0f, 0.0f};
	NPnode* inside = rootPin();
	inside->screen = {50.0f, 50.0f, 0.5f};
	NPnode* outside = rootPin();
	outside->screen = {150.0f, 50.0f, 0.5f};
	// It starts selected so that the frame has to clear it; a pin left at 0 would prove nothing.
	outside->selected = 1;
	NPnode* behind = rootPin();
	// Its x and y lie inside the box, so only the screen depth of 1.5, against 0.5 for the others,
	// can keep it from being selected.
	behind->screen = {50.0f, 50.0f, 1.5f};
	frames(1);
	EXPECT_EQ(inside->selected, 1);
	EXPECT_EQ(outside->selected, 0);
	EXPECT_EQ(behind->selected, 0);
	EXPECT_EQ(box->trigger_hi.x, 0);

	outside->selected = 1;	// Shift keeps what lies outside the box
	data->io.key.shift = 1;
	frames(1);
	EXPECT_EQ(outside->selected, 1);
}

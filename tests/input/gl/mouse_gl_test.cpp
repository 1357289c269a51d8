// The mouse callbacks in a real GL context: presses and releases at window pixels pick by a
// picking frame, create and delete, hand the camera the drag and take it back; motion
// events and frames then turn the camera or drag the picked nodes. The clock is the test's.
#include <gtest/gtest.h>
#include <math.h>
#include <string>
#include <vector>
#include "core/command.h"
#include "core/frame.h"
#include "input/tool.h"
#include "render/draw.h"
#include "tests/gl_support.h"
#include "tests/support.h"

namespace {

struct NPpoint {
	int x, y;	// window pixels, y downward, as GLUT gives them
};

class NPmouseGlTest : public ::testing::Test {
protected:
	NPdata* data = nullptr;
	double now = 100.0;	// the test's clock, seconds
	std::string log;	// what the events and frames posted

	void SetUp() override
	{
		if (!npTestGlReady()) GTEST_SKIP() << "no X display for GL tests";
		data = npTestGlData(60.0f);
	}
	void TearDown() override
	{
		if (data) npTestGlFree(data);
	}
	NPmouse* mouse() { return &data->io.mouse; }
	NPnode* cam() { return data->map.currentCam; }
	int height() { return data->io.gl.windowSize[1]; }

	NPnode* pin(float x, float y, int children = 0)
	{
		NPstdoutCapture quiet;
		quiet.start();
		NPnode* root = npNodeNew(data, nullptr, kNPnodePin);
		root->translate = {x, y, 0.0f};
		root->topo = kNPtopoCube;
		root->geometry = kNPgeoCube;
		root->scale = {2.0f, 2.0f, 2.0f};
		npUpdateTagOffset(root);	// its window position is the top of the cube
		for (int c = 0; c < children; c++) npNodeNew(data, root, kNPnodePin);
		quiet.stop();
		return root;
	}
	// One frame as the display callback runs it: the update, then the drawing that records
	// where every node is on the screen.
	void frame()
	{
		NPstdoutCapture out;
		out.start();
		npFrameUpdate(data);
		npDrawFrame(data);
		log += out.stop();
	}
	// Where a node is in the window, in GLUT's pixels.
	NPpoint at(NPnode* node)
	{
		return {(int)floorf(node->screen.x), height() - 1 - (int)floorf(node->screen.y)};
	}
	NPpoint background() { return {kNPtestGlWidth - 20, 20}; }
	void event(int button, int state, NPpoint p)
	{
		NPstdoutCapture out;
		out.start();
		npMouseButtonEvent(data, button, state, p.x, p.y, 0, now);
		log += out.stop();
	}
	void press(NPpoint p, int button = kNPbuttonLeft) { event(button, kNPbuttonDown, p); }
	void release(NPpoint p, int button = kNPbuttonLeft, double after = 0.1)
	{
		now += after;
		event(button, kNPbuttonUp, p);
	}
	void clickAt(NPpoint p, int button = kNPbuttonLeft, double after = 0.1)
	{
		press(p, button);
		release(p, button, after);
		now += 1.0;
	}
	// `frames` motion events of (dx, dy), a frame after each.
	void dragBy(NPpoint* p, int dx, int dy, int frames)
	{
		for (int f = 0; f < frames; f++) {
			p->x += dx;
			p->y += dy;
			npMouseDragEvent(data, p->x, p->y, 0);
			frame();
		}
	}
	int nodes() { return __atomic_load_n(&data->map.nodeCount, __ATOMIC_RELAXED); }
};

}  // namespace

TEST_F(NPmouseGlTest, AClickPicksTheNodeUnderThePointerAndAimsTheOrbitAtIt)
{
	NPnode* a = pin(0.0f, 0.0f);
	NPnode* b = pin(12.0f, 0.0f);
	frame();
	ASSERT_NE(at(a).x, at(b).x);
	clickAt(at(b));
	EXPECT_EQ(data->map.currentNode, b);
	EXPECT_EQ(b->selected, 1);
	EXPECT_EQ(a->selected, 0);
	EXPECT_EQ(data->io.gl.pickID, b->id);
	EXPECT_NE(log.find("solo    pin  level: 1   id: " + std::to_string(b->id)), std::string::npos) << log;
	EXPECT_GT(cam()->proximity.x, 0.0f) << "the camera orbits the picked pin";
	EXPECT_EQ(mouse()->approach, 1);
	EXPECT_EQ(mouse()->cam_mode, kNPcamModeNone);
	EXPECT_EQ(mouse()->click, 1);
	// the camera glides onto its orbit around b
	for (int f = 0; f < 200 && mouse()->approach; f++) frame();
	EXPECT_EQ(mouse()->approach, 0);
	EXPECT_NEAR(mouse()->orbitTarget.x, b->world.x, 1e-3f);
}

TEST_F(NPmouseGlTest, ThePickReadsThePixelRowUnderThePointerUpToTheTopRow)
{
	// a large cube whose image runs off the top of the window
	NPnode* top = pin(0.0f, 16.0f);
	top->scale = {6.0f, 6.0f, 1.0f};
	frame();
	int x = kNPtestGlWidth / 2;
	clickAt({x, 0});
	ASSERT_EQ(data->io.gl.pickID, top->id) << "the top row of the window";
	ASSERT_EQ(data->map.currentNode, top);

	// the lowest row the cube (now current, with its highlight) covers in this column, from
	// a whole picking frame (a pick fills only its own pixel)
	data->io.gl.pickRender = 1;
	npDrawFrame(data);
	data->io.gl.pickRender = 0;
	std::vector<uint8_t> pixels = npTestReadBack();
	uint8_t rgb[3];
	npIdColor(top->id, rgb);
	int edge = -1;
	for (int row = 0; row < height() && edge < 0; row++) {
		const uint8_t* p = &pixels[((size_t)row * kNPtestGlWidth + x) * 4];
		if (p[0] == rgb[0] && p[1] == rgb[1] && p[2] == rgb[2]) edge = row;
	}
	ASSERT_GT(edge, 0);
	ASSERT_LT(edge, height() - 1);
	struct Case {
		int y;
		int id;
	} cases[] = {
		{height() - 1 - edge, top->id},	// the cube's lowest row
		{height() - edge, 0},	// the row just below it
		{0, top->id},
	};
	for (const Case& c : cases) {
		data->io.gl.pickID = -1;
		clickAt({x, c.y});
		EXPECT_EQ(data->io.gl.pickID, c.id) << "pointer row " << c.y << ", edge " << edge;
	}
}

TEST_F(NPmouseGlTest, ACreateClickOnTheBackgroundMakesAPinTreeAndSaysSo)
{
	mouse()->tool = kNPtoolCreate;
	frame();
	int before = nodes();
	clickAt(background());
	ASSERT_EQ(nodes(), before + 2);
	NPnode* root = data->map.nodeRoot[data->map.nodeRootCount - 1];
	EXPECT_EQ(root->type, kNPnodePin);
	EXPECT_EQ(npNodeChildCount(root), 1);
	char line[64];
	snprintf(line, sizeof(line), "New pin id: %6d level: 1\nMouse IF\n", root->id);
	EXPECT_NE(log.find(line), std::string::npos) << log;
	EXPECT_EQ(data->map.currentNode, root) << "the selection comes back to the new pin";
	EXPECT_EQ(mouse()->createPending, 0);
	EXPECT_EQ(mouse()->cam_mode, kNPcamModeNone);

	// a click on a root pin gives it a child, one on a child a sibling
	frame();
	log.clear();
	clickAt(at(root));
	EXPECT_EQ(npNodeChildCount(root), 2);
	snprintf(line, sizeof(line), "New pin id: %6d level: 2\nMouse IF\n", npNodeChild(root, 1)->id);
	EXPECT_NE(log.find(line), std::string::npos) << log;
}

TEST_F(NPmouseGlTest, ACreateClickThatCannotCreateSaysOnlyWhyNot)
{
	mouse()->tool = kNPtoolCreate;
	frame();
	int before = nodes();
	int roots = data->map.nodeRootCount;
	// the node store is full: no root, so no child (it would become a root of its own)
	data->map.nodeCount = kNPnodeMax;
	clickAt(background());
	data->map.nodeCount = before;
	EXPECT_EQ(data->map.nodeRootCount, roots);
	EXPECT_NE(log.find("err 4487 - kNPnodeMax hit"), std::string::npos) << log;
	EXPECT_EQ(log.find("New pin"), std::string::npos) << log;
	EXPECT_EQ(log.find("Mouse IF"), std::string::npos) << log;

	// a root pin whose child list is full gets no child and no line about one
	NPnode* full = pin(0.0f, 0.0f);
	NPstdoutCapture quiet;
	quiet.start();
	for (int i = 0; i < kNPnodeChildMax; i++) npNodeNew(data, full, kNPnodePin)->hide = 1;
	quiet.stop();
	frame();
	log.clear();
	clickAt(at(full));
	EXPECT_EQ(npNodeChildCount(full), kNPnodeChildMax);
	EXPECT_NE(log.find("kNPnodeChildMax Hit"), std::string::npos) << log;
	EXPECT_EQ(log.find("Mouse IF"), std::string::npos) << log;
}

TEST_F(NPmouseGlTest, OnlyAQuickStillReleaseIsAClick)
{
	mouse()->tool = kNPtoolCreate;
	frame();
	int before = nodes();
	clickAt(background(), kNPbuttonLeft, 0.5);	// too slow
	EXPECT_EQ(nodes(), before);
	EXPECT_EQ(mouse()->click, 0);
	clickAt(background(), kNPbuttonLeft, 0.44);
	EXPECT_EQ(nodes(), before + 2);

	// moving past the drag-cancel sum makes it a drag
	before = nodes();
	NPpoint p = background();
	press(p);
	p.x -= 5;
	npMouseDragEvent(data, p.x, p.y, 0);
	release(p, kNPbuttonLeft, 0.1);
	EXPECT_EQ(nodes(), before);
	EXPECT_EQ(mouse()->click, 0);
	// a few pixels are still a click
	now += 1.0;
	p = background();
	press(p);
	npMouseDragEvent(data, p.x + 2, p.y + 1, 0);
	release(p, kNPbuttonLeft, 0.1);
	EXPECT_EQ(nodes(), before + 2);
}

TEST_F(NPmouseGlTest, ACreateRightClickDeletesOnlyTheNodeItsPressPicked)
{
	mouse()->tool = kNPtoolCreate;
	NPnode* a = pin(0.0f, 0.0f);
	// looking through a child camera, which a delete could take away
	NPnode* child = npNodeChild(data->map.nodeRoot[kNPnodeRootCamera], 0);
	NPstdoutCapture quiet;
	quiet.start();
	npSelectNode(child, data);
	quiet.stop();
	npTestAimCamera(data, 0.0f, 0.0f, 60.0f, 0.0f, 0.0f);
	frame();
	int before = nodes();
	// a press on the background hands the camera the drag; a quick right click during it
	// finds no node and must not delete the camera
	NPpoint bg = background();
	press(bg);
	ASSERT_EQ(data->map.currentNode, cam());
	press(bg, kNPbuttonRight);
	release(bg, kNPbuttonRight, 0.1);
	EXPECT_EQ(nodes(), before);
	EXPECT_EQ(data->map.currentCam, child);
	release(bg, kNPbuttonLeft, 0.1);
	now += 1.0;

	before = nodes();
	int id = a->id;
	clickAt(at(a), kNPbuttonRight);
	EXPECT_EQ(nodes(), before - 1);
	EXPECT_EQ(data->map.nodeID[id], nullptr);
	EXPECT_NE(log.find("Delete id: " + std::to_string(id)), std::string::npos) << log;
}

TEST_F(NPmouseGlTest, ALeftDragOnTheBackgroundTurnsTheCameraAndHandsTheSelectionBack)
{
	NPnode* a = pin(0.0f, 0.0f);
	npTestAimCamera(data, -60.0f, 0.0f, 30.0f, 60.0f, 90.0f);
	frame();
	clickAt(at(a));
	ASSERT_EQ(data->map.currentNode, a);
	cam()->proximity.x = 0.0f;	// turning in place
	NPpoint p = background();
	press(p);
	EXPECT_EQ(mouse()->cam_mode, kNPcamModeExamine);
	EXPECT_EQ(data->map.currentNode, cam());
	float tilt = cam()->rotate.x, heading = cam()->rotate.y;
	dragBy(&p, -10, 5, 6);
	// the ring smooths -10 a frame to -1, -2 ... -6; 0.2 degrees a pixel
	EXPECT_NEAR(cam()->rotate.y, heading - 0.2f * (1 + 2 + 3 + 4 + 5 + 6), 1e-3f);
	EXPECT_LT(cam()->rotate.x, tilt) << "dragging down tilts the camera down";
	release(p);
	EXPECT_EQ(mouse()->cam_mode, kNPcamModeNone);
	EXPECT_EQ(data->map.currentNode, a);
}

TEST_F(NPmouseGlTest, ARightDragOnTheBackgroundFliesAndKeepsTurningOffCentre)
{
	NPnode* a = pin(0.0f, 0.0f);
	npTestAimCamera(data, 0.0f, 0.0f, 60.0f, 0.0f, 90.0f);
	frame();
	clickAt(at(a));
	ASSERT_GT(cam()->proximity.x, 0.0f);
	NPpoint p = background();
	press(p, kNPbuttonRight);
	EXPECT_EQ(mouse()->cam_mode, kNPcamModeFly);
	EXPECT_EQ(cam()->proximity.x, 0.0f) << "flying ends the orbit";
	dragBy(&p, -20, 0, 1);
	float last = cam()->rotate.y;
	for (int f = 0; f < 20; f++) {
		frame();	// the pointer rests left of where the drag began
		EXPECT_LT(cam()->rotate.y, last) << "frame " << f;
		last = cam()->rotate.y;
	}
	release(p, kNPbuttonRight);
	EXPECT_EQ(mouse()->cam_mode, kNPcamModeNone);
	EXPECT_EQ(cam()->proximity.x, 0.0f);
	EXPECT_EQ(data->map.currentNode, cam()) << "after a fly the camera stays current";
}

TEST_F(NPmouseGlTest, ATwoButtonDragOnTheBackgroundZoomsTheOrbit)
{
	NPnode* a = pin(0.0f, 0.0f);
	frame();
	data->map.currentPin = a;
	cam()->proximity.x = 0.0f;
	NPpoint p = background();
	press(p);
	press(p, kNPbuttonRight);
	EXPECT_EQ(mouse()->cam_mode, kNPcamModeZoom);
	float radius = cam()->proximity.x;
	EXPECT_GT(radius, 0.0f) << "the orbit is aimed at the current pin";
	dragBy(&p, 0, 4, 5);	// dragging down moves away
	EXPECT_GT(cam()->proximity.x, radius);
	radius = cam()->proximity.x;
	dragBy(&p, 0, -8, 5);
	EXPECT_LT(cam()->proximity.x, radius);
	release(p, kNPbuttonRight);
	EXPECT_EQ(mouse()->cam_mode, kNPcamModeExamine) << "the left button is still down";
	release(p);
	EXPECT_EQ(mouse()->cam_mode, kNPcamModeNone);
}

TEST_F(NPmouseGlTest, ADragOnASelectedPinMovesEverySelectedPinAlike)
{
	mouse()->tool = kNPtoolMove;
	NPnode* a = pin(-8.0f, 0.0f);
	NPnode* b = pin(8.0f, 0.0f);
	NPnode* c = pin(0.0f, 10.0f);
	frame();
	clickAt(at(a));
	clickAt(at(b), kNPbuttonRight);
	ASSERT_EQ(a->selected + b->selected, 2);
	NPpoint p = at(a);
	press(p);
	EXPECT_EQ(mouse()->cam_mode, kNPcamModeDragLeft);
	EXPECT_EQ(data->map.currentNode, a);
	EXPECT_EQ(b->selected, 1) << "a press on a selected pin keeps the selection";
	NPfloatXYZ a0 = a->translate, b0 = b->translate, c0 = c->translate;
	dragBy(&p, 6, 0, 8);
	release(p);
	float moved = a->translate.x - a0.x;
	EXPECT_GT(moved, 0.5f) << "dragging right moves right of the camera";
	EXPECT_NEAR(b->translate.x - b0.x, moved, 1e-4f);
	EXPECT_NEAR(a->translate.y, a0.y, 1e-4f);
	EXPECT_FLOAT_EQ(c->translate.x, c0.x) << "unselected pins stay";
	EXPECT_EQ(mouse()->cam_mode, kNPcamModeNone);
	EXPECT_EQ(data->map.currentNode, a);
}

TEST_F(NPmouseGlTest, TheSelectToolSelectsByRegionAndByClick)
{
	mouse()->tool = kNPtoolSelect;
	// right of the HUD button column, where a press would show no box
	NPnode* a = pin(4.0f, 0.0f);
	NPnode* b = pin(18.0f, 0.0f);
	NPnode* c = pin(11.0f, 12.0f);
	frame();
	// a box around a and b, dragged from below left of a to above right of b
	NPpoint from = {at(a).x - 15, at(a).y + 15}, to = {at(b).x + 15, at(b).y - 15};
	press(from);
	EXPECT_EQ(npRegionBox(data)->hide, 1) << "shown once the pointer moves";
	NPpoint p = from;
	int steps = 5;
	dragBy(&p, (to.x - from.x) / steps, (to.y - from.y) / steps, steps);
	EXPECT_EQ(npRegionBox(data)->hide, 0);
	frame();
	EXPECT_EQ(a->selected, 1);
	EXPECT_EQ(b->selected, 1);
	EXPECT_EQ(c->selected, 0);
	release(p);
	EXPECT_EQ(npRegionBox(data)->hide, 1);
	frame();
	EXPECT_EQ(a->selected + b->selected, 2) << "the selection stays after the release";
	now += 1.0;

	// a click picks: the left button one node, the right adds another
	clickAt(at(c));
	EXPECT_EQ(c->selected, 1);
	EXPECT_EQ(a->selected + b->selected, 0);
	clickAt(at(a), kNPbuttonRight);
	EXPECT_EQ(a->selected, 1);
	EXPECT_EQ(c->selected, 1);
	EXPECT_EQ(data->map.currentNode, a);
}

TEST_F(NPmouseGlTest, TheLinkToolLinksTwoClickedPinsAndARightPressCancels)
{
	mouse()->tool = kNPtoolLink;
	NPnode* a = pin(-10.0f, 0.0f);
	NPnode* b = pin(10.0f, 0.0f);
	frame();
	clickAt(at(a));
	ASSERT_EQ(mouse()->linkA, a);
	clickAt(at(b));
	EXPECT_EQ(mouse()->linkA, nullptr);
	EXPECT_NE(log.find("New Link id: "), std::string::npos) << log;
	ASSERT_EQ(npNodeChildCount(a), 1);
	EXPECT_EQ(npNodeChild(npNodeChild(a, 0), 0), b);

	frame();
	clickAt(at(b));
	ASSERT_EQ(mouse()->linkA, b);
	log.clear();
	NPnode* current = data->map.currentNode;
	press(background(), kNPbuttonRight);
	EXPECT_NE(log.find("Cancelled, select a new Link A"), std::string::npos) << log;
	EXPECT_EQ(mouse()->linkA, nullptr);
	EXPECT_EQ(mouse()->cam_mode, kNPcamModeNone) << "the cancel is all the press does";
	release(background(), kNPbuttonRight);
	EXPECT_EQ(data->map.currentNode, current);
}

TEST_F(NPmouseGlTest, InCameraModeAPickAimsTheCameraWhichStaysCurrent)
{
	NPnode* a = pin(10.0f, 5.0f);
	frame();
	NPstdoutCapture quiet;
	quiet.start();
	npCtrlCommand(kNPcmdCamera, data);
	quiet.stop();
	ASSERT_EQ(mouse()->pick_mode, kNPpickCamera);
	npTestAimCamera(data, 0.0f, 0.0f, 60.0f, 0.0f, 0.0f);	// the command chose another camera
	frame();
	cam()->proximity.x = 0.0f;
	NPpoint p = at(a);
	press(p);
	EXPECT_EQ(data->io.gl.pickID, 0);
	EXPECT_EQ(mouse()->cam_mode, kNPcamModeExamine) << "the drag is the camera's";
	EXPECT_EQ(data->map.currentNode, cam());
	EXPECT_EQ(data->map.currentPin, a);
	EXPECT_GT(cam()->proximity.x, 0.0f);
	release(p);
	EXPECT_EQ(data->map.currentNode, cam());
	EXPECT_EQ(a->selected, 0) << "the tools do not act in Camera mode";
}

TEST_F(NPmouseGlTest, APressOnANodeWithTheRightButtonDragsWithTheRightButton)
{
	NPnode* a = pin(0.0f, 0.0f);
	frame();
	press(at(a), kNPbuttonRight);
	EXPECT_EQ(mouse()->cam_mode, kNPcamModeDragRight);
	press(at(a));
	EXPECT_EQ(mouse()->cam_mode, kNPcamModeDragRight) << "both buttons, a node picked";
	release(at(a));
	EXPECT_EQ(mouse()->cam_mode, kNPcamModeDragRight);
	release(at(a), kNPbuttonRight);
	EXPECT_EQ(mouse()->cam_mode, kNPcamModeNone);
}

// A click on the tool item, or on Select Region, steps the tool once: the press acts, and
// the release of the same click does not act again with the tool the press chose.
TEST_F(NPmouseGlTest, OneClickOnAHudItemStepsTheToolOnce)
{
	struct Case {
		int tool;
		int item;	// place under the HUD root
		int expected;
	} cases[] = {
		{kNPtoolSetLow, 11, kNPtoolSelect},	// the tool item: Set Low wraps to Select
		{kNPtoolCombo, 13, kNPtoolSelect},	// Select Region
		{kNPtoolSelect, 11, kNPtoolCreate},	// with Select itself the release acts, once
	};
	data->io.hud.drawHUD = 1;
	data->io.hud.console.hud_level = 2;	// the panel is drawn, and picked
	for (const Case& c : cases) {
		mouse()->tool = c.tool;
		frame();
		log.clear();
		// the panel's items stand 21 pixels apart from 5 pixels below the top
		NPpoint item = {60, 5 + (c.item - 5) * 21 + 10};
		clickAt(item);
		frame();
		EXPECT_EQ(mouse()->tool, c.expected) << "from tool " << c.tool << ", item " << c.item << ":\n"
			<< log;
		EXPECT_EQ(npTestCount(log, "tool: "), 1) << "one label per click:\n" << log;
	}
}

// A right click with the Select tool at a person's speed, with frames drawn between press and
// release, toggles the clicked node and leaves the rest of the selection alone.
TEST_F(NPmouseGlTest, ASelectRightClickWithFramesBetweenTogglesOnlyTheClickedNode)
{
	mouse()->tool = kNPtoolSelect;
	NPnode* a = pin(4.0f, 0.0f);
	NPnode* b = pin(18.0f, 0.0f);
	NPnode* c = pin(11.0f, 12.0f);
	frame();
	a->selected = c->selected = 1;
	NPpoint p = at(b);
	press(p, kNPbuttonRight);
	for (int f = 0; f < 10; f++) frame();	// about 0.17 s at 60 frames a second
	release(p, kNPbuttonRight, 0.17);
	frame();
	EXPECT_EQ(b->selected, 1) << log;
	EXPECT_EQ(a->selected, 1) << "a click runs no region test";
	EXPECT_EQ(c->selected, 1);
	now += 1.0;
	cam()->proximity.x = 0.0f;	// the pick aimed the orbit: keep the camera where it is
	frame();
	p = at(b);
	press(p, kNPbuttonRight);
	for (int f = 0; f < 10; f++) frame();
	release(p, kNPbuttonRight, 0.17);
	frame();
	EXPECT_EQ(b->selected, 0) << "a second right click takes it out again";
	EXPECT_EQ(a->selected + c->selected, 2);
}

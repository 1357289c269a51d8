// Mouse events that need no picking frame: the wheel, pointer motion and the drag-cancel
// sum, and the Select tool's region box with the region test.
#include "tests/input/input_support.h"

namespace {

// Mouse tests on a window fixed at 800 by 600. The height enters the expected values: pointer y
// counts down from the top and the region box counts up from the bottom, so 200 becomes 400.
class NPmouseEventTest : public NPinputTest {
protected:
	int height() { return data->io.gl.windowSize[1]; }
	void SetUp() override
	{
		NPinputTest::SetUp();
		data->io.gl.windowSize[0] = 800;
		data->io.gl.windowSize[1] = 600;
	}
	// The time is an argument, so a test sets how quick a click is without waiting.
	std::string button(int which, int state, int x, int y, double seconds, int modifiers = 0)
	{
		NPstdoutCapture out;
		out.start();
		npMouseButtonEvent(data, which, state, x, y, modifiers, seconds);
		return out.stop();
	}
	void move(int x, int y, int modifiers = 0) { npMouseDragEvent(data, x, y, modifiers); }
	NPnode* box() { return npRegionBox(data); }
};

}  // namespace

TEST_F(NPmouseEventTest, TheWheelStepsThroughTheTools)
{
	mouse()->tool = kNPtoolCombo;
	NPstdoutCapture out;
	out.start();
	npMouseWheelEvent(data, 1, 0);	// a forward turn: the previous tool
	EXPECT_EQ(mouse()->tool, kNPtoolLink);
	// A delta of 0 counts as a forward turn and steps from Link to Create.
	npMouseWheelEvent(data, 0, 0);
	EXPECT_EQ(mouse()->tool, kNPtoolCreate);
	npMouseWheelEvent(data, -1, 0);	// a backward turn: the next tool
	EXPECT_EQ(mouse()->tool, kNPtoolLink);
	std::string log = out.stop();
	EXPECT_EQ(npTestCount(log, "tool: Link     "), 2) << log;
	// the event's modifiers are the key record's from then on
	out.start();
	npMouseWheelEvent(data, -1, kNPmodShift);
	EXPECT_EQ(data->io.key.shift, 1);
	npMouseWheelEvent(data, -1, 0);
	EXPECT_EQ(data->io.key.shift, 0);
	out.stop();
}

TEST_F(NPmouseEventTest, MotionAddsUpUntilTheFrameAndCancelsAClickPastTheSum)
{
	mouse()->mouseX = 100;
	mouse()->mouseY = 100;
	mouse()->click = 1;
	mouse()->createPending = 1;
	// Each event adds the squared length of the whole drag so far, not of its own step: (2, -1)
	// gives 5, then (4, -2) gives 16 + 4 = 20, in all 25. Two separate steps of 5 would reach only
	// 10 and keep the click.
	move(102, 99);
	move(104, 98);
	EXPECT_FLOAT_EQ(mouse()->dragX, 4.0f);
	EXPECT_FLOAT_EQ(mouse()->dragY, -2.0f);
	// 5 + 20: past 20 after the second event
	EXPECT_EQ(mouse()->click, 0);
	EXPECT_EQ(mouse()->createPending, 0);
	EXPECT_EQ(mouse()->mouseX, 104);
	npMouseSmooth(data);
	EXPECT_FLOAT_EQ(mouse()->dragX, 0.0f);

	// small movements leave the click alone
	mouse()->click = 1;
	// Moves one pixel. The earlier 25 must no longer count, or this would cancel the new click.
	move(105, 98);
	EXPECT_EQ(mouse()->click, 1);
}

TEST_F(NPmouseEventTest, TheSelectToolDragsARegionBox)
{
	mouse()->tool = kNPtoolSelect;
	std::string log = button(kNPbuttonLeft, kNPbuttonDown, 300, 200, 10.0);
	EXPECT_NE(log.find("300  200 \n"), std::string::npos) << log;
	EXPECT_NE(log.find("Origin X:  300  Y: 400"), std::string::npos) << log;
	EXPECT_EQ(box()->hide, 1) << "a press alone may be a click: no region yet";
	EXPECT_FLOAT_EQ(box()->translate.x, 300.0f);
	EXPECT_FLOAT_EQ(box()->translate.y, 400.0f);
	EXPECT_FLOAT_EQ(box()->set_lo.x, 300.0f) << "the last region's corners are gone";
	EXPECT_FLOAT_EQ(box()->set_hi.y, 400.0f);
	EXPECT_EQ(mouse()->cam_mode, kNPcamModeNone) << "no camera drag with the Select tool";

	// Pointer y 260 becomes 340. translate_vec keeps the signed drag from the origin, while set_lo
	// and set_hi are sorted, so dragging left or down still leaves lo below hi.
	move(250, 260);
	EXPECT_EQ(box()->hide, 0) << "the drag shows the box";
	EXPECT_FLOAT_EQ(box()->translate_vec.x, -50.0f);
	EXPECT_FLOAT_EQ(box()->translate_vec.y, -60.0f);
	EXPECT_FLOAT_EQ(box()->set_lo.x, 250.0f);
	EXPECT_FLOAT_EQ(box()->set_hi.x, 300.0f);
	EXPECT_FLOAT_EQ(box()->set_lo.y, 340.0f);
	EXPECT_FLOAT_EQ(box()->set_hi.y, 400.0f);

	// The release sets the final corner itself, with no motion event to this point: y 100 becomes
	// 500, and the box flips to the other side of its origin.
	log = button(kNPbuttonLeft, kNPbuttonUp, 350, 100, 10.2);
	EXPECT_NE(log.find("Region W:   50  H: 100"), std::string::npos) << log;
	EXPECT_EQ(box()->hide, 1);
	EXPECT_EQ(box()->trigger_hi.x, 1);
	EXPECT_FLOAT_EQ(box()->set_lo.x, 300.0f);
	EXPECT_FLOAT_EQ(box()->set_hi.x, 350.0f);
	EXPECT_FLOAT_EQ(box()->set_lo.y, 400.0f);
	EXPECT_FLOAT_EQ(box()->set_hi.y, 500.0f);
	EXPECT_EQ(mouse()->click, 0) << "a drag is no click, however quick";
}

// The panel's 21 items, 21 pixels apart from 5 pixels below the top: its column ends 446
// pixels down, past the lower buttons (Color, Texture, Hide, Text Tag).
TEST_F(NPmouseEventTest, ADragFromTheHudColumnShowsNoRegionBox)
{
	mouse()->tool = kNPtoolSelect;
	// The rows sit on both sides of each edge: x 5 to 150 and y 5 to 446 belong to the column,
	// ends included.
	struct Case {
		int x, y;
		bool shown;
	} cases[] = {
		{5, 5, false}, {150, 446, false}, {80, 200, false}, {80, 390, false}, {80, 440, false},
		{4, 200, true}, {151, 200, true}, {80, 4, true}, {80, 447, true},
	};
	for (const Case& c : cases) {
		box()->hide = 1;
		button(kNPbuttonLeft, kNPbuttonDown, c.x, c.y, 0.0);
		// The press position decides: from (150, 446) the pointer goes to (190, 486), outside the
		// column, and still no box appears.
		move(c.x + 40, c.y + 40);
		EXPECT_EQ(box()->hide == 0, c.shown) << c.x << ", " << c.y;
		button(kNPbuttonLeft, kNPbuttonUp, c.x + 40, c.y + 40, 1.0);
	}
}

TEST_F(NPmouseEventTest, TheRegionTestSelectsInsideAndShiftKeepsTheRest)
{
	NPnode* inside = tree(0);
	NPnode* outside = tree(0);
	NPnode* behind = tree(0);
	inside->screen = {320.0f, 350.0f, 0.5f};
	outside->screen = {500.0f, 350.0f, 0.5f};
	behind->screen = {320.0f, 350.0f, 1.5f};	// past the far plane
	outside->selected = behind->selected = 1;
	// These y values already count from the bottom. Read as pointer positions, 400 and 300 would
	// span 200 to 300 and miss the node at 350.
	npRegionBoxStart(data, 300, 400, true);
	npRegionBoxSpan(data, 350, 300);
	data->io.key.shift = 1;
	for (NPnode* n : {inside, outside, behind}) npRegionTest(n, data);
	EXPECT_EQ(inside->selected, 1);
	EXPECT_EQ(outside->selected, 1) << "Shift keeps the selection";
	data->io.key.shift = 0;
	for (NPnode* n : {inside, outside, behind}) npRegionTest(n, data);
	EXPECT_EQ(inside->selected, 1);
	EXPECT_EQ(outside->selected, 0);
	EXPECT_EQ(behind->selected, 1) << "a node outside the depth range is left alone";
	// nothing while the box or the node is hidden
	inside->selected = 0;
	// The node and then the box are hidden in turn, so each flag is shown to block the selection
	// by itself.
	inside->hide = 1;
	npRegionTest(inside, data);
	EXPECT_EQ(inside->selected, 0);
	inside->hide = 0;
	box()->hide = 1;
	npRegionTest(inside, data);
	EXPECT_EQ(inside->selected, 0);
}

TEST_F(NPmouseEventTest, ButtonsTakeTheModifiersOfTheirEventAndTheMiddleButtonDoesNothing)
{
	mouse()->tool = kNPtoolSelect;
	// Starts above zero so that the reset by the middle press can be seen.
	mouse()->flySpeed = 3.0f;
	button(kNPbuttonMiddle, kNPbuttonDown, 300, 200, 0.0, kNPmodAlt);
	EXPECT_EQ(data->io.key.alt, 1);
	EXPECT_FLOAT_EQ(mouse()->flySpeed, 0.0f);
	EXPECT_EQ(mouse()->mouseX, 300);
	EXPECT_EQ(box()->hide, 1) << "no region box";
	EXPECT_EQ(mouse()->buttonLeft + mouse()->buttonRight, 0);
	button(kNPbuttonMiddle, kNPbuttonUp, 300, 200, 0.1);
	EXPECT_EQ(data->io.key.alt, 0);
	EXPECT_EQ(mouse()->click, 0);
}

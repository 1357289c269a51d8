// What a pick does with the node it names: the selection and description, and each tool's
// click action (Select and the drag tools, Create, the attribute tools, Hide, Text Tag).
#include "tests/input/input_support.h"

namespace {

// Clicks nodes, HUD items or the background through the fixture's click helper, which returns the
// text the click prints, and checks what the current tool did. A click on a scene node makes it
// current, and mouse()->tool picks the action, so the tool has to be set before the click. The
// left and the right button often work in opposite directions. Results also depend on earlier
// clicks, as the selection, hidden branches and the tag being edited carry over from one to the
// next.
class NPtoolClickTest : public NPinputTest {};

// A chain of `depth` pins below a new root.
NPnode* npChain(NPdata* data, int depth)
{
	NPnode* root = npNodeNew(data, nullptr, kNPnodePin);
	NPnode* at = root;
	// Each new pin becomes the parent of the next, so a depth of 3 gives the root and three pins
	// below it. A failed creation ends the chain early and the root is still returned, so a caller
	// that needs the full depth has to check the leaf's level.
	for (int i = 0; i < depth && at; i++) at = npNodeNew(data, at, kNPnodePin);
	return root;
}

}  // namespace

TEST_F(NPtoolClickTest, APickSelectsTheNodeAndDescribesItOnce)
{
	NPnode* pin = tree(2);
	std::string log = click(pin);
	EXPECT_EQ(data->map.currentNode, pin);
	EXPECT_EQ(data->io.gl.pickID, pin->id);
	// The printed level counts the root as 1, while branch_level counts it as 0.
	EXPECT_NE(log.find("root    pin  level: 1   id: " + std::to_string(pin->id)), std::string::npos) << log;
	EXPECT_EQ(click(pin).find("level:"), std::string::npos) << "no description for the current node";
	// an id without a node is no pick
	int id = pin->id;
	NPstdoutCapture quiet;
	quiet.start();
	npNodeDelete(data, pin);
	quiet.stop();
	mouse()->tool = kNPtoolCombo;
	// A nonzero start value shows that picking the deleted node's id writes 0 instead of leaving
	// the old pick in place.
	data->io.gl.pickID = 77;
	npPickNode(data, id);
	EXPECT_EQ(data->io.gl.pickID, 0);
	npPickNode(data, kNPnodeMax + 5);
	EXPECT_EQ(data->io.gl.pickID, 0);
}

TEST_F(NPtoolClickTest, ALeftClickSelectsOneNodeARightClickTogglesIt)
{
	NPnode* a = tree(0);
	NPnode* b = tree(0);
	for (int tool : {kNPtoolSelect, kNPtoolCombo, kNPtoolMove, kNPtoolRotate, kNPtoolSize}) {
		mouse()->tool = tool;
		a->selected = b->selected = 0;
		click(a);
		EXPECT_EQ(a->selected, 1) << tool;
		click(b, true);
		EXPECT_EQ(b->selected, 1) << tool << ": a right click adds";
		EXPECT_EQ(a->selected, 1) << tool;
		click(b, true);
		EXPECT_EQ(b->selected, 0) << tool << ": a second right click takes it out";
		// Puts b back beside a, so the left click on a meets a selection of two.
		click(b, true);
		click(a);
		EXPECT_EQ(a->selected, 1) << tool << ": a selected node stays with the others";
		EXPECT_EQ(b->selected, 1) << tool;
		// The reverse case: b is selected and a is not, so the left click replaces the selection
		// instead of keeping it.
		b->selected = 1;
		a->selected = 0;
		click(a);
		EXPECT_EQ(b->selected, 0) << tool << ": a left click on an unselected node selects it alone";
	}
}

TEST_F(NPtoolClickTest, CreateClicksWaitForTheRelease)
{
	NPnode* a = tree(0);
	NPnode* b = tree(0);
	b->selected = 1;
	mouse()->tool = kNPtoolCreate;
	mouse()->createPending = 0;
	click(a);
	EXPECT_EQ(mouse()->createPending, 1);
	EXPECT_EQ(b->selected, 0);
	// The two user roots are a and b; a node made too early as a new root would raise the count to
	// kNPnodeRootUser + 3.
	EXPECT_EQ(data->map.nodeRootCount, kNPnodeRootUser + 2) << "nothing is made before the release";
	// a click on the background waits too, but not in Camera mode or with the right button
	mouse()->createPending = 0;
	click(nullptr);
	EXPECT_EQ(mouse()->createPending, 1);
	mouse()->createPending = 0;
	click(nullptr, true);
	EXPECT_EQ(mouse()->createPending, 0);
	mouse()->pick_mode = kNPpickCamera;
	click(nullptr);
	EXPECT_EQ(mouse()->createPending, 0);
}

TEST_F(NPtoolClickTest, AttributeToolsStepTheirAttributeBothWays)
{
	struct Case {
		int tool;
		int (*read)(NPnode*);
		int left, right;	// the value after a left click, then after a right one
	} cases[] = {
		{kNPtoolTopo, [](NPnode* n) { return (int)n->topo; }, kNPtopoPin + 1, kNPtopoPin},
		{kNPtoolColor, [](NPnode* n) { return (int)n->color_index; }, 1, 0},
		{kNPtoolAlpha, [](NPnode* n) { return (int)n->color.a; }, 0, 0},
		{kNPtoolFreeze, [](NPnode* n) { return (int)n->freeze; }, 1, 0},
		{kNPtoolSetHigh, [](NPnode* n) { return (int)n->trigger_hi.x; }, 1, 0},
		{kNPtoolSetLow, [](NPnode* n) { return (int)n->trigger_lo.x; }, 1, 0},
	};
	for (const Case& c : cases) {
		// A new pin for each case keeps one tool's change from reaching the next, and the fixed
		// start values let the steps come out as 0, 1, 0.
		NPnode* pin = tree(0);
		pin->color_index = 0;
		pin->color.a = 255;
		pin->trigger_lo = {0, 0, 0};
		int before = c.read(pin);
		mouse()->tool = c.tool;
		click(pin);
		int afterLeft = c.read(pin);
		click(pin, true);
		// Alpha is compared with its starting value, not with the table: 255 goes down to 245 and
		// back to 255.
		if (c.tool == kNPtoolAlpha) {
			EXPECT_EQ(afterLeft, before - 10) << "alpha down";
			EXPECT_EQ(c.read(pin), before) << "alpha up";
			continue;
		}
		EXPECT_EQ(afterLeft, c.left) << "tool " << c.tool;
		EXPECT_EQ(c.read(pin), c.right) << "tool " << c.tool;
	}
	NPnode* pin = tree(0);
	mouse()->tool = kNPtoolGeometry;
	// Which shape comes next is left open; the test asks only that a right click undoes the left
	// one.
	int geometry = pin->geometry;
	click(pin);
	EXPECT_NE(pin->geometry, geometry);
	click(pin, true);
	EXPECT_EQ(pin->geometry, geometry);
}

TEST_F(NPtoolClickTest, NoToolActsInCameraModeOrWithAToolOutOfRange)
{
	NPnode* pin = tree(0);
	struct Case {
		int pickMode, tool;
	} cases[] = {{kNPpickCamera, kNPtoolColor}, {kNPpickPin, 0}, {kNPpickPin, 19}, {kNPpickPin, -3}};
	// The same pin serves all cases, so a change made by one would show in those after it. Color
	// in Camera mode would raise color_index if it ran; 0, 19 and -3 name no tool and must not
	// fall back to selecting the pin.
	for (const Case& c : cases) {
		mouse()->pick_mode = c.pickMode;
		mouse()->tool = c.tool;
		click(pin);
		EXPECT_EQ(pin->color_index, 0) << c.tool;
		EXPECT_EQ(pin->selected, 0) << c.tool;
	}
}

TEST_F(NPtoolClickTest, HideHidesTheBranchesFirstAndTheNodeOnTheSecondClick)
{
	NPnode* pin = tree(2);
	NPnode* grandchild = npNodeNew(data, npNodeChild(pin, 0), kNPnodePin);
	mouse()->tool = kNPtoolHide;
	EXPECT_NE(click(pin, true).find("Hide Branches"), std::string::npos);
	EXPECT_EQ(pin->hide, 0);
	EXPECT_EQ(npNodeChild(pin, 0)->hide, 1);
	EXPECT_EQ(npNodeChild(pin, 1)->hide, 1);
	EXPECT_EQ(grandchild->hide, 1);
	click(pin, true);
	EXPECT_EQ(pin->hide, 1) << "every child was hidden: the node goes too";
	// One left click undoes both right clicks: it shows the node and everything below it, down to
	// the grandchild.
	EXPECT_NE(click(pin).find("Show Branches"), std::string::npos);
	EXPECT_EQ(pin->hide, 0);
	EXPECT_EQ(npNodeChild(pin, 1)->hide, 0);
	EXPECT_EQ(grandchild->hide, 0);
	// a leaf is hidden at once
	click(grandchild, true);
	EXPECT_EQ(grandchild->hide, 1);
}

TEST_F(NPtoolClickTest, HideStopsAtLinksAndWalksABranchAsDeepAsTheNodeLimitAllows)
{
	NPnode* a = tree(1);
	NPnode* b = tree(1);
	NPstdoutCapture quiet;
	quiet.start();
	// The link runs from a to b: it hangs under a and has b as its child. A walk that followed
	// every child would pass through the link into b's tree.
	NPnode* link = npNodeNewLink(b, data, a);
	// deep enough that one stack frame per level would overflow the thread's stack
	int depth = kNPnodeMax / 4;
	NPnode* deep = npChain(data, depth);
	quiet.stop();
	ASSERT_NE(link, nullptr);
	ASSERT_NE(deep, nullptr);
	mouse()->tool = kNPtoolHide;
	click(a, true);
	EXPECT_EQ(link->hide, 1) << "the link starts in a's branch";
	EXPECT_EQ(b->hide, 0) << "its far end is not below a";
	EXPECT_EQ(npNodeChild(b, 0)->hide, 0);
	// b's branch does not include the link it is the far end of
	click(b, true);
	// The click before hid b's only child, so this one hides b itself.
	click(b, true);
	EXPECT_EQ(b->hide, 1);
	// Showing b's branch leaves the link hidden, because the link belongs to a's branch.
	click(b);
	EXPECT_EQ(link->hide, 1);

	click(deep, true);
	// Each pin here has a single child, so following child 0 reaches the leaf after depth steps.
	// The one right click has hidden everything below deep and left deep itself shown.
	NPnode* leaf = deep;
	while (npNodeChildCount(leaf)) leaf = npNodeChild(leaf, 0);
	EXPECT_EQ(leaf->branch_level, depth);
	EXPECT_EQ(leaf->hide, 1);
	EXPECT_EQ(deep->hide, 0);
}

TEST_F(NPtoolClickTest, TextTagClicksStartTheEditAndStepTheTagMode)
{
	NPnode* a = tree(0);
	NPnode* b = tree(0);
	mouse()->tool = kNPtoolTag;
	NPconsole* console = &data->io.hud.console;
	click(a);
	EXPECT_EQ(a->tag_mode, 1) << "a first click shows the tag";
	EXPECT_EQ(console->mode, kNPconsoleModeTag);
	EXPECT_EQ(console->inputShown, 1);
	// The node being edited is remembered here. More clicks on it alternate between 1 and 2, while
	// a click on another node starts that one at 1 and leaves this one's mode as it was.
	EXPECT_EQ(data->map.previousNode, a);
	click(a);
	EXPECT_EQ(a->tag_mode, 2);
	click(a);
	EXPECT_EQ(a->tag_mode, 1);
	click(b);
	EXPECT_EQ(b->tag_mode, 1) << "another node starts at 1";
	EXPECT_EQ(a->tag_mode, 1);
	click(b, true);
	EXPECT_EQ(b->tag_mode, 0);
	EXPECT_EQ(console->mode, kNPconsoleModeOff);
	EXPECT_EQ(console->inputShown, 0);
	// choosing another tool ends an edit too
	click(a);
	// Stops here if no edit is open, as the checks after the tool change would otherwise pass on a
	// console that was already off.
	ASSERT_EQ(console->mode, kNPconsoleModeTag);
	run(kNPcmdToolNext);
	EXPECT_EQ(console->mode, kNPconsoleModeOff);
	EXPECT_EQ(console->inputShown, 0);
}

TEST_F(NPtoolClickTest, HudItemsRunTheirActionAndAreNeverSelected)
{
	NPnode* pin = tree(0);
	// Gives the scene a current node, so the checks below can tell that the HUD click leaves it in
	// place.
	select(pin);
	mouse()->tool = kNPtoolTag;
	data->io.hud.console.mode = kNPconsoleModeCmd;
	data->io.hud.console.inputShown = 1;
	NPnode* button = hudItem(kNPhudToolFirst + 3);	// Move
	std::string log = click(button);
	EXPECT_EQ(mouse()->tool, kNPtoolMove);
	EXPECT_NE(log.find("tool: Move     "), std::string::npos) << log;
	EXPECT_EQ(data->map.currentNode, pin);
	EXPECT_EQ(data->map.currentHud, nullptr);
	EXPECT_EQ(button->selected, 0);
	EXPECT_EQ(data->io.hud.console.mode, kNPconsoleModeOff) << "with the Text Tag tool a HUD click closes the console";
	EXPECT_EQ(data->io.hud.console.inputShown, 0);
	// with other tools it stays open
	data->io.hud.console.mode = kNPconsoleModeCmd;
	click(hudItem(kNPhudToolFirst));
	EXPECT_EQ(data->io.hud.console.mode, kNPconsoleModeCmd);
}

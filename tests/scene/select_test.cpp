// Selection and navigation: what becomes current, root and sibling stepping with the Shift
// acceleration, into-child and up-to-parent, the camera, grid and pin commands and the
// node description line.
#include "scene/select.h"
#include "scene/tag.h"
#include "tests/ctrl_support.h"

namespace {

// Each test builds a small scene, selects a node, issues commands through run() and then compares
// the map's state, or the text run() returns, with what is expected. User roots follow the fixed
// ones such as camera, HUD and grid, so the first root a test creates has index 4.
class NPselectTest : public NPctrlTest {
protected:
	// user roots 4 .. 4 + count - 1, each a root pin with `children` children
	void roots(int count, int children = 0)
	{
		for (int r = 0; r < count; r++) tree(children);
	}
};

}  // namespace

TEST_F(NPselectTest, SelectingAHudItemChangesOnlyTheCurrentHud)
{
	roots(1);
	// Selecting a pin root first gives the node and root fields known values, which the later
	// selection of the HUD item must leave alone.
	select(root(4));
	NPnode* item = npNodeChild(root(kNPnodeRootHUD), 5);
	select(item);
	EXPECT_EQ(data->map.currentHud, item);
	EXPECT_EQ(data->map.currentNode, root(4));
	EXPECT_EQ(data->map.nodeRootIndex, 4);
	EXPECT_EQ(data->map.currentPinRootIndex, 4);
}

// The wrap runs from the last user root to index 4 and back, so the fixed roots below 4 are never
// landed on.
TEST_F(NPselectTest, NextAndPreviousWrapAcrossTheUserRoots)
{
	roots(6);	// roots 4 .. 9
	select(root(9));
	run(kNPcmdNext);
	EXPECT_EQ(data->map.currentNode, root(4));
	run(kNPcmdPrev);
	EXPECT_EQ(data->map.currentNode, root(9));
	EXPECT_EQ(data->map.nodeRootIndex, 9);
}

// With Shift the step is the square of the number of presses in a row: 1, 4, 9, 16, 25, 36. The
// seventh step, 49 from root 95, would reach 144 and is cut to the last root, 103, where a further
// press stays.
TEST_F(NPselectTest, ShiftAcceleratesRootStepsAndStopsAtTheEnds)
{
	roots(100);	// roots 4 .. 103
	select(root(4));
	const int expected[] = {5, 9, 18, 34, 59, 95, 103, 103};
	for (int want : expected) {
		run(kNPcmdNext, true);
		EXPECT_EQ(data->map.nodeRootIndex, want);
	}
	run(kNPcmdNext);	// an unaccelerated step starts over and wraps
	EXPECT_EQ(data->map.nodeRootIndex, 4);
	EXPECT_EQ(data->io.key.navRepeat, 0);
	// The plain step has set the repeat count back to 0, so this one is a single root long; from 4
	// it would land on fixed root 3 without the clamp.
	run(kNPcmdPrev, true);
	EXPECT_EQ(data->map.nodeRootIndex, 4) << "clamped at the first root, not wrapped";
}

TEST_F(NPselectTest, HeldShiftNeverOverflowsTheStep)
{
	roots(3);
	select(root(5));
	// The square of this count does not fit in 32 bits, so the count has to be limited before the
	// step is worked out from it.
	data->io.key.navRepeat = 2000000000;	// held for a very long time
	run(kNPcmdNext, true);
	EXPECT_EQ(data->map.nodeRootIndex, 6);
	EXPECT_LE(data->io.key.navRepeat, kNPnavRepeatMax);
	// The repeat count carries over when the direction changes: a fresh step of one would end at
	// 5, while the long one runs past the start and is clamped at 4.
	run(kNPcmdPrev, true);
	EXPECT_EQ(data->map.nodeRootIndex, 4);
}

TEST_F(NPselectTest, SiblingStepsMoveTheParentsCursor)
{
	NPnode* r = tree(4);
	NPnode* c1 = npNodeChild(r, 1);
	select(c1);
	// Sibling steps start from the parent's cursor, not from the selected node, so the two are
	// made to agree before stepping.
	r->child_index = 1;
	run(kNPcmdNext);
	EXPECT_EQ(data->map.currentNode, npNodeChild(r, 2));
	EXPECT_EQ(r->child_index, 2);
	run(kNPcmdNext);
	run(kNPcmdNext);	// past the last child back to the first
	EXPECT_EQ(data->map.currentNode, npNodeChild(r, 0));
	run(kNPcmdPrev);
	EXPECT_EQ(data->map.currentNode, npNodeChild(r, 3));
}

TEST_F(NPselectTest, ACursorBeyondTheChildrenIsClamped)
{
	NPnode* r = tree(3);
	select(npNodeChild(r, 2));
	r->child_index = 40;	// left behind by removals
	// With three children a cursor of 40 counts as 2, the last, and one step back from there gives
	// child 1.
	run(kNPcmdPrev);
	EXPECT_EQ(data->map.currentNode, npNodeChild(r, 1));
	r->child_index = 40;
	select(r);
	// Going into a child follows the same cursor, and the clamped value is stored back in the
	// parent, so the stale 40 is gone afterwards.
	run(kNPcmdChild);
	EXPECT_EQ(data->map.currentNode, npNodeChild(r, 2));
	EXPECT_EQ(r->child_index, 2);
}

// From the camera and grid roots Next does not move on to another root. It goes to the child the
// cursor names, and when there are no children the selection stays and the node is described as
// "solo".
TEST_F(NPselectTest, NextOnAFixedRootGoesIntoItsChildAndTheLoneGridRootStays)
{
	NPnode* cam = root(kNPnodeRootCamera);
	cam->child_index = 1;
	select(cam);
	std::string log = run(kNPcmdNext);
	EXPECT_EQ(data->map.currentNode, npNodeChild(cam, 1));
	char line[80];
	// The id is left-aligned in six columns, so blanks stand between a short id and the newline.
	snprintf(line, sizeof(line), "root    cam  level: 1   id: %-6d\n", cam->id);
	EXPECT_EQ(log, line) << "the root stepped from is described";

	NPnode* grid = root(kNPnodeRootGrid);
	select(grid);
	log = run(kNPcmdNext);
	EXPECT_EQ(data->map.currentNode, grid);
	snprintf(line, sizeof(line), "solo    grid level: 1   id: %-6d\n", grid->id);
	EXPECT_EQ(log, line);
}

TEST_F(NPselectTest, IntoChildAndUpToParent)
{
	NPnode* r = tree(2);
	NPnode* leaf = npNodeChild(r, 1);
	select(leaf);
	std::string log = run(kNPcmdChild);
	EXPECT_EQ(data->map.currentNode, leaf) << "a leaf stays";
	char line[80];
	snprintf(line, sizeof(line), "leaf    pin  level: 2   id: %-6d\n", leaf->id);
	EXPECT_EQ(log, line);
	run(kNPcmdParent);
	EXPECT_EQ(data->map.currentNode, r);
	run(kNPcmdParent);
	EXPECT_EQ(data->map.currentNode, r) << "a root stays";
}

TEST_F(NPselectTest, ShiftRunsToALeafAndBackToTheRootOfADeepChain)
{
	NPnode* r = tree(0);
	NPnode* node = r;
	NPstdoutCapture out;
	out.start();
	// Each new node becomes the parent of the next, which gives one chain of 5000 links; a single
	// press with Shift has to cover it from end to end.
	for (int level = 0; level < 5000; level++) node = npNodeNew(data, node, kNPnodePin);
	out.stop();
	select(r);
	run(kNPcmdChild, true);
	EXPECT_EQ(data->map.currentNode, node);
	run(kNPcmdParent, true);
	EXPECT_EQ(data->map.currentNode, r);
}

TEST_F(NPselectTest, BrokenChainsReportAndKeepWhatWasFound)
{
	tree(1);
	NPnode* grandchild = tree(0);	// a root that claims a level and has lost its parent
	grandchild->branch_level = 2;
	grandchild->parent = nullptr;
	select(grandchild);
	std::string log = run(kNPcmdParent);
	EXPECT_EQ(log, "err 3585 - parent node has NULL parent\n");
	EXPECT_EQ(data->map.currentNode, grandchild);
	// With Shift the climb repeats until it reaches a root, so it must give up at the first
	// missing parent; the count of one shows that it does not go on reporting.
	log = run(kNPcmdParent, true);
	EXPECT_EQ(npTestCount(log, "err 3584 - parent node has NULL parent\n"), 1);
	EXPECT_EQ(data->map.currentNode, grandchild);
	// Level 0 together with a null parent describes a plain root again, so the fixture's teardown
	// meets a consistent node.
	grandchild->branch_level = 0;
}

TEST_F(NPselectTest, CameraCyclesThroughTheCameraTree)
{
	NPnode* main = root(kNPnodeRootCamera);
	select(main);
	// The main camera is selected already, so this first press both switches the mode and steps on
	// to the first child.
	std::string log = run(kNPcmdCamera);
	EXPECT_NE(log.find("mode: Camera\n"), std::string::npos);
	EXPECT_EQ(data->io.mouse.tool, kNPtoolMove);
	NPnode* expected[] = {npNodeChild(main, 0), npNodeChild(main, 1), npNodeChild(main, 2), main,
		npNodeChild(main, 0)};
	EXPECT_EQ(data->map.currentNode, expected[0]);
	// After the third child the cycle returns to the main camera and starts again. These presses
	// find the mode set, so the id line is their whole output.
	for (int k = 1; k < 5; k++) {
		log = run(kNPcmdCamera);
		EXPECT_EQ(data->map.currentNode, expected[k]) << k;
		char line[64];
		snprintf(line, sizeof(line), "camera id: %d\n", expected[k]->id);
		EXPECT_EQ(log, line);
	}
}

TEST_F(NPselectTest, ShiftCameraResetsThePreset)
{
	NPnode* main = root(kNPnodeRootCamera);
	select(main);
	// A position unlike the preset is written first, so the check on x below can only pass if the
	// reset really took place.
	main->translate = {1.0f, 2.0f, 3.0f};
	std::string log = run(kNPcmdCamera, true);
	char line[64];
	snprintf(line, sizeof(line), "Reset camera id: %d\n", main->id);
	EXPECT_NE(log.find(line), std::string::npos) << log;
	EXPECT_FLOAT_EQ(main->translate.x, -27.0f);
	EXPECT_FLOAT_EQ(main->rotate.y, 30.0f);
}

TEST_F(NPselectTest, GridStepsThroughSubGridsAndBack)
{
	NPnode* main = root(kNPnodeRootGrid);
	NPstdoutCapture out;
	out.start();
	NPnode* sub1 = npNodeNew(data, main, kNPnodeGrid);
	NPnode* sub2 = npNodeNew(data, main, kNPnodeGrid);
	out.stop();
	std::string log = run(kNPcmdGrid);	// from the camera: the current grid
	EXPECT_EQ(data->io.mouse.pick_mode, kNPpickGrid);
	EXPECT_EQ(npTestCount(log, "mode: Grid\n"), 1);
	EXPECT_NE(log.find("tool: Combo    \n"), std::string::npos) << "the tool hints follow";
	EXPECT_EQ(data->map.currentNode, main);
	NPnode* expected[] = {sub1, sub2, main};
	// The mode and tool lines belong to the press that changed the mode. From here on each press
	// moves one grid further, and its log is the id line alone.
	for (NPnode* want : expected) {
		log = run(kNPcmdGrid);
		EXPECT_EQ(data->map.currentNode, want);
		EXPECT_EQ(log, "grid id: " + std::to_string(want->id) + "\n");
	}
}

TEST_F(NPselectTest, PinStepsRootsAndFallsBackWhenThePinIsGone)
{
	std::string log = run(kNPcmdPin);	// already Pin mode; no user roots: the camera
	EXPECT_EQ(log, "");
	EXPECT_EQ(data->map.currentNode, data->map.currentCam);
	roots(3);
	data->map.currentPin = nullptr;	// as after the current pin was deleted
	run(kNPcmdPin);
	EXPECT_EQ(data->map.currentNode, root(4));
	run(kNPcmdPin);
	EXPECT_EQ(data->map.currentNode, root(5));
	// For this command Shift means backwards, not faster: 5 goes to 4, and 4 wraps to 6, where
	// Shift with the Prev command would stop at 4.
	run(kNPcmdPin, true);
	run(kNPcmdPin, true);
	EXPECT_EQ(data->map.currentNode, root(6)) << "below the first root to the last";
}

// Tab on a child pin steps through its siblings, Shift+Tab back, both wrapping at the ends,
// and the parent's cursor follows; a cursor left past the children is taken as the last.
TEST_F(NPselectTest, PinStepsBetweenSiblingsAndWraps)
{
	NPnode* r = tree(3);
	select(npNodeChild(r, 1));
	r->child_index = 1;
	// Starting at child 1 of 0 to 2, the steps wrap once in each direction: forward from 2 to 0,
	// backward from 0 to 2.
	const struct { bool shift; int child; } steps[] = {
		{false, 2}, {false, 0}, {false, 1}, {true, 0}, {true, 2}, {true, 1},
	};
	for (const auto& s : steps) {
		run(kNPcmdPin, s.shift);
		EXPECT_EQ(data->map.currentNode, npNodeChild(r, s.child)) << s.shift << " to " << s.child;
		EXPECT_EQ(r->child_index, s.child);
	}
	r->child_index = 40;
	run(kNPcmdPin);
	EXPECT_EQ(data->map.currentNode, npNodeChild(r, 0)) << "past the last: wraps to the first";
}

TEST_F(NPselectTest, DescriptionFormats)
{
	NPnode* r = tree(3);
	NPnode* child = npNodeChild(r, 0);
	char line[128];
	// The first word depends on position and children: a root with children is "root", a root
	// without is "solo", and a child node without children is "leaf". Levels are printed from 1
	// for a root.
	struct Case { NPnode* node; const char* words; int level; } cases[] = {
		{r, "root    pin ", 1}, {child, "leaf    pin ", 2},
		{root(kNPnodeRootGrid), "solo    grid", 1}, {root(kNPnodeRootCamera), "root    cam ", 1},
	};
	for (const Case& c : cases) {
		NPstdoutCapture out;
		out.start();
		npNodeDescribe(data, c.node);
		snprintf(line, sizeof(line), "%s level: %-3d id: %-6d\n", c.words, c.level, c.node->id);
		EXPECT_EQ(out.stop(), line);
	}
	child->record_id = 77;
	// Markup in a title is dropped from the description, so only the text between the tags is
	// expected.
	npSetTagTitle(child->tag, "<a href=\"x\">shown</a>");
	NPstdoutCapture out;
	out.start();
	npNodeDescribe(data, child);
	snprintf(line, sizeof(line), "leaf    pin  level: 2   id: %-6d rec: 77     tag: shown\n", child->id);
	EXPECT_EQ(out.stop(), line);

	NPtag* tag = child->tag;
	child->tag = nullptr;	// a node without a label still describes itself
	out.start();
	npNodeDescribe(data, child);
	// The label is put back as soon as the line is printed, so the node has it again before
	// teardown and the tag is not lost.
	child->tag = tag;
	snprintf(line, sizeof(line), "leaf    pin  level: 2   id: %-6d rec: 77     tag: \n", child->id);
	EXPECT_EQ(out.stop(), line);
}

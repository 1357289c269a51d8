// New and delete, select all and none by tool, and the selection walk: which nodes a code
// reaches, in what order, and how few lines a large walk posts.
#include <vector>
#include "tests/ctrl_support.h"

namespace {

// Builds small pin trees with the fixture's tree helper, makes a node current or marks it
// selected, sends a code and then checks the nodes and the posted lines. Two states are kept apart
// throughout: the current node, which New and Delete act on, and the selected flag, which the walk
// follows. Four fixed roots exist from the start, so the first tree a test makes is root(4).
// Several tests send codes in a row, and each press depends on what the last one left current.
class NPctrlNodeTest : public NPctrlTest {
protected:
	int pinCount()
	{
		int n = 0;
		for (int id = 1; id < kNPnodeMax; id++)
			if (data->map.nodeID[id] && data->map.nodeID[id]->type == kNPnodePin) n++;
		return n;
	}
};

// Builds the line New is expected to post. The id is left-aligned in seven columns, so 34 is
// followed by five spaces of padding. Levels count from 1 at a root.
std::string npNewLine(const char* prefix, int id, int level)
{
	char line[80];
	snprintf(line, sizeof(line), "%sid: %-7d level: %d\n", prefix, id, level);
	return line;
}

}  // namespace

TEST_F(NPctrlNodeTest, NewFromTheEmptySceneMakesARootWithOneChild)
{
	// A whole tree is made, yet the log is one line: the root reports itself at level 1 and its
	// child is silent.
	std::string log = run(kNPcmdNew);
	EXPECT_EQ(log, npNewLine("New pin ", 34, 1));
	EXPECT_EQ(data->map.nodeRootCount, 5);
	EXPECT_EQ(root(4)->child_count, 1);
	EXPECT_EQ(data->map.currentNode, root(4));
	EXPECT_GT(data->map.currentCam->proximity.x, 0.0f) << "the orbit is aimed at the new pin";
}

TEST_F(NPctrlNodeTest, NewByTheCurrentNodesType)
{
	NPnode* r = tree(0);
	select(r);
	// a root pin without children gets a child, and stays current
	EXPECT_EQ(run(kNPcmdNew), npNewLine("New pin ", r->id + 1, 2));
	// Because r stays current, the next press finds a root that has a child and takes the other
	// branch.
	EXPECT_EQ(data->map.currentNode, r);
	// a root pin with children: a new tree
	std::string log = run(kNPcmdNew);
	// Four fixed roots, the tree from the start of the test and the new one.
	EXPECT_EQ(data->map.nodeRootCount, 6);
	EXPECT_EQ(data->map.currentNode, root(5));
	EXPECT_EQ(log, npNewLine("New pin ", root(5)->id, 1));
	// with Shift a root pin with children gets one more child
	run(kNPcmdNew, true);
	// The new tree came with one child, so the Shift press makes it two.
	EXPECT_EQ(root(5)->child_count, 2);
	// a child pin gets a child
	NPnode* child = npNodeChild(r, 0);
	select(child);
	log = run(kNPcmdNew);
	ASSERT_EQ(child->child_count, 1);
	EXPECT_EQ(log, npNewLine("New pin ", npNodeChild(child, 0)->id, 3));

	// a child camera makes a sibling, with Shift a child of its own
	NPnode* main = root(kNPnodeRootCamera);
	// The main camera starts with three children, so the sibling made here is the fourth, at index
	// 3.
	select(npNodeChild(main, 0));
	log = run(kNPcmdNew);
	ASSERT_EQ(main->child_count, 4);
	EXPECT_EQ(log, npNewLine("New camera ", npNodeChild(main, 3)->id, 2));
	// The new camera became current, which is why the Shift press below adds a child to it and not
	// to the camera selected before.
	EXPECT_EQ(data->map.currentNode, npNodeChild(main, 3));
	run(kNPcmdNew, true);
	EXPECT_EQ(npNodeChild(main, 3)->child_count, 1);
	select(root(kNPnodeRootGrid));
	log = run(kNPcmdNew);
	ASSERT_EQ(root(kNPnodeRootGrid)->child_count, 1);
	EXPECT_EQ(log, npNewLine("New grid ", npNodeChild(root(kNPnodeRootGrid), 0)->id, 2));
}

TEST_F(NPctrlNodeTest, NewPostsOnlyForANodeThatExists)
{
	NPnode* a = tree(0);
	NPnode* b = tree(0);
	NPstdoutCapture quiet;
	quiet.start();
	NPnode* link = npNodeNewLink(b, data, a);
	quiet.stop();
	ASSERT_NE(link, nullptr);
	// a HUD item or a link makes nothing: the line names it, without a kind
	for (NPnode* current : {npNodeChild(root(kNPnodeRootHUD), 3), link}) {
		data->map.currentNode = current;	// as a click or OSC can make them current
		int count = data->map.nodeCount;
		EXPECT_EQ(run(kNPcmdNew), npNewLine("", current->id, current->branch_level + 1));
		EXPECT_EQ(data->map.nodeCount, count);
	}
	int before = data->map.nodeCount;

	// at the node limit: the refusal alone, no id line and no child made as a root
	select(root(4));
	root(4)->child_index = 0;
	NPnode* first = npNodeNew(data, root(4), kNPnodePin);
	(void)first;
	int roots = data->map.nodeRootCount;
	data->map.nodeCount = kNPnodeMax;
	std::string log = run(kNPcmdNew);
	data->map.nodeCount = before + 1;
	char line[64];
	snprintf(line, sizeof(line), "err 4487 - kNPnodeMax hit: %d max\n", kNPnodeMax);
	EXPECT_EQ(log, line);
	EXPECT_EQ(data->map.nodeRootCount, roots);
}

TEST_F(NPctrlNodeTest, NewTreeWithoutItsRootMakesNoStrayRoot)
{
	// only the fixed roots: a refused root must not leave its child made as a root
	int count = data->map.nodeCount;
	data->map.nodeCount = kNPnodeMax;
	std::string log = run(kNPcmdNew);
	data->map.nodeCount = count;
	EXPECT_EQ(data->map.nodeRootCount, 4);
	// One refusal and not two: the root's own, with none following for its child.
	EXPECT_EQ(npTestCount(log, "kNPnodeMax hit"), 1);
	EXPECT_EQ(npTestCount(log, "New pin"), 0);
}

TEST_F(NPctrlNodeTest, DeleteMovesTheSelection)
{
	NPnode* r = tree(2);
	// The second of two children is deleted, so the selection moves to the sibling that remains.
	select(npNodeChild(r, 1));
	run(kNPcmdDelete);
	EXPECT_EQ(r->child_count, 1);
	EXPECT_EQ(data->map.currentNode, npNodeChild(r, 0));
	select(r);
	// With the whole tree gone no pin is left to move to, and the current camera takes over.
	run(kNPcmdDelete);
	EXPECT_EQ(data->map.nodeRootCount, 4);
	EXPECT_EQ(data->map.currentNode, data->map.currentCam);
}

TEST_F(NPctrlNodeTest, SelectAllTwiceSelectsPinsThenClearsEveryNode)
{
	NPnode* r = tree(3);
	// Marked by hand so that the second press has a node other than a pin to clear. Both presses
	// post the same line, so only the flags tell them apart.
	root(kNPnodeRootCamera)->selected = 1;
	EXPECT_EQ(run(kNPcmdSelectAll), "Select ALL\n");
	EXPECT_EQ(r->selected, 1);
	EXPECT_EQ(npNodeChild(r, 2)->selected, 1);
	EXPECT_EQ(root(kNPnodeRootGrid)->selected, 0) << "only pins are selected";
	EXPECT_EQ(run(kNPcmdSelectAll), "Select ALL\n");
	EXPECT_EQ(r->selected, 0);
	EXPECT_EQ(root(kNPnodeRootCamera)->selected, 0) << "every node is deselected";
}

TEST_F(NPctrlNodeTest, HideLevelsCycle)
{
	NPnode* r = tree(1);
	NPnode* child = npNodeChild(r, 0);
	npNodeNew(data, child, kNPnodePin);
	NPnode* grandchild = npNodeChild(child, 0);
	data->io.mouse.tool = kNPtoolHide;
	// A node hides when its level, counted from 1 at the root, is above the hide level: at 2 only
	// the grandchild at level 3 goes, at 0 all three do. The step to -1 shows everything again,
	// and the next press returns to 4.
	struct Case { int level; int rootHidden, childHidden, grandchildHidden; } cases[] = {
		{4, 0, 0, 0}, {3, 0, 0, 0}, {2, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {-1, 0, 0, 0},
		{4, 0, 0, 0},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(run(kNPcmdSelectAll), "Hide level > " + std::to_string(c.level) + "\n");
		EXPECT_EQ(data->io.hideLevel, c.level);
		EXPECT_EQ(r->hide, c.rootHidden) << c.level;
		EXPECT_EQ(child->hide, c.childHidden) << c.level;
		EXPECT_EQ(grandchild->hide, c.grandchildHidden) << c.level;
	}
}

TEST_F(NPctrlNodeTest, TagToolClearsOrStepsTagModes)
{
	NPnode* r = tree(1);
	r->tag_mode = 2;
	data->io.mouse.tool = kNPtoolTag;
	EXPECT_EQ(run(kNPcmdSelectAll), "Toggle ALL Text Tags\n");
	EXPECT_EQ(r->tag_mode, 0);
	select(r);
	// Only the root is marked here, but the child's tag mode is stepped too, as the check after
	// the three presses shows.
	r->selected = 1;
	run(kNPcmdColorNext);	// the walk steps every node's tag mode 0, 1, 2, 1
	EXPECT_EQ(r->tag_mode, 1);
	run(kNPcmdColorNext);
	// The second press takes the mode from 1 to 2 and the third from 2 back to 1, so 0 is left
	// once and not entered again.
	run(kNPcmdColorNext);
	EXPECT_EQ(r->tag_mode, 1);
	EXPECT_EQ(npNodeChild(r, 0)->tag_mode, 1);
	EXPECT_EQ(run(kNPcmdSelectNone), "Hide ALL Text Tags\n");
	EXPECT_EQ(r->tag_mode, 0);
}

TEST_F(NPctrlNodeTest, SelectNoneByTool)
{
	NPnode* r = tree(1);
	NPnode* child = npNodeChild(r, 0);
	npNodeNew(data, child, kNPnodePin);
	run(kNPcmdSelectAll);
	// Makes the child current, to show that Select None clears the flags but keeps the current
	// node.
	select(child);
	EXPECT_EQ(run(kNPcmdSelectNone), "");
	EXPECT_EQ(r->selected, 0);
	EXPECT_EQ(child->selected, 0);
	EXPECT_EQ(data->map.currentNode, child);
	// Hidden by hand so that the Show below has something to undo.
	r->hide = 1;
	data->io.mouse.tool = kNPtoolHide;
	EXPECT_EQ(run(kNPcmdSelectNone), "Show ALL Nodes\n");
	EXPECT_EQ(r->hide, 0);
	EXPECT_EQ(child->hide, 0);
	EXPECT_EQ(npNodeChild(child, 0)->hide, 1) << "from level 2 down the walk hides";
}

TEST_F(NPctrlNodeTest, WithNothingSelectedOnlyTheCurrentNodeChanges)
{
	NPnode* a = tree(0);
	NPnode* b = tree(0);
	select(a);
	run(kNPcmdColorNext);
	EXPECT_EQ(a->color_index, 1);
	EXPECT_EQ(b->color_index, 0);
}

TEST_F(NPctrlNodeTest, TheWalkReachesSelectedNodesChildrenFirstAndLinksOnce)
{
	NPnode* a = tree(2);
	NPnode* b = tree(0);
	NPnode* link = npNodeNewLink(b, data, a);
	ASSERT_NE(link, nullptr);
	// each node's alpha tells which line it posted
	std::vector<NPnode*> order = {npNodeChild(a, 0), npNodeChild(a, 1), link, a, b};
	// Alphas start at 10, 20, 30, 40 and 50 in the expected order, and each goes up by 10. The
	// five posted values therefore name both the nodes and their sequence.
	for (size_t k = 0; k < order.size(); k++) {
		order[k]->selected = 1;
		order[k]->color.a = (uint8_t)(10 * (k + 1));
	}
	select(a);
	std::string log = run(kNPcmdAlphaUp);
	EXPECT_EQ(log, "alpha: 20\nalpha: 30\nalpha: 40\nalpha: 50\nalpha: 60\n")
		<< "children before their parent, roots in order, the link once from its start";
	// From 30 to 40 is one step; a second visit from the link's other end would have given 50.
	EXPECT_EQ(link->color.a, 40);
	EXPECT_EQ(data->map.currentNode, a) << "the node current before is current again";
	EXPECT_EQ(data->map.previousNode, a) << "not the last node the walk reached";
	EXPECT_EQ(data->io.msgLimitCount, 0);
}

TEST_F(NPctrlNodeTest, TwoSelectedPinsBothChangeWithFewLines)
{
	NPnode* a = tree(0);
	NPnode* b = tree(0);
	NPnode* c = tree(0);
	a->selected = b->selected = 1;
	select(b);
	std::string log = run(kNPcmdColorNext);
	EXPECT_EQ(a->color_index, 1);
	EXPECT_EQ(b->color_index, 1);
	EXPECT_EQ(c->color_index, 0);
	// One line for each selected pin, and none for the third.
	EXPECT_EQ(npTestCount(log, "\n"), 2);
}

TEST_F(NPctrlNodeTest, ALargeWalkPostsOnlyItsFirstLines)
{
	// The capture keeps the creation messages of a thousand pins out of the test output.
	NPstdoutCapture out;
	out.start();
	for (int r = 0; r < 200; r++) tree(4);
	out.stop();
	run(kNPcmdSelectAll);
	select(root(4));
	std::string log = run(kNPcmdAlphaDown);
	EXPECT_LE(npTestCount(log, "\n"), 6);
	EXPECT_GE(npTestCount(log, "alpha: 245\n"), 1);
	// This is the last child of the last tree, root 4 + 200 - 1. Its alpha went down although the
	// walk had long stopped posting: the limit silences lines, not changes.
	EXPECT_EQ(npNodeChild(root(203), 3)->color.a, 245);
}

TEST_F(NPctrlNodeTest, TheSelectionWalkHasNoDepthLimit)
{
	// far deeper than a walk that recursed per level could go on the thread's stack
	constexpr int kLevels = 300000;
	NPnode* top = tree(0);
	NPnode* node = top;
	NPstdoutCapture out;
	out.start();
	// Each new node becomes the parent of the next. A failed creation gives null, which ends the
	// loop and is caught by the assertion below.
	for (int level = 0; level < kLevels && node; level++) node = npNodeNew(data, node, kNPnodePin);
	out.stop();
	ASSERT_NE(node, nullptr);
	node->selected = 1;
	top->selected = 1;
	select(top);
	run(kNPcmdColorNext);
	EXPECT_EQ(node->color_index, 1);
	EXPECT_EQ(top->color_index, 1);
	run(kNPcmdSelectAll);
	EXPECT_EQ(node->selected, 1);
	data->io.mouse.tool = kNPtoolHide;
	run(kNPcmdSelectAll);	// hide from level 4
	// The top node is at level 1 and stays visible, while the last one is at level 300001, far
	// past 4.
	EXPECT_EQ(node->hide, 1);
	EXPECT_EQ(top->hide, 0);
}

// The demonstration scenes: the block of nine-node trees, where the scenes go, and how a
// scene that meets the node limit stops.
#include "tests/ctrl_support.h"

namespace {

// Runs the demonstration codes and checks the trees they leave behind by count, position and final
// selection. The fixed roots take the first four places, so a scene's trees begin at root(4), or
// after any trees the test made first. A scene's place depends on the current root and on Alt,
// which is why tests select a root before sending the code.
class NPdemoTest : public NPctrlTest {};

}  // namespace

TEST_F(NPdemoTest, TheBlockIs32By32By24TreesOfNineNodes)
{
	int before = data->map.nodeCount;
	std::string log = run(kNPcmdDemo2);
	EXPECT_EQ(data->map.nodeCount - before, 32 * 32 * 24 * 9);
	EXPECT_EQ(data->map.nodeRootCount, 4 + 32 * 32 * 24);
	NPnode* first = root(4);
	NPnode* last = root(data->map.nodeRootCount - 1);
	// Trees stand 5 apart in x and 10 apart in z: -80 + 31 * 5 = 75, and 23 * 10 = 230.
	EXPECT_FLOAT_EQ(first->translate.x, -80.0f);
	EXPECT_FLOAT_EQ(first->translate.y, -80.0f);
	EXPECT_FLOAT_EQ(first->translate.z, 0.0f);
	EXPECT_FLOAT_EQ(last->translate.x, 75.0f);
	EXPECT_FLOAT_EQ(last->translate.z, 230.0f);
	EXPECT_EQ(npNodeChild(first, 0)->child_count, 1);
	EXPECT_EQ(data->map.currentPin, last) << "the last root was selected";
	EXPECT_EQ(data->io.mouse.pick_mode, kNPpickCamera);
	EXPECT_NE(log.find("mode: Camera\n"), std::string::npos);
}

TEST_F(NPdemoTest, AtTheNodeLimitTheBlockStopsWithOneMessage)
{
	// as in the wide build, whose limit the block passes
	data->map.nodeCount = kNPnodeMax - 1000;
	std::string log = run(kNPcmdDemo2);
	EXPECT_EQ(npTestCount(log, "kNPnodeMax hit"), 1) << log.substr(0, 400);
	EXPECT_EQ(data->map.nodeCount, kNPnodeMax);
	EXPECT_LE(npTestCount(log, "\n"), 4);
	data->map.nodeCount = 0;	// the records are freed by id, not by count
}

TEST_F(NPdemoTest, ScenesGoBesideTheCurrentRootOrAtTheOriginWithAlt)
{
	tree(0);
	NPnode* second = tree(0);
	second->translate = {100.0f, 50.0f, 0.0f};
	select(second);
	run(kNPcmdDemo4);
	NPnode* made = root(6);
	float x, y;
	// The spiral index counts roots after the four fixed ones, so root 6 has index 2.
	npSpiralPosition(6 - 4, 7.5f, &x, &y);
	EXPECT_FLOAT_EQ(made->translate.x, 100.0f + x);
	EXPECT_FLOAT_EQ(made->translate.y, 50.0f + y);
	EXPECT_EQ(npNodeChild(made, 0)->child_count, 2);
	// Selected again so that Alt is the one difference from the run before.
	select(second);
	run(kNPcmdDemo4, false, true);
	npSpiralPosition(7 - 4, 7.5f, &x, &y);
	EXPECT_FLOAT_EQ(root(7)->translate.x, x);
}

TEST_F(NPdemoTest, SmallScenesTryTheSelectionAndEndDeselected)
{
	std::string log = run(kNPcmdDemo1);
	// The code is sent twice, once to select and once to clear, which is why the new tree ends
	// deselected.
	EXPECT_EQ(npTestCount(log, "Select ALL\n"), 2);
	NPnode* made = root(4);
	EXPECT_FLOAT_EQ(made->scale.x, 1.5f);
	EXPECT_FLOAT_EQ(made->rotate.z, 1.7f);
	EXPECT_FLOAT_EQ(made->translate.y, -22.0f);
	EXPECT_EQ(made->selected, 0);
	EXPECT_EQ(made->color_index, 0) << "next and previous colour cancel out";
	run(kNPcmdDemo3);
	// Five roots were there after the first scene, so this one adds three.
	EXPECT_EQ(data->map.nodeRootCount, 8);
	EXPECT_FLOAT_EQ(root(5)->rotate_rate.z, 0.001f);
	EXPECT_FLOAT_EQ(root(6)->rotate_rate.z, 0.005f);
}

// Clicks on the HUD items: display choices, edit axes, selection mode, tool stepping, saving
// the selection and the tool buttons.
#include "scene/tag.h"
#include "tests/input/input_support.h"

namespace {

// A call to tool() is one complete click: the item's id goes straight to npPickNode, so no window
// or pixel read is involved, and click() sets the button beforehand and clears both afterwards.
// The data record lives on between clicks in a test, so modes, tools and axes build on what the
// previous click left.
class NPhudActionTest : public NPinputTest {
protected:
	// The kind doubles as the child index under the HUD root, so the tree's child order has to
	// match the kinds.
	std::string tool(int kind, bool right = false) { return click(hudItem(kind), right); }
};

}  // namespace

TEST(NPtoolStep, WrapsWithinTheToolsAndBringsStrayValuesBack)
{
	// The valid range is 1 to 18. A stray value is not stepped from where it stands: 40 by -1
	// gives 18 rather than 39, and -7 by 1 gives 1 rather than -6.
	struct Case {
		int tool, step, expect;
	} cases[] = {
		{1, 1, 2}, {17, 1, 18}, {18, 1, 1}, {1, -1, 18}, {0, 1, 1}, {0, -1, 18},
		{19, 1, 1}, {19, -1, 18}, {40, 1, 1}, {40, -1, 18}, {-7, 1, 1}, {-7, -1, 18},
	};
	for (const Case& c : cases)
		EXPECT_EQ(npToolStep(c.tool, c.step), c.expect) << c.tool << " by " << c.step;
}

TEST_F(NPhudActionTest, TheToolItemCyclesForwardWithTheLeftButtonAndBackWithTheRight)
{
	mouse()->tool = kNPtoolSelect;
	std::string log;
	// From Select, which is 1, seventeen clicks reach 18. The log is overwritten on every pass, so
	// the label checked after the loop belongs to the last click.
	for (int expect = 2; expect <= 18; expect++) {
		log = tool(kNPhudTool);
		EXPECT_EQ(mouse()->tool, expect);
	}
	EXPECT_NE(log.find("tool: Set Low  "), std::string::npos) << log;
	tool(kNPhudTool);
	EXPECT_EQ(mouse()->tool, kNPtoolSelect);
	tool(kNPhudTool, true);
	EXPECT_EQ(mouse()->tool, kNPtoolSetLow);
	EXPECT_STREQ(hudItem(kNPhudTool)->tag->title, "tool: Set Low  ");
	// a tool a globals file left out of range steps back in
	mouse()->tool = 30;
	tool(kNPhudTool);
	EXPECT_EQ(mouse()->tool, 1);
	mouse()->tool = 30;
	tool(kNPhudTool, true);
	EXPECT_EQ(mouse()->tool, kNPtoolMax);
	mouse()->tool = 30;
	// The keyboard's tool command has to bring a stray value back by the same rule as the click.
	run(kNPcmdToolNext);
	EXPECT_EQ(mouse()->tool, 1);
	// in Camera mode the item does nothing
	mouse()->pick_mode = kNPpickCamera;
	mouse()->tool = kNPtoolMove;
	EXPECT_EQ(tool(kNPhudTool), "");
	EXPECT_EQ(mouse()->tool, kNPtoolMove);
}

TEST_F(NPhudActionTest, TheModeItemStepsCameraGridPin)
{
	NPnode* pin = tree(1);
	select(pin);
	ASSERT_EQ(mouse()->pick_mode, kNPpickPin);
	// Starting from a tool other than Move makes the switch to Move on entering Camera mode
	// visible.
	mouse()->tool = kNPtoolCombo;
	std::string log = tool(kNPhudMode);
	EXPECT_EQ(mouse()->pick_mode, kNPpickCamera);
	EXPECT_EQ(data->map.currentNode, data->map.currentCam);
	EXPECT_EQ(mouse()->tool, kNPtoolMove);
	EXPECT_NE(log.find("Camera mode allows navigating without effecting objects"), std::string::npos);
	EXPECT_LT(log.find("mode: Camera   "), log.find("tool: Move     ")) << log;
	EXPECT_STREQ(hudItem(kNPhudMode)->tag->title, "mode: Camera   ");
	tool(kNPhudMode);
	EXPECT_EQ(mouse()->pick_mode, kNPpickGrid);
	EXPECT_EQ(data->map.currentNode, data->map.currentGrid);
	tool(kNPhudMode);
	EXPECT_EQ(mouse()->pick_mode, kNPpickPin);
	// Coming round to Pin mode restores the pin selected at the start, although the camera and the
	// grid were current in between.
	EXPECT_EQ(data->map.currentNode, pin);
	// an unknown mode starts again at Camera
	mouse()->pick_mode = 9;
	tool(kNPhudMode);
	EXPECT_EQ(mouse()->pick_mode, kNPpickCamera);
}

TEST_F(NPhudActionTest, DisplayChoicesAndAxes)
{
	struct Case {
		int kind;
		const char* first;
		const char* second;
	} cases[] = {
		{kNPhudHeading, "Display Heading", "Display Compass"},
		{kNPhudTilt, "Display Roll", "Display Tilt"},
	};
	for (const Case& c : cases) {
		EXPECT_NE(tool(c.kind).find(c.first), std::string::npos) << c.kind;
		EXPECT_EQ(hudItem(c.kind)->child_index, 1);
		EXPECT_NE(tool(c.kind).find(c.second), std::string::npos) << c.kind;
		EXPECT_EQ(hudItem(c.kind)->child_index, 0);
	}
	// The clicks toggle one axis each and depend on their order: with X, Y and Z on, Y off leaves
	// XZ, X off leaves Z, Z off leaves None, and Y on again gives Y.
	EXPECT_NE(tool(kNPhudAxisY).find("axes: XZ"), std::string::npos);
	EXPECT_NE(tool(kNPhudAxisX).find("axes: Z"), std::string::npos);
	EXPECT_NE(tool(kNPhudAxisZ).find("axes: None"), std::string::npos);
	EXPECT_NE(tool(kNPhudAxisY).find("axes: Y"), std::string::npos);
}

TEST_F(NPhudActionTest, SaveSelectedShowsSavingOnlyWhileTheSaveRuns)
{
	data->io.key.alt = 0;
	std::string log = tool(kNPhudSave);
	EXPECT_NE(log.find("Save Selected Items"), std::string::npos) << log;
	EXPECT_EQ(data->io.file.saving, 0) << "the save has ended";
	EXPECT_EQ(data->io.key.alt, 0) << "the Alt state is restored";
}

TEST_F(NPhudActionTest, ToolButtonsChooseTheirToolInPinMode)
{
	NPnode* pin = tree(0);
	select(pin);
	struct Case {
		int kind, tool;
		const char* label;
	} cases[] = {
		{kNPhudSelect, kNPtoolSelect, "tool: Select   "},
		{14, kNPtoolCreate, "tool: Create   "},
		{15, kNPtoolLink, "tool: Link     "},
		{16, kNPtoolCombo, "tool: Combo    "},
		{20, kNPtoolTopo, "tool: Topo     "},
		{24, kNPtoolHide, "tool: Hide     "},
		{kNPhudTag, kNPtoolTag, "tool: Text Tag "},
	};
	for (const Case& c : cases) {
		// Going back to Camera mode on each pass makes the button switch the mode and bring the
		// pin back itself; otherwise later cases would start with both already right.
		mouse()->pick_mode = kNPpickCamera;
		select(data->map.currentCam);
		std::string log = tool(c.kind);
		EXPECT_EQ(mouse()->tool, c.tool) << c.kind;
		EXPECT_EQ(mouse()->pick_mode, kNPpickPin) << c.kind;
		EXPECT_EQ(data->map.currentNode, pin) << c.kind;
		EXPECT_NE(log.find(c.label), std::string::npos) << log;
	}
	// This reads the state left by the final case of the table, so the Text Tag row has to stay
	// last.
	EXPECT_EQ(data->io.hud.console.mode, kNPconsoleModeTag) << "the Text Tag button starts an edit";
	EXPECT_EQ(data->map.previousNode, pin);
	// the Create button in Pin mode keeps the selection as it is
	NPnode* other = tree(0);
	select(other);
	tool(14);
	EXPECT_EQ(data->map.currentNode, other);
	// items without an action
	for (int kind : {0, 1, 4}) EXPECT_EQ(tool(kind), "") << kind;
}

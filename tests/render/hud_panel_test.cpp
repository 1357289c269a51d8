// The HUD panel's texts and colours: what each item says and how it is coloured for the
// current node, the tool, the axes, the right button and the selection mode.
#include <gtest/gtest.h>
#include <string>
#include "core/data.h"
#include "render/hud.h"
#include "input/tool.h"
#include "tests/support.h"

// found by argument lookup, so outside the unnamed namespace
static bool operator==(const NPubyteRGBA& a, const NPubyteRGBA& b)
{
	return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Lets gtest print a mismatched colour. The channels are cast to int because byte-sized values
// would otherwise be streamed as characters.
static std::ostream& operator<<(std::ostream& out, const NPubyteRGBA& c)
{
	return out << "(" << (int)c.r << "," << (int)c.g << "," << (int)c.b << "," << (int)c.a << ")";
}

namespace {

// Equality covers alpha too, so each constant has to match the panel's colour in all four
// channels. On the axis readouts green marks a value the current drag changes, grey an enabled one
// it does not, and black a disabled one.
const NPubyteRGBA kBlack = {0, 0, 0, 85};
const NPubyteRGBA kGreen = {0, 100, 0, 127};
const NPubyteRGBA kGrey = {127, 127, 127, 127};
const NPubyteRGBA kYellow = {255, 255, 0, 220};
const NPubyteRGBA kRed = {255, 0, 0, 200};

// Each test starts with a selected root pin in Pin mode, changes the state, calls npUpdateHudPanel
// and then reads the texts and colours back from the HUD nodes. No pixels are involved.
class NPhudPanelTest : public ::testing::Test {
protected:
	NPdata* data = nullptr;
	NPnode* pin = nullptr;
	void SetUp() override
	{
		data = npTestData();
		pin = npNodeNew(data, nullptr, kNPnodePin);
		npSelectNode(pin, data);
		data->io.mouse.pick_mode = kNPpickPin;
	}
	void TearDown() override { npTestFree(data); }
	// Items are found by their position among the children of the HUD root, so the numbers in
	// these tests depend on the order in which those children were made.
	NPnode* item(int k) { return npNodeChild(data->map.nodeRoot[kNPnodeRootHUD], k); }
	std::string text(int k) { return item(k)->tag->title; }
	NPubyteRGBA box(int k) { return item(k)->tag->boxColor; }
	void axes(int x, int y, int z)
	{
		data->io.axes[0] = (uint8_t)x;
		data->io.axes[1] = (uint8_t)y;
		data->io.axes[2] = (uint8_t)z;
	}
};

}	// namespace

TEST_F(NPhudPanelTest, MoveToolOnARootPinColoursTheCoordinates)
{
	data->io.mouse.tool = kNPtoolMove;
	pin->translate = {1.5f, -2.25f, 3.0f};
	axes(1, 1, 1);
	// The right button is up, so Z is expected grey although its axis is enabled.
	npUpdateHudPanel(data);
	EXPECT_EQ(text(7), "Coord X:   1.50");
	EXPECT_EQ(text(8), "Coord Y:  -2.25");
	EXPECT_EQ(text(9), "Coord Z:   3.00");
	EXPECT_EQ(box(7), kGreen);
	EXPECT_EQ(box(8), kGreen);
	EXPECT_EQ(box(9), kGrey);
	EXPECT_EQ(text(6), "Tilt:      0.00");
	EXPECT_EQ(box(6), kBlack);
	// the metrics follow every rewritten label
	EXPECT_EQ(npTagBoxWidth(item(7)->tag), 15 * 9 + 10);
}

TEST_F(NPhudPanelTest, MoveToolOnAChildOfAPinKeepsYAndZGrey)
{
	NPnode* child = npNodeNew(data, pin, kNPnodePin);
	npSelectNode(child, data);
	data->io.mouse.tool = kNPtoolMove;
	axes(1, 1, 0);
	npUpdateHudPanel(data);
	EXPECT_EQ(box(7), kGreen);
	EXPECT_EQ(box(8), kGrey);	// X enabled and the parent a pin: the child slides along it
	EXPECT_EQ(box(9), kBlack);
	data->io.mouse.buttonRight = 1;
	npUpdateHudPanel(data);
	EXPECT_EQ(box(9), kBlack);	// a disabled Z on a pin's child stays black
}

TEST_F(NPhudPanelTest, SizeToolWithZOnly)
{
	data->io.mouse.tool = kNPtoolSize;
	axes(0, 0, 1);
	// With the Size tool, item 6 shows the ratio in place of the tilt. Holding the right button
	// swaps the colours: the ratio turns green and Z grey.
	pin->ratio = 0.25f;
	npUpdateHudPanel(data);
	EXPECT_EQ(text(6), "Ratio:     0.25");
	EXPECT_EQ(text(9), "Scale Z:   1.00");
	EXPECT_EQ(box(6), kGrey);
	EXPECT_EQ(box(7), kBlack);
	EXPECT_EQ(box(8), kBlack);
	EXPECT_EQ(box(9), kGreen);
	data->io.mouse.buttonRight = 1;
	npUpdateHudPanel(data);
	EXPECT_EQ(box(6), kGreen);
	EXPECT_EQ(box(9), kGrey);
}

TEST_F(NPhudPanelTest, ScaleRateShowsTheScaleWhateverTheTool)
{
	data->io.mouse.tool = kNPtoolMove;
	// A rate on Z alone is enough to switch the X readout from Coord to Scale.
	pin->scale_rate = {0.0f, 0.0f, 0.01f};
	npUpdateHudPanel(data);
	EXPECT_EQ(text(7), "Scale X:   1.00");
}

TEST_F(NPhudPanelTest, RotateToolColours)
{
	data->io.mouse.tool = kNPtoolRotate;
	pin->rotate = {10.0f, 20.0f, 30.0f};
	axes(1, 1, 1);
	npUpdateHudPanel(data);
	EXPECT_EQ(text(7), "RotateX:  10.00");
	EXPECT_EQ(box(7), kGreen);
	EXPECT_EQ(box(8), kGreen);
	EXPECT_EQ(box(9), kGrey);	// X and Y take the left drag, Z the right
	data->io.mouse.buttonRight = 1;
	npUpdateHudPanel(data);
	EXPECT_EQ(box(7), kGrey);
	EXPECT_EQ(box(9), kGreen);
	axes(1, 1, 0);
	npUpdateHudPanel(data);
	EXPECT_EQ(box(9), kGreen);	// the right drag turns about Z even when it is disabled
}

TEST_F(NPhudPanelTest, TheCameraShowsPlainCoordinates)
{
	npSelectNode(data->map.currentCam, data);
	data->io.mouse.tool = kNPtoolMove;
	axes(1, 0, 1);
	npUpdateHudPanel(data);
	// Unlike on a pin, an enabled Z is green here without the right button.
	EXPECT_EQ(box(7), kGreen);
	EXPECT_EQ(box(8), kBlack);
	EXPECT_EQ(box(9), kGreen);
}

TEST_F(NPhudPanelTest, CompassDirectionsAndTheHeadingDisplay)
{
	struct Case {
		float heading;
		const char* text;
	};
	// Each direction is the nearest of eight, 45 degrees apart: 300 is 15 from NW at 315 but 30
	// from W at 270. The 22.5 row must stay right after the 180 row, whose text it expects to find
	// unchanged.
	const Case cases[] = {
		{350.0f, "   350.00 N    "}, {0.0f, "     0.00 N    "}, {100.0f, "   100.00 E    "},
		{45.0f, "    45.00 NE   "}, {300.0f, "   300.00 NW   "}, {180.0f, "   180.00 S    "},
		{22.5f, "   180.00 S    "},	// exactly 22.5: the text stays as it was
	};
	for (const Case& c : cases) {
		pin->rotate.y = c.heading;
		npUpdateHudPanel(data);
		EXPECT_EQ(text(5), c.text) << "heading " << c.heading;
	}
	// A child_index of 1 switches the item to its other readout: item 5 from compass to plain
	// heading, item 6 from tilt to roll, which is read from rotate.z.
	item(5)->child_index = 1;
	pin->rotate.y = 100.0f;
	npUpdateHudPanel(data);
	EXPECT_EQ(text(5), "Heading: 100.00");
	item(6)->child_index = 1;
	pin->rotate.z = -7.5f;
	npUpdateHudPanel(data);
	EXPECT_EQ(text(6), "Roll:     -7.50");
}

TEST_F(NPhudPanelTest, ModeItemAndToolItemByMode)
{
	data->io.mouse.tool = kNPtoolCombo;
	npToolText(nullptr, data);
	data->io.mouse.pick_mode = kNPpickCamera;
	npUpdateHudPanel(data);
	EXPECT_EQ(text(10), "mode: Camera   ");
	// This is the node's own colour, which the pass draws as the border, not the box colour of the
	// tag.
	EXPECT_EQ(item(10)->color, kRed);
	EXPECT_EQ(text(11), "tool: Target   ");
	data->io.mouse.pick_mode = kNPpickGrid;
	npUpdateHudPanel(data);
	EXPECT_EQ(text(10), "mode: Grid     ");
	EXPECT_EQ(item(10)->color, kYellow);
	data->io.mouse.pick_mode = kNPpickPin;
	// Camera mode put Target into item 11, so the tool's name is written again before Combo is
	// expected.
	npToolText(nullptr, data);
	npUpdateHudPanel(data);
	EXPECT_EQ(text(10), "mode: Pin      ");
	EXPECT_EQ(item(10)->color, kGrey);
	EXPECT_EQ(text(11), "tool: Combo    ");
}

TEST_F(NPhudPanelTest, ToolButtonsSaveAndRegion)
{
	// Entry k - 14 belongs to item k: Hide is entry 10 and so item 24, the one expected to be lit
	// below.
	const char* names[] = {"Create         ", "Link           ", "Combo          ",
		"Move           ", "Rotate         ", "Size           ", "Topo           ",
		"Geometry       ", "Color          ", "Texture        ", "Hide           ",
		"Text Tag       "};
	data->io.mouse.tool = kNPtoolHide;
	npUpdateHudPanel(data);
	for (int k = 14; k <= 25; k++) {
		EXPECT_EQ(text(k), names[k - 14]);
		EXPECT_EQ(item(k)->color, k == 24 ? kYellow : kGrey) << "item " << k;
	}
	EXPECT_EQ(text(13), "Select Region  ");
	EXPECT_EQ(item(13)->color, kGrey);
	EXPECT_EQ(text(12), "Save Selected  ");
	EXPECT_EQ(box(12).r, 127);

	// The Select tool lights item 13, which lies outside the run of buttons 14 to 25. The saving
	// flag is independent of the tool and changes the text and the red channel of item 12.
	data->io.mouse.tool = kNPtoolSelect;
	data->io.file.saving = 1;
	npUpdateHudPanel(data);
	EXPECT_EQ(item(13)->color, kYellow);
	EXPECT_EQ(text(12), "Saving.....    ");
	EXPECT_EQ(box(12).r, 255);
	// in another mode no tool button is lit
	data->io.mouse.pick_mode = kNPpickGrid;
	// The same tool lit item 24 in Pin mode above, so the grey expected now comes from the mode
	// alone.
	data->io.mouse.tool = kNPtoolHide;
	npUpdateHudPanel(data);
	EXPECT_EQ(item(24)->color, kGrey);
	EXPECT_EQ(item(13)->color, kGrey);
}

// The dispatcher and the view and file groups: the line each code posts, the settings it
// steps and where they wrap or stop.
#include <string.h>
#include "core/frame.h"
#include "scene/tag.h"
#include "tests/ctrl_support.h"

namespace {

// Sends single command codes through the fixture's run helper, which hands back the text a code
// posts, and compares that text and the touched settings with expected values. The tables work in
// sequence on one data record, so a row can start from the state the row before it left. Tests
// that need a particular start write the field directly before they send the code.
class NPctrlCommandTest : public NPctrlTest {};

}  // namespace

TEST_F(NPctrlCommandTest, RefusesBeforePostInit)
{
	// The flag is global, so it is put back before the checks. The untouched clearIndex shows that
	// the refused code did not toggle the background.
	gNPinitialized = false;
	std::string log = run(kNPcmdBackground);
	gNPinitialized = true;
	EXPECT_EQ(log, "err 6238 -  npCtrlCommand called before initialized\n");
	EXPECT_EQ(data->io.clearIndex, 0);
}

TEST_F(NPctrlCommandTest, StatusLinesOfSingleCodes)
{
	// the directory view lists the program's folder: an empty one keeps its lines to the two
	std::string empty = npTestTempDir() + "/";
	snprintf(data->io.file.appPath, sizeof(data->io.file.appPath), "%s", empty.c_str());
	// Row order matters: the second background row posts Black because the first one turned it
	// white, and the four alpha rows step 2, 3, 0, 1 and so end where they began. Codes with an
	// empty string must post nothing at all.
	struct Case { int code; bool shift; const char* posted; } cases[] = {
		{kNPcmdSelectAllOld, false, "Oops... Select ALL now '~' Tilda key\n"},
		{kNPcmdFileViz, false, "Building FileViz Directory Tree\nFileViz Done!\n"},
		{kNPcmdGitViz, false, "Fetching GitViz Issues\n"},
		{kNPcmdWebViz, false, "WebViz not yet implemented\n"},
		{kNPcmdBackground, false, "Background White\n"},
		{kNPcmdBackground, false, "Background Black\n"},
		{kNPcmdPause, false, "pause: 1\n\n"},
		{kNPcmdPause, false, "pause: 0\n\n"},
		{kNPcmdNormalize, false, "Disable Normalize: no rescaling\n"},	// from 2
		{kNPcmdNormalize, false, "Enable Normalize: rescale normals\n"},
		{kNPcmdNormalize, false, "Enable Normalize: rescale normals\n"},
		{kNPcmdShadeMode, false, "shader mode: 2\n"},
		{kNPcmdShadeMode, false, "shader mode: 1\n"},
		{kNPcmdAlphaMode, false, "alpha mode: 2 Transparency Additive\n"},	// from 1
		{kNPcmdAlphaMode, false, "alpha mode: 3 Transparency Dark\n"},
		{kNPcmdAlphaMode, false, "alpha mode: 0 Transparency OFF\n"},
		{kNPcmdAlphaMode, false, "alpha mode: 1 Transparency Subtractive\n"},
		{kNPcmdFileNone18, false, ""}, {kNPcmdFileNone19, false, ""},
		{kNPcmdViewNone4304, false, ""}, {kNPcmdViewNoneFirst, false, ""}, {4306, false, ""},
		{4256, false, ""}, {4339, false, ""}, {99999, false, ""},
	};
	for (const Case& c : cases) EXPECT_EQ(run(c.code, c.shift), c.posted) << c.code;
	// An assertion that ends the test on null, because the next line reads through the pointer.
	ASSERT_NE(data->io.github.issues, nullptr);
	EXPECT_EQ(data->io.github.issues->fetch, 1);
	// The table left the background black, and black has alpha 0 where white has 1.
	EXPECT_FLOAT_EQ(data->io.background_rgba[3], 0.0f);
}

TEST_F(NPctrlCommandTest, BackgroundWhiteIsOpaqueWhite)
{
	run(kNPcmdBackground);
	for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(data->io.background_rgba[i], 1.0f);
	EXPECT_EQ(data->io.clearIndex, 1);
}

TEST_F(NPctrlCommandTest, ScreenshotIsRequestedForTheNextFrame)
{
	EXPECT_EQ(run(kNPcmdScreenshot), "");
	EXPECT_EQ(data->io.gl.screenGrab, 1);
}

TEST_F(NPctrlCommandTest, ConsoleSizeCyclesThroughFourLevels)
{
	// The level goes up by one per press and returns to 0 after 3, so five presses show the wrap
	// and a whole round.
	const int expected[] = {3, 0, 1, 2, 3};
	for (int want : expected) {
		run(kNPcmdConsoleSize);
		EXPECT_EQ(data->io.hud.console.hud_level, want);
	}
}

TEST_F(NPctrlCommandTest, SubsampleStaysWithinItsBounds)
{
	// A press doubles and Shift halves, within 1 to 4096. Halving is in whole numbers, so 3 gives
	// 1. A start below the range counts as 1 first: 0 and -5 both give 2, and 0 with Shift gives
	// 1.
	struct Case { int from; bool shift; int to; } cases[] = {
		{1, true, 1}, {1, false, 2}, {2048, false, 4096}, {4096, false, 4096},
		{4096, true, 2048}, {3, true, 1}, {0, false, 2}, {0, true, 1}, {-5, false, 2},
		{1 << 30, false, 4096},
	};
	for (const Case& c : cases) {
		data->io.gl.subsample = c.from;
		std::string log = run(kNPcmdSubsample, c.shift);
		EXPECT_EQ(data->io.gl.subsample, c.to) << c.from << (c.shift ? " shift" : "");
		// The posted number is the value after limiting, so 4096 without Shift reports 4096 again.
		EXPECT_EQ(log, "subsample nodes: " + std::to_string(c.to) + "\n");
	}
}

TEST_F(NPctrlCommandTest, SubsampleFromAnySourceIsKeptInRangeByTheFrame)
{
	// a globals file or OSC message writes the field directly
	struct Case { int set; int drawn; } cases[] = {{0, 1}, {-3, 1}, {1 << 20, 4096}, {17, 17}};
	// The frame only limits the value and does not round it to a power of two: 17 stays 17.
	for (const Case& c : cases) {
		data->io.gl.subsample = c.set;
		NPstdoutCapture out;
		out.start();
		npFrameUpdate(data);
		out.stop();
		EXPECT_EQ(data->io.gl.subsample, c.drawn) << c.set;
	}
}

TEST_F(NPctrlCommandTest, AxesCycle)
{
	const char* lines[] = {"axes: XY\n", "axes: X\n", "axes: Y\n", "axes: Z\n", "axes: XYZ\n"};
	for (const char* line : lines) EXPECT_EQ(run(kNPcmdAxes), line);
	data->io.axes[0] = 1;	// X and Z, as the HUD items can leave them
	data->io.axes[1] = 0;
	data->io.axes[2] = 1;
	// X with Z is not a step of the cycle, so the press falls back to XYZ.
	EXPECT_EQ(run(kNPcmdAxes), "axes: XYZ\n");
}

TEST_F(NPctrlCommandTest, ToolsStepAndWrapWithTheirLabels)
{
	struct Case { int code; bool shift; int tool; const char* label; } cases[] = {
		{kNPcmdToolNext, false, 5, "tool: Move     \n"},	// from Combo
		{kNPcmdToolNext, true, 4, "tool: Combo    \n"},
		{kNPcmdToolPrev, false, 3, "tool: Link     \n"},
	};
	for (const Case& c : cases) {
		std::string log = run(c.code, c.shift);
		EXPECT_EQ(data->io.mouse.tool, c.tool);
		// A shorter log would make the unsigned subtraction below wrap round, and substr would
		// throw.
		ASSERT_GE(log.size(), strlen(c.label));
		EXPECT_EQ(log.substr(log.size() - strlen(c.label)), c.label);
	}
	// Tools wrap between 18 and 1 in both directions, and 0 is not part of the round.
	data->io.mouse.tool = 18;
	run(kNPcmdToolNext);
	EXPECT_EQ(data->io.mouse.tool, 1);
	run(kNPcmdToolPrev);
	EXPECT_EQ(data->io.mouse.tool, 18);
	std::string log = run(kNPcmdToolNext);
	EXPECT_EQ(log, "\nL-click picks object, R-click group, Drag Region\ntool: Select   \n");
	// The HUD item shows the same padded label as the posted line, without the line break.
	NPnode* item = npNodeChild(root(kNPnodeRootHUD), 11);
	EXPECT_STREQ(item->tag->title, "tool: Select   ");
}

TEST_F(NPctrlCommandTest, CamerasAliasesActAsCamera)
{
	for (int code = kNPcmdCameraAltFirst; code <= kNPcmdCameraAltLast; code++) {
		// Set again for each code, so that each alias has to change the mode itself.
		data->io.mouse.pick_mode = kNPpickPin;
		std::string log = run(code);
		EXPECT_NE(log.find("mode: Camera\n"), std::string::npos) << code;
		EXPECT_EQ(data->io.mouse.pick_mode, kNPpickCamera);
	}
}

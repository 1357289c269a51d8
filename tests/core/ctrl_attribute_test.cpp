// Attribute and rate commands on the current node: their lines, steps, wraps and clamps,
// press and release pairs, Alt turning and camera-mode turning.
#include "tests/ctrl_support.h"

namespace {

// Sends command codes to a selected node and checks both the printed line and the fields that
// changed. SetUp builds a small tree and selects its root, so every test starts with pin as the
// current node. Each run() call carries a code with optional Shift and Alt and returns the text it
// printed. State stays on the pin between calls, so several tests depend on the order of their
// steps. In the tables of rate commands, the release of a key is the press code plus one.
class NPctrlAttributeTest : public NPctrlTest {
protected:
	NPnode* pin = nullptr;
	NPnode* child = nullptr;
	void SetUp() override
	{
		NPctrlTest::SetUp();
		pin = tree(1);
		child = npNodeChild(pin, 0);
		select(pin);
	}
};

}  // namespace

TEST_F(NPctrlAttributeTest, TopologyStepsWrapWithNamesAndGeometry)
{
	// Stepping goes round 1 to 12 and never lands on 0: 12 goes on to 1, and both 1 and 0 go back
	// to 12. Shift reverses the direction. The last row starts beyond the named range, so its line
	// has no name, and its expected geometry is the one left by the row before it; keep those two
	// together.
	struct Case { int from; int code; bool shift; int topo; int geometry; const char* line; } cases[] = {
		{12, kNPcmdTopoNext, false, 1, kNPgeoCube, "topo: 1 cube\n"},
		{1, kNPcmdTopoNext, true, 12, kNPgeoCylinderWire, "topo: 12 zcylinder\n"},
		{1, kNPcmdTopoPrev, false, 12, kNPgeoCylinderWire, "topo: 12 zcylinder\n"},
		{2, kNPcmdTopoNext, false, 3, kNPgeoTorus, "topo: 3 torus\n"},
		{6, kNPcmdTopoNext, false, 7, kNPgeoOctahedronWire, "topo: 7 point\n"},
		{0, kNPcmdTopoPrev, false, 12, kNPgeoCylinderWire, "topo: 12 zcylinder\n"},
		{14, kNPcmdTopoPrev, false, 13, kNPgeoCylinderWire, "topo: 13\n"},	// keeps the geometry
	};
	for (const Case& c : cases) {
		pin->topo = c.from;
		EXPECT_EQ(run(c.code, c.shift), c.line) << c.from;
		EXPECT_EQ(pin->topo, c.topo);
		EXPECT_EQ(pin->geometry, c.geometry);
	}
	pin->topo = kNPtopoRod;
	pin->geometry = kNPgeoPin;
	run(kNPcmdTopoPrev);	// to 5, the pin: its tag offset follows the shape
	EXPECT_FLOAT_EQ(pin->tag_offset.z, 5.5f);
}

TEST_F(NPctrlAttributeTest, AltStepsTheFacet)
{
	// Facets go round from 6 to 1, not 0. With Alt held the same code leaves the topology alone,
	// as the last check shows.
	pin->facet = 6;
	EXPECT_EQ(run(kNPcmdTopoNext, false, true), "facet: 1\n");
	EXPECT_EQ(run(kNPcmdTopoNext, false, true), "facet: 2\n");
	EXPECT_EQ(pin->topo, kNPtopoPin);
}

TEST_F(NPctrlAttributeTest, ClampsAndWraps)
{
	// Alpha moves by 10 and stops at its ends: 250 + 10 would be 260, too large for its byte, so
	// it becomes 255, and 5 - 10 becomes 0. The other fields wrap. Geometry wraps differently by
	// route: from 0, Shift with the next code gives 19, but the previous code gives 16.
	struct Case { int code; bool shift; int from; int to; const char* line; } cases[] = {
		{kNPcmdAlphaUp, false, 250, 255, "alpha: 255\n"},
		{kNPcmdAlphaUp, false, 255, 255, "alpha: 255\n"},
		{kNPcmdAlphaDown, false, 5, 0, "alpha: 0\n"},
		{kNPcmdAlphaDown, false, 100, 90, "alpha: 90\n"},
		{kNPcmdGeometryNext, false, 19, 0, "geometry: 0\n"},
		{kNPcmdGeometryNext, true, 0, 19, "geometry: 19\n"},
		{kNPcmdGeometryPrev, false, 0, 16, "geometry: 16\n"},
		{kNPcmdTextureNext, false, 0, 0, "textureID: 0\n"},	// no texture loaded
		{kNPcmdTexturePrev, false, 0, 0, "textureID: 0\n"},
		{kNPcmdTagMode, false, 2, 0, "tag mode: 0\n"},
		{kNPcmdTagMode, false, 1, 2, "tag mode: 2\n"},
	};
	for (const Case& c : cases) {
		// Picks the int field that the code changes. Alpha is a uint8_t and cannot be reached
		// through an int pointer, so null stands for it here and in the final check.
		int* field = c.code == kNPcmdGeometryNext || c.code == kNPcmdGeometryPrev ? &pin->geometry
			: c.code == kNPcmdTagMode ? &pin->tag_mode
			: c.code == kNPcmdTextureNext || c.code == kNPcmdTexturePrev ? &pin->texture_id : nullptr;
		if (field) *field = c.from;
		else pin->color.a = (uint8_t)c.from;
		EXPECT_EQ(run(c.code, c.shift), c.line) << c.code << " from " << c.from;
		EXPECT_EQ(field ? *field : pin->color.a, c.to);
	}
}

TEST_F(NPctrlAttributeTest, TexturesWrapBetweenNoneAndTheLoadedCount)
{
	// Setting the count is enough, as no texture is drawn. Ids run from 0, meaning none, up to 3,
	// so the fourth step forward returns to 0 and a step back from there gives 3.
	data->io.texture.textureCount = 3;
	const int forward[] = {1, 2, 3, 0};
	for (int want : forward) {
		run(kNPcmdTextureNext);
		EXPECT_EQ(pin->texture_id, want);
	}
	run(kNPcmdTexturePrev);
	EXPECT_EQ(pin->texture_id, 3);
	run(kNPcmdTextureNext, true);
	EXPECT_EQ(pin->texture_id, 2);
}

TEST_F(NPctrlAttributeTest, ColourStepsThroughThePalette)
{
	// 19 is the last palette entry, so the next one is 0 and stepping back returns to 19.
	npSetPaletteColor(pin, 19);
	EXPECT_EQ(run(kNPcmdColorNext), "color index:    0 RGB:  50 101 101\n");
	EXPECT_EQ(run(kNPcmdColorPrev), "color index:   19 RGB: 255 255 255\n");
	EXPECT_EQ(pin->color.a, 255);
}

TEST_F(NPctrlAttributeTest, FlagsAndTheirLines)
{
	// The rows run in order on one pin: the second Hide and the second Freeze undo the first. An
	// empty line means the command prints nothing.
	struct Case { int code; const char* line; } cases[] = {
		{kNPcmdHide, "Hide\n"}, {kNPcmdHide, "Un-Hide\n"}, {kNPcmdFreeze, "freeze\n"},
		{kNPcmdFreeze, "unfreeze\n"}, {kNPcmdClearLimits, "Clear Limits\n"},
		{kNPcmdSetLowOff, "Set Lower Limit OFF\n"}, {kNPcmdSetHighOff, "Set Upper Limit OFF\n"},
		{kNPcmdPointSize, ""}, {kNPcmdLineWidth, ""}, {kNPcmdShader, ""},
	};
	for (const Case& c : cases) EXPECT_EQ(run(c.code), c.line) << c.code;
	EXPECT_EQ(pin->trigger_lo.z, 0);
	// Width 5 wraps to 0 instead of growing further.
	pin->line_width = 5.0f;
	run(kNPcmdLineWidth);
	EXPECT_FLOAT_EQ(pin->line_width, 0.0f);
	// Shader ids go round 0 to 6: Shift steps back from 0 to 6, and a plain step goes from 6 to 0.
	pin->shader = 0;
	run(kNPcmdShader, true);
	EXPECT_EQ(pin->shader, 6);
	run(kNPcmdShader);
	EXPECT_EQ(pin->shader, 0);
}

TEST_F(NPctrlAttributeTest, LimitsFromThePositionOnTheEnabledAxes)
{
	pin->translate = {1.5f, -2.0f, 3.0f};
	// With the y axis off, y is missing from the line and its trigger stays 0, although the
	// position has a y of -2.
	data->io.axes[1] = 0;
	EXPECT_EQ(run(kNPcmdSetLow), "Set Lower Limit x: 1.500000   z: 3.000000   \n");
	EXPECT_EQ(pin->trigger_lo.x, 1);
	EXPECT_EQ(pin->trigger_lo.y, 0);
	EXPECT_FLOAT_EQ(pin->set_lo.z, 3.0f);
	EXPECT_EQ(run(kNPcmdSetHigh), "Set Upper Limit x: 1.500000   z: 3.000000   \n");
	EXPECT_FLOAT_EQ(pin->set_hi.x, 1.5f);
	// Shift turns the same command into switching the upper limits off.
	EXPECT_EQ(run(kNPcmdSetHigh, true), "Set Upper Limit OFF\n");
	EXPECT_EQ(pin->trigger_hi.x, 0);
	EXPECT_EQ(pin->trigger_hi.z, 0);
}

TEST_F(NPctrlAttributeTest, RatioAndSegments)
{
	pin->ratio = 0.995f;
	EXPECT_EQ(run(kNPcmdRatio), "ratio: 1.000000\n");
	pin->ratio = 0.015f;
	EXPECT_EQ(run(kNPcmdRatio, true), "ratio: 0.010000\n");
	data->io.axes[2] = 0;
	// z is off and keeps its 5. Going down, x is held at 0 while y drops to 2; going up again
	// gives x 1 and y 3, so x does not return to where it began.
	pin->segments = {0, 3, 5};
	EXPECT_EQ(run(kNPcmdSegments, true), "segments x: 0   y: 2   z: 5\n");
	EXPECT_EQ(run(kNPcmdSegments), "segments x: 1   y: 3   z: 5\n");
}

TEST_F(NPctrlAttributeTest, PressAndReleasePairsHandOver)
{
	// A held, then D pressed, then A released: D's motion goes on
	run(kNPcmdTranslateXMinus);
	EXPECT_FLOAT_EQ(pin->translate_rate.x, -0.05f);
	// A press sets the rate rather than adding to it: -0.05 becomes 0.05, not 0.
	run(kNPcmdTranslateXPlus);
	EXPECT_FLOAT_EQ(pin->translate_rate.x, 0.05f);
	// A release only clears a rate in its own direction, and the rate is now positive, so it
	// stays.
	run(kNPcmdTranslateXMinusStop);
	EXPECT_FLOAT_EQ(pin->translate_rate.x, 0.05f);
	run(kNPcmdTranslateXPlusStop);
	EXPECT_FLOAT_EQ(pin->translate_rate.x, 0.0f);
	run(kNPcmdTranslateZPlus, true);	// Shift: the coarse step
	EXPECT_FLOAT_EQ(pin->translate_rate.z, 0.5f);
}

TEST_F(NPctrlAttributeTest, EveryRateCodeDrivesItsField)
{
	struct Case { int code; float* field; float value; } cases[] = {
		{kNPcmdTranslateYPlus, &pin->translate_rate.y, 0.05f},
		{kNPcmdTranslateYMinus, &pin->translate_rate.y, -0.05f},
		{kNPcmdTranslateZMinus, &pin->translate_rate.z, -0.05f},
		{kNPcmdRotateYMinus, &pin->rotate_rate.y, -0.05f},
		{kNPcmdRotateYPlus, &pin->rotate_rate.y, 0.05f},
		{kNPcmdRotateXPlus, &pin->rotate_rate.x, 0.05f},
		{kNPcmdRotateXMinus, &pin->rotate_rate.x, -0.05f},
		{kNPcmdRotateZMinus, &pin->rotate_rate.z, -0.05f},
		{kNPcmdRotateZPlus, &pin->rotate_rate.z, 0.05f},
	};
	for (const Case& c : cases) {
		*c.field = 0.0f;
		run(c.code);
		EXPECT_FLOAT_EQ(*c.field, c.value) << c.code;
		run(c.code + 1);	// its release stops motion in its own direction
		EXPECT_FLOAT_EQ(*c.field, 0.0f) << c.code + 1;
	}
	run(kNPcmdRotateYPlus);
	run(kNPcmdRotateYMinusStop);	// the other direction's release leaves it
	EXPECT_FLOAT_EQ(pin->rotate_rate.y, 0.05f);
}

TEST_F(NPctrlAttributeTest, AltTurnsWhereTranslateWouldMove)
{
	// Under Alt, moving along x turns about y, and moving along y turns about x with the sign
	// reversed; z keeps its own axis and sign. The release must carry Alt too, so that it stops
	// the rotation and not a translation.
	struct Case { int code; float* field; float value; } cases[] = {
		{kNPcmdTranslateXPlus, &pin->rotate_rate.y, 0.05f},
		{kNPcmdTranslateXMinus, &pin->rotate_rate.y, -0.05f},
		{kNPcmdTranslateYPlus, &pin->rotate_rate.x, -0.05f},
		{kNPcmdTranslateYMinus, &pin->rotate_rate.x, 0.05f},
		{kNPcmdTranslateZPlus, &pin->rotate_rate.z, 0.05f},
		{kNPcmdTranslateZMinus, &pin->rotate_rate.z, -0.05f},
	};
	for (const Case& c : cases) {
		run(c.code, false, true);
		EXPECT_FLOAT_EQ(*c.field, c.value) << c.code;
		run(c.code + 1, false, true);
		EXPECT_FLOAT_EQ(*c.field, 0.0f) << c.code;
	}
	// The Alt presses must not have moved the pin as well.
	EXPECT_FLOAT_EQ(pin->translate_rate.x, 0.0f);
}

TEST_F(NPctrlAttributeTest, ScaleRateOnTheEnabledAxes)
{
	data->io.axes[0] = 0;
	run(kNPcmdScaleRate);
	EXPECT_FLOAT_EQ(pin->scale_rate.x, 0.0f);
	EXPECT_FLOAT_EQ(pin->scale_rate.z, 0.003f);
	// Shift replaces the rate with its negative: y goes from 0.003 to -0.003, where adding would
	// have left 0.
	run(kNPcmdScaleRate, true);
	EXPECT_FLOAT_EQ(pin->scale_rate.y, -0.003f);
	run(kNPcmdScaleStop);
	EXPECT_FLOAT_EQ(pin->scale_rate.y, 0.0f);
}

TEST_F(NPctrlAttributeTest, CameraModeTurnsTheCameraAndLeavesPins)
{
	data->io.mouse.pick_mode = kNPpickCamera;
	run(kNPcmdTranslateXPlus);	// current node a pin, not the camera: skipped
	EXPECT_FLOAT_EQ(pin->translate_rate.x, 0.0f);
	NPnode* cam = data->map.currentCam;
	select(cam);
	// In camera mode the navigation codes turn the camera instead: next and previous about y,
	// child and parent about x. They print nothing, and each following code stops the turn.
	struct Case { int code; float* field; float value; } cases[] = {
		{kNPcmdNext, &cam->rotate_rate.y, -0.05f}, {kNPcmdPrev, &cam->rotate_rate.y, 0.05f},
		{kNPcmdChild, &cam->rotate_rate.x, 0.05f}, {kNPcmdParent, &cam->rotate_rate.x, -0.05f},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(run(c.code), "");
		EXPECT_FLOAT_EQ(*c.field, c.value) << c.code;
		run(c.code + 1);
		EXPECT_FLOAT_EQ(*c.field, 0.0f) << c.code + 1;
	}
	EXPECT_EQ(data->map.currentNode, cam) << "no navigation in camera mode";
	// Back in pin mode with a pin selected, to check the stop code on its own.
	data->io.mouse.pick_mode = kNPpickPin;
	select(pin);
	EXPECT_EQ(run(kNPcmdNextStop), "") << "the stop codes do nothing outside camera mode";
}

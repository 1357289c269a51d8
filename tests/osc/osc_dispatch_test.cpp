// Applying decoded OSC messages: command bindings and their press/release pairs, the
// subsample rule, the XY pad, typed stores into settings, argument limits and the echo.
#include <math.h>
#include "tests/osc/osc_test_support.h"
#include "core/command.h"
#include "data/map.h"

namespace {

// Hands decoded messages to the dispatch step and checks what changed in the record, which command
// was left in ctrl.command and what was printed. item() finds a row of the OSC table so that a
// test can rebind it in place, and pin() supplies a selected node for commands that act on one.
// The byte and flag cases call npOscStore on a row of their own, and the last test sends real
// packets. Cases of a table share one fixture, so an expected value may rest on the case before
// it.
class NPoscDispatchTest : public NPoscTest {
protected:
	// Returns a pointer into the table itself, not a copy: what a test writes to the row changes
	// how its later messages are dispatched.
	NPmapItem* item(const char* address)
	{
		NPmapTables* t = npMapTables(data);
		// Rows may have no address, so the pointer is tested before strcmp reads it.
		for (int i = 0; i < t->oscCount; i++)
			if (t->osc[i].oscAddress && strcmp(t->osc[i].oscAddress, address) == 0) return &t->osc[i];
		ADD_FAILURE() << "no item " << address;
		// The failure is already recorded; the first row is returned only so that callers need no
		// null check.
		return &t->osc[0];
	}
	NPnode* pin()
	{
		// What creating and selecting the node prints is captured and thrown away, which keeps it
		// out of the logs the tests search.
		NPstdoutCapture out;
		out.start();
		NPnode* node = npNodeNew(data, nullptr, kNPnodePin);
		npSelectNode(node, data);
		out.stop();
		return node;
	}
};

}  // namespace

TEST_F(NPoscDispatchTest, ButtonsRunTheirCommandOnPressOnly)
{
	// tags holds one letter per entry of args, and creates says whether the message must count as
	// a press and add one root node.
	struct Case { const char* what; std::vector<NPoscArg> args; const char* tags; bool creates; } cases[] = {
		{"press 1.0", {npTestArgF(1.0)}, "f", true},
		{"release 0.0", {npTestArgF(0.0)}, "f", false},
		{"integer 1 acts like 1.0", {npTestArgI(1)}, "i", true},
		{"integer 0", {npTestArgI(0)}, "i", false},
		{"no argument", {}, "", false},
		{"a string is no press", {npTestArgS("1")}, "s", false},
		{"NaN is no press", {NPoscArg{'f', NAN, nullptr}}, "f", false},
	};
	for (const auto& c : cases) {
		// Read anew for each case, because the nodes made by earlier presses stay in the map.
		int before = data->map.nodeRootCount;
		// Cleared so that a release shows as 0; otherwise kNPcmdNew from the press before it would
		// still stand here.
		data->ctrl.command = 0;
		std::string log = dispatch("/2/push13", c.tags, c.args);
		EXPECT_EQ(data->map.nodeRootCount - before, c.creates ? 1 : 0) << c.what << "\n" << log;
		EXPECT_EQ(data->ctrl.command, c.creates ? kNPcmdNew : 0) << c.what;
	}
	// "/2/push1" (camera mode) without an argument leaves the mode alone
	data->io.mouse.pick_mode = kNPpickPin;
	dispatch("/2/push1", "", {});
	EXPECT_EQ(data->io.mouse.pick_mode, kNPpickPin);
	// The same address with a press does change the mode, so the unchanged mode above is not due
	// to a missing binding.
	dispatch("/2/push1", "f", {npTestArgF(1.0)});
	EXPECT_EQ(data->io.mouse.pick_mode, kNPpickCamera);
}

TEST_F(NPoscDispatchTest, PairedBindingsFollowPressAndRelease)
{
	NPnode* node = pin();
	NPmapItem* button = item("/2/push2");
	// Rebinds the button: the same address now runs a command whose press and release have
	// different effects.
	button->itemId = kNPcmdSelectAll;
	node->selected = 1;
	std::string log = dispatch("/2/push2", "", {});	// no argument: the release, select none
	EXPECT_EQ(node->selected, 0) << log;
	EXPECT_EQ(data->map.selectAll, 0);
	EXPECT_EQ(data->ctrl.command, kNPcmdSelectNone);
	log = dispatch("/2/push2", "f", {npTestArgF(1.0)});
	EXPECT_EQ(node->selected, 1) << log;
	EXPECT_NE(log.find("Select ALL"), std::string::npos);

	// Undoes the select-all from above, so the rate commands start from a selection made by
	// npSelectNode.
	node->selected = 0;
	npSelectNode(node, data);
	button->itemId = kNPcmdTranslateXPlus;
	dispatch("/2/push2", "f", {npTestArgF(1.0)});
	EXPECT_FLOAT_EQ(node->translate_rate.x, data->ctrl.stepFine);
	dispatch("/2/push2", "f", {npTestArgF(0.0)});	// 4279: the stop of its own direction
	EXPECT_FLOAT_EQ(node->translate_rate.x, 0.0f);
	EXPECT_EQ(data->ctrl.command, kNPcmdTranslateXPlusStop);
	// A second pair, this time with integer arguments: 1 starts the rate at 0.003 and 0 brings it
	// back to zero.
	button->itemId = kNPcmdScaleRate;
	dispatch("/2/push2", "i", {npTestArgI(1)});
	EXPECT_FLOAT_EQ(node->scale_rate.x, 0.003f);
	dispatch("/2/push2", "i", {npTestArgI(0)});
	EXPECT_FLOAT_EQ(node->scale_rate.x, 0.0f);
}

TEST_F(NPoscDispatchTest, SubsampleFollowsTheSquareOfTheValue)
{
	NPmapItem* fader = item("/1/fader1");
	// Only elementId changes. The row still names back_color_r as its setting, which is why the
	// echo below carries that name with the subsample as its value.
	fader->elementId = kNPcmdSubsample;
	// The result is 1 + 1023 x value squared, cut to a whole number and held at 1024. So 2.0 would
	// give 4093 and becomes 1024, and -0.5 squares to 0.25 and gives 256 like 0.5. 1e30 has to be
	// limited before it is converted, as its square fits no int. No argument counts as 0.
	struct Case { std::vector<NPoscArg> args; const char* tags; int subsample; } cases[] = {
		{{npTestArgF(0.5)}, "f", 256},	// 1 + 1023 x 0.25 = 256.75
		{{npTestArgF(1.0)}, "f", 1024},
		{{npTestArgF(0.0)}, "f", 1},
		{{npTestArgF(2.0)}, "f", 1024},
		{{npTestArgI(1)}, "i", 1024},
		{{NPoscArg{'d', 1e30, nullptr}}, "d", 1024},
		{{npTestArgF(-0.5)}, "f", 256},
		{{}, "", 1},
	};
	// A value that no case sends, so a stray store into the fader's usual setting would show.
	data->io.background_rgba[0] = 0.125f;
	for (const auto& c : cases) {
		std::string log = dispatch("/1/fader1", c.tags, c.args);
		// The case without arguments has no args[0] to print, hence the test for empty.
		EXPECT_EQ(data->io.gl.subsample, c.subsample) << c.tags << " " << (c.args.empty() ? 0 : c.args[0].number);
		EXPECT_NE(log.find("back_color_r: " + std::to_string(c.subsample) + "\n"), std::string::npos) << log;
	}
	EXPECT_FLOAT_EQ(data->io.background_rgba[0], 0.125f);	// the rule set the value, nothing was stored
}

TEST_F(NPoscDispatchTest, PadSetsHueAndLightnessAndDrivesThePointer)
{
	// The window size scales the pad's 0 to 1 range into the pointer positions expected further
	// down.
	data->io.gl.windowSize[0] = 800;
	data->io.gl.windowSize[1] = 600;
	NPmouse* mouse = &data->io.mouse;
	mouse->cam_mode = kNPcamModeNone;
	// Marker values: if the first touch moved the pointer or reset its smoothing, they would be
	// gone.
	mouse->mouseX = 11;
	mouse->mouseY = 22;
	mouse->smoothX = mouse->smoothY = 3.0f;
	std::string log = dispatch("/3/xy", "ff", {npTestArgF(0.5), npTestArgF(0.5)});
	float* bg = data->io.background_rgba;
	// Hue 0.5 at lightness 0.5 is full cyan: no red, all green and blue.
	EXPECT_FLOAT_EQ(bg[0], 0.0f);
	EXPECT_FLOAT_EQ(bg[1], 1.0f);
	EXPECT_FLOAT_EQ(bg[2], 1.0f);
	EXPECT_FLOAT_EQ(bg[3], 1.0f);
	EXPECT_EQ(mouse->cam_mode, kNPcamModeDragLeft);
	EXPECT_NE(log.find("back_color_rgba: 1\n"), std::string::npos) << log;
	// from the start position (0.5, 0.5) this is a drag, not a jump: the pointer keeps its place
	EXPECT_EQ(mouse->mouseX, 11);
	EXPECT_EQ(mouse->mouseY, 22);
	EXPECT_FLOAT_EQ(mouse->smoothX, 3.0f);

	// x from 0.5 to 0.2 is a new touch: the pointer jumps there first
	mouse->flySpeed = 2.0f;
	dispatch("/3/xy", "ff", {npTestArgF(0.2), npTestArgF(0.5)});
	// 800 x 0.2 x 1.5 is 240 and 600 x 0.5 x 1.5 is 450. The float and double factors are written
	// out so that the cut to int happens on the same kind of product.
	EXPECT_EQ(mouse->mouseX, (int)(800 * 0.2f * 1.5));
	EXPECT_EQ(mouse->mouseY, (int)(600 * 0.5f * 1.5));
	// flySpeed was 2 and smoothX was 3 before this message, so the zeros show that a jump also
	// ends the motion left from the earlier position.
	EXPECT_EQ(mouse->flySpeed, 0.0f);
	EXPECT_EQ(mouse->smoothX, 0.0f);
	EXPECT_EQ(mouse->smoothY, 0.0f);
	// The new position is remembered, and the next message is measured against it to tell a drag
	// from a jump.
	EXPECT_EQ(data->io.osc.xyPrevious[0], 0.2f);

	// Hue, lightness and the expected colour at full saturation. Lightness 0 is black and 1 is
	// white whatever the hue; hue 0 at 0.25 gives half red, because the colour spreads 0.25 to
	// each side of the lightness.
	struct Hsl { float h, l, r, g, b; } colours[] = {
		{0.0f, 0.5f, 1, 0, 0}, {1.0f / 3.0f, 0.5f, 0, 1, 0}, {2.0f / 3.0f, 0.5f, 0, 0, 1},
		{0.0f, 1.0f, 1, 1, 1}, {0.25f, 0.0f, 0, 0, 0}, {0.0f, 0.25f, 0.5f, 0, 0},
	};
	mouse->cam_mode = kNPcamModeExamine;
	for (const Hsl& c : colours) {
		dispatch("/3/xy", "ff", {npTestArgF(c.h), npTestArgF(c.l)});
		// A tolerance is needed because hues of one and two thirds have no exact float.
		EXPECT_NEAR(bg[0], c.r, 1e-5) << c.h << " " << c.l;
		EXPECT_NEAR(bg[1], c.g, 1e-5) << c.h << " " << c.l;
		EXPECT_NEAR(bg[2], c.b, 1e-5) << c.h << " " << c.l;
	}
	EXPECT_EQ(mouse->cam_mode, kNPcamModeExamine);	// a drag mode in progress stays
	// integers are numbers too
	dispatch("/3/xy", "ii", {npTestArgI(0), npTestArgI(1)});
	// The last colour left green at 0, so a 1 here comes from the integers: lightness 1 is white.
	EXPECT_FLOAT_EQ(bg[1], 1.0f);
}

TEST_F(NPoscDispatchTest, PadTakesTwoNumbersOnly)
{
	float* bg = data->io.background_rgba;
	// Read as numbers, the two strings would give cyan with green at 1, so 0.25 staying proves
	// they were not converted.
	bg[0] = bg[1] = bg[2] = 0.25f;
	data->io.mouse.cam_mode = kNPcamModeNone;
	std::string log = dispatch("/3/xy", "ss", {npTestArgS("0.5"), npTestArgS("0.5")});
	EXPECT_FLOAT_EQ(bg[1], 0.25f);
	EXPECT_EQ(data->io.mouse.cam_mode, kNPcamModeNone);
	EXPECT_EQ(npTestCount(log, "err 3239 - OSC /3/xy: argument "), 2) << log;
	EXPECT_EQ(log.find("back_color_rgba: "), std::string::npos);
	// One good number is not enough: the pad does not start a drag on half a position, and the
	// report counts arguments from 1.
	log = dispatch("/3/xy", "fs", {npTestArgF(0.5), npTestArgS("x")});
	EXPECT_EQ(data->io.mouse.cam_mode, kNPcamModeNone);
	EXPECT_NE(log.find("err 3239 - OSC /3/xy: argument 2 ('s') cannot be stored in back_color_rgba, a float"),
		std::string::npos) << log;
}

TEST_F(NPoscDispatchTest, StoresConvertToTheSettingsType)
{
	float* bg = data->io.background_rgba;
	// red is the value after the case, so a refused argument must leave what the case before it
	// stored: the string keeps the integer's 1.0. Refusal is per argument, so in the last case T
	// is reported and the 0.5 after it is still stored.
	struct Case { const char* what; const char* tags; std::vector<NPoscArg> args; float red; int refused; } cases[] = {
		{"a float", "f", {npTestArgF(0.25)}, 0.25f, 0},
		{"an integer becomes its value", "i", {npTestArgI(1)}, 1.0f, 0},
		{"a string changes nothing", "s", {npTestArgS("0.75")}, 1.0f, 1},
		{"a double", "d", {NPoscArg{'d', 0.125, nullptr}}, 0.125f, 0},
		{"NaN changes nothing", "f", {NPoscArg{'f', NAN, nullptr}}, 0.125f, 1},
		{"the last of several stays", "fff", {npTestArgF(0.1), npTestArgF(0.2), npTestArgF(0.3)}, 0.3f, 0},
		{"a tag without a number", "Tf", {NPoscArg{'T', 0.0, nullptr}, npTestArgF(0.5)}, 0.5f, 1},
	};
	for (const auto& c : cases) {
		std::string log = dispatch("/1/fader1", c.tags, c.args);
		EXPECT_FLOAT_EQ(bg[0], c.red) << c.what;
		EXPECT_EQ(npTestCount(log, "err 3239 - OSC /1/fader1: argument "), c.refused) << c.what << "\n" << log;
	}
	std::string log = dispatch("/1/fader1", "s", {npTestArgS("x")});
	EXPECT_NE(log.find("err 3239 - OSC /1/fader1: argument 1 ('s') cannot be stored in back_color_r, a float\n"),
		std::string::npos) << log;
	EXPECT_NE(log.find("RX OSC : /1/fader1"), std::string::npos);	// the message itself was seen
}

// Byte and flag settings: a number is rounded into a byte's range or refused, any number
// other than 0 sets a flag, and text sets neither; each refusal is one err 3239.
TEST_F(NPoscDispatchTest, StoresIntoByteAndFlagSettings)
{
	uint8_t bytes[4] = {9, 9, 9, 9};
	char address[] = "/test/bytes";
	char element[] = "test_rgba";
	// 127.6 rounds to 128. With 3 and -1 the first byte is written and only the second is refused,
	// so a refusal does not undo earlier stores. Bytes without an argument keep their 9, even when
	// the type has room for four.
	struct Case {
		const char* what;
		int dataType;
		const char* tags;
		std::vector<NPoscArg> args;
		std::vector<int> expect;	// the four bytes after the store
		const char* refusal;	// the err 3239 line's end, or null
	} cases[] = {
		{"a byte takes the rounded value", kNPubyte, "f", {npTestArgF(127.6)}, {128, 9, 9, 9}, nullptr},
		{"a byte takes 0 and 255", kNPubyteRGBA, "ii", {npTestArgI(0), npTestArgI(255)}, {0, 255, 9, 9}, nullptr},
		{"a byte refuses 256", kNPubyte, "i", {npTestArgI(256)}, {9, 9, 9, 9}, "argument 1 ('i') cannot be stored in test_rgba, a byte\n"},
		{"a byte refuses -1", kNPubyteRGB, "fi", {npTestArgF(3), npTestArgI(-1)}, {3, 9, 9, 9}, "argument 2 ('i') cannot be stored in test_rgba, a byte\n"},
		{"a byte refuses text", kNPubyte, "s", {npTestArgS("7")}, {9, 9, 9, 9}, "argument 1 ('s') cannot be stored in test_rgba, a byte\n"},
		{"a flag is set by any other number than 0", kNPboolXYZS, "fiif", {npTestArgF(0.5), npTestArgI(0), npTestArgI(-3), npTestArgF(0)}, {1, 0, 1, 0}, nullptr},
		{"a flag refuses text", kNPbool, "s", {npTestArgS("1")}, {9, 9, 9, 9}, "argument 1 ('s') cannot be stored in test_rgba, a flag\n"},
		{"a flag refuses NaN", kNPbool, "f", {NPoscArg{'f', NAN, nullptr}}, {9, 9, 9, 9}, "argument 1 ('f') cannot be stored in test_rgba, a flag\n"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// Every case starts from 9, a value no case stores, so an untouched byte can be told from
		// one set to 0 or 1.
		memset(bytes, 9, sizeof(bytes));
		NPmapItem target = {};
		target.elementPtr = bytes;
		target.dataType = c.dataType;
		target.element = element;
		target.oscAddress = address;
		target.elementSize = (int32_t)sizeof(bytes);
		NPstdoutCapture out;
		out.start();
		// Called directly because this row is not in the OSC table and no address lookup could
		// find it.
		npOscStore(data, &target, c.tags, c.args.data());
		std::string log = out.stop();
		for (int k = 0; k < 4; k++) EXPECT_EQ(bytes[k], c.expect[(size_t)k]) << "byte " << k;
		if (c.refusal) {
			EXPECT_EQ(npTestCount(log, "err 3239 - OSC /test/bytes: "), 1) << log;
			EXPECT_NE(log.find(std::string("err 3239 - OSC /test/bytes: ") + c.refusal), std::string::npos) << log;
		} else {
			EXPECT_EQ(log.find("err 3239"), std::string::npos) << log;
		}
	}
}

TEST_F(NPoscDispatchTest, StringsAreCutToTheSettingsSize)
{
	std::string longText(5000, 'u');
	dispatch("/np/io/browser_url", "s", {npTestArgS(longText.c_str())});
	// One place of the buffer is kept for the closing zero.
	EXPECT_EQ(strlen(data->io.url), (size_t)kNPurlMax - 1);
	dispatch("/mrmr/textinput/7", "s", {npTestArgS("https://example.org/id?")});
	// An exact match shows that the short text fully replaces the long one, with none of the old
	// characters behind it.
	EXPECT_STREQ(data->io.url, "https://example.org/id?");
	std::string log = dispatch("/mrmr/textinput/7/p-kv-iPhone", "i", {npTestArgI(5)});
	EXPECT_STREQ(data->io.url, "https://example.org/id?");
	EXPECT_NE(log.find("cannot be stored in /np/browser/1/url, a string"), std::string::npos) << log;
	// the null row takes nothing and reports nothing
	log = dispatch("/np/null", "i", {npTestArgI(7)});
	EXPECT_EQ(log.find("err 3239"), std::string::npos);
}

TEST_F(NPoscDispatchTest, EchoFollowsItsKind)
{
	struct Case { int kind; bool echoed; } cases[] = {{14, true}, {0, false}, {3, false}, {7, true}};
	for (const auto& c : cases) {
		data->io.osc.rxEchoKind = c.kind;
		// Empties the message queue, so queIndex afterwards counts this message alone.
		npMsgDrain(data);
		std::string log = dispatch("/1/fader2", "f", {npTestArgF(0.5)});
		EXPECT_EQ(log.find("RX OSC : /1/fader2\n") != std::string::npos, c.echoed) << c.kind;
		EXPECT_EQ(data->io.message.queIndex, c.echoed ? 1 : 0) << c.kind;
	}
	data->io.osc.rxEchoKind = 14;
	std::string log = dispatch("/no/such/item", "f", {npTestArgF(1.0)});
	// The whole log is compared: an unknown address prints this one line and no echo, although
	// echoing is on.
	EXPECT_EQ(log, "OSC Address: /no/such/item\n");
}

TEST_F(NPoscDispatchTest, ManyMessagesPrintOneLineEach)
{
	std::string log;
	for (int n = 0; n < 1000; n++) log += dispatch("/2/push5", "f", {npTestArgF(0.0)});
	EXPECT_EQ(npTestCount(log, "OSC elementB"), 0);
	// Newlines are counted over all the logs together, so an extra line is caught whatever its
	// text.
	EXPECT_EQ(npTestCount(log, "\n"), 1000) << log.substr(0, 400);
}

// Through a real packet: the listener keeps 256 arguments and the frame says so once.
TEST_F(NPoscDispatchTest, ArgumentsBeyondTheLimitAreLeftOut)
{
	NPtestOsc message("/1/fader1");
	// Each value equals its position, so the number left in the setting tells which argument was
	// stored last.
	for (int n = 1; n <= 300; n++) message.f((float)n);
	std::string log = deliver(message.bytes());
	EXPECT_EQ(data->io.background_rgba[0], 256.0f);	// the last one kept
	EXPECT_EQ(npTestCount(log, "warn 3237 - OSC /1/fader1: 300 arguments, the first 256 are used\n"), 1) << log;
	EXPECT_NE(log.find("RX OSC : /1/fader1"), std::string::npos);

	// arguments of tags this program does not read are stepped over whole, so a number
	// after a blob is still read as itself
	std::string blob = npTestOscInt(5) + std::string("abcde\0\0\0", 8);
	NPtestOsc mixed("/1/fader1");
	// The blob's five bytes are padded to eight and N has no bytes at all, so the float follows
	// directly. Both are refused with one report each, and 0.375 is stored.
	mixed.arg('b', blob).arg('N', "").f(0.375f);
	log = deliver(mixed.bytes());
	EXPECT_FLOAT_EQ(data->io.background_rgba[0], 0.375f);
	EXPECT_EQ(npTestCount(log, "err 3239 - OSC /1/fader1: argument "), 2) << log;
}

// The keyboard: key indices, the press and release tables, modifier states and the console
// hand-off.
#include <GL/freeglut.h>
#include "input/key.h"
#include "tests/ctrl_support.h"

namespace {

// Keyboard tests on the `data` that NPctrlTest supplies: they send events with an explicit
// modifier mask, then check the key record, the nodes, the console or the printed text.
class NPkeyTest : public NPctrlTest {
protected:
	// Sends a press and a release under the same mask and returns what both printed, so an empty
	// string means that neither event printed anything.
	std::string key(unsigned char c, int modifiers = 0)
	{
		NPstdoutCapture out;
		out.start();
		npKeyDownEvent(data, c, modifiers);
		npKeyUpEvent(data, c, modifiers);
		return out.stop();
	}
};

}  // namespace

TEST(NPkeyIndex, CharactersAndSpecialKeys)
{
	// Both characters of a key share one index ('a' and 'A' give 0, '1' and '!' give 18), and
	// indices do not follow character order: '6' is 22 but '5' is 23. The -1 rows cover characters
	// without a key, codes outside the byte range (-1 and 300), special keys without an index, a
	// modifier key, and kind 3, which is refused although 'a' is a valid character.
	struct Case { int kind; int code; int index; } cases[] = {
		{kNPkeyKindChar, 'a', 0}, {kNPkeyKindChar, 'A', 0}, {kNPkeyKindChar, 'b', 11},
		{kNPkeyKindChar, 'T', 17}, {kNPkeyKindChar, '1', 18}, {kNPkeyKindChar, '!', 18},
		{kNPkeyKindChar, '6', 22}, {kNPkeyKindChar, '^', 22}, {kNPkeyKindChar, '5', 23},
		{kNPkeyKindChar, '+', 24}, {kNPkeyKindChar, '_', 27}, {kNPkeyKindChar, '}', 30},
		{kNPkeyKindChar, '{', 33}, {kNPkeyKindChar, 13, 36}, {kNPkeyKindChar, '"', 39},
		{kNPkeyKindChar, ':', 41}, {kNPkeyKindChar, '|', 42}, {kNPkeyKindChar, '<', 43},
		{kNPkeyKindChar, '?', 44}, {kNPkeyKindChar, '>', 47}, {kNPkeyKindChar, 9, 48},
		{kNPkeyKindChar, ' ', 49}, {kNPkeyKindChar, '`', 50}, {kNPkeyKindChar, '~', 50},
		{kNPkeyKindChar, 127, 51}, {kNPkeyKindChar, 8, 52}, {kNPkeyKindChar, 27, 53},
		{kNPkeyKindChar, 1, -1}, {kNPkeyKindChar, 16, -1}, {kNPkeyKindChar, 200, -1},
		{kNPkeyKindChar, -1, -1}, {kNPkeyKindChar, 300, -1},
		{kNPkeyKindSpecial, GLUT_KEY_F1, 122}, {kNPkeyKindSpecial, GLUT_KEY_F4, 118},
		{kNPkeyKindSpecial, GLUT_KEY_F8, 100}, {kNPkeyKindSpecial, GLUT_KEY_LEFT, 123},
		{kNPkeyKindSpecial, GLUT_KEY_UP, 126}, {kNPkeyKindSpecial, GLUT_KEY_PAGE_DOWN, 121},
		{kNPkeyKindSpecial, GLUT_KEY_END, 119}, {kNPkeyKindSpecial, GLUT_KEY_F9, -1},
		{kNPkeyKindSpecial, GLUT_KEY_INSERT, -1}, {kNPkeyKindSpecial, kNPkeyShiftLeft, -1},
		{3, 'a', -1},
	};
	for (const Case& c : cases) EXPECT_EQ(npKeyIndex(c.kind, c.code), c.index) << c.kind << " " << c.code;
}

TEST_F(NPkeyTest, PressAndReleaseTables)
{
	// A 0 means no command. Motion keys pair a start with a stop, other keys have 0 for the
	// release, and the quote and F1 rows have an index but no command in either table, unlike a
	// key whose index is -1.
	struct Case { int kind; int code; int press; int release; } cases[] = {
		{kNPkeyKindChar, 'a', kNPcmdTranslateXMinus, kNPcmdTranslateXMinusStop},
		{kNPkeyKindChar, 'd', kNPcmdTranslateXPlus, kNPcmdTranslateXPlusStop},
		{kNPkeyKindChar, 'w', kNPcmdTranslateYPlus, kNPcmdTranslateYPlusStop},
		{kNPkeyKindChar, 'q', kNPcmdTranslateZMinus, kNPcmdTranslateZMinusStop},
		{kNPkeyKindChar, 'z', kNPcmdScaleRate, kNPcmdScaleStop},
		{kNPkeyKindChar, 'n', kNPcmdNew, 0}, {kNPkeyKindChar, 'x', kNPcmdAxes, 0},
		{kNPkeyKindChar, '7', kNPcmdDemo2, 0}, {kNPkeyKindChar, '`', kNPcmdSelectAll, 0},
		{kNPkeyKindChar, '/', kNPcmdDbMenu, 0}, {kNPkeyKindChar, ';', kNPcmdDbUpdate, 0},
		{kNPkeyKindChar, '\\', kNPcmdSubsample, 0}, {kNPkeyKindChar, 13, kNPcmdConsole, 0},
		{kNPkeyKindChar, 127, kNPcmdDelete, 0}, {kNPkeyKindChar, 8, kNPcmdDelete, 0},
		{kNPkeyKindChar, 27, kNPcmdFullscreen, 0}, {kNPkeyKindChar, 9, kNPcmdPin, 0},
		{kNPkeyKindChar, '\'', 0, 0}, {kNPkeyKindChar, 'm', kNPcmdConsoleSize, 0},
		{kNPkeyKindSpecial, GLUT_KEY_F4, kNPcmdScreenshot, 0},
		{kNPkeyKindSpecial, GLUT_KEY_F5, kNPcmdRecord, 0},
		{kNPkeyKindSpecial, GLUT_KEY_LEFT, kNPcmdPrev, kNPcmdPrevStop},
		{kNPkeyKindSpecial, GLUT_KEY_RIGHT, kNPcmdNext, kNPcmdNextStop},
		{kNPkeyKindSpecial, GLUT_KEY_UP, kNPcmdChild, kNPcmdChildStop},
		{kNPkeyKindSpecial, GLUT_KEY_DOWN, kNPcmdParent, kNPcmdParentStop},
		{kNPkeyKindSpecial, GLUT_KEY_F1, 0, 0},
	};
	const NPkey& k = data->io.key;
	for (const Case& c : cases) {
		int index = npKeyIndex(c.kind, c.code);
		// A row without an index has to end the test here, since -1 would read before the start of
		// the key map.
		ASSERT_GE(index, 0);
		EXPECT_EQ(k.keyMap[kNPkeyBankPress][index], c.press) << c.code;
		EXPECT_EQ(k.keyMap[kNPkeyBankRelease][index], c.release) << c.code;
	}
	// Banks other than press and release must be empty at every index, so a command put in one of
	// them fails here even if no row above names its key.
	for (int bank = 0; bank < kNPkeyBanks; bank++) {
		if (bank == kNPkeyBankPress || bank == kNPkeyBankRelease) continue;
		for (int i = 0; i < kNPkeyIndexMax; i++) ASSERT_EQ(k.keyMap[bank][i], 0);
	}
}

TEST_F(NPkeyTest, KeysIssueTheirCommands)
{
	EXPECT_EQ(key('n'), "New pin id: 34      level: 1\n");
	EXPECT_EQ(key('x'), "axes: XY\n");
	// The two strokes share one cycle: 'x' went to XY, and 'X' goes on to X from there, so their
	// order matters.
	EXPECT_EQ(key('X', kNPmodShift), "axes: X\n") << "a shifted letter is the same key";
	EXPECT_EQ(key('\''), "");
	NPstdoutCapture out;
	out.start();
	// F9 has no index, so neither of its events may print. F4 shares the capture because its
	// request is silent too and shows only in screenGrab.
	npSpecialDownEvent(data, GLUT_KEY_F9, 0);
	npSpecialUpEvent(data, GLUT_KEY_F9, 0);
	npSpecialDownEvent(data, GLUT_KEY_F4, 0);
	EXPECT_EQ(out.stop(), "");
	EXPECT_EQ(data->io.gl.screenGrab, 1);
}

TEST_F(NPkeyTest, AHeldThenDKeepsDsMotion)
{
	NPnode* pin = tree(0);
	select(pin);
	npKeyDownEvent(data, 'a', 0);
	EXPECT_FLOAT_EQ(pin->translate_rate.x, -0.05f);
	npKeyDownEvent(data, 'd', 0);
	// 'd' has replaced the motion of 'a' by now, so the late release of 'a' must leave the rate at
	// 0.05 until 'd' itself is released.
	npKeyUpEvent(data, 'a', 0);
	EXPECT_FLOAT_EQ(pin->translate_rate.x, 0.05f);
	npKeyUpEvent(data, 'd', 0);
	EXPECT_FLOAT_EQ(pin->translate_rate.x, 0.0f);
	npKeyDownEvent(data, 'A', kNPmodShift);	// Shift: same code, the coarse step
	EXPECT_FLOAT_EQ(pin->translate_rate.x, -0.5f);
}

// Alt and a move key turn the node; the letter's release stops the turn in whichever order
// the two keys are let go (key alt+d of xdotool lets Alt go first), and Alt pressed while a
// move is under way does not change what the release stops.
TEST_F(NPkeyTest, AReleaseStopsWhatItsPressStartedWhicheverKeyGoesFirst)
{
	NPnode* pin = tree(0);
	select(pin);
	struct Case {
		unsigned char letter;
		bool altAtPress, altAtRelease;
		// The pointer to member lets one loop check x, y or z, and `turn` says whether the axis is
		// read from rotate_rate or translate_rate.
		float NPfloatXYZ::*field;
		bool turn;
	} cases[] = {
		{'d', true, false, &NPfloatXYZ::y, true},	// Alt let go first
		{'d', true, true, &NPfloatXYZ::y, true},	// the letter first
		{'a', true, false, &NPfloatXYZ::y, true},
		{'s', true, false, &NPfloatXYZ::x, true},
		{'w', true, false, &NPfloatXYZ::x, true},
		{'q', true, false, &NPfloatXYZ::z, true},
		{'e', true, false, &NPfloatXYZ::z, true},
		{'d', false, true, &NPfloatXYZ::x, false},	// Alt pressed during a move
		{'w', false, true, &NPfloatXYZ::y, false},
	};
	for (const Case& c : cases) {
		npKeyDownEvent(data, c.letter, c.altAtPress ? kNPmodAlt : 0);
		const NPfloatXYZ& rate = c.turn ? pin->rotate_rate : pin->translate_rate;
		// Without this check a press that did nothing would pass the row, since the rate would be
		// zero anyway.
		ASSERT_NE(rate.*c.field, 0.0f) << c.letter << ": the press started a motion";
		npKeyUpEvent(data, c.letter, c.altAtRelease ? kNPmodAlt : 0);
		// Puts the recorded modifiers back to none, as when Alt is let go last, so that Alt from
		// this row's release does not reach the next row.
		npKeyModifiers(data, 0);
		EXPECT_EQ(rate.*c.field, 0.0f) << c.letter << " alt at press " << c.altAtPress
			<< ", at release " << c.altAtRelease;
		// Checks the other axes and the other kind of rate as well. For 'd' with Alt let go first,
		// a release taken as a plain 'd' would address translate_rate.x instead of the turn about
		// y.
		EXPECT_EQ(pin->rotate_rate.x + pin->rotate_rate.y + pin->rotate_rate.z, 0.0f) << c.letter;
		EXPECT_EQ(pin->translate_rate.x + pin->translate_rate.y + pin->translate_rate.z, 0.0f)
			<< c.letter;
	}
}

// A move key held while Return opens the console: its release still stops the move, while
// the keys typed into the console stop nothing.
TEST_F(NPkeyTest, AReleaseWithTheConsoleOpenStillStopsTheMotionItsPressStarted)
{
	NPnode* pin = tree(0);
	select(pin);
	NPstdoutCapture out;
	out.start();
	npKeyDownEvent(data, 'd', 0);
	npSpecialDownEvent(data, GLUT_KEY_RIGHT, 0);
	npKeyDownEvent(data, 13, 0);
	npKeyUpEvent(data, 13, 0);
	ASSERT_EQ(data->io.hud.console.mode, kNPconsoleModeCmd);
	npKeyUpEvent(data, 'd', 0);
	EXPECT_FLOAT_EQ(pin->translate_rate.x, 0.0f) << "the move stops";
	// The rate is set by hand to what a held 'a' gives, so a stop issued for the typed 'a' would
	// show as 0.
	pin->translate_rate.x = -0.05f;	// a motion of another key, then 'a' typed into the console
	npKeyDownEvent(data, 'a', 0);
	npKeyUpEvent(data, 'a', 0);
	EXPECT_FLOAT_EQ(pin->translate_rate.x, -0.05f) << "a typed letter stops nothing";
	EXPECT_EQ(std::string(data->io.hud.console.input), "a") << "the letter went to the console";
	npSpecialUpEvent(data, GLUT_KEY_RIGHT, 0);
	out.stop();
	EXPECT_EQ(data->io.hud.console.mode, kNPconsoleModeCmd);
	data->io.hud.console.mode = kNPconsoleModeOff;
}

TEST_F(NPkeyTest, ModifierKeysTrackEachSide)
{
	NPkey& k = data->io.key;
	// For a modifier's own key the mask describes the state before the event: the first Shift
	// press comes with 0 and still sets the flag, and the last release comes with kNPmodShift and
	// still clears it. The key itself has to override the mask.
	npSpecialDownEvent(data, kNPkeyShiftLeft, 0);
	EXPECT_EQ(k.shift, 1);
	npSpecialDownEvent(data, kNPkeyShiftRight, kNPmodShift);
	npSpecialUpEvent(data, kNPkeyShiftLeft, kNPmodShift);
	EXPECT_EQ(k.shift, 1) << "the right Shift is still held";
	npSpecialUpEvent(data, kNPkeyShiftRight, kNPmodShift);
	EXPECT_EQ(k.shift, 0);
	npSpecialDownEvent(data, kNPkeyAltRight, 0);
	EXPECT_EQ(k.alt, 1);
	npSpecialUpEvent(data, kNPkeyAltRight, kNPmodAlt);
	EXPECT_EQ(k.alt, 0);
	npSpecialDownEvent(data, kNPkeyCtrlLeft, 0);
	EXPECT_EQ(k.ctrl, 1);
	EXPECT_EQ(k.shift, 0);
}

// A Shift released while the window had no focus sends no release; the next key's event
// says Shift is up, so "1" loads scene 1 instead of saving over it.
TEST_F(NPkeyTest, AModifierReleasedOutsideTheWindowIsClearedByTheNextEvent)
{
	NPkey& k = data->io.key;
	npSpecialDownEvent(data, kNPkeyShiftLeft, 0);
	npSpecialDownEvent(data, kNPkeyAltLeft, kNPmodShift);
	ASSERT_EQ(k.shift, 1);
	ASSERT_EQ(k.alt, 1);
	NPstdoutCapture out;
	out.start();
	npKeyDownEvent(data, '1', 0);
	out.stop();
	EXPECT_EQ(k.shift, 0);
	EXPECT_EQ(k.alt, 0);
	// The left side's own record must be cleared with the combined flag, or a later press and
	// release of the right Shift could leave Shift counted as held.
	EXPECT_EQ(k.shiftLeft, 0);
	// and the other way: Shift pressed outside the window is seen held
	out.start();
	npKeyDownEvent(data, 'x', kNPmodShift | kNPmodCtrl);
	out.stop();
	EXPECT_EQ(k.shift, 1);
	EXPECT_EQ(k.ctrl, 1);
	npKeyUpEvent(data, 'x', 0);
	EXPECT_EQ(k.shift, 0);
}

TEST_F(NPkeyTest, ControlCharactersOfGlutAreNotModifierReleases)
{
	// Ctrl-P, Ctrl-Q and Ctrl-R arrive as characters 16, 17 and 18: unbound keys
	NPkey& k = data->io.key;
	// Shift stays held through the loop and each mask repeats it, so a cleared flag could only
	// come from the character itself.
	npSpecialDownEvent(data, kNPkeyShiftLeft, 0);
	for (unsigned char c : {16, 17, 18}) {
		NPstdoutCapture out;
		out.start();
		npKeyUpEvent(data, c, kNPmodShift | kNPmodCtrl);
		EXPECT_EQ(out.stop(), "");
		EXPECT_EQ(k.shift, 1) << (int)c;
	}
}

TEST_F(NPkeyTest, WithTheConsoleOpenKeysGoToTheConsole)
{
	tree(0);
	int roots = data->map.nodeRootCount;
	data->io.hud.console.mode = kNPconsoleModeCmd;
	EXPECT_EQ(key('n'), "");
	EXPECT_EQ(data->map.nodeRootCount, roots) << "typing n creates no node";
	NPconsole& console = data->io.hud.console;
	// The cursor is put back before the typed 'n' and the input marked as selected, so that Right
	// has both to move and to drop the selection.
	console.inputSelected = 1;
	console.cursor = 0;
	npSpecialDownEvent(data, GLUT_KEY_RIGHT, 0);
	EXPECT_EQ(console.cursor, 1) << "after the n typed";
	EXPECT_EQ(console.inputSelected, 0);
	console.mode = kNPconsoleModeMenu;
	console.menuItemCount = 45;	// three pages
	console.menuPage = 0;
	npSpecialDownEvent(data, GLUT_KEY_UP, 0);
	EXPECT_EQ(console.menuPage, 2) << "up from the first page to the last";
	npSpecialDownEvent(data, GLUT_KEY_DOWN, 0);
	EXPECT_EQ(console.menuPage, 0) << "down from the last page to the first";
	NPnode* cur = data->map.currentNode;
	// F4 and the release of Left both have commands in the tables, yet with the menu open they
	// must change neither the screenshot flag nor the current node. No press of Left came before,
	// so its release has nothing to stop.
	npSpecialDownEvent(data, GLUT_KEY_F4, 0);
	npSpecialUpEvent(data, GLUT_KEY_LEFT, 0);
	EXPECT_EQ(data->io.gl.screenGrab, 0);
	EXPECT_EQ(data->map.currentNode, cur);
	console.mode = kNPconsoleModeOff;
}

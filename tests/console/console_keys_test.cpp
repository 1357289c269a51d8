// The console's keys and its input display: typing at the caret, the mark, the length
// limit, Escape, and the input laid over the newest lines of the ring with the caret place.
#include "tests/console/console_support.h"

namespace {

// Text whose characters tell their position apart.
std::string npPattern(int length)
{
	std::string s;
	for (int i = 0; i < length; i++) s += (char)('a' + i % 26);
	return s;
}

}  // namespace

TEST_F(NPconsoleTest, ReturnOpensTheCommandConsoleAndCommandTwentyClosesIt)
{
	std::string log = open();
	EXPECT_NE(log.find("+------------------------ COMMAND CONSOLE --------------------------+\n"
		"+------- Type 'help' and press Enter to get list of commands -------+\n>\n>\n"),
		std::string::npos) << log;
	EXPECT_EQ(console().inputShown, 1);
	EXPECT_EQ(input(), "");
	log = run(kNPcmdConsole);
	EXPECT_EQ(log, "Exit Console Mode\nKeyboard: Game Mode\n");
	EXPECT_EQ(console().mode, kNPconsoleModeOff);
	EXPECT_EQ(console().inputShown, 0);
}

TEST_F(NPconsoleTest, TypingBackspaceAndTheCaretKeys)
{
	open();
	type("abc");
	EXPECT_EQ(input(), "abc");
	EXPECT_EQ(console().cursor, 3);
	special(GLUT_KEY_LEFT);
	special(GLUT_KEY_LEFT);
	type("X");
	EXPECT_EQ(input(), "aXbc");
	EXPECT_EQ(console().cursor, 2);
	type("\b");
	EXPECT_EQ(input(), "abc");
	EXPECT_EQ(console().cursor, 1);
	type("\b\b");
	EXPECT_EQ(input(), "bc") << "Backspace at the start does nothing";
	EXPECT_EQ(console().cursor, 0);
	for (int i = 0; i < 5; i++) special(GLUT_KEY_RIGHT);
	EXPECT_EQ(console().cursor, 2) << "the caret stays within the text";
	type("\b");
	EXPECT_EQ(input(), "b") << "at the end the last character is cut";
	npConsoleKey('z', 3, data);	// a kind that is neither typing nor an arrow
	EXPECT_EQ(input(), "b");
}

TEST_F(NPconsoleTest, MarkedInputIsReplacedByTypingAndEmptiedByBackspace)
{
	// the database menu echoes a refused entry back marked, so it can be typed over
	open();
	console().mode = kNPconsoleModeMenu;
	struct Case { const char* keys; int special; int modifiers; const char* input; int cursor; } cases[] = {
		{"x", 0, 0, "x", 1},
		{"\b", 0, 0, "", 0},
		{"", GLUT_KEY_LEFT, 0, "hello", 0},	// the mark goes, the caret to the start
		{"", GLUT_KEY_LEFT, kNPmodShift, "hello", 4},	// with Shift only back by one
	};
	for (const Case& c : cases) {
		NPstdoutCapture out;
		out.start();
		npConsolePrompt(data, &console());
		out.stop();
		type("hello");
		out.start();
		npConsoleEcho(data, &console());
		EXPECT_EQ(out.stop(), ">hello\n");
		ASSERT_EQ(console().inputSelected, 1);
		if (c.special) special(c.special, c.modifiers);
		else type(c.keys);
		EXPECT_EQ(input(), c.input) << c.keys << c.special;
		EXPECT_EQ(console().cursor, c.cursor) << c.keys << c.special;
		EXPECT_EQ(console().inputSelected, 0) << "every key drops the mark";
	}
	console().mode = kNPconsoleModeOff;
}

TEST_F(NPconsoleTest, TypingStopsPastTheLimitAndAFullInputDropsItsLastCharacter)
{
	open();
	std::string paste(5000, 'p');
	type(paste);
	EXPECT_EQ(input().size(), 4094u) << "characters are taken while the caret is at 4093 or before";
	EXPECT_EQ(console().cursor, 4094);

	std::string full = npPattern(kNPconsoleInputMax);
	memcpy(console().input, full.data(), full.size());
	console().input[kNPconsoleInputMax] = '\0';
	console().cursor = 10;
	type("X");
	std::string expect = full.substr(0, 10) + "X" + full.substr(10, kNPconsoleInputMax - 11);
	EXPECT_EQ(input(), expect);
	EXPECT_EQ(console().cursor, 11);
}

TEST_F(NPconsoleTest, AnInputOfTwoHundredCharactersTakesThreeLinesWithTheCaretOnItsOwn)
{
	open();
	drain();
	std::string text = npPattern(200);
	type(text);
	EXPECT_EQ(ringLine(2), ">" + text.substr(0, 79));
	EXPECT_EQ(ringLine(1), text.substr(79, 80));
	EXPECT_EQ(ringLine(0), text.substr(159));
	EXPECT_EQ(ringLine(0).size(), 41u);
	EXPECT_EQ(ringLine(4), ">") << "the line two above the input";
	// rows count up from the newest line; a caret at the start of a line is in its cell 0
	struct Case { int cursor; int row; int column; } cases[] = {
		{200, 0, 41}, {0, 2, 1}, {78, 2, 79}, {79, 1, 0}, {100, 1, 21}, {158, 1, 79}, {159, 0, 0},
	};
	for (const Case& c : cases) {
		console().cursor = c.cursor;
		npConsoleShowInput(data, &console());
		EXPECT_EQ(console().cursorRow, c.row) << "caret " << c.cursor;
		EXPECT_EQ(console().cursorColumn, c.column) << "caret " << c.cursor;
	}
}

TEST_F(NPconsoleTest, TheInputWrapsRoundTheRingStart)
{
	open();
	drain();
	console().lineIndex = 1;
	std::string text = npPattern(200);
	type(text);
	EXPECT_EQ(std::string(console().line[39]), ">" + text.substr(0, 79));
	EXPECT_EQ(std::string(console().line[0]), text.substr(79, 80));
	EXPECT_EQ(std::string(console().line[1]), text.substr(159));
	EXPECT_EQ(std::string(console().line[37]), ">");
	EXPECT_EQ(input(), text) << "nothing was written before the ring";
}

TEST_F(NPconsoleTest, APasteLongerThanTheRingShowsItsLastLinesAndTheCaretLine)
{
	open();
	drain();
	const NPconsole before = console();
	std::string paste = npPattern(5000);
	type(paste);
	std::string text = paste.substr(0, 4094);
	ASSERT_EQ(input(), text) << "the input is whole: no line was written over it";
	// 4,094 characters take 52 lines; the newest 38 are shown, the two above stay free
	EXPECT_EQ(ringLine(0), text.substr(51 * 80 - 1));
	EXPECT_EQ(ringLine(37), text.substr(14 * 80 - 1, 80));
	EXPECT_EQ(ringLine(39), ">");
	EXPECT_EQ(console().cursorRow, 0);
	EXPECT_EQ(console().cursorColumn, 15);
	EXPECT_EQ(console().tagNode, before.tagNode);
	EXPECT_EQ(console().tagNodeId, before.tagNodeId);
	EXPECT_EQ(console().size, before.size);

	// the caret at the start: the lines from the first one on are shown
	console().cursor = 0;
	npConsoleShowInput(data, &console());
	EXPECT_EQ(ringLine(37), ">" + text.substr(0, 79));
	EXPECT_EQ(ringLine(0), text.substr(37 * 80 - 1, 80));
	EXPECT_EQ(console().cursorRow, 37);
	EXPECT_EQ(console().cursorColumn, 1);
	EXPECT_EQ(input(), text);
}

TEST_F(NPconsoleTest, EscapeLeavesAndKeysIssueCommandsAgain)
{
	open();
	int roots = data->map.nodeRootCount;
	type("n");
	EXPECT_EQ(data->map.nodeRootCount, roots) << "n is typed, not a new node";
	EXPECT_EQ(type("\x1b"), "Leave Console\nKeyboard: Game Mode\n");
	EXPECT_EQ(console().mode, kNPconsoleModeOff);
	EXPECT_EQ(console().inputShown, 0);
	std::string log = type("n");
	EXPECT_NE(log.find("New pin id:"), std::string::npos) << log;
}

TEST_F(NPconsoleTest, UpAndDownRunTheInputAsEnterDoes)
{
	open();
	for (int key : {GLUT_KEY_DOWN, GLUT_KEY_UP}) {
		type("sel 5:4");
		std::string log = special(key);
		EXPECT_NE(log.find("Unknown Range: sel 5:4\n"), std::string::npos) << log;
		EXPECT_EQ(input(), "");
	}
}

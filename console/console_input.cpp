// The console's keys: typing into the input line, Backspace, Enter, Escape, the caret keys
// and, in the database menu, the page keys.
#include <string.h>
#include "console/console_internal.h"
#include "core/data.h"

// Turns key presses into edits of the input line, caret moves, or calls to the command and menu
// code. npConsoleKey is the way in: it ignores keys while the console is off, brings the caret
// into the text, takes the mark off the input and passes its old state down as `marked`. Typed
// characters and arrow keys then go separate ways, and the console mode decides what Enter and the
// vertical arrows do. The edit helpers index the buffer by the caret without checking it against
// the text length, so they rely on that clamp having run.
static int npConsoleInputLength(const NPconsole* console)
{
	return (int)strnlen(console->input, kNPconsoleInputMax);
}

static void npConsoleBackspace(NPconsole* console, bool marked)
{
	if (console->cursor <= 0) return;
	if (marked) {
		npConsoleInputEmpty(console);
		return;
	}
	int length = npConsoleInputLength(console);
	int at = console->cursor - 1;
	// The count takes the terminator along. With "abcd" and the caret at 2, `at` is 1 and three
	// bytes move, giving "acd" with the caret at 1.
	memmove(console->input + at, console->input + at + 1, (size_t)(length - at));
	console->input[length - 1] = '\0';
	console->cursor = at;
}

static void npConsoleType(NPconsole* console, int character, bool marked)
{
	if (marked) npConsoleInputEmpty(console);
	// Tested after a marked input has been emptied, so the limit applies to the caret as it stands
	// then, not to where it was in the replaced text.
	if (console->cursor > kNPconsoleTypeCaretMax) return;
	int length = npConsoleInputLength(console);
	int at = console->cursor;
	if (at >= length) {
		console->input[length] = (char)character;
		console->input[length + 1] = '\0';
		console->cursor = length + 1;
		return;
	}
	// inside the text the rest moves right; a full buffer drops its last character
	int grown = length < kNPconsoleInputMax ? length + 1 : kNPconsoleInputMax;
	// With "abd" and the caret at 2, typing 'c' makes `grown` 4: one byte moves right, 'c' lands
	// at index 2 and the terminator at 4, giving "abcd" with the caret at 3.
	memmove(console->input + at + 1, console->input + at, (size_t)(grown - at - 1));
	console->input[at] = (char)character;
	console->input[grown] = '\0';
	console->cursor = at + 1;
}

static void npConsoleEnter(NPdata* data, NPconsole* console)
{
	if (console->mode == kNPconsoleModeCmd || console->mode == kNPconsoleModeTag)
		npConsoleCommand(console, data);
	else if (console->mode == kNPconsoleModeMenu)
		npConsoleDbCommand(data, console);
}

static void npConsoleEscape(NPdata* data, NPconsole* console)
{
	console->mode = kNPconsoleModeOff;
	console->inputShown = 0;
	npConsoleMenuRelease(console);
	npPostMsg(data, "Leave Console", kNPmsgStatus);
	npPostMsg(data, "Keyboard: Game Mode", kNPmsgStatus);
}

static void npConsoleTypedKey(NPdata* data, NPconsole* console, int character, bool marked)
{
	switch (character) {
	case kNPconsoleKeyBackspace:
		npConsoleBackspace(console, marked);
		npConsoleShowInput(data, console);
		break;
	case kNPconsoleKeyEnter:
		npConsoleEnter(data, console);
		break;
	case kNPconsoleKeyEscape:
		npConsoleEscape(data, console);
		break;
	default:
		npConsoleType(console, character, marked);
		npConsoleShowInput(data, console);
		break;
	}
}

static void npConsoleCaretLeft(NPdata* data, NPconsole* console, bool marked)
{
	// An unshifted left arrow on a marked input jumps to its start: from caret 8 it goes to 0,
	// while with shift held it goes to 7.
	if (marked && !data->io.key.shift) console->cursor = 0;
	else if (console->cursor > 0) console->cursor--;
	npConsoleShowInput(data, console);
}

static void npConsoleCaretRight(NPdata* data, NPconsole* console)
{
	console->cursor++;
	npConsoleShowInput(data, console);	// keeps the caret within the text
}

static void npConsoleArrowKey(NPdata* data, NPconsole* console, int character, bool marked)
{
	bool down = character == kNPconsoleArrowDown;
	switch (character) {
	case kNPconsoleArrowRight:
		npConsoleCaretRight(data, console);
		break;
	case kNPconsoleArrowLeft:
		npConsoleCaretLeft(data, console, marked);
		break;
	case kNPconsoleArrowDown:
	case kNPconsoleArrowUp:
		// The vertical arrows depend on the mode: in tag mode, down acts as right and up as left,
		// and in the database menu they turn one page forward or back.
		if (console->mode == kNPconsoleModeCmd) npConsoleCommand(console, data);
		else if (console->mode == kNPconsoleModeTag && down) npConsoleCaretRight(data, console);
		else if (console->mode == kNPconsoleModeTag) npConsoleCaretLeft(data, console, marked);
		else if (console->mode == kNPconsoleModeMenu) npConsoleDbMenuPage(data, console, down ? 1 : -1);
		break;
	default:
		break;
	}
}

void npConsoleKey(int character, int kind, NPdata* data)
{
	data = npData(data);
	if (!data) return;
	NPconsole* console = &data->io.hud.console;
	if (console->mode == kNPconsoleModeOff) return;
	int length = npConsoleInputLength(console);
	if (console->cursor < 0) console->cursor = 0;
	if (console->cursor > length) console->cursor = length;
	// every key drops the mark unless it sets it anew (an entry that reloads a title or
	// echoes a refused line marks it again)
	bool marked = console->inputSelected != 0;
	// The old mark is saved first because the handlers need it to tell replacing the whole input
	// from editing within it. Clearing it after they ran would undo a mark they had just set.
	console->inputSelected = 0;
	if (kind == kNPconsoleKeyTyped) npConsoleTypedKey(data, console, character, marked);
	else if (kind == kNPconsoleKeyArrow) npConsoleArrowKey(data, console, character, marked);
}

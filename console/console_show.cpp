// The input display: the input written over the newest lines of the line ring, ">" before
// its first character, and the caret's row and column for the drawing.
#include <stdio.h>
#include <string.h>
#include "console/console_internal.h"
#include "core/data.h"
#include "scene/tag.h"

// Ring index `back` lines before the newest; C's % keeps the sign of a negative operand.
static int npConsoleRingLine(const NPconsole* console, int back)
{
	int i = (console->lineIndex - back) % kNPconsoleLineMax;
	return i < 0 ? i + kNPconsoleLineMax : i;
}

static void npConsoleSetLine(NPconsole* console, int back, const char* text, int length)
{
	char* line = console->line[npConsoleRingLine(console, back)];
	if (length > kNPconsoleCharPerLine) length = kNPconsoleCharPerLine;
	if (length < 0) length = 0;
	memcpy(line, text, (size_t)length);
	memset(line + length, 0, (size_t)(kNPconsoleCharPerLine + 1 - length));
}

// Line `index` of the input as the display cuts it: ">" and the first width - 1 characters,
// then width characters a line.
static void npConsoleInputLine(NPconsole* console, int index, int width, int length, int back)
{
	char text[kNPconsoleCharPerLine + 1];
	int n = 0;
	int from;
	if (index == 0) {
		text[n++] = '>';
		from = 0;
	} else {
		from = index * width - 1;
	}
	for (int c = from; c < length && n < width; c++) text[n++] = console->input[c];
	npConsoleSetLine(console, back, text, n);
}

void npConsoleShowInput(NPdata* data, NPconsole* console)
{
	data = npData(data);
	if (!console || console->mode == kNPconsoleModeOff) return;
	int length = (int)strnlen(console->input, kNPconsoleInputMax);
	if (console->cursor < 0) console->cursor = 0;
	if (console->cursor > length) console->cursor = length;

	NPnode* node = nullptr;
	if (console->mode == kNPconsoleModeTag) {
		node = npConsoleTagNode(data, console);
		if (!node) return;	// the edit ended: nothing of it is shown any more
		npConsoleTagFollow(data, console, node);
	}

	int width = console->lineWidth;
	if (width < 2 || width > kNPconsoleCharPerLine) width = kNPconsoleCharPerLine;
	int lines = (length + 1) / width + 1;
	int caretLine = (console->cursor + 1) / width;
	// an input longer than the ring shows its last lines, or the lines from the caret's on
	// when the caret is further up
	int shown = lines < kNPconsoleInputLineMax ? lines : kNPconsoleInputLineMax;
	int first = lines - shown;
	if (caretLine < first) first = caretLine;
	for (int i = 0; i < shown; i++)
		npConsoleInputLine(console, first + i, width, length, shown - 1 - i);
	npConsoleSetLine(console, shown + 1, ">", 1);
	if (node && node->tag) {
		char text[48];
		int n = snprintf(text, sizeof(text), ">record_id: %d", node->tag->record_id);
		npConsoleSetLine(console, shown, text, n);
	}
	// rows are counted up from the newest line, where the drawing starts
	console->cursorRow = first + shown - 1 - caretLine;
	console->cursorColumn = console->cursor + 1 - caretLine * width;
}

// The console box: its layout from the window size and hud_level, the newest message lines
// of the console ring and the input cursor. The typing itself is the console's.
#include <string.h>
#include <GL/gl.h>
#include "core/data.h"
#include "render/hud.h"

int npConsoleShownLines(int level, int mode)
{
	static const int kNPlines[kNPhudLevelMax + 1] = {0, 1, 3, kNPconsoleLineMax};
	if (mode == kNPconsoleModeMenu) return kNPconsoleLineMax;
	level = level < 0 ? 0 : level > kNPhudLevelMax ? kNPhudLevelMax : level;
	return kNPlines[level];
}

void npConsoleLayout(NPdata* data)
{
	data = npData(data);
	NPconsole* console = &data->io.hud.console;
	NPconsoleView* view = &data->io.hud.consoleView;
	// a globals file or an old command may have stored any number
	console->hud_level = npHudLevel(console);
	const int32_t* size = data->io.gl.windowSize;
	view->origin[0] = (float)view->position[0] - 0.5f * (float)size[0];
	view->origin[1] = (float)view->position[1] - 0.5f * (float)size[1];
	int lines = npConsoleShownLines(console->hud_level, kNPconsoleModeOff);
	if (lines > 0) view->boxHeight = lines * kNPhudLineHeight + 8;
}

// The caret on blinking frames; otherwise the mark over a selected input. Both invert
// what is under them, so they are drawn alone with the colour logic operation on.
static void npDrawConsoleCursor(NPdata* data, const NPconsole* console, NPubyteRGBA text,
	float x, float y)
{
	float column = (float)(console->cursorColumn * kNPhudCharWidth);
	if (!data->io.blink && !console->inputSelected) return;
	npHudFlush(data);
	glEnable(GL_COLOR_LOGIC_OP);
	glLogicOp(GL_XOR);
	if (data->io.blink) {
		npHudText(data, x + column, y + (float)(console->cursorRow * kNPhudLineHeight), "_", 1, text);
		npHudFlush(data);
		glDisable(GL_COLOR_LOGIC_OP);
		return;
	}
	npHudQuad(data, x + 7.0f, y - 4.0f, x + column, y + 12.0f, NPubyteRGBA{255, 255, 255, 255});
	npHudFlush(data);
	glDisable(GL_COLOR_LOGIC_OP);
	npHudQuad(data, x + 7.0f, y - 4.0f, x + column, y + 12.0f, NPubyteRGBA{0, 0, 0, 64});
}

void npDrawConsole(NPdata* data)
{
	if (data->io.gl.pickRender) return;
	const NPconsole* console = &data->io.hud.console;
	const NPconsoleView* view = &data->io.hud.consoleView;
	int level = npHudLevel(console);
	if (level == 0 && console->mode == kNPconsoleModeOff) return;
	int n = npConsoleShownLines(level, console->mode);

	// the layout keeps the box's corner from the window centre
	float x = view->origin[0] + 0.5f * (float)data->io.gl.windowSize[0];
	float y = view->origin[1] + 0.5f * (float)data->io.gl.windowSize[1];
	float height = (float)(n * kNPhudLineHeight + 8);
	npHudQuad(data, x, y, x + (float)view->width, y + height, view->backColor);
	x += 4.0f;
	y += 7.0f;
	// the newest line at the bottom; the ring index wraps from 0 back to 39
	int newest = console->lineIndex;
	for (int i = 0; i < n; i++) {
		int index = ((newest - i) % kNPconsoleLineMax + kNPconsoleLineMax) % kNPconsoleLineMax;
		const char* line = console->line[index];
		npHudText(data, x, y + (float)(i * kNPhudLineHeight), line,
			(int)strnlen(line, kNPconsoleCharPerLine), view->textColor);
	}
	if (console->inputShown) npDrawConsoleCursor(data, console, view->textColor, x, y);
}

// The console record: mode, size level and the ring of the last forty lines.
#include <string.h>
#include "core/data.h"

void npInitConsole(NPdata* data)
{
	NPconsole* console = &data->io.hud.console;
	console->mode = kNPconsoleModeOff;
	console->hud_level = 2;
	memset(console->line, 0, sizeof(console->line));
	console->lineIndex = 0;
	console->menuPage = 0;
	console->menuItemCount = 0;
	console->inputShown = 0;
	console->inputSelected = 0;
	console->cursor = 0;
	console->size = (int32_t)sizeof(NPconsole);
}

void npConsoleUpdate(NPdata* data)
{
	NPconsole* console = &data->io.hud.console;
	if (console->mode == kNPconsoleModeTag) npConsoleShowInput(data, console);
}

void npConsoleShowInput(NPdata* data, NPconsole* console)
{
	(void)data;
	(void)console;
}

void npConsoleKey(int character, int kind, NPdata* data)
{
	(void)character;
	(void)kind;
	(void)data;
}

void npConsoleCommand(NPconsole* console, NPdata* data)
{
	(void)console;
	(void)data;
}

void npConsoleCmd(NPdata* data, NPconsole* console)
{
	(void)data;
	(void)console;
}

void npConsoleInputReset(NPconsole* console, NPdata* data)
{
	(void)console;
	(void)data;
}

void npConsoleExit(NPconsole* console, NPdata* data)
{
	(void)console;
	(void)data;
}

void npConsoleDbMenuOpen(NPdata* data)
{
	(void)data;
}

void npConsoleDbMenu(NPdata* data, NPconsole* console)
{
	(void)data;
	(void)console;
}

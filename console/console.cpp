// The console record: opening and leaving the console, its banners, and the input line
// made ready for each entry.
#include <stdio.h>
#include <string.h>
#include "console/console_internal.h"
#include "core/data.h"
#include "db/db.h"
#include "scene/tag.h"

// Drives the console by its mode field, which decides the banner, what the input line starts with
// and whether anything is shown. npConsoleCmd chooses tag or command mode, then npConsoleMenu
// clears the text, posts the banner and ends in npConsoleInputReset, which prepares and shows the
// input. The mode has to be set before either of those two runs, since both branch on it. All
// state sits in the one NPconsole inside the data record, so npConsoleFree releases only the menu
// hanging from it.
void npInitConsole(NPdata* data)
{
	NPconsole* console = &data->io.hud.console;
	console->mode = kNPconsoleModeOff;
	console->hud_level = 2;
	console->menuPick = nullptr;
	console->menu = nullptr;
	console->menuPage = 0;
	console->menuItemCount = 0;
	console->inputSelected = 0;
	console->cursorRow = 0;
	console->cursorColumn = 0;
	console->inputShown = 0;
	console->lineCount = kNPconsoleLineMax;
	console->lineWidth = kNPconsoleCharPerLine;
	console->lineIndex = 0;
	memset(console->input, 0, sizeof(console->input));
	console->cursor = 0;
	memset(console->line, 0, sizeof(console->line));
	console->tagNode = nullptr;
	console->tagNodeId = 0;
	console->tagMissingPosted = 0;
	console->size = (int32_t)sizeof(NPconsole);
}

void npConsoleFree(NPdata* data)
{
	if (!data) return;
	npConsoleMenuRelease(&data->io.hud.console);
}

void npConsoleUpdate(NPdata* data)
{
	NPconsole* console = &data->io.hud.console;
	// a tool click closes the console by its mode alone; the menu goes with it
	if (console->mode != kNPconsoleModeMenu && console->menu) npConsoleMenuRelease(console);
	if (console->mode == kNPconsoleModeTag) npConsoleShowInput(data, console);
}

// The mode is left alone here, because npConsoleMenu still picks its banner by it after the wipe.
void npConsoleClear(NPconsole* console)
{
	npConsoleInputEmpty(console);
	console->cursorRow = 0;
	console->cursorColumn = 0;
	memset(console->line, 0, sizeof(console->line));
}

void npConsoleCmd(NPdata* data, NPconsole* console)
{
	data = npData(data);
	if (!console) {
		npPostMsg(data, "err 4284 - null console ptr, npConsoleCmd", kNPmsgErr);
		return;
	}
	// The tag tool forces tag mode whatever the console was doing. With another tool, a console
	// already in tag mode stays in it, while off or menu becomes command mode.
	if (data->io.mouse.tool == kNPtoolTag) {
		data->map.previousNode = data->map.currentNode;
		console->mode = kNPconsoleModeTag;
		console->inputShown = 1;
	}
	if (console->mode == kNPconsoleModeTag) {
		console->inputSelected = 1;
		npConsoleTagBegin(data, console);
	} else {
		console->mode = kNPconsoleModeCmd;
	}
	npConsoleMenu(data, console);
}

void npConsoleMenu(NPdata* data, NPconsole* console)
{
	data = npData(data);
	if (!console) {
		npPostMsg(data, "err 4284 - null console ptr, npConsoleMenu", kNPmsgErr);
		return;
	}
	// Clearing comes before the banners: it zeroes the line buffer, so banner text already held
	// there would be lost.
	npConsoleClear(console);
	if (console->mode == kNPconsoleModeCmd) {
		npPostMsg(data, "+------------------------ COMMAND CONSOLE --------------------------+", kNPmsgConsole);
		npPostMsg(data, "+------- Type 'help' and press Enter to get list of commands -------+", kNPmsgConsole);
	} else if (console->mode == kNPconsoleModeTag) {
		npPostMsg(data, "+------------------------- TEXT TAG EDIT ---------------------------+", kNPmsgConsole);
	} else {
		npPostMsg(data, "+---------------------------- CONSOLE ------------------------------+", kNPmsgConsole);
	}
	npPostMsg(data, ">", kNPmsgConsole);
	npConsoleInputReset(console, data);
}

void npConsoleExit(NPconsole* console, NPdata* data)
{
	data = npData(data);
	if (!console) return;
	console->mode = kNPconsoleModeOff;
	console->inputShown = 0;
	npConsoleMenuRelease(console);
	npPostMsg(data, "Exit Console Mode", kNPmsgStatus);
	npPostMsg(data, "Keyboard: Game Mode", kNPmsgStatus);
}

void npConsoleInputReset(NPconsole* console, NPdata* data)
{
	data = npData(data);
	if (console->mode == kNPconsoleModeTag) {
		NPnode* node = npConsoleTagNode(data, console);
		if (node && node->tag) {
			// A title of kNPconsoleInputMax - 1 characters is the longest one loaded. A longer one
			// is reported and not copied, so the input keeps what it held.
			if (strlen(node->tag->title) > kNPconsoleInputMax - 1) {
				npPostMsg(data, "err 7373 - title exceeds kNPconsoleInputMax", kNPmsgErr);
			} else {
				npConsoleInputSet(console, node->tag->title);
				console->inputSelected = 1;
			}
		}
		// the edit may have ended just now: then there is nothing more to show
		if (console->mode != kNPconsoleModeTag) return;
	} else if (console->mode == kNPconsoleModeCmd) {
		npPostMsg(data, ">", kNPmsgConsole);
		npConsoleInputEmpty(console);
	} else {
		return;	// no console open: no input line to show
	}
	console->inputShown = 1;
	npConsoleShowInput(data, console);
}

void npConsoleEcho(NPdata* data, NPconsole* console)
{
	data = npData(data);
	console->inputSelected = 1;
	// The two extra bytes hold the '>' and the terminator around a full input. The copy is made
	// before the reset below, which empties the input in command mode.
	char text[kNPconsoleInputMax + 2];
	snprintf(text, sizeof(text), ">%s", console->input);
	npPostMsg(data, text, kNPmsgConsole);
	npConsoleInputReset(console, data);
}

// In tag mode the emptied input does not stay empty when the node has a tag whose title fits: the
// reset loads that title again.
void npConsolePrompt(NPdata* data, NPconsole* console)
{
	data = npData(data);
	npPostMsg(data, ">", kNPmsgConsole);
	npConsoleInputEmpty(console);
	console->cursorColumn = 1;
	npConsoleInputReset(console, data);
}

// The in-window command console: its record lives in the HUD block of the data record.
#pragma once

#include <stdint.h>

constexpr int kNPconsoleLineMax = 40;
constexpr int kNPconsoleCharPerLine = 80;

enum {
	kNPconsoleModeOff = 0,
	kNPconsoleModeCmd = 1,
	kNPconsoleModeTag = 2,
	kNPconsoleModeMenu = 4	// the database menu: ordinary messages are not queued
};

// npConsoleKey kinds: a typed character, or an arrow key passed as '{' '|' '}' '~'
constexpr int kNPconsoleKeyTyped = 5;
constexpr int kNPconsoleKeyArrow = 7;

struct NPconsole {
	int32_t mode;
	int32_t hud_level;
	int32_t menuPage;	// page of the database menu, 20 items a page
	int32_t menuItemCount;	// items of the database menu shown
	uint8_t inputShown;	// the input line is shown
	int32_t inputSelected;	// the whole input is marked
	int32_t cursor;	// caret index in the input
	int32_t cursorRow;	// where the HUD draws the caret, set by the input display
	int32_t cursorColumn;
	char line[kNPconsoleLineMax][kNPconsoleCharPerLine + 1];
	int32_t lineIndex;	// index of the line written last
	int32_t size;
};

// Subsystem hooks. All run on the main thread.
// npInitConsole: record defaults, with the HUD block.
// npConsoleUpdate: per frame; while a text tag is being edited, its label follows the input.
void npInitConsole(struct NPdata* data);
void npConsoleUpdate(struct NPdata* data);
// The input display: the console's input line, and the edited tag's title in tag mode.
void npConsoleShowInput(struct NPdata* data, NPconsole* console);

// Entry points of the keyboard and the control commands (main thread). The console's
// typing, command words and database menu arrive with the console code; until then the
// console never opens, so keys stay with the key tables.
void npConsoleKey(int character, int kind, struct NPdata* data);
void npConsoleCommand(NPconsole* console, struct NPdata* data);
void npConsoleCmd(struct NPdata* data, NPconsole* console);
void npConsoleExit(NPconsole* console, struct NPdata* data);
void npConsoleDbMenuOpen(struct NPdata* data);
void npConsoleDbMenu(struct NPdata* data, NPconsole* console);

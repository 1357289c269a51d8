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

struct NPconsole {
	int32_t mode;
	int32_t hud_level;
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

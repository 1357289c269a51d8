// The in-window command console: its record lives in the HUD block of the data record.
// The console takes typing in three modes: the command console, the text tag editor and
// the database menu. Drawing it is the HUD's; everything else is here.
#pragma once

#include <stdint.h>

struct NPdata;
struct NPnode;
struct NPdbMenu;

constexpr int kNPconsoleLineMax = 40;
constexpr int kNPconsoleCharPerLine = 80;
// Input buffer characters; the buffer holds one more byte for the terminator.
constexpr int kNPconsoleInputMax = 4096;
// Typing stops once the caret is beyond this index.
constexpr int kNPconsoleTypeCaretMax = 4093;
// Lines the input may take in the ring: two stay above it, the ">" line and, in the tag
// editor, the record id line, so the input never writes over them.
constexpr int kNPconsoleInputLineMax = kNPconsoleLineMax - 2;
constexpr int kNPconsoleMenuPageItems = 20;	// database menu items a page

enum {
	kNPconsoleModeOff = 0,
	kNPconsoleModeCmd = 1,
	kNPconsoleModeTag = 2,
	kNPconsoleModeMenu = 4	// the database menu: ordinary messages are not queued
};

// npConsoleKey kinds: a typed character, or an arrow key passed as '{' '|' '}' '~'
constexpr int kNPconsoleKeyTyped = 5;
constexpr int kNPconsoleKeyArrow = 7;

// Keys the console acts on by their character code.
enum {
	kNPconsoleKeyBackspace = 8,
	kNPconsoleKeyEnter = 13,
	kNPconsoleKeyEscape = 27,
	kNPconsoleArrowLeft = '{',
	kNPconsoleArrowRight = '|',
	kNPconsoleArrowDown = '}',
	kNPconsoleArrowUp = '~'
};

struct NPconsole {
	int32_t mode;
	int32_t hud_level;
	// the database menu: the item loader, the menu record shown (owned here) and its page
	int (*menuPick)(int item, struct NPdata* data);
	struct NPdbMenu* menu;
	int32_t menuPage;	// 20 items a page
	int32_t menuItemCount;	// items of the menu shown
	int32_t inputSelected;	// the whole input is marked
	int32_t cursorRow;	// caret place for the drawing: rows up from the newest line
	int32_t cursorColumn;	// and the character cell on that line
	uint8_t inputShown;
	int32_t lineCount;	// lines in the ring
	int32_t lineWidth;	// characters per line
	int32_t lineIndex;	// index of the newest line of the ring (the message drain advances it)
	int32_t cursor;	// caret index in the input
	char input[kNPconsoleInputMax + 1];
	char line[kNPconsoleLineMax][kNPconsoleCharPerLine + 1];
	// the tag editor's node: a click or an OSC command may make another node current or
	// delete this one between two keys, so edits go to it only while it is still current.
	// The id tells a node freed and another made at the same address apart.
	struct NPnode* tagNode;
	int32_t tagNodeId;
	uint8_t tagMissingPosted;	// "no tag" was said for this edit
	int32_t size;
};

// Subsystem hooks. All run on the main thread.
// npInitConsole: record defaults, with the HUD block.
// npConsoleUpdate: per frame; while a text tag is being edited, its label follows the input,
// and the edit ends when its node is gone or no longer current.
// npConsoleFree: at the release of the data record; frees the menu record.
void npInitConsole(struct NPdata* data);
void npConsoleUpdate(struct NPdata* data);
void npConsoleFree(struct NPdata* data);

// Opening, banners and leaving (console/console.cpp).
// npConsoleCmd: control command 20; the command console, or the tag editor with the Text
// Tag tool. npConsoleMenu: clears the console, posts the banner and resets the input.
void npConsoleCmd(struct NPdata* data, NPconsole* console);
void npConsoleMenu(struct NPdata* data, NPconsole* console);
void npConsoleExit(NPconsole* console, struct NPdata* data);
// Empties the input and the caret places and blanks the forty lines.
void npConsoleClear(NPconsole* console);
// Prepares the input line for the next entry (the tag title in the tag editor, ">" and an
// empty input in the command console) and shows it.
void npConsoleInputReset(NPconsole* console, struct NPdata* data);
// Repeats a refused entry, marked, so typing replaces it.
void npConsoleEcho(struct NPdata* data, NPconsole* console);
// A fresh ">" and an empty input.
void npConsolePrompt(struct NPdata* data, NPconsole* console);

// One key for the console while it is open (console/console_input.cpp).
void npConsoleKey(int character, int kind, struct NPdata* data);
// The input display: the input over the newest lines of the ring and the caret place; in
// the tag editor the label follows the input (console/console_show.cpp).
void npConsoleShowInput(struct NPdata* data, NPconsole* console);
// Runs the input line of the command console and the tag editor (console/console_words.cpp).
void npConsoleCommand(NPconsole* console, struct NPdata* data);

// The database menu (console/db_menu.cpp, console/db_command.cpp).
// npConsoleDbMenuOpen: control command 21. npConsoleDbMenu: draws the menu screen.
void npConsoleDbMenuOpen(struct NPdata* data);
void npConsoleDbMenu(struct NPdata* data, NPconsole* console);
// Turns the menu page forward (+1) or back (-1, from the first page to the last) and redraws.
void npConsoleDbMenuPage(struct NPdata* data, NPconsole* console, int step);
// The database named or numbered by `text`, or null (after saying why, and echoing).
const char* npConsoleMenuItemName(const char* text, NPconsole* console, struct NPdata* data);
// Runs the input line of the database menu.
void npConsoleDbCommand(struct NPdata* data, NPconsole* console);

// What the console's files share among themselves: text helpers, the command words, the
// selection words, the help box and the tag editor's node.
#pragma once

#include <stdint.h>
#include "console/console.h"

struct NPdata;
struct NPnode;
struct NPdbItem;

// --- text (console/console_text.cpp) ------------------------------------------------
bool npConsoleBegins(const char* text, const char* word);
// Reads the digits at *text as a number held within 0 .. INT32_MAX, however many there
// are; leaves *text after them. False (and *text unchanged) when no digit is there.
bool npConsoleReadNumber(const char** text, int64_t* value);
// The whole text is a number, blanks around it allowed.
bool npConsoleWholeNumber(const char* text, int64_t* value);
// Empties the input: every byte, so nothing of an earlier entry lies behind the terminator.
void npConsoleInputEmpty(NPconsole* console);
void npConsoleInputSet(NPconsole* console, const char* text);

// --- words of the command console (console/console_words.cpp, console_select.cpp,
// console_help.cpp) -------------------------------------------------------------------
// `text` is what follows "select " or "sel " in `input`.
void npConsoleSelectWord(NPdata* data, const char* input, const char* text);
void npConsoleHelp(NPdata* data, NPconsole* console);
// "load FILE" and "columns ROLES" (console/console_load.cpp); `text` follows the word.
void npConsoleLoadWord(NPdata* data, const char* text);
void npConsoleColumnsWord(NPdata* data, const char* text);

// --- tag editor (console/tag_editor.cpp) ------------------------------------------------
// Starts an edit of the current node's label.
void npConsoleTagBegin(NPdata* data, NPconsole* console);
// The node being edited while it still exists and is current; otherwise the edit ends
// (mode 0, said once) and the result is null.
NPnode* npConsoleTagNode(NPdata* data, NPconsole* console);
// The label follows the input: at most kNPtagTitleMax characters, metrics recomputed.
void npConsoleTagFollow(NPdata* data, NPconsole* console, NPnode* node);
// Enter: the label is fixed and tied to the node's record.
void npConsoleTagCommit(NPdata* data, NPconsole* console);

// --- database menu (console/db_menu.cpp, db_drop.cpp, db_export.cpp) ---------------------
bool npConsoleProtectedDb(const char* name);
NPdbItem* npConsoleMenuItem(const char* text, NPconsole* console, NPdata* data);
void npConsoleDbDrop(NPdata* data, NPconsole* console, const char* text);
void npConsoleDbExport(NPdata* data, NPconsole* console, const char* text);
// The menu record is freed whenever the menu leaves the screen.
void npConsoleMenuRelease(NPconsole* console);

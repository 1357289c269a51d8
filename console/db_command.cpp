// The words of the database menu: exit, set, select, csv, use, gitviz, save, drop, and an
// item number that loads that database and closes the console.
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include "console/console_internal.h"
#include "core/data.h"
#include "db/db.h"
#include "db/db_sync.h"
#include "web/github.h"

// A database name "save" takes: what a server accepts unquoted, 1 to 64 letters, digits,
// "_" or "$", so the name is checked here before it is part of any statement.
static bool npConsoleDbNameValid(const char* name)
{
	int n = 0;
	for (const char* p = name; *p; p++, n++) {
		unsigned char c = (unsigned char)*p;
		if (n >= kNPdbNameMax) return false;
		if (!isalnum(c) && c != '_' && c != '$') return false;
	}
	return n > 0;
}

static void npConsoleDbSaveAs(NPdata* data, const char* name)
{
	NPdbs* dbs = &data->io.db;
	if (!npConsoleDbNameValid(name)) {
		npPostMsgf(data, kNPmsgConsole,
			"err 5403 - database name refused: %.64s (1 to 64 letters, digits, '_' or '$')", name);
		return;
	}
	NPdbHost* host = npdbGetSaveHost(dbs);
	char answer[kNPdbNameBytes + 64];
	if (!host) {
		snprintf(answer, sizeof(answer), "%s", "err 5401 - no host connection, cannot save DB");
	} else {
		npPostMsgf(data, kNPmsgConsole, "Saving New Database %s", name);
		if (npdbSaveAs(data, host, name)) snprintf(answer, sizeof(answer), "%s", "Done Saving!");
		else snprintf(answer, sizeof(answer), "err 5402 - failed to Save DB: %.64s", name);
	}
	npPostMsg(data, answer, kNPmsgConsole);
}

static void npConsoleDbSave(NPdata* data, NPconsole* console, const char* input)
{
	NPdbs* dbs = &data->io.db;
	if (strcmp(input, "save") == 0) {
		if (dbs->activeName[0] && dbs->activeDB) {
			if (npdbSaveUpdate(dbs->activeDB, data) == 0) npPostMsg(data, "Done Saving!", kNPmsgConsole);
			else npPostMsgf(data, kNPmsgConsole, "err 5402 - failed to Save DB: %s", dbs->activeName);
		} else {
			npdbSaveNew(data);
		}
	} else if (npConsoleBegins(input, "save ")) {
		npConsoleDbSaveAs(data, input + 5);
	} else {
		npPostMsgf(data, kNPmsgConsole, "unknown command or item # (range 1 to %d)", console->menuItemCount);
		npConsoleEcho(data, console);
		return;
	}
	npConsolePrompt(data, console);
}

static void npConsoleDbUse(NPdata* data, NPconsole* console, const char* name)
{
	NPdbItem* item = npdbGetByName(name, data);
	if (!item) {
		npPostMsg(data, "database item name not found", kNPmsgConsole);
		npConsoleEcho(data, console);
		return;
	}
	npdbUse(item, data);
	npConsolePrompt(data, console);
}

// An item number loads that database and closes the console. "load N" is the same entry;
// "load NAME" is not a word of the menu.
static void npConsoleDbItem(NPdata* data, NPconsole* console, const char* input)
{
	const char* number = npConsoleBegins(input, "load ") ? input + 5 : input;
	int64_t n = 0;
	int count = console->menu ? console->menu->count : 0;
	if (!npConsoleWholeNumber(number, &n) || n < 1 || n > count || !console->menu->list[n]) {
		npPostMsgf(data, kNPmsgConsole, "unknown command or item # (range 1 to %d)", count);
		npConsoleEcho(data, console);
		return;
	}
	npPostMsgf(data, kNPmsgConsole, "item %s", console->menu->list[n]);
	console->mode = kNPconsoleModeOff;
	console->inputShown = 0;
	npConsoleMenuRelease(console);
	// the load makes item n active itself, and only when it succeeds: a USE that fails
	// first must not leave another database to be loaded in its place
	if (console->menuPick) console->menuPick((int)n, data);
	npConsolePrompt(data, console);
	npPostMsg(data, "Exit Console - Keyboard: Game Mode", kNPmsgStatus);
}

// The input is the word alone or the word and a space.
static bool npConsoleDbWord(const char* input, const char* word)
{
	size_t n = strlen(word);
	return strncmp(input, word, n) == 0 && (input[n] == '\0' || input[n] == ' ');
}

// The first word in lower case; names after it keep theirs.
static void npConsoleLowerFirstWord(char* input)
{
	for (char* p = input; *p && *p != ' '; p++) *p = (char)tolower((unsigned char)*p);
}

static bool npConsoleDbHostConnected(NPdata* data)
{
	NPdbs* dbs = &data->io.db;
	if (dbs->activeName[0] && dbs->activeDB && dbs->activeDB->host)
		return npdbHostConn(dbs->activeDB->host) != nullptr;
	return npdbGetSaveHost(dbs) != nullptr;
}

void npConsoleDbCommand(NPdata* data, NPconsole* console)
{
	data = npData(data);
	if (!console) return;
	NPdbs* dbs = &data->io.db;
	npConsoleLowerFirstWord(console->input);
	// the words act on a copy: a prompt or echo rewrites the input meanwhile
	char input[kNPconsoleInputMax + 1];
	memcpy(input, console->input, sizeof(input));
	input[kNPconsoleInputMax] = '\0';
	if (!npConsoleDbHostConnected(data) && !npConsoleBegins(input, "exit")) {
		// once per entry, where it was typed
		NPdbHost* first = dbs->hostCount > 1 ? dbs->hosts[1] : nullptr;
		if (dbs->activeName[0] && dbs->activeDB && dbs->activeDB->host) first = dbs->activeDB->host;
		if (first) npPostMsgf(data, kNPmsgConsole, "Host not connected - no database server at %.64s:%d", first->host_ip, first->port);
		else npPostMsg(data, "Host not connected - no database host", kNPmsgConsole);
		npPostMsg(data, ">", kNPmsgConsole);
		npConsoleInputEmpty(console);
		console->cursorColumn = 1;
		npConsoleInputReset(console, data);
		return;
	}
	if (npConsoleBegins(input, "exit")) {
		npConsoleExit(console, data);
	} else if (npConsoleBegins(input, "set ")) {
		if (!dbs->activeName[0]) {
			npPostMsg(data, "No Active DB - LOAD, SAVE or USE to set Active DB", kNPmsgConsole);
		} else {
			int code = npdbUpdateSet(input + 4, data);
			npPostMsg(data, "UPDATE node_tbl", kNPmsgConsole);
			npPostMsgf(data, kNPmsgConsole, "SET %s", input + 4);
			// a refused statement changed nothing: there is nothing to read back
			if (code == 0) npdbRequestLoadUpdate(data);
		}
		npConsolePrompt(data, console);
	} else if (npConsoleBegins(input, "sel ") || npConsoleBegins(input, "select ")) {
		const char* rest = input + (input[3] == ' ' ? 4 : 7);
		npPostMsg(data, "UPDATE node_tbl", kNPmsgConsole);
		npPostMsg(data, "SET selected=1", kNPmsgConsole);
		npPostMsgf(data, kNPmsgConsole, "WHERE %s", rest);
		if (npdbUpdateSelected(rest, data) == 0) npdbRequestLoadUpdate(data);
		npConsolePrompt(data, console);
	} else if (npConsoleBegins(input, "csv ")) {
		npConsoleDbExport(data, console, input + 4);
	} else if (npConsoleBegins(input, "use ")) {
		npConsoleDbUse(data, console, input + 4);
	} else if (npConsoleBegins(input, "gitviz")) {
		npGithubRequestFetch(data);
		npConsolePrompt(data, console);
	} else if (npConsoleBegins(input, "save")) {
		npConsoleDbSave(data, console, input);
	} else if (npConsoleDbWord(input, "auto")) {
		npdbAutoCommand(data, input + 4);
		npConsolePrompt(data, console);
	} else if (npConsoleDbWord(input, "sync")) {
		npdbSyncCommand(data, input + 4);
		npConsolePrompt(data, console);
	} else if (npConsoleBegins(input, "drop ")) {
		npConsoleDbDrop(data, console, input + 5);
	} else {
		npConsoleDbItem(data, console, input);
	}
}

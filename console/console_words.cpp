// The words of the command console: csv, gitviz, pick, select, new, del, layout and help. Each
// entry acts once and the input line is made ready for the next.
#include <stdio.h>
#include <string.h>
#include "scene/layout.h"
#include "console/console_internal.h"
#include "core/command.h"
#include "core/data.h"
#include "render/antialias.h"
#include "render/movie.h"
#include "input/mouse.h"
#include "web/github.h"

static void npConsolePick(NPdata* data, NPconsole* console, const char* input)
{
	const char* p = input + 5;
	int64_t id = 0;
	// ids at or past the table's end are no node's: refused like any other text
	if (!npConsoleReadNumber(&p, &id) || id >= kNPnodeMax) {
		npPostMsgf(data, kNPmsgConsole, "Unknown: %.20s", input);
		return;
	}
	npSelectNode(data->map.nodeID[id], data);
	npOrbitTarget(data);
}

// "new" alone and "new pin" make a pin; the words are compared whole, wherever the caret is.
static void npConsoleNew(NPdata* data, const char* input)
{
	NPmap* map = &data->map;
	if (strcmp(input, "new") == 0 || strcmp(input, "new pin") == 0) {
		if (map->nodeRootIndex < kNPnodeRootUser) npCtrlCommand(kNPcmdPin, data);
		npCtrlCommand(kNPcmdNew, data);
	} else if (npConsoleBegins(input, "new grid")) {
		if (map->nodeRootIndex != kNPnodeRootGrid) npCtrlCommand(kNPcmdGrid, data);
		npCtrlCommand(kNPcmdNew, data);
	} else if (npConsoleBegins(input, "new came")) {
		if (map->nodeRootIndex != kNPnodeRootCamera) npCtrlCommand(kNPcmdCamera, data);
		npCtrlCommand(kNPcmdNew, data);
	} else {
		npPostMsgf(data, kNPmsgConsole, "Unknown Parameter: %.20s", input);
	}
}

// Deletes the last root until only the fixed roots are left. Each pass takes the last root,
// so nothing shifts in the root list; a delete that is refused (a root that cannot go, no
// memory) ends it, and so does the number of roots there were, should a load add more.
static void npConsoleDeleteAll(NPdata* data)
{
	NPmap* map = &data->map;
	int passes = map->nodeRootCount - kNPnodeRootUser;
	for (int pass = 0; pass < passes && map->nodeRootCount > kNPnodeRootUser; pass++) {
		int before = map->nodeRootCount;
		npSelectNode(map->nodeRoot[before - 1], data);
		npCtrlCommand(kNPcmdDelete, data);
		if (map->nodeRootCount >= before) break;
		// like a command walk: only the first roots' deletes report
		__atomic_add_fetch(&data->io.msgLimitCount, 1, __ATOMIC_RELAXED);
	}
	__atomic_store_n(&data->io.msgLimitCount, 0, __ATOMIC_RELAXED);
}

static void npConsoleDelete(NPdata* data, const char* input)
{
	size_t length = strlen(input);
	size_t skip = npConsoleBegins(input, "del ") ? 3 : 6;
	const char* rest = input + (skip < length ? skip : length);
	if (npConsoleBegins(rest, " all") || npConsoleBegins(rest, " *")) npConsoleDeleteAll(data);
	else npCtrlCommand(kNPcmdDelete, data);
}

// "layout": the graph of the current node; "layout all": the whole scene; "layout stop".
static void npConsoleLayoutWord(NPdata* data, const char* rest)
{
	while (*rest == ' ') rest++;
	if (npConsoleBegins(rest, "stop")) npLayoutStop(data);
	else if (npConsoleBegins(rest, "all") || npConsoleBegins(rest, "*")) npLayoutStart(data, true);
	else if (*rest == '\0') npLayoutStart(data, false);
	else npPostMsgf(data, kNPmsgConsole, "Unknown Command: %.20s (layout, layout all, layout stop)", rest);
}

static void npConsoleWord(NPdata* data, NPconsole* console, const char* input)
{
	if (npConsoleBegins(input, "csv ")) {
		printf("\n-----CSV-----\n\n");
	} else if (npConsoleBegins(input, "gitviz")) {
		npGithubRequestFetch(data);
	} else if (npConsoleBegins(input, "pick ")) {
		npConsolePick(data, console, input);
	} else if (npConsoleBegins(input, "select ")) {
		npConsoleSelectWord(data, input, input + 7);
	} else if (npConsoleBegins(input, "sel ")) {
		npConsoleSelectWord(data, input, input + 4);
	} else if (npConsoleBegins(input, "new")) {
		npConsoleNew(data, input);
	} else if (npConsoleBegins(input, "del")) {
		npConsoleDelete(data, input);
	} else if (npConsoleBegins(input, "record") && (input[6] == '\0' || input[6] == ' ')) {
		npMovieRecordWord(data, input + 6);
	} else if (npConsoleBegins(input, "antialias")) {
		npAntialiasToggle(data);
	} else if (npConsoleBegins(input, "layout")) {
		npConsoleLayoutWord(data, input + 6);
	} else if (npConsoleBegins(input, "load ")) {
		npConsoleLoadWord(data, input + 5);
	} else if (npConsoleBegins(input, "columns ")) {
		npConsoleColumnsWord(data, input + 8);
	} else if (npConsoleBegins(input, "--columns ")) {
		npConsoleColumnsWord(data, input + 10);
	} else if (npConsoleBegins(input, "help") || npConsoleBegins(input, "?")) {
		npConsoleHelp(data, console);
	} else {
		npPostMsgf(data, kNPmsgConsole, "Unknown Command: %.20s", input);
	}
}

void npConsoleCommand(NPconsole* console, NPdata* data)
{
	data = npData(data);
	if (!console) return;
	// the tag editor's Enter fixes the label; its words are text, not commands
	if (console->mode == kNPconsoleModeTag) {
		npConsoleTagCommit(data, console);
		return;
	}
	// a word may reopen or close the console; it acts on a copy of what was typed
	char input[kNPconsoleInputMax + 1];
	memcpy(input, console->input, sizeof(input));
	input[kNPconsoleInputMax] = '\0';
	npConsoleWord(data, console, input);
	npConsoleInputReset(console, data);
}

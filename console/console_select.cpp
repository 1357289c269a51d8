// The selection words of the command console: all, none, first, last, parent, child, a node
// id or a range of ids, and a range of branch levels.
#include <stdio.h>
#include "console/console_internal.h"
#include "core/command.h"
#include "core/data.h"
#include "input/mouse.h"

// N, N:M or N-M; a missing M is N.
static bool npConsoleReadRange(const char** text, int64_t* first, int64_t* last)
{
	if (!npConsoleReadNumber(text, first)) return false;
	*last = *first;
	// A working copy of the position lets a dangling separator be left alone: for "5:9" the
	// caller's text moves past the 9, while for "5:" last stays 5 and the text still points at the
	// colon.
	const char* p = *text;
	if (*p == ':' || *p == '-') {
		p++;
		if (npConsoleReadNumber(&p, last)) *text = p;
	}
	return true;
}

// The id is compared as a 64-bit number before it is used as an index, so one outside the table
// gives null instead of a read past its end. An empty slot gives null too.
static NPnode* npConsoleNodeById(NPdata* data, int64_t id)
{
	return id >= 0 && id < kNPnodeMax ? data->map.nodeID[id] : nullptr;
}

// Ids are held to the id table: "sel 1:4000000000" visits each id once and stops at its end.
static void npConsoleSelectIds(NPdata* data, const char* input, const char* text)
{
	printf("str test: %s\n", text);
	const char* p = text;
	int64_t first = 0, last = 0;
	npConsoleReadRange(&p, &first, &last);
	// Only a range reversed by exactly one is reported: "5-4" posts the message, while "5-3" falls
	// to the next test, which hands npSelectNode a null node and marks nothing.
	if (last == first - 1) {
		npPostMsgf(data, kNPmsgConsole, "Unknown Range: %.20s", input);
		return;
	}
	if (last < first - 1) {
		npSelectNode(nullptr, data);
		return;
	}
	int64_t end = last < kNPnodeMax ? last : kNPnodeMax - 1;
	// The loop only sets marks and clears none. first cannot be negative, as the reader takes
	// digits alone, and a first past the table runs no pass.
	for (int64_t id = first; id <= end; id++) {
		NPnode* node = data->map.nodeID[id];
		if (node) node->selected = 1;
	}
	// This uses the typed last, not the clamped end: a range running past the table passes null
	// here, even though its ids inside the table were marked.
	npSelectNode(npConsoleNodeById(data, last), data);
	npOrbitTarget(data);
}

// "branch", one separator, then a level or a range of levels, over every id of the table.
static bool npConsoleSelectBranch(NPdata* data, const char* input, const char* text)
{
	const char* p = text + 6;
	// "branch" with nothing after it returns false, which makes npConsoleSelectWord post its
	// "Unknown" message. A true result means the word was dealt with, including when the range
	// itself was refused.
	if (!*p) return false;
	p++;
	if (*p == ' ' || *p == '\t') p++;
	int64_t first = 0, last = 0;
	if (!npConsoleReadRange(&p, &first, &last)) return false;
	printf("branch select test: %d %d\n", (int)first, (int)last);
	if (last == first - 1) {
		npPostMsgf(data, kNPmsgConsole, "Unknown Range: %.20s", input);
		return true;
	}
	// Both bounds are included, so "branch 2" reads as 2 to 2 and marks that level alone. A range
	// such as "5-2" matches no level.
	for (int id = 0; id < kNPnodeMax; id++) {
		NPnode* node = data->map.nodeID[id];
		if (node && node->branch_level >= first && node->branch_level <= last) node->selected = 1;
	}
	npSelectNode(data->map.nodeID[kNPnodeMax - 1], data);
	npOrbitTarget(data);
	return true;
}

// Up to three blanks are skipped before the digit test; a fourth makes it fail. digits is set
// either way but is meant for use only on true.
static bool npConsoleIdText(const char* text, const char** digits)
{
	const char* p = text;
	for (int blanks = 0; blanks < 3 && (*p == ' ' || *p == '\t'); blanks++) p++;
	*digits = p;
	return *p >= '0' && *p <= '9';
}

// Words are matched as prefixes and the first match wins, so "firs" covers "first" and "allx" acts
// as "all". Ids are tried after the fixed words, and "branch" last.
void npConsoleSelectWord(NPdata* data, const char* input, const char* text)
{
	NPmap* map = &data->map;
	const char* digits = nullptr;
	if (npConsoleBegins(text, "all") || npConsoleBegins(text, "*")) {
		npCtrlCommand(kNPcmdSelectAll, data);
	} else if (npConsoleBegins(text, "none")) {
		npCtrlCommand(kNPcmdSelectNone, data);
	} else if (npConsoleBegins(text, "firs")) {
		// User roots start at kNPnodeRootUser, behind the fixed ones. Without this count check, a
		// map holding only fixed roots would have a slot read that belongs to no user root.
		npSelectNode(map->nodeRootCount > kNPnodeRootUser ? map->nodeRoot[kNPnodeRootUser] : nullptr, data);
	} else if (npConsoleBegins(text, "last")) {
		npSelectNode(map->nodeRootCount > kNPnodeRootUser ? map->nodeRoot[map->nodeRootCount - 1] : nullptr, data);
	} else if (npConsoleBegins(text, "parent")) {
		npCtrlCommand(kNPcmdParent, data);
	} else if (npConsoleBegins(text, "child")) {
		npCtrlCommand(kNPcmdChild, data);
	} else if (npConsoleBegins(text, "not") || npConsoleBegins(text, "!")) {
		npPostMsg(data, "parsing under construction: err 'not'", kNPmsgConsole);
	} else if (npConsoleBegins(text, "or") || npConsoleBegins(text, "||")) {
		npPostMsg(data, "parsing under construction: 'or'", kNPmsgConsole);
	} else if (npConsoleBegins(text, "and") || npConsoleBegins(text, "&")) {
		npPostMsg(data, "parsing under construction: 'and'", kNPmsgConsole);
	} else if (npConsoleIdText(text, &digits)) {
		npConsoleSelectIds(data, input, digits);
	} else if (!npConsoleBegins(text, "branch") || !npConsoleSelectBranch(data, input, text)) {
		npPostMsgf(data, kNPmsgConsole, "Unknown: %.20s", input);
	}
	// This runs after every word, a refused one included, so a current node ends up marked even
	// after "none".
	if (map->currentNode) map->currentNode->selected = 1;
}

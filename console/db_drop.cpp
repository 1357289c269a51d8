// Naming a menu item by name or number, and dropping a database from the menu.
#include <stdio.h>
#include <string.h>
#include "console/console_internal.h"
#include "core/data.h"
#include "db/db.h"

// Items are numbered from 1 and index dbList directly, so the highest usable number is the smaller
// of the menu's count and dbCount - 1. A menu of 12 with dbCount 10 gives 9; with no menu the
// result is at most 0 and no number is accepted.
static int npConsoleMenuCount(NPconsole* console, NPdbs* dbs)
{
	int count = console->menu ? console->menu->count : 0;
	return count < dbs->dbCount ? count : dbs->dbCount - 1;
}

NPdbItem* npConsoleMenuItem(const char* text, NPconsole* console, NPdata* data)
{
	NPdbs* dbs = &data->io.db;
	int count = npConsoleMenuCount(console, dbs);
	// The first character decides: a leading digit means an item number, anything else a name
	// compared whole and with its letter case. "42abc" is therefore refused further down, not
	// looked up as a name.
	if (*text < '0' || *text > '9') {
		NPdbItem* found = nullptr;
		for (int n = 1; n <= count; n++) {
			NPdbItem* item = dbs->dbList[n];
			// The search does not stop at a match, so of several items with the same name the last
			// one is returned.
			if (item && strcmp(item->name, text) == 0) found = item;
		}
		if (!found) {
			const char* title = console->menu && console->menu->name ? console->menu->name : "";
			npPostMsgf(data, kNPmsgConsole, "%s Not Found: %s", title, text);
			npConsoleEcho(data, console);
		}
		return found;
	}
	const char* p = text;
	int64_t n = 0;
	npConsoleReadNumber(&p, &n);
	if (*p) {
		npPostMsg(data, "unknown menu item # or database name", kNPmsgConsole);
		npConsoleEcho(data, console);
		return nullptr;
	}
	// The reader saturates at INT32_MAX, so a very long number fails this test and still fits the
	// int cast in the message.
	if (n < 1 || n > count || !dbs->dbList[n]) {
		npPostMsgf(data, kNPmsgConsole, "item# %d not in range: 1 - %d", (int)n, count);
		npConsoleEcho(data, console);
		return nullptr;
	}
	return dbs->dbList[n];
}

// The name returned is the item's own, not a copy, so it must not be used after the item is freed.
const char* npConsoleMenuItemName(const char* text, NPconsole* console, NPdata* data)
{
	data = npData(data);
	if (!text || !console) return nullptr;
	NPdbItem* item = npConsoleMenuItem(text, console, data);
	return item ? item->name : nullptr;
}

static bool npConsoleDropBlocked(NPdata* data, NPconsole* console, const char* name)
{
	if (!npConsoleProtectedDb(name)) return false;
	npPostMsgf(data, kNPmsgConsole, "DROP %s COMMAND BLOCKED - protected server DB", name);
	npConsoleEcho(data, console);
	return true;
}

void npConsoleDbDrop(NPdata* data, NPconsole* console, const char* text)
{
	// a server's own database in any letter case is refused before it is even looked up:
	// a server that folds names to lower case would take "MySQL" for "mysql"
	if (npConsoleDropBlocked(data, console, text)) return;
	NPdbItem* item = npConsoleMenuItem(text, console, data);
	if (!item) return;
	// The messages below need the name after npdbDrop may have freed the item, hence the copy.
	char name[kNPdbNameBytes];
	snprintf(name, sizeof(name), "%s", item->name);
	// Typed text such as "3" passes the first check; only the item it leads to shows whether the
	// database is protected.
	if (npConsoleDropBlocked(data, console, name)) return;
	int code = npdbDrop(data, item);	// frees the item when the server dropped it
	if (code != 0) {
		npPostMsgf(data, kNPmsgConsole, "err 5404 - DROP %s failed, the database stays (code %d)", name, code);
		npConsoleEcho(data, console);
		return;
	}
	// The menu still lists the dropped database, so it is rebuilt before anything is drawn. If
	// that fails, the record is released and the console exits.
	NPdbMenu* menu = npdbGetMenu(console->menu, data);
	if (!menu) {
		npConsoleMenuRelease(console);
		npConsoleExit(console, data);
		return;
	}
	console->menu = menu;
	console->menuItemCount = menu->count;
	// The redraw begins by clearing the console, so the result messages are posted after it.
	npConsoleDbMenu(data, console);
	npPostMsgf(data, kNPmsgConsole, "DROP %s", name);
	npPostMsg(data, "Database Destroyed!", kNPmsgConsole);
	npConsolePrompt(data, console);
}

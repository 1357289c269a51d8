// The database menu screen: every database of the connected hosts, twenty a page, under a
// box of the commands the menu takes.
#include <stdio.h>
#include "console/console_internal.h"
#include "core/data.h"
#include "db/db.h"

// Pointer and count are reset together, so a later draw finds no items and a second call returns
// early instead of freeing twice.
void npConsoleMenuRelease(NPconsole* console)
{
	if (!console || !console->menu) return;
	npdbFreeMenu(console->menu);
	console->menu = nullptr;
	console->menuItemCount = 0;
}

bool npConsoleProtectedDb(const char* name)
{
	// the server's own databases, whatever the letter case a name is typed in
	return npdbIsProtected(name);
}

// An existing record is handed to npdbGetMenu to be refilled. Menu, count, page and mode are all
// set before the draw, which reads the first three from the console.
void npConsoleDbMenuOpen(NPdata* data)
{
	data = npData(data);
	NPconsole* console = &data->io.hud.console;
	NPdbMenu* menu = npdbGetMenu(console->menu, data);
	if (!menu) {
		// a refill that failed part way leaves the record half made: it goes
		npConsoleMenuRelease(console);
		printf("err 5517 - null console->menu \n");
		return;
	}
	console->menu = menu;
	console->menuItemCount = menu->count;
	// npConsoleDbItem calls this with the chosen item number, after it has released the menu
	// record.
	console->menuPick = npdbMenuLoadItem;
	console->menuPage = 0;
	console->mode = kNPconsoleModeMenu;
	npConsoleDbMenu(data, console);
}

// Each row inside the box is 79 characters wide, matching the table rows and rules that
// npConsoleDbMenu posts under it; a changed row must keep that width or the right border breaks.
static const char* const kNPconsoleDbHelp[] = {
	"'Esc' to exit console",
	"+-----------------------------------------------------------------------------+",
	"|                         Database Command Console                            |",
	"+-----------------------------------------------------------------------------+",
	"| LOAD [name or #] load or sync update from DB    LOAD zorq_world             |",
	"| CSV  [name or #] Save a DB node table to CSV    CSV  zorq_world             |",
	"| SAVE [name or #] update or create new DB        SAVE my_zorq                |",
	"| DROP [name or #] will destroy a DB forever      DROP 42                     |",
	"| SYNC [name or #] update from DB at RATE [secs]  SYNC my_zorq RATE 3.5       |",
	"| AUTO [name or #] save scene to DB RATE          AUTO my_zorq RATE 15        |",
	"| USE  [name or #] switches Active DB             USE my_zorq                 |",
	"| SELECT nodes using WHERE syntax                 SEL branch_level=0, type=5  |",
	"| SET [fields] WHERE [conditions]                 SET topo=7 WHERE selected=1 |",
	"+-----------------------------------------------------------------------------+",
};

// Redraws the whole screen from the console's menu, count and page, so callers change those first
// and then call this. It ends by making the input line ready for the next entry.
void npConsoleDbMenu(NPdata* data, NPconsole* console)
{
	data = npData(data);
	if (!console) {
		npPostMsg(data, "err 4284 - null console ptr, npConsoleMenu", kNPmsgErr);
		return;
	}
	npConsoleClear(console);
	NPdbMenu* menu = console->menu;
	int count = console->menuItemCount;
	// Taking one off the count avoids an empty page when it divides evenly: with twenty a page, 40
	// items give last page 1 and 45 give 2.
	int lastPage = count > 0 ? (count - 1) / kNPconsoleMenuPageItems : 0;
	// A page left out of range, by paging on or by a shorter list after a drop, goes back to the
	// first.
	if (console->menuPage > lastPage || console->menuPage < 0) console->menuPage = 0;
	// Item numbers start at 1: with twenty a page, page 2 of 45 items runs from 41 to 60, and the
	// next step cuts the end to 45. With no items the range is 1 to 0 and no row is posted.
	int first = console->menuPage * kNPconsoleMenuPageItems + 1;
	int last = first + kNPconsoleMenuPageItems - 1;
	if (last > count) last = count;

	NPdbs* dbs = &data->io.db;
	char status[kNPdbNameBytes + 16];
	if (dbs->activeName[0]) snprintf(status, sizeof(status), "Active DB: %s", dbs->activeName);
	else snprintf(status, sizeof(status), "%s", "No Active DB - load, save or use to make ACTIVE");

	for (const char* line : kNPconsoleDbHelp) npPostMsg(data, line, kNPmsgConsole);
	npPostMsgf(data, kNPmsgConsole, "|   # | %-33s| %-35s|", menu && menu->name ? menu->name : "",
		menu && menu->details ? menu->details : "");
	npPostMsg(data, "+-----+----------------------------------+------------------------+-----------+",
		kNPmsgConsole);
	// menuItemCount is a separate copy of the count, so the menu's own count and capacity are
	// checked too before a slot is read. Empty slots are skipped without renumbering the others.
	for (int n = first; menu && n <= last && n <= menu->count; n++)
		if (n < menu->capacity && menu->list[n]) npPostMsg(data, menu->list[n], kNPmsgConsole);
	npPostMsg(data, "+-----------------------------------------------------------------------------+",
		kNPmsgConsole);
	npPostMsgf(data, kNPmsgConsole, "| items %3d to %-3d (of %-3d) | %-47s |", first, last, count, status);
	npPostMsg(data, "+-----------------------------------------------------------------------------+",
		kNPmsgConsole);
	npPostMsg(data, "", kNPmsgConsole);
	npPostMsg(data, "...Enter item # or command - Press 'down-arrow' for next page - 'Esc' to exit",
		kNPmsgConsole);
	npPostMsg(data, ">", kNPmsgConsole);
	console->inputShown = 1;
	// Column 0 holds the ">" prompt, so typing starts at column 1, the same offset
	// npConsoleShowInput uses.
	console->cursorColumn = 1;
	npConsoleInputReset(console, data);
}

// Stepping back from the first page goes to the last: with 45 items at twenty a page, -1 from page
// 0 gives 2. A step forward from 2 gives 3, which the redraw turns into 0.
void npConsoleDbMenuPage(NPdata* data, NPconsole* console, int step)
{
	int count = console->menuItemCount;
	int lastPage = count > 0 ? (count - 1) / kNPconsoleMenuPageItems : 0;
	console->menuPage += step;
	if (console->menuPage < 0) console->menuPage = lastPage;
	npConsoleDbMenu(data, console);	// past the last page it starts again at the first
}

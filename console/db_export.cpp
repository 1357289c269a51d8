// "csv" in the database menu: a database's node table written as a node table file under
// the CSV folder, the active database left as it was.
#include <stdio.h>
#include "console/console_internal.h"
#include "core/data.h"
#include "db/db.h"
#include "db/db_sql.h"

static NPdbItem* npConsoleExportItem(NPdata* data, NPconsole* console, const char* text)
{
	NPdbItem* item = npdbGetByName(text, data);
	if (item) return item;
	NPdbs* dbs = &data->io.db;
	int count = console->menu ? console->menu->count : 0;
	int64_t n = 0;
	if (npConsoleWholeNumber(text, &n) && n >= 1 && n <= count && n < dbs->dbCount) return dbs->dbList[n];
	return nullptr;
}

// The export makes its database active for its statements; the one active before is made
// active again afterwards, or none when none was.
struct NPconsoleActive {
	NPdbItem* item;
	char name[kNPdbNameBytes];
};

static void npConsoleActiveKeep(NPdbs* dbs, NPconsoleActive* kept)
{
	kept->item = dbs->activeName[0] ? dbs->activeDB : nullptr;
	snprintf(kept->name, sizeof(kept->name), "%s", dbs->activeName);
}

static void npConsoleActiveRestore(NPdata* data, const NPconsoleActive* kept)
{
	NPdbs* dbs = &data->io.db;
	if (!kept->item || kept->item == dbs->placeholder) {
		dbs->activeDB = dbs->placeholder;
		dbs->activeName[0] = '\0';
		return;
	}
	if (dbs->activeDB == kept->item) return;
	if (npdbUse(kept->item, data) != 0) {
		// its server refused the USE; every statement names its database, so it stays the
		// active one all the same
		dbs->activeDB = kept->item;
		snprintf(dbs->activeName, sizeof(dbs->activeName), "%s", kept->name);
	}
}

void npConsoleDbExport(NPdata* data, NPconsole* console, const char* text)
{
	NPdbItem* item = npConsoleExportItem(data, console, text);
	if (!item) {
		npPostMsgf(data, kNPmsgConsole, "unknown command or item # (range 1 to %d)",
			console->menu ? console->menu->count : 0);
		npConsolePrompt(data, console);
		return;
	}
	if (npConsoleProtectedDb(item->name)) {
		npPostMsg(data, "Command Blocked : Protected DB", kNPmsgConsole);
		npConsolePrompt(data, console);
		return;
	}
	char safe[kNPdbNameBytes];
	npdbFileSafeName(safe, sizeof(safe), item->name);
	npPostMsgf(data, kNPmsgConsole, "Saving CSV file : %s.csv", safe);
	npConsolePrompt(data, console);

	NPdbs* dbs = &data->io.db;
	NPconsoleActive kept;
	npConsoleActiveKeep(dbs, &kept);
	if (npdbUse(item, data) != 0) {
		printf("\nUSE query failed");
		npPostMsgf(data, kNPmsgConsole, "Saving CSV file %s.csv failed", safe);
		npConsoleActiveRestore(data, &kept);
		return;
	}
	int code = 0;
	if (npdbGetTbls(item->host, item) != 0) {
		printf("\nnpdbGetTbls failed");
		code = -1;
	}
	NPdbTable* table = code == 0 ? npdbFindNodeTbl(data, item) : nullptr;
	if (code == 0 && !table) {
		printf("\nnpdbFindNodeTbl failed");
		code = -1;
	}
	if (table) {
		code = npdbExportCsv(table, data, item->name);
		if (code != 0) printf("\nerr : %d", code);
	}
	npdbFreeTables(item);
	if (code != 0) npPostMsgf(data, kNPmsgConsole, "Saving CSV file %s.csv failed", safe);
	npConsoleActiveRestore(data, &kept);
}

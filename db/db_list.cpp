// The databases found on the connected hosts, the active database, and the menu data the
// console shows. A refresh rebuilds every item; the active database is bound again by name
// and keeps its id map, which a load update after the refresh still needs.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include "db/db_sql.h"
#include "core/data.h"
#include "data/map.h"

// Fills and searches dbs->dbList, an array of database items, by sending SHOW DATABASES to each
// connected host while holding that host's lock. Slot 0 is reserved, so walks of the list here
// start at 1 and dbCount is one past the last slot handed out. The active database is held twice,
// as the pointer activeDB and as the text activeName; the text outlives the items and lets a
// rebuilt list find its match. A refresh frees the old items, and building or printing the menu
// refreshes first, so an NPdbItem pointer taken before either call must be looked up again.
static const char* const kNPdbProtected[] = {"information_schema", "mysql", "performance_schema", "sys"};

// The whole name is compared without regard to case: "MySQL" matches "mysql", but "mysql_copy"
// does not. A null name counts as not protected, so callers check for null themselves. npdbDrop
// and npdbExportCsv refuse a database on this answer.
bool npdbIsProtected(const char* name)
{
	if (!name) return false;
	for (const char* p : kNPdbProtected)
		if (strcasecmp(name, p) == 0) return true;
	return false;
}

// Frees the listed tables with their fields but leaves the item usable. The zero tableCount is
// also a signal: npdbLoadTagTbl lists the tables again when it finds it. Table pointers obtained
// earlier for this item dangle afterwards.
void npdbFreeTables(NPdbItem* item)
{
	if (!item) return;
	for (int t = 0; t < item->tableCount && t < kNPdbTableMax; t++) {
		NPdbTable* table = item->tables[t];
		if (!table) continue;
		for (int f = 0; f < table->fieldCount && f < kNPdbFieldMax; f++) {
			if (!table->fields[f]) continue;
			free(table->fields[f]->name);
			free(table->fields[f]->type);
			free(table->fields[f]);
		}
		free(table->name);
		free(table->fieldsDesc);
		free(table);
		item->tables[t] = nullptr;
	}
	item->tableCount = 0;
}

// The host is left alone because items share it and do not own it. Nothing here clears dbList or
// activeDB, so the caller must first drop those references, as npdbClearDatabaseList and npdbDrop
// do.
void npdbFreeItem(NPdbItem* item)
{
	if (!item) return;
	npdbFreeTables(item);
	free(item->idMap);
	free(item);
}

static NPdbItem* npdbNewItem(const char* name, NPdbHost* host)
{
	// Zeroed memory matters: a null idMap, a tableCount of 0 and empty table names are the states
	// that the freeing and loading code tests for.
	NPdbItem* item = (NPdbItem*)calloc(1, sizeof(NPdbItem));
	if (!item) {
		printf("err 5512 - malloc failed db->dbList[i] \n");
		return nullptr;
	}
	snprintf(item->name, sizeof(item->name), "%s", name ? name : "");
	item->host = host;
	item->size = (int32_t)sizeof(NPdbItem);
	return item;
}

NPdbItem* npdbAddDatabase(NPdbs* dbs, const char* name, NPdbHost* host)
{
	if (!dbs) return nullptr;
	// dbCount includes the reserved slot, so at most kNPdbMax - 1 databases fit.
	if (dbs->dbCount > kNPdbMax - 1) {
		printf("err 5582 - kNPdbMax hit \n");
		return nullptr;
	}
	NPdbItem* item = npdbNewItem(name, host);
	if (!item) return nullptr;
	// The id is the slot index, and npdbDrop relies on that to empty the right slot. After a clear
	// dbCount is 1, so the first database gets id 1 and dbCount becomes 2.
	item->id = dbs->dbCount;
	dbs->dbList[dbs->dbCount++] = item;
	return item;
}

// Hosts are matched by address text, not by pointer, so two host records with one address share a
// single item per database name. The host must not be null.
NPdbItem* npdbAddHostDatabase(NPdbs* dbs, const char* name, NPdbHost* host)
{
	for (int i = 1; i < dbs->dbCount; i++) {
		NPdbItem* item = dbs->dbList[i];
		if (!item || !item->host || strcmp(item->name, name) != 0) continue;
		if (strcmp(item->host->host_ip, host->host_ip) != 0) continue;
		// The item follows the host record that listed it last.
		item->host = host;
		return item;
	}
	return npdbAddDatabase(dbs, name, host);
}

// The placeholder becomes active: no database is.
static void npdbClearActive(NPdbs* dbs)
{
	dbs->activeDB = dbs->placeholder;
	dbs->activeName[0] = '\0';
}

// Leaves activeName untouched while activeDB falls back to the placeholder, so the name is still
// there to bind again after the list is refilled.
int npdbClearDatabaseList(NPdbs* dbs)
{
	if (!dbs) {
		printf("err 5409 - npdbClearDatabaseList given null pNPdbs \n");
		return 1;
	}
	// slot 0 keeps its blank item: lookups run over every slot from 0
	for (int i = 1; i < kNPdbMax; i++) {
		if (!dbs->dbList[i]) continue;
		if (dbs->activeDB == dbs->dbList[i]) dbs->activeDB = dbs->placeholder;
		npdbFreeItem(dbs->dbList[i]);
		dbs->dbList[i] = nullptr;
	}
	dbs->dbCount = 1;
	return 0;
}

// Sends the statement and leaves the result waiting on the connection. The caller must already
// hold the host lock and keep it until the result is stored, or another query on the same
// connection could come in between.
int npdbShowDatabases(NPdbHost* host)
{
	NPdbFuncSet* f = host->funcSet;
	char* statement = f->statementShow("DATABASES", nullptr, nullptr);
	if (!statement) return 5575;
	printf("host: %.24s  query: %s\n", host->host_ip, statement);
	int code = 0;
	if (f->query(host->conn, statement) != 0) {
		npdbReportError(host);
		code = kNPdbErrQuery;
	}
	free(statement);
	return code;
}

// Returns 0 when the host was listed, otherwise an error code. From the lock onwards each exit has
// to unlock the host, and once a result is stored it must be freed as well.
int npdbAddHostDatabases(NPdbs* dbs, NPdbHost* host)
{
	if (!dbs) {
		printf("err 5501 - null core dbs structure \n");
		return 5501;
	}
	int code = npdbCheckHost(host);
	if (code != 0) return code;
	NPdbFuncSet* f = host->funcSet;
	npdbHostLock(host);
	code = host->conn ? npdbShowDatabases(host) : 5504;
	if (code != 0) {
		npdbHostUnlock(host);
		return code;
	}
	void* result = f->store_result(host->conn);
	if (!result) {
		printf("err 5565 - npdbSetFields failed to store result \n");
		npdbReportError(host);
		npdbHostUnlock(host);
		return 5565;
	}
	if (f->num_fields(result) != 1) {
		printf("err 5566 - numFields != %d \n", 1);
		f->free_result(result);
		npdbHostUnlock(host);
		return 5566;
	}
	int rows = (int)f->num_rows(result);
	if (rows < 1) {
		printf("err 5567 - npdbGetList numRows < 1 \n");
		f->free_result(result);
		npdbHostUnlock(host);
		// An empty list is an answer, not a failure: the refresh then treats this host as listed.
		return 0;
	}
	host->databaseCount = rows;
	printf("host: %.32s  databases: %d\n", host->host_ip, rows);
	NPdbRow row;
	int n = 0;
	while (npdbFetch(f, result, &row)) {
		if (row.count < 1) {
			printf("err 5469 - DB function fetch_lengths failed \n");
			f->free_result(result);
			npdbHostUnlock(host);
			return 5469;
		}
		int length = 0;
		const char* cell = npdbCell(&row, 0, &length);
		char name[kNPdbNameBytes];
		// The comparison is >= because the terminating zero needs a byte of its own in name.
		if (length >= kNPdbNameBytes) {
			printf("warn 5638 - database name over %d characters skipped: %.64s...\n",
				kNPdbNameMax, cell);
			continue;
		}
		memcpy(name, cell, (size_t)length);
		name[length] = '\0';
		if (n < 3) printf("add DB: %s\n", name);
		else printf(".");
		n++;
		NPdbItem* item = npdbAddHostDatabase(dbs, name, host);
		// A provisional binding by name alone: if two hosts hold the name, the one listed last
		// wins. npdbRefreshDatabaseList corrects this when it carried an active item over.
		if (item && dbs->activeName[0] && strcmp(name, dbs->activeName) == 0) dbs->activeDB = item;
	}
	printf("\n");
	f->free_result(result);
	npdbHostUnlock(host);
	return 0;
}

// What the active database carries over a refresh: its id map, its tables and its host.
struct NPdbCarried {
	int32_t* idMap;
	NPdbHost* host;
	char nodeTable[kNPdbNameBytes];
	char tagTable[kNPdbNameBytes];
	char chMapTable[kNPdbNameBytes];
	int32_t nodeCount;
};

// Ownership of the id map moves to the item, and the null left behind turns the later free in the
// refresh into a no-op.
static void npdbCarryTo(NPdbItem* item, NPdbCarried* c)
{
	free(item->idMap);
	item->idMap = c->idMap;
	c->idMap = nullptr;
	snprintf(item->nodeTable, sizeof(item->nodeTable), "%s", c->nodeTable);
	snprintf(item->tagTable, sizeof(item->tagTable), "%s", c->tagTable);
	snprintf(item->chMapTable, sizeof(item->chMapTable), "%s", c->chMapTable);
	// A count the new item already has is kept; the old one just fills a zero.
	if (item->nodeCount == 0) item->nodeCount = c->nodeCount;
}

void npdbRefreshDatabaseList(NPdbs* dbs)
{
	if (!dbs) {
		printf("err 5580 - npdbRefreshDatabaseList given null pNPdbs ptr \n");
		return;
	}
	// the active item is freed with the list: its id map, tables and host go over to the
	// item of the same name that the new list holds
	NPdbItem* active = dbs->activeDB;
	bool carry = dbs->activeName[0] && active && active != dbs->placeholder;
	NPdbCarried carried = {};
	if (carry) {
		carried.idMap = active->idMap;
		// Detached before the clear, since npdbFreeItem would otherwise free the map that is about
		// to be handed over.
		active->idMap = nullptr;
		carried.host = active->host;
		carried.nodeCount = active->nodeCount;
		snprintf(carried.nodeTable, sizeof(carried.nodeTable), "%s", active->nodeTable);
		snprintf(carried.tagTable, sizeof(carried.tagTable), "%s", active->tagTable);
		snprintf(carried.chMapTable, sizeof(carried.chMapTable), "%s", active->chMapTable);
	}
	if (npdbClearDatabaseList(dbs) != 0) return;
	// Covers an active pointer that was not in the list and so was not reset by the clear.
	dbs->activeDB = dbs->placeholder;

	bool activeHostListed = false;
	for (int i = 1; i < dbs->hostCount; i++) {
		NPdbHost* host = dbs->hosts[i];
		if (!host) {
			printf("err 5505 - null host in hosts list \n");
			continue;
		}
		if (!npdbHostConn(host)) {
			printf("ignoring host: %s - not connnected\n", host->host_ip);
			continue;
		}
		int code = npdbAddHostDatabases(dbs, host);
		if (code != 0) printf("err 5506 - failed to add host databases code: %d\n", code);
		else if (host == carried.host) activeHostListed = true;
	}
	// The result is ignored here, so an item that fails the check stays in the list.
	for (int i = 1; i < dbs->dbCount; i++) npdbCheckItem(dbs->dbList[i]);

	if (carry) {
		NPdbItem* again = nullptr;
		for (int i = 1; i < dbs->dbCount && !again; i++) {
			NPdbItem* item = dbs->dbList[i];
			// The host has to match too. With "demo" on hosts A and B, listed in that order, and
			// A's active, the listing leaves activeDB on B's item; this search brings back A's.
			if (item && item->host == carried.host && strcmp(item->name, dbs->activeName) == 0) again = item;
		}
		if (!again && !activeHostListed) {
			// its host could not be listed (not connected, or the server away): the database
			// stays in the list under its name, and is bound again once the host answers
			again = npdbAddDatabase(dbs, dbs->activeName, carried.host);
			if (again) printf("warn 5650 - host %s not listed, active database %s kept\n",
				carried.host ? carried.host->host_ip : "", dbs->activeName);
		}
		if (again) {
			npdbCarryTo(again, &carried);
			dbs->activeDB = again;
		} else {
			// its host was listed without it: dropped by someone else meanwhile
			npdbClearActive(dbs);
		}
		// Still holds the map when no item took it, either because the database is gone or because
		// the list had no room to keep it.
		free(carried.idMap);
	}
	printf("Database List Updated!\n");
}

// Searches twice: first on the active database's host, then on any host in list order. With "demo"
// on hosts A and B and a database of B active, B's "demo" is returned even if A's comes first.
NPdbItem* npdbGetByName(const char* name, NPdata* data)
{
	NPdbs* dbs = npdbRecord(data);
	if (!dbs || !name) return nullptr;
	NPdbItem* active = dbs->activeDB;
	if (active && active->host) {
		for (int i = 1; i < dbs->dbCount; i++) {
			NPdbItem* item = dbs->dbList[i];
			if (!item || !item->host || strcmp(item->name, name) != 0) continue;
			if (strcmp(item->host->host_ip, active->host->host_ip) == 0) return item;
		}
	}
	for (int i = 1; i < dbs->dbCount; i++) {
		NPdbItem* item = dbs->dbList[i];
		if (item && strcmp(item->name, name) == 0) return item;
	}
	return nullptr;
}

// Unlike npdbGetByName, this passes over items whose host is not connected or has no function set,
// so null can also mean that the host is down.
NPdbItem* npdbGetByNameAndHost(const char* name, NPdbHost* host, NPdbs* dbs)
{
	if (!name || !host || !dbs) {
		printf("err 5406 - npdbGetByNameAndHost has null element \n");
		return nullptr;
	}
	for (int i = 1; i < dbs->dbCount; i++) {
		NPdbItem* item = dbs->dbList[i];
		if (!item || !item->host || !npdbHostConn(item->host) || !item->host->funcSet) continue;
		if (strcmp(item->host->host_ip, host->host_ip) == 0 && strcmp(item->name, name) == 0)
			return item;
	}
	return nullptr;
}

// The active name and pointer change together, and not until the server has accepted the USE; a
// failure leaves the previous database active.
int npdbUse(NPdbItem* item, NPdata* data)
{
	NPdbs* dbs = npdbRecord(data);
	int code = npdbCheckItem(item);
	if (code != 0) return code;
	char* statement = item->host->funcSet->statementUse(item->name);
	if (!statement) return 1;
	printf("query: %s\n", statement);
	code = npdbRun(item->host, statement);
	free(statement);
	if (code != 0) return kNPdbErrQuery;
	// the item itself, not the first of its name: two hosts may hold databases of one name
	snprintf(dbs->activeName, sizeof(dbs->activeName), "%s", item->name);
	dbs->activeDB = item;
	printf("\nActive Database is now %s\n", dbs->activeName);
	return 0;
}

void npdbFreeMenu(NPdbMenu* menu)
{
	if (!menu) return;
	free(menu->name);
	free(menu->details);
	if (menu->list)
		for (int i = 0; i <= menu->count && i < menu->capacity; i++) free(menu->list[i]);
	free(menu->list);
	free(menu);
}

// Pass null to get a new menu, which the caller releases with npdbFreeMenu, or pass an earlier
// menu to refill it. The refresh at the start queries the connected hosts, so this call can take
// as long as they do.
NPdbMenu* npdbGetMenu(NPdbMenu* menu, NPdata* data)
{
	NPdbs* dbs = npdbRecord(data);
	if (!dbs) {
		npPostMsg(data, "err 5555 - npdbGetMenu 'dbs' is null", kNPmsgErr);
		return nullptr;
	}
	npdbRefreshDatabaseList(dbs);
	if (!menu) menu = (NPdbMenu*)calloc(1, sizeof(NPdbMenu));
	if (!menu) return nullptr;
	free(menu->name);
	free(menu->details);
	menu->name = npNewStrcpy("Database", data);
	menu->details = npNewStrcpy("Location               |   Nodes", data);
	if (!menu->name || !menu->details) {
		printf("err 5558 - npdbGetMenu failed to allocate npNewStrcpy \n");
		return nullptr;
	}
	if (menu->list)
		for (int i = 0; i <= menu->count && i < menu->capacity; i++) {
			free(menu->list[i]);
			menu->list[i] = nullptr;
		}
	menu->count = 0;
	// One slot more than dbCount: three databases give a dbCount of 4 and a capacity of 5, with
	// rows in slots 1 to 3.
	if (menu->capacity < dbs->dbCount + 1) {
		char** grown = (char**)realloc(menu->list, sizeof(char*) * (size_t)(dbs->dbCount + 1));
		if (!grown) return nullptr;
		// realloc leaves the added slots uninitialised, and the freeing loops need null or a valid
		// pointer there.
		for (int i = menu->capacity; i < dbs->dbCount + 1; i++) grown[i] = nullptr;
		menu->list = grown;
		menu->capacity = dbs->dbCount + 1;
	}
	for (int n = 1; n < dbs->dbCount; n++) {
		NPdbItem* item = dbs->dbList[n];
		if (!item || !item->host) {
			npPostMsg(data, "err 5559 - NULL element in dbList", kNPmsgErr);
			break;
		}
		char line[kNPdbNameBytes + 4096 + 64];
		// The number shown is the dbList slot, the same number npdbMenuLoadItem takes. Location
		// and nodes fill 23 + 1 + 10 + 1 = 35 characters, matching the %-35s heading in
		// npdbListMenu; change both together.
		snprintf(line, sizeof(line), "|%4.0d.| %-33s| %-23s|%10d |", n, item->name,
			item->host->host_ip, item->nodeCount);
		menu->list[n] = npNewStrcpy(line, data);
		// Raised row by row, so after an early break it still names the last row filled.
		menu->count = n;
	}
	npPostMsg(data, "Updated DB Menu List!", kNPmsgDbStatus);
	return menu;
}

void npdbListMenu(NPdata* data)
{
	NPdbMenu* menu = npdbGetMenu(nullptr, data);
	if (!menu) {
		printf("err 5517 - null console->menu \n");
		return;
	}
	npPostMsgf(data, kNPmsgConsole, "|   # | %-33s| %-35s|", menu->name, menu->details);
	for (int n = 1; n <= menu->count; n++)
		if (menu->list[n]) npPostMsg(data, menu->list[n], kNPmsgConsole);
	NPdbs* dbs = npdbRecord(data);
	if (dbs->activeName[0]) npPostMsgf(data, kNPmsgConsole, "Active DB: %s", dbs->activeName);
	else npPostMsg(data, "No Active DB - load, save or use to make ACTIVE", kNPmsgConsole);
	npdbFreeMenu(menu);
}

// Loading a database into the scene, its tags with it, and the load update that re-reads
// stored values into the nodes a load made. Everything runs on the main thread; a load
// that fails leaves the database that was active before active again.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "db/db_rows.h"
#include "db/db_sql.h"
#include "core/data.h"
#include "core/os/os.h"
#include "data/csv_number.h"
#include "data/file_load.h"
#include "scene/node_id_map.h"
#include "scene/tag.h"
#include "channel/channel.h"

// A file load runs on a worker and holds the load tables: waiting for it would stall the
// window for as long as the file takes.
static bool npdbRefusedWhileLoading(NPdata* data, const char* what)
{
	if (npLoadRunning() == 0) return false;
	npPostMsgf(data, kNPmsgErr, "err 5634 - a file is still loading, database %s refused: try again when it is done", what);
	return true;
}

int npdbLoadNodeTbl(NPdbItem* item, NPdata* data)
{
	double start = nposGetTime();
	int code = npdbCheckItem(item);
	if (code == 0) code = npdbUse(item, data);
	if (code != 0) return code;
	NPdbHost* host = item->host;
	if (npdbGetTbls(host, item) != 0) printf("\nnpdbSetTables failed");
	NPdbTable* table = npdbFindNodeTbl(data, item);
	if (!table) {
		printf("\nnpdbFindNodeTbl failed");
		return kNPdbErrNoNodeTable;
	}
	snprintf(item->nodeTable, sizeof(item->nodeTable), "%s", table->name);

	NPdbFuncSet* f = host->funcSet;
	void* result = npdbSelectTable(table, data, &code);
	if (!result) return code;
	int rows = (int)f->num_rows(result);
	if (rows < 1) {
		printf("err 5567 - npdbGetList numRows < 1 \n");
		f->free_result(result);
		npdbHostUnlock(host);
		return 5567;
	}
	printf("node_tbl row count: %d \n", rows);
	printf("store result time: %.0f sec \n", nposGetTime() - start);
	int made = npdbNewNodesFromMysqlResult(data, f, result);
	printf("total time: %.0f sec \n", nposGetTime() - start);
	f->free_result(result);
	npdbHostUnlock(host);
	item->nodeCount = made;
	npPostMsgf(data, kNPmsgDbStatus, "DB loaded: %d of %d rows", made, rows);
	return 0;
}

// Tags straight from the rows: a title holding a quote, a comma or a line break stays text.
static int npdbTagsFromResult(NPdata* data, NPdbFuncSet* f, void* result)
{
	NPdbRow row;
	int count = 0;
	while (npdbFetch(f, result, &row)) {
		if (row.count < kNPdbTagColumns) continue;
		NPtagRecord* tag = npNewTag(data);
		if (!tag) break;
		int length = 0;
		const char* p = npdbCell(&row, 0, &length);
		tag->id = length > 0 ? npCSVint(&p, p + length) : 0;
		p = npdbCell(&row, 1, &length);
		tag->record_id = length > 0 ? npCSVint(&p, p + length) : 0;
		p = npdbCell(&row, 2, &length);
		tag->table_id = length > 0 ? npCSVint(&p, p + length) : 0;
		const char* title = npdbCell(&row, 3, &length);
		if (length > kNPtagTitleMax) length = kNPtagTitleMax;
		memcpy(tag->title, title, (size_t)length);
		tag->title[length] = '\0';
		tag->titleLength = (int32_t)strlen(tag->title);	// a stored NUL ends the title
		const char* description = npdbCell(&row, 4, &length);
		if (length > kNPtagRecordDescMax) length = kNPtagRecordDescMax;
		memcpy(tag->description, description, (size_t)length);
		tag->description[length] = '\0';
		if (!npTagAdd(tag, data)) break;
		count++;
	}
	printf("Tag Count: %d\n", count);
	return count;
}

static bool npdbLabelVisit(void* user, NPnode* node)
{
	npSetNodeTag(node, (NPdata*)user);
	return true;
}

int npdbLoadTagTbl(NPdbItem* item, NPdata* data)
{
	int code = npdbCheckItem(item);
	if (code != 0) return code;
	NPdbHost* host = item->host;
	// the node table's listing is moments old; a tag load on its own lists first
	if (item->tableCount == 0 && npdbGetTbls(host, item) != 0) printf("\nnpdbSetTables failed");
	NPdbTable* table = npdbFindTagTbl(data, item);
	if (!table) {
		printf("\nnpdbFindTagTbl failed");
		return 0;
	}
	NPdbFuncSet* f = host->funcSet;
	void* result = npdbSelectTable(table, data, &code);
	if (!result) return code;
	snprintf(item->tagTable, sizeof(item->tagTable), "%s", table->name);
	int rows = (int)f->num_rows(result);
	printf("\nrowCount : %d\n", rows);
	if (rows < 1) {
		// a scene whose labels are all their defaults saves no tag rows: nothing to join
		f->free_result(result);
		npdbHostUnlock(host);
		return 0;
	}
	npdbTagsFromResult(data, f, result);
	f->free_result(result);
	npdbHostUnlock(host);
	npdbWalkScene(data, 0, npdbLabelVisit, data);
	return 0;
}

int npdbLoadChMapTbl(NPdbItem* item, NPdata* data)
{
	int code = npdbCheckItem(item);
	if (code != 0) return code;
	NPdbTable* table = npdbFindChMapTbl(data, item);
	if (!table) return 0;	// a database made elsewhere may have none
	NPdbHost* host = item->host;
	NPdbFuncSet* f = host->funcSet;
	void* result = npdbSelectTable(table, data, &code);
	if (!result) return code;
	snprintf(item->chMapTable, sizeof(item->chMapTable), "%s", table->name);
	NPchMapTable* map = f->num_rows(result) > 0 ? npChMapStart(data) : nullptr;
	int count = 0;
	NPdbRow row;
	while (map && npdbFetch(f, result, &row)) {
		if (row.count < kNPdbChMapColumns) continue;
		int length = 0;
		const char* p = npdbCell(&row, 1, &length);
		int channel = length > 0 ? npCSVint(&p, p + length) : 0;
		p = npdbCell(&row, 2, &length);
		int track = length > 0 ? npCSVint(&p, p + length) : 0;
		const char* cell = npdbCell(&row, 3, &length);
		char attribute[kNPdbTextColumnMax * 4 + 1];
		if (length > (int)sizeof(attribute) - 1) length = (int)sizeof(attribute) - 1;
		memcpy(attribute, cell, (size_t)length);
		attribute[length] = '\0';
		if (!npChMapAdd(map, channel, track, attribute, data)) break;
		count++;
	}
	f->free_result(result);
	npdbHostUnlock(host);
	// a database without map rows leaves the map held as it is
	if (map) npChMapInstall(map, data);
	printf("channel map entries loaded: %d\n", count);
	return 0;
}

int npdbLoad(NPdbItem* item, NPdata* data)
{
	data = npData(data);
	NPdbs* dbs = &data->io.db;
	if (item) item->load = npdbLoadNodeTbl;
	int code = npdbCheckItem(item);
	if (code != 0) return code;
	if (npdbRefusedWhileLoading(data, "load")) return kNPdbErrFileLoading;
	npPostMsgf(data, kNPmsgConsole, "Loading DB: %s  host: %s", item->name, item->host->host_ip);

	NPdbItem* wasActive = dbs->activeDB;
	char wasName[kNPdbNameBytes];
	snprintf(wasName, sizeof(wasName), "%s", dbs->activeName);

	// the tables by loaded id exist once: no file load may use them meanwhile
	npLoadSyncLock();
	npMapSortReset(data);
	code = item->load(item, data);
	if (code != 0) {
		npMapSortLink(data);	// whatever rows were made are linked or removed
		npLoadSyncUnlock();
		dbs->activeDB = wasActive;
		snprintf(dbs->activeName, sizeof(dbs->activeName), "%s", wasName);
		return code;
	}
	snprintf(dbs->activeName, sizeof(dbs->activeName), "%s", item->name);
	npMapSortLink(data);
	if (data->map.nodeRootCount > kNPnodeRootUser)
		npSelectNode(data->map.nodeRoot[kNPnodeRootUser], data);
	code = npdbLoadTagTbl(item, data);
	npLoadSyncUnlock();
	if (code != 0) return code;
	code = npdbLoadChMapTbl(item, data);
	if (code != 0) return code;
	npPostMsgf(data, kNPmsgDbStatus, "Done Loading DB: %s", item->name);
	return 0;
}

int npdbMenuLoadItem(int n, NPdata* data)
{
	NPdbs* dbs = npdbRecord(data);
	if (n >= dbs->dbCount) {
		printf("err 5686 - item: %d >= dbCount: %d", n, dbs->dbCount);
		return 5686;
	}
	NPdbItem* item = n > 0 ? dbs->dbList[n] : nullptr;
	if (!item) {
		printf("err 5687 - database is null for item: %d", n);
		return 5687;
	}
	// item n itself: after a USE that failed, the active database is another one
	int code = npdbLoad(item, data);
	if (code != 0) printf("err 5688 - menu item function fail code: %d", code);
	return code;
}

int npdbRequestLoadUpdate(NPdata* data)
{
	NPdbs* dbs = npdbRecord(data);
	if (dbs && dbs->activeName[0]) {
		dbs->loadUpdate = 1;
		return 0;
	}
	npPostMsg(data, "cannot load update - No Active DB", kNPmsgDbStatus);
	npPostMsg(data, "LOAD, SAVE or USE a DB to make Active!", kNPmsgDbStatus);
	return kNPdbErrNoActiveRequest;
}

int npdbLoadUpdate(NPdata* data)
{
	data = npData(data);
	NPdbs* dbs = &data->io.db;
	NPdbItem* item = dbs->activeDB;
	if (!dbs->activeName[0] || !item) return kNPdbErrNoActive;
	if (npdbCheckItem(item) != 0) {
		npPostMsgf(data, kNPmsgErr, "err 5589 - failed to load update from DB: %s - host not connected", dbs->activeName);
		return 1;
	}
	NPdbHost* host = item->host;
	NPdbFuncSet* f = host->funcSet;
	const char* table = item->nodeTable[0] ? item->nodeTable : "node_tbl";
	char* statement = f->statementSelect(dbs->activeName, table);
	npdbHostLock(host);
	bool sent = false;
	if (!statement) {
		printf("err 5528 - failed SELECT statement table: %s\n", table);
	} else if (!host->conn || f->query(host->conn, statement) != 0) {
		if (host->conn)
			printf("MYSQL error: %u (%s)\n", f->errorNumber(host->conn), f->error(host->conn));
	} else {
		sent = true;
	}
	free(statement);
	// a rejected statement leaves nothing to store: the store below fails and says so
	void* result = sent ? f->store_result(host->conn) : nullptr;
	if (!result) {
		npdbHostUnlock(host);
		printf("Error storing DB result\n");
		npPostMsgf(data, kNPmsgErr, "err 5589 - failed to load update from DB: %s", dbs->activeName);
		return 1;
	}
	if (f->num_fields(result) != 94) {
		printf("err 5566 - numFields != %d \n", 94);
		f->free_result(result);
		npdbHostUnlock(host);
		return 5566;
	}
	npdbUpdateNodesFromMysqlResult(data, f, result);
	f->free_result(result);
	npdbHostUnlock(host);
	return 0;
}

// Saving the scene into a database: as a new database, under a given name, or over the
// rows a database already holds. A save replaces rows in one transaction, so a save that
// fails anywhere leaves the database as it was.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "db/db_rows.h"
#include "db/db_sql.h"
#include "core/data.h"
#include "core/os/os.h"
#include "data/file_load.h"
#include "data/map.h"
#include "scene/tag.h"
#include "channel/channel.h"

constexpr int kNPdbErrorTextMax = 256;
// Room for one row: a node row, or a tag row with its two escaped texts.
constexpr int kNPdbRowBufferSize = kNPdbRowTextMax + 4 * kNPtagTitleMax + 256;

struct NPdbPush {
	NPdata* data;
	NPdbHost* host;
	NPdbChunker chunker;
	int32_t* idMap;	// filled as rows go out, taken on by the item once they are committed
	int rows;
	int tagRows;
	int chMapRows;
	int untagged;
	int cutTitles;
	unsigned int errorNumber;
	char errorText[kNPdbErrorTextMax];
	char* text;
};

static int npdbSendChunk(void* user, const char* statement, int rows)
{
	NPdbPush* push = (NPdbPush*)user;
	NPdbHost* host = push->host;
	NPdbFuncSet* f = host->funcSet;
	if (host->conn && f->query(host->conn, statement) == 0) return 0;
	if (host->conn) {
		push->errorNumber = f->errorNumber(host->conn);
		snprintf(push->errorText, sizeof(push->errorText), "%s", f->error(host->conn));
		npdbReportError(host);
	}
	return kNPdbErrRolledBack;
}

static bool npdbNodeVisit(void* user, NPnode* node)
{
	NPdbPush* push = (NPdbPush*)user;
	int length = npdbNodeRowText(node, push->text, push->data);
	if (npdbChunkerAdd(&push->chunker, push->text, length) != 0) return false;
	if (push->idMap && node->id > 0 && node->id < kNPnodeMax) push->idMap[node->id] = node->id;
	push->rows++;
	return true;
}

// Bytes of `text` that fit `limit`, never cutting a UTF-8 character in two.
static int npdbTextCut(const char* text, int length, int limit)
{
	if (length <= limit) return length;
	int cut = limit;
	while (cut > 0 && ((unsigned char)text[cut] & 0xC0) == 0x80) cut--;
	return cut;
}

static bool npdbTagVisit(void* user, NPnode* node)
{
	NPdbPush* push = (NPdbPush*)user;
	NPtag* tag = node->tag;
	if (!tag) {
		if (++push->untagged <= 3) printf("\nTag is NULL");
		return true;
	}
	if (strncmp(tag->title, "id: ", 4) == 0) return true;
	int titleLength = (int)strnlen(tag->title, kNPtagTitleMax);
	int kept = npdbTextCut(tag->title, titleLength, kNPdbTextColumnMax);
	if (kept < titleLength && ++push->cutTitles <= 3)
		printf("warn 5637 - tag title of node %d cut to %d characters\n", node->id, kNPdbTextColumnMax);
	int descriptionLength = (int)strnlen(tag->description, sizeof(tag->description) - 1);
	char* p = push->text;
	// the pair a load joins the row to its node by: the node's own (a label taken from
	// the tag list keeps the ids of its node, not those of its record)
	p += snprintf(p, 64, "%d,%d,%d,", ++push->tagRows, node->record_id, node->table_id);
	int n = npdbQuoteValue(push->host, p, tag->title, kept);
	if (n < 0) return false;
	p += n;
	*p++ = ',';
	n = npdbQuoteValue(push->host, p, tag->description, descriptionLength);
	if (n < 0) return false;
	p += n;
	return npdbChunkerAdd(&push->chunker, push->text, (int)(p - push->text)) == 0;
}

static bool npdbChMapRows(NPdbPush* push)
{
	int count = npChMapCount(push->data);
	for (int i = 0; i < count; i++) {
		const NPchMapEntry* e = npChMapEntryAt(i, push->data);
		if (!e) break;
		const char* attribute = e->attribute ? e->attribute : "";
		int length = npdbTextCut(attribute, (int)strlen(attribute), kNPdbTextColumnMax);
		char* p = push->text;
		p += snprintf(p, 64, "%d,%d,%d,", i + 1, e->channel_id, e->track);
		int n = npdbQuoteValue(push->host, p, attribute, length);
		if (n < 0) return false;
		p += n;
		p += snprintf(p, 64, ",0,0,%d", i + 1);
		if (npdbChunkerAdd(&push->chunker, push->text, (int)(p - push->text)) != 0) return false;
		push->chMapRows++;
	}
	return true;
}

// Statements of the save's transaction; the host's lock is held.
static bool npdbSaveStatement(NPdbHost* host, const char* statement, NPdbPush* push)
{
	NPdbFuncSet* f = host->funcSet;
	if (host->conn && f->query(host->conn, statement) == 0) return true;
	if (host->conn) {
		push->errorNumber = f->errorNumber(host->conn);
		snprintf(push->errorText, sizeof(push->errorText), "%s", f->error(host->conn));
		npdbReportError(host);
	}
	return false;
}

static void npdbRollback(NPdbHost* host)
{
	if (host->conn) host->funcSet->query(host->conn, "ROLLBACK");
}

// Inserts the rows of one table from the walk; false when a chunk was refused.
static bool npdbPushRows(NPdbPush* push, const char* database, const char* table, int firstRoot,
	NPdbVisit visit)
{
	if (!npdbChunkerInit(&push->chunker, database, table, npdbSendChunk, push)) return false;
	bool walked = npdbWalkScene(push->data, firstRoot, visit, push);
	int code = npdbChunkerFinish(&push->chunker);
	npdbChunkerFree(&push->chunker);
	return walked && code == 0;
}

static bool npdbPushChMap(NPdbPush* push, const char* database, const char* table)
{
	if (!npdbChunkerInit(&push->chunker, database, table, npdbSendChunk, push)) return false;
	bool made = npdbChMapRows(push);
	int code = npdbChunkerFinish(&push->chunker);
	npdbChunkerFree(&push->chunker);
	return made && code == 0;
}

// "DELETE FROM" one table of the item.
static bool npdbEmptyTable(NPdbPush* push, const char* database, const char* table)
{
	char name[kNPdbQualifiedMax];
	if (npdbQualifiedName(name, sizeof(name), database, table) < 0) return false;
	char statement[kNPdbQualifiedMax + 32];
	snprintf(statement, sizeof(statement), "DELETE FROM %s", name);
	return npdbSaveStatement(push->host, statement, push);
}

// Finds the item's node, tag and channel-map tables by their columns, and makes the ones it
// lacks: CREATE TABLE ends any transaction, so this runs before the save's own.
static int npdbSaveTables(NPdbItem* item, NPdata* data)
{
	struct NPdbSaveTable {
		char* name;
		const char* made;
		int code;
		NPdbTable* (*find)(NPdata*, NPdbItem*);
	};
	NPdbSaveTable tables[] = {
		{item->nodeTable, "node_tbl", kNPdescTableNode, npdbFindNodeTbl},
		{item->tagTable, "tag_tbl", kNPdescTableTag, npdbFindTagTbl},
		{item->chMapTable, "chMap_tbl", kNPdescTableChMap, npdbFindChMapTbl},
	};
	if (npdbGetTbls(item->host, item) != 0) printf("\nnpdbSetTables failed");
	for (NPdbSaveTable& t : tables) {
		NPdbTable* found = t.find(data, item);
		if (found) {
			snprintf(t.name, kNPdbNameBytes, "%s", found->name);
			continue;
		}
		char* description = npdbGetFieldsDesc(t.code, data);
		if (!description) return 5408;
		int code = npdbCreateTable(data, description, item, t.made);
		free(description);
		if (code != 0) {
			npPostMsgf(data, kNPmsgErr, "err 5648 - CREATE TABLE %s refused in %s, nothing saved",
				t.made, item->name);
			return kNPdbErrTables;
		}
		snprintf(t.name, kNPdbNameBytes, "%s", t.made);
	}
	return 0;
}

// Replaces the node, tag and channel-map rows of the item's tables in one transaction:
// every row is written, or the database keeps what it had. 0 when committed.
static int npdbPushScene(NPdbItem* item, NPdata* data)
{
	NPdbHost* host = item->host;
	NPdbFuncSet* f = host->funcSet;

	NPdbPush push = {};
	push.data = data;
	push.host = host;
	push.text = (char*)malloc(kNPdbRowBufferSize);
	push.idMap = (int32_t*)malloc(sizeof(int32_t) * (size_t)kNPnodeMax);
	if (!push.text) {
		free(push.idMap);
		return 2893;
	}
	if (push.idMap) memset(push.idMap, 0xff, sizeof(int32_t) * (size_t)kNPnodeMax);

	npdbHostLock(host);
	int code = 0;
	uint32_t session = host->conn ? (uint32_t)f->thread_id(host->conn) : 0;
	// strict for the save: a value the server would change or drop fails the save instead
	// of being stored changed
	bool strict = npdbSaveStatement(host, "SET @zorq_sql_mode = @@SESSION.sql_mode", &push)
		&& npdbSaveStatement(host, "SET SESSION sql_mode = IF(@@SESSION.sql_mode = '', 'STRICT_ALL_TABLES', "
			"CONCAT(@@SESSION.sql_mode, ',STRICT_ALL_TABLES'))", &push);
	if (!strict || !npdbSaveStatement(host, "START TRANSACTION", &push)) {
		code = kNPdbErrCommit;
	} else if (!npdbEmptyTable(&push, item->name, item->nodeTable)) {
		// DELETE, not TRUNCATE: TRUNCATE commits at once, and a failed save would lose the rows
		npPostMsg(data, "err 5586 - failed to TRUNCATE DB", kNPmsgErr);
		npPostMsg(data, "DB table namespace likely corrupted!!!", kNPmsgErr);
		code = 1;
	} else if (!npdbEmptyTable(&push, item->name, item->tagTable)
		|| !npdbEmptyTable(&push, item->name, item->chMapTable)) {
		code = kNPdbErrCommit;
	}
	if (code == 0) {
		printf("npdbPushScene DB: TRUNCATE %s FROM %s\n", item->nodeTable, item->name);
		printf("\ntag count : %d", npTagCount(data));
		if (!npdbPushRows(&push, item->name, item->tagTable, kNPnodeRootUser, npdbTagVisit)
			|| !npdbPushRows(&push, item->name, item->nodeTable, 0, npdbNodeVisit)
			|| !npdbPushChMap(&push, item->name, item->chMapTable))
			code = kNPdbErrRolledBack;
	}
	// a connection the library replaced mid-way has lost the transaction with its session
	if (code == 0 && host->conn && (uint32_t)f->thread_id(host->conn) != session) {
		snprintf(push.errorText, sizeof(push.errorText), "%s", "the connection was lost during the save");
		code = kNPdbErrCommit;
	}
	if (code == 0 && !npdbSaveStatement(host, "COMMIT", &push)) code = kNPdbErrCommit;
	if (code != 0) npdbRollback(host);
	if (strict && host->conn) f->query(host->conn, "SET SESSION sql_mode = @zorq_sql_mode");
	npdbHostUnlock(host);

	if (code == kNPdbErrRolledBack) {
		npPostMsgf(data, kNPmsgErr, "err 5635 - save rolled back, INSERT failed: %u - %.160s",
			push.errorNumber, push.errorText);
	} else if (code == kNPdbErrCommit) {
		npPostMsgf(data, kNPmsgErr, "err 5643 - save not committed, nothing changed: %u - %.160s",
			push.errorNumber, push.errorText);
	}
	if (code == 0) {
		free(item->idMap);
		item->idMap = push.idMap;
		item->nodeCount = push.rows;
		push.idMap = nullptr;
		printf("node rows saved: %d, tag rows saved: %d, channel map entries saved: %d\n", push.rows,
			push.tagRows, push.chMapRows);
	}
	free(push.idMap);
	free(push.text);
	return code;
}

static bool npdbRefusedWhileLoading(NPdata* data)
{
	if (npLoadRunning() == 0) return false;
	npPostMsg(data, "err 5634 - a file is still loading, database save refused: try again when it is done", kNPmsgErr);
	return true;
}

// The tables found or made, then every row replaced in one transaction.
static int npdbSaveInto(NPdbItem* item, NPdata* data)
{
	int code = npdbSaveTables(item, data);
	return code != 0 ? code : npdbPushScene(item, data);
}

int npdbSaveUpdate(NPdbItem* item, NPdata* data)
{
	data = npData(data);
	if (npdbCheckItem(item) != 0) {
		npPostMsgf(data, kNPmsgErr, "err 5407 - cannot save update - host not connected: %s",
			item && item->host ? item->host->host_ip : "none");
		return kNPdbErrNotConnected;
	}
	if (!item->name[0]) {
		npPostMsg(data, "err 5647 - save update needs an active database: LOAD, SAVE or USE a DB to make Active!", kNPmsgErr);
		return kNPdbErrSaveNoActive;
	}
	if (npdbIsProtected(item->name)) {
		npPostMsgf(data, kNPmsgErr, "err 5633 - protected database, not changed: %s", item->name);
		return kNPdbErrProtected;
	}
	if (npdbRefusedWhileLoading(data)) return kNPdbErrFileLoading;
	printf("Save Update to DB: %s  host: %s\n", item->name, item->host->host_ip);
	int code = npdbSaveInto(item, data);
	if (code != 0) {
		npPostMsgf(data, kNPmsgErr, "err 5585 - Save Update failed code: %d DB: %s  host: %s", code,
			item->name, item->host->host_ip);
	} else {
		npPostMsgf(data, kNPmsgDbStatus, "Done Saving DB Update: %s  host: %s", item->name,
			item->host->host_ip);
	}
	return code;
}

// A database the save has just created: made active, its tables made, its rows written.
static int npdbSaveNewDatabase(NPdbItem* item, NPdata* data)
{
	int code = npdbUse(item, data);
	return code != 0 ? code : npdbSaveInto(item, data);
}

// A save as a new database that failed takes the database it created with it: an empty
// database left behind would be saved into by the next save under that name, as if it held
// the scene.
static void npdbDropCreated(NPdata* data, NPdbHost* host, const char* name, NPdbItem* item)
{
	NPdbs* dbs = &data->io.db;
	char* statement = host->funcSet->statementDrop("DATABASE", name);
	int code = statement ? npdbRun(host, statement) : kNPdbErrName;
	free(statement);
	if (code == 0) npPostMsgf(data, kNPmsgErr, "err 5402 - save failed, database %s removed again", name);
	else npPostMsgf(data, kNPmsgErr, "err 5402 - save failed, and database %s could not be removed", name);
	if (!item) return;
	if (item->id > 0 && item->id < kNPdbMax && dbs->dbList[item->id] == item) {
		dbs->dbList[item->id] = nullptr;
		if (item->id == dbs->dbCount - 1) dbs->dbCount--;	// the list holds no gap
	}
	npdbFreeItem(item);
}

NPdbItem* npdbSaveAs(NPdata* data, NPdbHost* host, const char* name)
{
	data = npData(data);
	NPdbs* dbs = &data->io.db;
	if (npdbCheckHost(host) != 0) return nullptr;
	if (!name) {
		printf("err 5532 - npdbSaveAs called with null dbName \n");
		return nullptr;
	}
	char quoted[kNPdbQuotedMax];
	if (npdbQuoteName(quoted, sizeof(quoted), name) < 0) return nullptr;
	if (npdbIsProtected(name)) {
		npPostMsgf(data, kNPmsgErr, "err 5633 - protected database, not changed: %s", name);
		return nullptr;
	}
	if (npdbRefusedWhileLoading(data)) return nullptr;

	NPdbItem* wasActive = dbs->activeDB;
	char wasName[kNPdbNameBytes];
	snprintf(wasName, sizeof(wasName), "%s", dbs->activeName);
	NPdbItem* item = npdbGetByNameAndHost(name, host, dbs);
	if (!item) {
		char* statement = host->funcSet->statementCreateDatabase(name);
		if (!statement) return nullptr;
		npdbHostLock(host);
		bool created = host->conn && host->funcSet->query(host->conn, statement) == 0;
		unsigned int error = created || !host->conn ? 0 : host->funcSet->errorNumber(host->conn);
		if (!created) npdbReportError(host);
		npdbHostUnlock(host);
		free(statement);
		constexpr unsigned int kNPmysqlDbExists = 1007;
		if (!created && error != kNPmysqlDbExists) {
			npPostMsgf(data, kNPmsgErr, "err 5636 - CREATE DATABASE %s refused, save stopped", name);
			return nullptr;
		}
		// on the server but not yet in the list: the save replaces its rows
		item = created ? npdbAddDatabase(dbs, name, host) : npdbAddHostDatabase(dbs, name, host);
		if (created && (!item || npdbSaveNewDatabase(item, data) != 0)) {
			npdbDropCreated(data, host, name, item);
			// the database active before the save stays the active one
			dbs->activeDB = wasActive;
			snprintf(dbs->activeName, sizeof(dbs->activeName), "%s", wasName);
			return nullptr;
		}
		if (!item) return nullptr;
		if (created) return item;
	}
	if (npdbSaveUpdate(item, data) != 0) return nullptr;
	if (npdbUse(item, data) != 0) return nullptr;
	return item;
}

int npdbSaveNew(NPdata* data)
{
	data = npData(data);
	NPdbHost* host = npdbGetSaveHost(&data->io.db);
	if (!host) {
		npPostMsg(data, "err 5507 - no database host connected", kNPmsgErr);
		return 5507;
	}
	char name[64];
	nposTimeStampName(name);
	npPostMsgf(data, kNPmsgConsole, "Saving New Database: %s  host: %s", name, host->host_ip);
	if (npdbSaveAs(data, host, name)) {
		npPostMsgf(data, kNPmsgConsole, "Done Saving Database: %s", name);
		return 0;
	}
	npPostMsgf(data, kNPmsgConsole, "err 5402 - failed to Save DB: %s", name);
	return 5402;
}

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
	// the row keys the label by the node's record and table, as the tag table file does: a
	// label's own table_id is never set, and a node of table 28 read back would find no row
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

// Replaces the node rows of the item's node table (and writes its tag rows when `tags`)
// in one transaction. 0 when committed; otherwise nothing changed on the server.
static int npdbPushScene(NPdbItem* item, bool tags, NPdata* data)
{
	NPdbHost* host = item->host;
	NPdbFuncSet* f = host->funcSet;
	const char* table = item->nodeTable[0] ? item->nodeTable : "node_tbl";
	char name[kNPdbQualifiedMax];
	if (npdbQualifiedName(name, sizeof(name), item->name, table) < 0) return kNPdbErrName;
	char statement[kNPdbQualifiedMax + 32];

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
	if (!npdbSaveStatement(host, "START TRANSACTION", &push)) {
		code = kNPdbErrCommit;
	} else {
		// DELETE, not TRUNCATE: TRUNCATE commits at once, and a failed save would lose the rows
		snprintf(statement, sizeof(statement), "DELETE FROM %s", name);
		if (!npdbSaveStatement(host, statement, &push)) {
			npPostMsg(data, "err 5586 - failed to TRUNCATE DB", kNPmsgErr);
			npPostMsg(data, "DB table namespace likely corrupted!!!", kNPmsgErr);
			code = 1;
		}
	}
	if (code == 0) {
		printf("npdbPushScene DB: TRUNCATE %s FROM %s\n", table, item->name);
		if (tags) {
			printf("\ntag count : %d", npTagCount(data));
			if (!npdbPushRows(&push, item->name, "tag_tbl", kNPnodeRootUser, npdbTagVisit))
				code = kNPdbErrRolledBack;
		}
		if (code == 0 && !npdbPushRows(&push, item->name, table, 0, npdbNodeVisit))
			code = kNPdbErrRolledBack;
	}
	// a connection the library replaced mid-way has lost the transaction with its session
	if (code == 0 && host->conn && (uint32_t)f->thread_id(host->conn) != session) {
		snprintf(push.errorText, sizeof(push.errorText), "%s", "the connection was lost during the save");
		code = kNPdbErrCommit;
	}
	if (code == 0 && !npdbSaveStatement(host, "COMMIT", &push)) code = kNPdbErrCommit;
	if (code != 0) npdbRollback(host);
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

int npdbSaveUpdate(NPdbItem* item, NPdata* data)
{
	data = npData(data);
	if (npdbCheckItem(item) != 0) return 5407;
	if (!item->name[0]) {
		npPostMsg(data, "err 5647 - save update needs an active database: LOAD, SAVE or USE a DB to make Active!", kNPmsgErr);
		return kNPdbErrSaveNoActive;
	}
	if (npdbIsProtected(item->name)) {
		npPostMsgf(data, kNPmsgErr, "err 5633 - protected database, not changed: %s", item->name);
		return kNPdbErrProtected;
	}
	if (npdbRefusedWhileLoading(data)) return kNPdbErrFileLoading;
	if (!item->nodeTable[0]) {
		// a database this run has not loaded: its node table may go by another name
		if (npdbGetTbls(item->host, item) == 0) {
			NPdbTable* table = npdbFindNodeTbl(data, item);
			if (table) snprintf(item->nodeTable, sizeof(item->nodeTable), "%s", table->name);
		}
	}
	printf("Save Update to DB: %s  host: %s\n", item->name, item->host->host_ip);
	int code = npdbPushScene(item, false, data);
	if (code != 0) {
		npPostMsgf(data, kNPmsgErr, "err 5585 - Save Update failed code: %d DB: %s  host: %s", code,
			item->name, item->host->host_ip);
	} else {
		npPostMsgf(data, kNPmsgDbStatus, "Done Saving DB Update: %s  host: %s", item->name,
			item->host->host_ip);
	}
	return code;
}

static int npdbCreateTableOf(NPdata* data, NPdbItem* item, const char* name, int code)
{
	char* description = npdbGetFieldsDesc(code, data);
	if (!description) return 5408;
	int result = npdbCreateTable(data, description, item, name);
	free(description);
	return result;
}

// The channel map has no entries until the channel subsystem keeps one; its table is made
// so that a saved database has all three tables.
static int npdbChMapCount(NPdata* data)
{
	(void)data;
	return 0;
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
		if (!created && error == kNPmysqlDbExists) {
			// on the server but not yet in the list: the save replaces its rows
			item = npdbAddHostDatabase(dbs, name, host);
			if (!item) return nullptr;
		} else if (!created) {
			npPostMsgf(data, kNPmsgErr, "err 5636 - CREATE DATABASE %s refused, save stopped", name);
			return nullptr;
		} else {
			item = npdbAddDatabase(dbs, name, host);
			if (!item) return nullptr;
			if (npdbUse(item, data) != 0) return nullptr;
			if (npdbCreateTableOf(data, item, "node_tbl", kNPdescTableNode) != 0) return nullptr;
			if (npdbCreateTableOf(data, item, "tag_tbl", kNPdescTableTag) != 0) return nullptr;
			snprintf(item->nodeTable, sizeof(item->nodeTable), "%s", "node_tbl");
			if (npdbPushScene(item, true, data) != 0) return nullptr;
			if (npdbCreateTableOf(data, item, "chMap_tbl", kNPdescTableChMap) != 0) return nullptr;
			int entries = npdbChMapCount(data);
			printf("channel map entries saved: %d\n", entries);
			return item;
		}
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

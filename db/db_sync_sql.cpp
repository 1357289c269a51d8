// The statements of AUTO and SYNC rounds, run on the database thread over its own
// connection: the tracking tables, a writer's round in one transaction, and a reader's
// query of what changed after a version.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include "db/db_sync.h"
#include "db/db_rows.h"
#include "db/db_sql.h"

// Ids per "IN (...)" list, so no statement grows past what the server takes.
constexpr int kNPdbSyncIdsPerList = 4096;

struct NPdbSyncSql {
	NPdbHost* host;
	char* error;
	int errorSize;
	unsigned int errorNumber;
};

static bool npdbSyncRun(NPdbSyncSql* s, const std::string& statement)
{
	NPdbHost* host = s->host;
	NPdbFuncSet* f = host->funcSet;
	if (host->conn && f->query(host->conn, statement.c_str()) == 0) {
		// a statement that gives rows (SELECT) is drained so the next one can run
		void* result = f->store_result(host->conn);
		if (result) f->free_result(result);
		return true;
	}
	s->errorNumber = host->conn ? f->errorNumber(host->conn) : 2006;
	snprintf(s->error, (size_t)s->errorSize, "%u - %.150s (in %.60s)", s->errorNumber,
		host->conn ? f->error(host->conn) : "no connection", statement.c_str());
	return false;
}

// The first column of the first row of a SELECT as a number; false when refused or empty.
static bool npdbSyncNumber(NPdbSyncSql* s, const std::string& statement, int64_t* value)
{
	NPdbHost* host = s->host;
	NPdbFuncSet* f = host->funcSet;
	if (!host->conn || f->query(host->conn, statement.c_str()) != 0) {
		s->errorNumber = host->conn ? f->errorNumber(host->conn) : 2006;
		snprintf(s->error, (size_t)s->errorSize, "%u - %.200s", s->errorNumber,
			host->conn ? f->error(host->conn) : "no connection");
		return false;
	}
	void* result = f->store_result(host->conn);
	if (!result) {
		snprintf(s->error, (size_t)s->errorSize, "%s", "no result");
		return false;
	}
	NPdbRow row;
	bool got = npdbFetch(f, result, &row) && row.count > 0 && row.cells[0];
	if (got) *value = strtoll(row.cells[0], nullptr, 10);
	else snprintf(s->error, (size_t)s->errorSize, "%s", "no row");
	f->free_result(result);
	return got;
}

// The first column of every row of a SELECT, as a list "1,2,3"; false when refused.
static bool npdbSyncIds(NPdbSyncSql* s, const std::string& statement, std::string* list)
{
	NPdbHost* host = s->host;
	NPdbFuncSet* f = host->funcSet;
	list->clear();
	if (!host->conn || f->query(host->conn, statement.c_str()) != 0) {
		s->errorNumber = host->conn ? f->errorNumber(host->conn) : 2006;
		snprintf(s->error, (size_t)s->errorSize, "%u - %.200s", s->errorNumber,
			host->conn ? f->error(host->conn) : "no connection");
		return false;
	}
	void* result = f->store_result(host->conn);
	if (!result) return true;
	NPdbRow row;
	while (npdbFetch(f, result, &row)) {
		if (row.count < 1 || !row.cells[0]) continue;
		if (!list->empty()) *list += ',';
		*list += row.cells[0];
	}
	f->free_result(result);
	return true;
}

static std::string npdbSyncTable(const char* database, const char* table)
{
	char name[kNPdbQualifiedMax];
	if (npdbQualifiedName(name, sizeof(name), database, table) < 0) return std::string();
	return name;
}

// The qualified names of the four tables a round uses; false (with the reason) when the
// database name is refused.
struct NPdbSyncTables {
	std::string nodes, tags, clock, versions;
};
static bool npdbSyncTablesOf(const char* database, NPdbSyncTables* t, char* error, int errorSize)
{
	t->nodes = npdbSyncTable(database, "node_tbl");
	t->tags = npdbSyncTable(database, "tag_tbl");
	t->clock = npdbSyncTable(database, "sync_clock_tbl");
	t->versions = npdbSyncTable(database, "sync_version_tbl");
	if (!t->nodes.empty()) return true;
	snprintf(error, (size_t)errorSize, "%s", "the database name is refused");
	return false;
}

// True when the table has an index of that name.
static bool npdbSyncHasIndex(NPdbSyncSql* s, const std::string& table, const char* index)
{
	NPdbHost* host = s->host;
	NPdbFuncSet* f = host->funcSet;
	std::string statement = "SHOW INDEX FROM " + table + " WHERE Key_name = '" + index + "'";
	if (!host->conn || f->query(host->conn, statement.c_str()) != 0) return false;
	void* result = f->store_result(host->conn);
	if (!result) return false;
	bool found = f->num_rows(result) > 0;
	f->free_result(result);
	return found;
}

static bool npdbSyncKeyById(NPdbSyncSql* s, const std::string& table)
{
	if (npdbSyncHasIndex(s, table, "PRIMARY") || npdbSyncHasIndex(s, table, "sync_id")) return true;
	if (npdbSyncRun(s, "ALTER TABLE " + table + " ADD PRIMARY KEY (id)")) return true;
	return npdbSyncRun(s, "ALTER TABLE " + table + " ADD INDEX sync_id (id)");
}

int npdbSyncAttach(NPdbHost* host, const char* database, const char* nodeDesc,
	const char* tagDesc, const char* chMapDesc, bool writer, int32_t idFloor, int32_t* idStart,
	char* error, int errorSize)
{
	NPdbSyncSql s = {host, error, errorSize, 0};
	char quoted[kNPdbQuotedMax];
	if (npdbQuoteName(quoted, sizeof(quoted), database) < 0) {
		snprintf(error, (size_t)errorSize, "%s", "the database name is refused");
		return kNPdbErrName;
	}
	std::string nodes = npdbSyncTable(database, "node_tbl");
	std::string tags = npdbSyncTable(database, "tag_tbl");
	std::string clock = npdbSyncTable(database, "sync_clock_tbl");
	std::string versions = npdbSyncTable(database, "sync_version_tbl");
	npdbHostLock(host);
	bool ok = true;
	if (writer) {
		ok = npdbSyncRun(&s, std::string("CREATE DATABASE IF NOT EXISTS ") + quoted +
				" CHARACTER SET utf8mb4 COLLATE utf8mb4_bin")
			&& npdbSyncRun(&s, "CREATE TABLE IF NOT EXISTS " + nodes + "(" + nodeDesc + ")")
			&& npdbSyncRun(&s, "CREATE TABLE IF NOT EXISTS " + tags + "(" + tagDesc + ")")
			&& npdbSyncRun(&s, "CREATE TABLE IF NOT EXISTS " + npdbSyncTable(database, "chMap_tbl") +
				"(" + chMapDesc + ")")
			&& npdbSyncRun(&s, "CREATE TABLE IF NOT EXISTS " + clock + "(k TINYINT NOT NULL PRIMARY KEY, "
				"version BIGINT NOT NULL, next_id INT NOT NULL)")
			&& npdbSyncRun(&s, "INSERT IGNORE INTO " + clock + " VALUES (1, 0, 1)")
			&& npdbSyncRun(&s, "CREATE TABLE IF NOT EXISTS " + versions + "(id INT NOT NULL PRIMARY KEY, "
				"version BIGINT NOT NULL, deleted TINYINT NOT NULL, KEY sync_version (version))");
		// rounds find rows by id: a key a plain load and save never notice. The rows are
		// kept in id order, which makes a round's deletes and inserts cheap; a table that
		// already holds an id twice gets a plain index instead.
		if (ok) ok = npdbSyncKeyById(&s, nodes);
		if (ok) ok = npdbSyncKeyById(&s, tags);
		int64_t next = 0;
		if (ok) {
			ok = npdbSyncRun(&s, "START TRANSACTION")
				&& npdbSyncNumber(&s, "SELECT next_id FROM " + clock + " WHERE k = 1 FOR UPDATE", &next);
			if (ok) {
				if (next < idFloor) next = idFloor;
				ok = npdbSyncRun(&s, "UPDATE " + clock + " SET next_id = " +
					std::to_string(next + kNPdbSyncIdBlock) + " WHERE k = 1")
					&& npdbSyncRun(&s, "COMMIT");
			}
			if (!ok) npdbSyncRun(&s, "ROLLBACK");
		}
		if (ok) *idStart = (int32_t)next;
	} else {
		int64_t version = 0;
		ok = npdbSyncNumber(&s, "SELECT version FROM " + clock + " WHERE k = 1", &version);
	}
	npdbHostUnlock(host);
	return ok ? 0 : kNPdbErrQuery;
}

static std::string npdbSyncIdList(const NPdbSyncBatch* batch, int* at, NPdbSyncChangeKind kind)
{
	std::string list;
	int n = 0;
	for (; *at < batch->count && n < kNPdbSyncIdsPerList; (*at)++) {
		const NPdbSyncChange* c = &batch->changes[*at];
		if (c->kind != kind) continue;
		if (n++) list += ',';
		list += std::to_string(c->storedId);
	}
	return list;
}

// The version table's rows for an id list: "(id,version,deleted),…".
static std::string npdbSyncVersionRows(const std::string& ids, const std::string& version, bool deleted)
{
	std::string rows;
	for (size_t p = 0, q; p < ids.size(); p = q + 1) {
		q = ids.find(',', p);
		if (q == std::string::npos) q = ids.size();
		if (!rows.empty()) rows += ',';
		rows += "(" + ids.substr(p, q - p) + "," + version + (deleted ? ",1)" : ",0)");
	}
	return rows;
}

struct NPdbSyncChunkUser {
	NPdbSyncSql* s;
	const std::string* suffix;	// "ON DUPLICATE KEY UPDATE ..." or empty
};

static int npdbSyncSendChunk(void* user, const char* statement, int rows)
{
	(void)rows;
	NPdbSyncChunkUser* u = (NPdbSyncChunkUser*)user;
	if (u->suffix->empty()) return npdbSyncRun(u->s, statement) ? 0 : kNPdbErrRolledBack;
	return npdbSyncRun(u->s, std::string(statement) + *u->suffix) ? 0 : kNPdbErrRolledBack;
}

// " ON DUPLICATE KEY UPDATE a = VALUES(a), ..." for the columns of a table description
// ("name type, name type, ..."): rows whose id is there already are changed in place.
static std::string npdbSyncUpsert(const char* description)
{
	std::string suffix = " ON DUPLICATE KEY UPDATE ";
	bool first = true;
	for (const char* p = description; *p;) {
		while (*p == ' ' || *p == ',') p++;
		const char* name = p;
		while (*p && *p != ' ' && *p != ',') p++;
		std::string column(name, (size_t)(p - name));
		while (*p && *p != ',') p++;
		if (column.empty() || column == "id") continue;
		if (!first) suffix += ", ";
		suffix += "`" + column + "` = VALUES(`" + column + "`)";
		first = false;
	}
	return suffix;
}

// "INSERT INTO table VALUES" rows from the batch, packed by the chunker.
static bool npdbSyncInsertRows(NPdbSyncSql* s, const char* database, const NPdbSyncBatch* batch,
	const std::string& suffix)
{
	NPdbSyncChunkUser user = {s, &suffix};
	NPdbChunker chunker;
	if (!npdbChunkerInit(&chunker, database, "node_tbl", npdbSyncSendChunk, &user)) return false;
	for (int i = 0; i < batch->count && chunker.code == 0; i++) {
		const NPdbSyncChange* c = &batch->changes[i];
		if (c->kind == kNPdbSyncChanged) npdbChunkerAdd(&chunker, c->row, (int)strlen(c->row));
	}
	int code = npdbChunkerFinish(&chunker);
	npdbChunkerFree(&chunker);
	return code == 0;
}

static bool npdbSyncInsertTags(NPdbSyncSql* s, const char* database, const NPdbSyncBatch* batch)
{
	std::string none;
	NPdbSyncChunkUser user = {s, &none};
	NPdbChunker chunker;
	if (!npdbChunkerInit(&chunker, database, "tag_tbl", npdbSyncSendChunk, &user)) return false;
	std::string text;
	for (int i = 0; i < batch->count && chunker.code == 0; i++) {
		const NPdbSyncChange* c = &batch->changes[i];
		if (c->kind != kNPdbSyncChanged || !c->title) continue;
		int titleLength = (int)strlen(c->title);
		int descriptionLength = c->description ? (int)strlen(c->description) : 0;
		text.assign(std::to_string(c->storedId) + "," + std::to_string(c->recordId) + "," +
			std::to_string(c->tableId) + ",");
		size_t at = text.size();
		text.resize(at + 2 * (size_t)(titleLength + descriptionLength) + 8);
		int n = npdbQuoteValue(s->host, &text[at], c->title, titleLength);
		if (n < 0) return false;
		at += (size_t)n;
		text[at++] = ',';
		n = npdbQuoteValue(s->host, &text[at], c->description ? c->description : "", descriptionLength);
		if (n < 0) return false;
		at += (size_t)n;
		npdbChunkerAdd(&chunker, text.data(), (int)at);
	}
	int code = npdbChunkerFinish(&chunker);
	npdbChunkerFree(&chunker);
	return code == 0;
}

int npdbSyncWrite(NPdbHost* host, const char* database, NPdbSyncBatch* batch)
{
	double start = nposGetTime();
	NPdbSyncSql s = {host, batch->error, (int)sizeof(batch->error), 0};
	NPdbSyncTables t;
	if (!npdbSyncTablesOf(database, &t, batch->error, (int)sizeof(batch->error))) return kNPdbErrName;
	const std::string &nodes = t.nodes, &tags = t.tags, &clock = t.clock, &versions = t.versions;
	npdbHostLock(host);
	int64_t version = 0;
	// the clock row's lock orders the rounds of every writer
	bool ok = npdbSyncRun(&s, "START TRANSACTION")
		&& npdbSyncRun(&s, "UPDATE " + clock + " SET version = LAST_INSERT_ID(version + 1) WHERE k = 1")
		&& npdbSyncNumber(&s, "SELECT LAST_INSERT_ID()", &version);
	std::string v = std::to_string(version);
	if (ok && batch->whole) {
		ok = npdbSyncRun(&s, "DELETE FROM " + nodes) && npdbSyncRun(&s, "DELETE FROM " + tags)
			&& npdbSyncRun(&s, "UPDATE " + versions + " SET deleted = 1, version = " + v);
	}
	// with rows kept by id, changed rows are changed in place; else the old ones go first
	if (batch->keyed < 0 && !batch->whole) batch->keyed = npdbSyncHasIndex(&s, nodes, "PRIMARY") ? 1 : 0;
	bool keyed = !batch->whole && batch->keyed == 1;
	std::string suffix = keyed && batch->nodeDesc ? npdbSyncUpsert(batch->nodeDesc) : std::string();
	for (int at = 0; ok && at < batch->count;) {
		std::string ids = npdbSyncIdList(batch, &at, kNPdbSyncChanged);
		if (ids.empty()) break;
		if (!batch->whole) {
			ok = (!suffix.empty() || npdbSyncRun(&s, "DELETE FROM " + nodes + " WHERE id IN (" + ids + ")"))
				&& npdbSyncRun(&s, "DELETE FROM " + tags + " WHERE id IN (" + ids + ")");
		}
	}
	if (ok) ok = npdbSyncInsertRows(&s, database, batch, suffix) && npdbSyncInsertTags(&s, database, batch);
	for (int at = 0; ok && at < batch->count;) {
		std::string ids = npdbSyncIdList(batch, &at, kNPdbSyncChanged);
		if (ids.empty()) break;
		std::string rows = npdbSyncVersionRows(ids, v, false);
		// a node another writer deleted stays deleted: its version and flag stay, and the
		// row this round wrote for it goes again below
		const char* update = batch->whole ? " ON DUPLICATE KEY UPDATE version = VALUES(version), deleted = 0"
			: " ON DUPLICATE KEY UPDATE version = IF(deleted = 1, version, VALUES(version))";
		ok = npdbSyncRun(&s, "INSERT INTO " + versions + " VALUES " + rows + update);
		if (ok && !batch->whole) {
			std::string gone;
			ok = npdbSyncIds(&s, "SELECT id FROM " + versions + " WHERE deleted = 1 AND id IN (" + ids + ")", &gone);
			if (ok && !gone.empty()) {
				ok = npdbSyncRun(&s, "DELETE FROM " + nodes + " WHERE id IN (" + gone + ")")
					&& npdbSyncRun(&s, "DELETE FROM " + tags + " WHERE id IN (" + gone + ")");
			}
		}
	}
	for (int at = 0; ok && at < batch->count;) {
		std::string ids = npdbSyncIdList(batch, &at, kNPdbSyncDeleted);
		if (ids.empty()) break;
		std::string rows = npdbSyncVersionRows(ids, v, true);
		ok = npdbSyncRun(&s, "DELETE FROM " + nodes + " WHERE id IN (" + ids + ")")
			&& npdbSyncRun(&s, "DELETE FROM " + tags + " WHERE id IN (" + ids + ")")
			&& npdbSyncRun(&s, "INSERT INTO " + versions + " VALUES " + rows +
				" ON DUPLICATE KEY UPDATE version = VALUES(version), deleted = 1");
	}
	if (ok && batch->needIds) {
		int64_t next = 0;
		ok = npdbSyncNumber(&s, "SELECT next_id FROM " + clock + " WHERE k = 1", &next)
			&& npdbSyncRun(&s, "UPDATE " + clock + " SET next_id = " +
				std::to_string(next + kNPdbSyncIdBlock) + " WHERE k = 1");
		if (ok) batch->idStart = (int32_t)next;
	}
	if (ok) ok = npdbSyncRun(&s, "COMMIT");
	if (!ok) npdbSyncRun(&s, "ROLLBACK");
	npdbHostUnlock(host);
	batch->version = version;
	batch->seconds = nposGetTime() - start;
	batch->errorNumber = s.errorNumber;
	return ok ? 0 : kNPdbErrRolledBack;
}

int npdbSyncRead(NPdbHost* host, const char* database, int64_t after, NPdbSyncBatch* batch)
{
	double start = nposGetTime();
	NPdbSyncSql s = {host, batch->error, (int)sizeof(batch->error), 0};
	NPdbSyncTables t;
	if (!npdbSyncTablesOf(database, &t, batch->error, (int)sizeof(batch->error))) return kNPdbErrName;
	const std::string &nodes = t.nodes, &tags = t.tags, &clock = t.clock, &versions = t.versions;
	NPdbFuncSet* f = host->funcSet;
	npdbHostLock(host);
	int64_t latest = 0;
	bool ok = npdbSyncNumber(&s, "SELECT version FROM " + clock + " WHERE k = 1", &latest);
	batch->result = nullptr;
	batch->version = after;
	if (ok && latest > after) {
		// every round up to `latest` has committed: rounds take versions under the clock's
		// lock, in order; later ones wait for the next read. Parents come before children.
		std::string statement = "SELECT s.id, s.version, s.deleted, n.*, t.title, t.description FROM " +
			versions + " s LEFT JOIN " + nodes + " n ON n.id = s.id LEFT JOIN " + tags +
			" t ON t.id = s.id WHERE s.version > " + std::to_string(after) +
			" AND s.version <= " + std::to_string(latest) + " ORDER BY s.deleted DESC, n.branch_level, s.id";
		if (host->conn && f->query(host->conn, statement.c_str()) == 0) {
			batch->result = f->store_result(host->conn);
			batch->funcSet = f;
			if (!batch->result) {
				ok = false;
				snprintf(batch->error, sizeof(batch->error), "%s", "no result");
			} else {
				batch->version = latest;
				batch->count = (int32_t)f->num_rows(batch->result);
			}
		} else {
			ok = false;
			s.errorNumber = host->conn ? f->errorNumber(host->conn) : 2006;
			snprintf(batch->error, sizeof(batch->error), "%u - %.200s", s.errorNumber,
				host->conn ? f->error(host->conn) : "no connection");
		}
	}
	npdbHostUnlock(host);
	batch->seconds = nposGetTime() - start;
	batch->errorNumber = s.errorNumber;
	return ok ? 0 : kNPdbErrQuery;
}

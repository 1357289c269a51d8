// The other operations on a database: dropping it, the UPDATEs the user types, and the
// export of its node table to a CSV node file.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "db/db_rows.h"
#include "db/db_sql.h"
#include "core/data.h"
#include "core/os/os.h"
#include "data/csv_node_table.h"
#include "data/file_load.h"

int npdbDrop(NPdata* data, NPdbItem* item)
{
	data = npData(data);
	NPdbs* dbs = &data->io.db;
	int code = npdbCheckItem(item);
	if (code != 0) return code;
	if (npdbIsProtected(item->name)) {
		npPostMsgf(data, kNPmsgErr, "err 5633 - protected database, not changed: %s", item->name);
		return kNPdbErrProtected;
	}
	char* statement = item->host->funcSet->statementDrop("DATABASE", item->name);
	if (!statement) return kNPdbErrName;
	code = npdbRun(item->host, statement);
	free(statement);
	if (code != 0) {
		// nothing was dropped: the item and the active database stay as they were
		npPostMsgf(data, kNPmsgErr, "err 5644 - DROP DATABASE %s failed, nothing dropped", item->name);
		return kNPdbErrDrop;
	}
	if (dbs->activeDB == item) {
		printf("\nDropping active database");
		dbs->activeName[0] = '\0';
		dbs->activeDB = dbs->placeholder;
	}
	if (item->id > 0 && item->id < kNPdbMax && dbs->dbList[item->id] == item) dbs->dbList[item->id] = nullptr;
	npdbFreeItem(item);
	return 0;
}

// "UPDATE `active`.`node_tbl` " and the typed text after `middle`.
static int npdbTypedUpdate(const char* middle, const char* expression, NPdata* data)
{
	data = npData(data);
	NPdbs* dbs = &data->io.db;
	NPdbItem* item = dbs->activeDB;
	if (!dbs->activeName[0] || !item) {
		npPostMsg(data, "cannot load update - No Active DB", kNPmsgDbStatus);
		return kNPdbErrNoActive;
	}
	if (!expression) return kNPdbErrQuery;
	char name[kNPdbQualifiedMax];
	const char* table = item->nodeTable[0] ? item->nodeTable : "node_tbl";
	if (npdbQualifiedName(name, sizeof(name), dbs->activeName, table) < 0) return kNPdbErrName;
	size_t size = strlen(name) + strlen(middle) + strlen(expression) + 16;
	if (size > (size_t)kNPdbTypedSqlMax + 1) {
		printf("err 5649 - typed statement over %d characters refused\n", kNPdbTypedSqlMax);
		return kNPdbErrQuery;
	}
	char* statement = (char*)malloc(size);
	if (!statement) return kNPdbErrQuery;
	// the typed text is SQL by intent; the connection runs one statement per query, so it
	// can change this table's rows but cannot append another statement
	snprintf(statement, size, "UPDATE %s %s%s", name, middle, expression);
	printf("query: %s\n", statement);
	int code = npdbCheckItem(item);
	if (code != 0) {
		free(statement);
		npPostMsgf(data, kNPmsgConsole, "err 5583 - not connected to host: %s", item->host ? item->host->host_ip : "none");
		return code;
	}
	NPdbHost* host = item->host;
	NPdbFuncSet* f = host->funcSet;
	unsigned int error = 0;
	char text[256] = "";
	npdbHostLock(host);
	if (!host->conn) {
		snprintf(text, sizeof(text), "%s", "not connected");
		error = 2006;
	} else if (f->query(host->conn, statement) != 0) {
		error = f->errorNumber(host->conn);
		snprintf(text, sizeof(text), "%s", f->error(host->conn));
		npdbReportError(host);
	}
	npdbHostUnlock(host);
	free(statement);
	if (error == 0) return 0;
	// the answer belongs in the console, where the statement was typed
	npPostMsgf(data, kNPmsgConsole, "err 5576 - UPDATE refused: %u - %.180s", error, text);
	return kNPdbErrQuery;
}

int npdbUpdateSet(const char* expression, NPdata* data)
{
	return npdbTypedUpdate("SET ", expression, data);
}

int npdbUpdateSelected(const char* expression, NPdata* data)
{
	return npdbTypedUpdate("SET selected=1 WHERE ", expression, data);
}

void npdbFileSafeName(char* out, int capacity, const char* name)
{
	int n = 0;
	for (const char* p = name; *p && n < capacity - 1; p++) {
		char c = *p;
		bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
			|| c == '_' || c == '$' || c == '-';
		out[n++] = safe ? c : '_';
	}
	out[n] = '\0';
}

int npdbExportCsv(NPdbTable* table, NPdata* data, const char* name)
{
	data = npData(data);
	double start = nposGetTime();
	NPdbItem* item = table ? table->dbItem : nullptr;
	if (item && npdbIsProtected(item->name)) {
		npPostMsgf(data, kNPmsgErr, "err 5633 - protected database, not exported: %s", item->name);
		return kNPdbErrProtected;
	}
	if (!item || !name) return 5581;
	NPdbHost* host = item->host;
	int code = 0;
	void* result = npdbSelectTable(table, data, &code);
	if (!result) {
		printf("\nnew_npdbSelectTable failed");
		return code;
	}
	NPdbFuncSet* f = host->funcSet;
	int rows = (int)f->num_rows(result);
	if (rows < 1) printf("err 5567 - npdbGetList numRows < 1 \n");
	printf("node_tbl row count: %d \n", rows);
	printf("store result time: %.0f sec \n", nposGetTime() - start);
	if (f->num_fields(result) != kNPdbNodeColumns) {
		printf("err 5566 - numFields != %d \n", kNPdbNodeColumns);
		f->free_result(result);
		npdbHostUnlock(host);
		return 5566;
	}
	// under the CSV folder, in a name made only of characters a file name takes safely
	char safe[kNPdbNameBytes];
	npdbFileSafeName(safe, sizeof(safe), name);
	char path[kNPmaxPath + kNPdbNameBytes + 8];
	snprintf(path, sizeof(path), "%s%s.csv", data->io.file.csvPath, safe);
	printf("\nFile Path : %s\n", path);
	FILE* file = npOpenFile(path, "w", data);
	if (!file) {
		f->free_result(result);
		npdbHostUnlock(host);
		return 2345;
	}
	char* header = (char*)malloc(1100);
	if (!header) {
		npPostMsgAllocFailed(data, 1100);
		printf("Allocation of headerBuffer failed");
		fclose(file);
		f->free_result(result);
		npdbHostUnlock(host);
		return 8327;
	}
	int headerLength = npCSVheader(header);
	fwrite(header, 1, (size_t)headerLength, file);
	free(header);
	NPdbRow row;
	int written = 0;
	while (npdbFetch(f, result, &row)) {
		for (int c = 0; c < kNPdbNodeColumns; c++) {
			int length = 0;
			const char* cell = npdbCell(&row, c, &length);
			if (c > 0) fputc(',', file);
			// a NULL cell is 0: an empty field would make the reader take the next one
			if (length == 0) fputc('0', file);
			else fwrite(cell, 1, (size_t)length, file);
		}
		fputc('\n', file);
		written++;
	}
	if (written != rows) {
		printf("\nAn Error Occurred : %d", 0);
		printf("\nrowIndex : %d", written);
		printf("\nrowCount : %d", rows);
	}
	fclose(file);
	f->free_result(result);
	npdbHostUnlock(host);
	return 0;
}

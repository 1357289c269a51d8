// The three tables of a saved scene, made from the descriptor tables, and how a database's
// tables are found again: by their columns and types in order, whatever their names.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "db/db_sql.h"
#include "core/data.h"
#include "data/map.h"

// Column descriptors are turned into one comma-separated text of names and SQL types, which serves
// both as the column list of CREATE TABLE and as the pattern a stored table is recognised by.
// Listing runs SHOW TABLES and then SHOW FIELDS for each table, and keeps the names and types in
// the item. The find functions rebuild the same kind of text from those fields and compare the two
// after normalising, so npdbGetTbls has to run before them. Changing a type string here therefore
// also changes which existing databases are recognised.
constexpr int kNPdbDescMax = 4096;

// Appends "name<suffix> <type>" for each suffix (or the bare name).
static int npdbDescColumns(char* out, int at, const char* name, const char* const* suffixes,
	int parts, const char* type)
{
	for (int p = 0; p < parts; p++) {
		if (at > 0) out[at++] = ',';
		at += snprintf(out + at, (size_t)(kNPdbDescMax - at), "%s%s %s", name,
			suffixes ? suffixes[p] : "", type);
		// snprintf returns the length it wanted, not what it wrote, so a full buffer would push
		// the position past the end. Holding it at 4095 keeps later calls and the final terminator
		// inside the 4096 bytes.
		if (at >= kNPdbDescMax) return kNPdbDescMax - 1;
	}
	return at;
}

// Expands each descriptor entry into one to four columns, in table order: a kNPfloatXYZ entry
// named "pos" gives "pos_x float,pos_y float,pos_z float". The caller frees the text. Null means a
// code outside the six listed or no memory.
char* npdbGetFieldsDesc(int code, NPdata* data)
{
	int count = 0;
	const NPmapDesc* table = nullptr;
	switch (code) {
	case kNPdescTableNode: case kNPdescTableTag: case kNPdescTableCamera:
	case kNPdescTableGrid: case kNPdescTablePin: case kNPdescTableChMap:
		table = npMapDescTable(code, &count);
		break;
	default:
		return nullptr;
	}
	char* desc = (char*)malloc(kNPdbDescMax);
	if (!desc) {
		printf("err 5408 - malloc failed npdbGetFieldsDesc \n");
		return nullptr;
	}
	static const char* const kXYZ[] = {"_x", "_y", "_z"};
	static const char* const kXYZS[] = {"_x", "_y", "_z", "_s"};
	static const char* const kXYZA[] = {"_x", "_y", "_z", "_a"};
	static const char* const kRGBA[] = {"_r", "_g", "_b", "_a"};
	int at = 0;
	desc[0] = '\0';
	for (int i = 0; i < count; i++) {
		const char* name = table[i].name;
		switch (table[i].dataType) {
		case kNPnodeRef: case kNPint: case 29: case kNPbool: case 31: case kNPubyte:
			at = npdbDescColumns(desc, at, name, nullptr, 1, "int(10)"); break;
		case kNPfloat: at = npdbDescColumns(desc, at, name, nullptr, 1, "float"); break;
		case kNPtext: at = npdbDescColumns(desc, at, name, nullptr, 1, "VARCHAR(250)"); break;
		case kNPboolXYZ: case kNPintXYZ: at = npdbDescColumns(desc, at, name, kXYZ, 3, "int(10)"); break;
		case kNPboolXYZS: at = npdbDescColumns(desc, at, name, kXYZS, 4, "int(10)"); break;
		case kNPfloatXYZ: at = npdbDescColumns(desc, at, name, kXYZ, 3, "float"); break;
		case kNPfloatXYZA: at = npdbDescColumns(desc, at, name, kXYZA, 4, "float"); break;
		case kNPfloatXYZS: at = npdbDescColumns(desc, at, name, kXYZS, 4, "float"); break;
		// Three parts of the four suffixes give _r, _g and _b without _a. Float colours are
		// declared int(10) as well, and tables already stored with that type match only while this
		// stays so.
		case kNPubyteRGB: case kNPfloatRGB: at = npdbDescColumns(desc, at, name, kRGBA, 3, "int(10)"); break;
		case kNPubyteRGBA: case kNPfloatRGBA: at = npdbDescColumns(desc, at, name, kRGBA, 4, "int(10)"); break;
		// An unknown type still takes one column, so the columns after it keep their places.
		default:
			printf("warn 7272 - unknown kNPtype: %d\n", table[i].dataType);
			at = npdbDescColumns(desc, at, name, nullptr, 1, "int(10)");
			break;
		}
	}
	desc[at] = '\0';
	return desc;
}

// --- listing ---------------------------------------------------------------------------------

int npdbSetFields(NPdbTable* table, NPdbHost* host)
{
	NPdbFuncSet* f = host->funcSet;
	NPdbItem* item = table->dbItem;
	char* statement = f->statementShow("FIELDS", item ? item->name : nullptr, table->name);
	if (!statement) return kNPdbErrQuery;
	printf("host: %.24s  query: %s\n", host->host_ip, statement);
	void* result = npdbRunStore(host, statement);
	free(statement);
	if (!result) {
		printf("\nShow Fields query failed");
		return kNPdbErrQuery;
	}
	// SHOW FIELDS answers with six columns, of which only the first two, name and type, are read
	// below.
	if (f->num_fields(result) != 6) {
		printf("err 5566 - numFields != %d \n", 6);
		f->free_result(result);
		return 5566;
	}
	int rows = (int)f->num_rows(result);
	if (rows > kNPdbFieldMax) {
		// such a table is none of ours; listing it without its columns keeps it unmatched
		printf("warn 5640 - table %s has more than %d columns, not loadable\n", table->name,
			kNPdbFieldMax);
		f->free_result(result);
		table->fieldCount = 0;
		// Returning 0 lets the listing go on to the next table, whereas a non-zero code makes
		// npdbSetTables stop.
		return 0;
	}
	printf("host: %.32s  fields: %d\n", host->host_ip, rows);
	NPdbRow row;
	int n = 0;
	int code = 0;
	while (n < rows && npdbFetch(f, result, &row)) {
		if (row.count < 2) {
			printf("err 5470 - DB function fetch_lengths failed \n");
			code = 5470;
			break;
		}
		NPdbField* field = (NPdbField*)calloc(1, sizeof(NPdbField));
		if (!field) {
			printf("failed to allocate tbl->fields[%d]", n);
			code = 8730;
			break;
		}
		// The field is entered and counted before its texts exist. If an allocation below fails,
		// the table holds a field with a null name or type, which npdbTableDesc tests for.
		table->fields[n] = field;
		table->fieldCount = ++n;
		int nameLength = 0, typeLength = 0;
		const char* name = npdbCell(&row, 0, &nameLength);
		const char* type = npdbCell(&row, 1, &typeLength);
		field->name = (char*)malloc((size_t)nameLength + 1);
		field->type = (char*)malloc((size_t)typeLength + 1);
		if (!field->name || !field->type) {
			printf("\nMALLOC FAILED\n");
			code = 1283;
			break;
		}
		// The texts are copied because the result that holds the cells is freed before returning.
		memcpy(field->name, name, (size_t)nameLength);
		field->name[nameLength] = '\0';
		memcpy(field->type, type, (size_t)typeLength);
		field->type[typeLength] = '\0';
	}
	printf("\n");
	f->free_result(result);
	return code;
}

// Fills the item's table list from a SHOW TABLES result, which stays the caller's to free. Each
// table is entered before its name and fields are read, so after an error the list ends with a
// partly filled table.
int npdbSetTables(NPdbHost* host, NPdbItem* item, void* result)
{
	NPdbFuncSet* f = host->funcSet;
	if (f->num_fields(result) != 1) {
		printf("err 5566 - numFields != %d \n", 1);
		return 5566;
	}
	int rows = (int)f->num_rows(result);
	// An empty database only gets this message: the loop does not run and the result is 0.
	if (rows < 1) printf("err 5567 - npdbGetList numRows < 1 \n");
	if (rows > kNPdbTableMax) {
		printf("warn 5639 - database %s holds more than %d tables, the rest are ignored\n",
			item->name, kNPdbTableMax);
		rows = kNPdbTableMax;
	}
	printf("host: %.32s  tables: %d\n", host->host_ip, rows);
	NPdbRow row;
	for (int t = 0; t < rows; t++) {
		NPdbTable* table = (NPdbTable*)calloc(1, sizeof(NPdbTable));
		if (!table) {
			printf("\nMalloc Failed");
			return 2893;
		}
		table->id = t;
		table->dbItem = item;
		table->size = (int32_t)sizeof(NPdbTable);
		item->tables[t] = table;
		item->tableCount = t + 1;
		int length = 0;
		if (!npdbFetch(f, result, &row) || row.count < 1) {
			printf("Error Occurred, freeing result");
			return 5432;
		}
		const char* name = npdbCell(&row, 0, &length);
		table->name = (char*)malloc((size_t)length + 1);
		if (!table->name) {
			printf("Error Occurred, freeing result");
			return 5432;
		}
		memcpy(table->name, name, (size_t)length);
		table->name[length] = '\0';
		// This sends another query to the same host between two rows of `result`, so `result` must
		// already be held in full on the client.
		if (npdbSetFields(table, host) != 0) {
			printf("Error Occurred, freeing result");
			return 9036;
		}
	}
	printf("\n");
	return 0;
}

int npdbGetTbls(NPdbHost* host, NPdbItem* item)
{
	if (npdbCheckHost(host) != 0 || !item) return 5502;
	NPdbFuncSet* f = host->funcSet;
	char* statement = f->statementShow("TABLES", item->name, nullptr);
	if (!statement) return 5575;
	npdbHostLock(host);
	printf("host: %.24s  query: %s\n", host->host_ip, statement);
	void* result = npdbRunStore(host, statement);
	free(statement);
	if (!result) {
		npdbHostUnlock(host);
		return 5565;
	}
	// The old list is dropped only once the query has succeeded, so a failed one leaves it in
	// place. Table pointers taken from the item earlier are invalid from here on.
	npdbFreeTables(item);
	int code = npdbSetTables(host, item, result);
	f->free_result(result);
	npdbHostUnlock(host);
	return code;
}

// --- recognition -------------------------------------------------------------------------------

// The text compared: lower case (servers report types in their own case), and without the
// display width of integer types, which MySQL 8 no longer reports.
static void npdbNormaliseDesc(char* text)
{
	// Works in place: `out` never gets ahead of `p`, since characters are only dropped.
	char* out = text;
	for (char* p = text; *p; p++) {
		*out++ = (char)tolower((unsigned char)*p);
		// Looks at the last three characters written, so "int(10)" becomes "int" and "tinyint(1)"
		// becomes "tinyint", while "varchar(250)" keeps its length. Anything after the bracket
		// stays: "int(10) unsigned" becomes "int unsigned" and does not match a plain "int".
		if (out - text >= 3 && strncmp(out - 3, "int", 3) == 0 && p[1] == '(') {
			char* close = strchr(p + 1, ')');
			if (close) p = close;
		}
	}
	*out = '\0';
}

// Builds the text npdbGetFieldsDesc would give, from the listed fields; the caller frees it. Null
// when a field is incomplete or memory runs out.
static char* npdbTableDesc(const NPdbTable* table)
{
	size_t size = 1;
	for (int i = 0; i < table->fieldCount; i++) {
		const NPdbField* field = table->fields[i];
		if (!field || !field->name || !field->type) return nullptr;
		// The 2 covers the space and the comma. A single field "id" of type "int(10)" reserves 12
		// bytes and uses 11 with the terminator.
		size += strlen(field->name) + strlen(field->type) + 2;
	}
	char* text = (char*)malloc(size);
	if (!text) {
		printf("Fields are NULL");
		return nullptr;
	}
	size_t at = 0;
	for (int i = 0; i < table->fieldCount; i++) {
		if (i > 0) text[at++] = ',';
		at += (size_t)snprintf(text + at, size - at, "%s %s", table->fields[i]->name, table->fields[i]->type);
	}
	text[at] = '\0';
	return text;
}

// Returns the first table whose whole text equals the expected one, so an extra, absent or
// reordered column rules a table out. The table still belongs to the item.
static NPdbTable* npdbFindTable(NPdata* data, NPdbItem* item, int code)
{
	if (!item) return nullptr;
	char* expected = npdbGetFieldsDesc(code, data);
	if (!expected) return nullptr;
	npdbNormaliseDesc(expected);
	NPdbTable* found = nullptr;
	for (int t = 0; t < item->tableCount && t < kNPdbTableMax && !found; t++) {
		NPdbTable* table = item->tables[t];
		if (!table) {
			printf("\nTable is NULL");
			continue;
		}
		// Besides tables with too many columns, this passes over entries added by npdbCreateTable,
		// which have no fields until npdbGetTbls lists them again.
		if (table->fieldCount == 0) continue;
		char* text = npdbTableDesc(table);
		if (!text) continue;
		npdbNormaliseDesc(text);
		if (strcmp(text, expected) == 0) found = table;
		free(text);
	}
	free(expected);
	return found;
}

NPdbTable* npdbFindNodeTbl(NPdata* data, NPdbItem* item)
{
	return npdbFindTable(data, item, kNPdescTableNode);
}

NPdbTable* npdbFindTagTbl(NPdata* data, NPdbItem* item)
{
	return npdbFindTable(data, item, kNPdescTableTag);
}

NPdbTable* npdbFindChMapTbl(NPdata* data, NPdbItem* item)
{
	return npdbFindTable(data, item, kNPdescTableChMap);
}

// --- creation and selection ----------------------------------------------------------------------

int npdbCreateTable(NPdata* data, const char* description, NPdbItem* item, const char* name)
{
	int code = npdbCheckItem(item);
	if (code != 0) return code;
	NPdbFuncSet* f = item->host->funcSet;
	char* statement = f->statementCreateTable(item->name, name, description);
	if (!statement) return kNPdbErrName;
	code = npdbRun(item->host, statement);
	free(statement);
	if (code != 0) return code;

	for (int t = 0; t < item->tableCount; t++) {
		if (item->tables[t] && item->tables[t]->name && strcmp(item->tables[t]->name, name) == 0) {
			printf("\nTable already exists");
			return 0;
		}
	}
	// The table exists on the server by now, so a full list is no failure; the table just gets no
	// entry.
	if (item->tableCount >= kNPdbTableMax) return 0;
	NPdbTable* table = (NPdbTable*)calloc(1, sizeof(NPdbTable));
	if (table) {
		table->name = npNewStrcpy(name, data);
		table->fieldsDesc = npNewStrcpy(description, data);
	}
	if (!table || !table->name || !table->fieldsDesc) {
		if (table) {
			free(table->name);
			free(table->fieldsDesc);
		}
		free(table);
		printf("\nTable is NULL");
		return 2893;
	}
	table->id = item->tableCount;
	table->dbItem = item;
	table->size = (int32_t)sizeof(NPdbTable);
	item->tables[item->tableCount++] = table;
	return 0;
}

// Reads a whole table and passes the host's lock on with the rows: on success it returns still
// holding the lock, and the caller unlocks after freeing the result. Whenever it returns null the
// lock is already released and `code` holds the reason.
void* npdbSelectTable(NPdbTable* table, NPdata* data, int* code)
{
	*code = 0;
	NPdbItem* item = table ? table->dbItem : nullptr;
	NPdbHost* host = item ? item->host : nullptr;
	npdbHostLock(host);
	int check = npdbCheckItem(item);
	if (check != 0) {
		npdbHostUnlock(host);
		printf("\nerr : %d\n", check);
		*code = check;
		return nullptr;
	}
	char* statement = host->funcSet->statementSelect(item->name, table->name);
	if (!statement) {
		npdbHostUnlock(host);
		*code = 2;
		return nullptr;
	}
	printf("query: %s\n", statement);
	void* result = npdbRunStore(host, statement);
	free(statement);
	if (!result) {
		npdbHostUnlock(host);
		printf("\nnpdbSelectTable query failed");
		*code = kNPdbErrQuery;
	}
	return result;
}

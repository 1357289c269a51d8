// What the database operations share on the way to the server: names quoted as
// identifiers, values escaped into single quotes, statements run under the host's lock
// with every rejection reported, and the table listing and recognition.
#pragma once

#include <stdint.h>
#include "db/db.h"
#include "db/db_funcset.h"

// A quoted database or table name: backticks around it, inner backticks doubled.
constexpr int kNPdbQuotedMax = 2 * kNPdbNameBytes + 3;
// "`database`.`table`"
constexpr int kNPdbQualifiedMax = 2 * kNPdbQuotedMax + 2;

// --- names and values (db/db_statements.cpp) -----------------------------------------------
// A name the server accepts as an identifier: 1 to 64 characters, not ending in a space.
bool npdbValidName(const char* name);
// Writes the quoted name; returns its length, or -1 (with err 5632) when the name is refused.
int npdbQuoteName(char* out, int capacity, const char* name);
// "`database`.`table`"; -1 when either name is refused.
int npdbQualifiedName(char* out, int capacity, const char* database, const char* table);
// Escapes `length` bytes of `text` with the connection's escape function, into single
// quotes at `out` (which holds 2 * length + 3 bytes); returns the bytes written, or -1.
int npdbQuoteValue(NPdbHost* host, char* out, const char* text, int length);
// "%s err: %u - %s\n" with the host's db_type and the client's error number and text.
void npdbReportError(NPdbHost* host);
// Runs a statement on the host's connection under its lock; a rejected one is reported and
// gives 5576.
int npdbRun(NPdbHost* host, const char* statement);
// Runs a statement and stores its result; null when rejected or not stored (reported).
// The caller holds the host's lock until it has freed the result.
void* npdbRunStore(NPdbHost* host, const char* statement);
int npdbQuery(NPdbItem* item, const char* statement);
// Rows and columns of a stored result, and one column's text and length (SQL NULL is an
// empty text of length 0).
struct NPdbRow {
	char** cells;
	unsigned long* lengths;
	int count;
};
bool npdbFetch(NPdbFuncSet* funcSet, void* result, NPdbRow* row);
inline const char* npdbCell(const NPdbRow* row, int column, int* length)
{
	const char* text = column < row->count ? row->cells[column] : nullptr;
	*length = text ? (int)row->lengths[column] : 0;
	return text ? text : "";
}

// --- tables (db/db_schema.cpp) ---------------------------------------------------------------
char* npdbGetFieldsDesc(int code, NPdata* data);
int npdbGetTbls(NPdbHost* host, NPdbItem* item);
int npdbSetTables(NPdbHost* host, NPdbItem* item, void* result);
int npdbSetFields(NPdbTable* table, NPdbHost* host);
NPdbTable* npdbFindNodeTbl(NPdata* data, NPdbItem* item);
NPdbTable* npdbFindTagTbl(NPdata* data, NPdbItem* item);
NPdbTable* npdbFindChMapTbl(NPdata* data, NPdbItem* item);
// Creates the table in the item's database; 0, or 5576 when the server refused it.
int npdbCreateTable(NPdata* data, const char* description, NPdbItem* item, const char* name);
// "SELECT * FROM" the table, stored, under the host's lock: still held on return with a
// result, which the caller frees before it unlocks; released on return without one, and
// then `*code` says why (never 0).
void* npdbSelectTable(NPdbTable* table, NPdata* data, int* code);
// SHOW DATABASES on a host; the result is left to store.
int npdbShowDatabases(NPdbHost* host);

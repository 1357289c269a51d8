// Statement texts for MySQL and MariaDB servers. Every name goes in quoted, and tables are
// named with their database: a reconnect starts a new session without its USE.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "db/mysql/mysql_binding.h"
#include "db/db_sql.h"

// A new statement of `format` with one text argument; null (reported) when out of memory.
static char* npMysqlFormat(const char* format, const char* a, const char* b)
{
	// Each %s in the format counts as two characters that the output drops, so the size has a
	// little to spare: "SHOW %s" with "databases" gives 7 + 9 + 1 = 17 bytes for a text that needs
	// 15.
	size_t size = strlen(format) + strlen(a) + (b ? strlen(b) : 0) + 1;
	char* statement = (char*)malloc(size);
	if (!statement) {
		printf("err 1010 - malloc failed at size: %d\n", (int)size);
		return nullptr;
	}
	// The format must hold two %s when b is given and exactly one when it is null. The result
	// comes from malloc and belongs to the caller.
	if (b) snprintf(statement, size, format, a, b);
	else snprintf(statement, size, format, a);
	return statement;
}

// The quoted database and table name fills the first %s and text the second; pass a null text for
// a format with a single %s. Null comes back when the name cannot be built or memory runs out.
static char* npMysqlTableStatement(const char* format, const char* database, const char* table,
	const char* text)
{
	char name[kNPdbQualifiedMax];
	if (npdbQualifiedName(name, sizeof(name), database, table) < 0) return nullptr;
	return npMysqlFormat(format, name, text);
}

char* npMysqlStatementDrop(const char* kind, const char* name)
{
	char quoted[kNPdbQuotedMax];
	if (!kind || npdbQuoteName(quoted, sizeof(quoted), name) < 0) return nullptr;
	// 7 is "DROP " (5), the space after kind and the final zero. kind is a keyword and goes in
	// unquoted.
	size_t size = strlen(kind) + strlen(quoted) + 7;
	char* statement = (char*)malloc(size);
	if (!statement) return nullptr;
	snprintf(statement, size, "DROP %s %s", kind, quoted);
	return statement;
}

// A table counts only together with a database: without one it is ignored and the plain "SHOW
// word" results.
char* npMysqlStatementShow(const char* word, const char* database, const char* table)
{
	if (!word) return nullptr;
	if (database && table) {
		char name[kNPdbQualifiedMax];
		if (npdbQualifiedName(name, sizeof(name), database, table) < 0) return nullptr;
		return npMysqlFormat("SHOW %s FROM %s", word, name);
	}
	if (database) {
		char name[kNPdbQuotedMax];
		if (npdbQuoteName(name, sizeof(name), database) < 0) return nullptr;
		return npMysqlFormat("SHOW %s FROM %s", word, name);
	}
	return npMysqlFormat("SHOW %s", word, nullptr);
}

// values lands between the parentheses exactly as given; only the table name is quoted here.
char* npMysqlStatementInsert(const char* database, const char* table, const char* values)
{
	if (!values) return nullptr;
	return npMysqlTableStatement("INSERT INTO %s VALUES(%s) ", database, table, values);
}

char* npMysqlStatementCreateDatabase(const char* name)
{
	char quoted[kNPdbQuotedMax];
	if (npdbQuoteName(quoted, sizeof(quoted), name) < 0) return nullptr;
	// utf8mb4 whatever the server's default: labels hold any character
	return npMysqlFormat("CREATE DATABASE %s CHARACTER SET utf8mb4", quoted, nullptr);
}

// description is the text inside the parentheses, without the parentheses themselves.
char* npMysqlStatementCreateTable(const char* database, const char* table, const char* description)
{
	if (!description) return nullptr;
	return npMysqlTableStatement("CREATE TABLE %s(%s) DEFAULT CHARSET=utf8mb4", database, table,
		description);
}

char* npMysqlStatementUse(const char* name)
{
	if (!name) {
		printf("err 5621 - npMysqlStatementUse has null dbName \n");
		return nullptr;
	}
	char quoted[kNPdbQuotedMax];
	if (npdbQuoteName(quoted, sizeof(quoted), name) < 0) return nullptr;
	// "USE " is 4 characters, plus the final zero.
	size_t size = strlen(quoted) + 5;
	char* statement = (char*)malloc(size);
	if (!statement) {
		printf("err 5622 - malloc failed dbName: %s - %d\n", name, (int)size);
		return nullptr;
	}
	snprintf(statement, size, "USE %s", quoted);
	return statement;
}

char* npMysqlStatementSelect(const char* database, const char* table)
{
	// Checked before anything else because the out-of-memory message below prints table.
	if (!table) {
		printf("err 5623 - npMysqlStatementSelect has null table \n");
		return nullptr;
	}
	char name[kNPdbQualifiedMax];
	if (npdbQualifiedName(name, sizeof(name), database, table) < 0) return nullptr;
	// "SELECT * FROM " is 14 characters, plus the final zero.
	size_t size = strlen(name) + 15;
	char* statement = (char*)malloc(size);
	if (!statement) {
		printf("err 5624 - malloc failed table: %s - %d\n", table, (int)size);
		return nullptr;
	}
	snprintf(statement, size, "SELECT * FROM %s", name);
	return statement;
}

char* npMysqlStatementTruncate(const char* database, const char* table)
{
	// The null text picks the one-argument branch of npMysqlFormat, matching the single %s.
	return npMysqlTableStatement("TRUNCATE %s", database, table, nullptr);
}

char* npMysqlStatementUpdate(const char* database, const char* table)
{
	return npMysqlTableStatement("UPDATE %s", database, table, nullptr);
}

// The "mysql" function set: the MySQL or MariaDB client library, loaded at run time, and
// the statement texts for its servers.
#pragma once

#include "db/db_funcset.h"

struct NPdata;

// The client version the program was written against, printed when the library loads.
constexpr int kNPmysqlClientVersion = 50527;

// The library families whose option numbers the program knows.
enum {
	kNPmysqlFamilyMariadb = 1,	// MariaDB Connector/C 3 and the clients bundled with MariaDB 10 and 11
	kNPmysqlFamilyMysql5,	// MySQL 5.5, 5.6 and 5.7 (libmysqlclient.so.18 and .20)
	kNPmysqlFamilyMysql8	// MySQL 8.0 (libmysqlclient.so.21)
};
// The family of a client library: `mariadb` when it has MariaDB's own calls, and the
// number mysql_get_client_version gives; 0 for a library whose numbers are not known.
int npMysqlFamily(bool mariadb, unsigned long version);
// The option numbers of a family; false for 0 or an unknown family.
bool npMysqlOptionNumbers(int family, NPdbOptionNumbers* out);

// Loads the library (the Linux names in order, or $ZORQ_DB_LIBRARY alone), registers the
// set and binds the hosts; a missing library or entry point leaves the database off.
void npdbHookMysql(NPdata* data);
// The same with the library names given; returns 0 when a set was registered.
int npdbHookMysqlFrom(NPdata* data, const char* const* names, int count);
int npMysqlHook(NPdbFuncSet* funcSet, void* library);
int npMysqlInitConnOptions(NPdbFuncSet* funcSet, void* conn);

// Statement builders (db/mysql/mysql_statements.cpp). Names are quoted by the builders.
char* npMysqlStatementDrop(const char* kind, const char* name);
char* npMysqlStatementShow(const char* word, const char* database, const char* table);
char* npMysqlStatementInsert(const char* database, const char* table, const char* values);
char* npMysqlStatementCreateDatabase(const char* name);
char* npMysqlStatementCreateTable(const char* database, const char* table, const char* description);
char* npMysqlStatementUse(const char* name);
char* npMysqlStatementSelect(const char* database, const char* table);
char* npMysqlStatementTruncate(const char* database, const char* table);
char* npMysqlStatementUpdate(const char* database, const char* table);

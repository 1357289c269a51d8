// A function set: the entry points of one client library, resolved at run time, next to
// the program's statement builders for that kind of server. Hosts reach their server only
// through it, so another client library fills the same slots with its own functions.
#pragma once

#include <stdint.h>

struct NPdata;
struct NPdbHost;
struct NPdbItem;
struct NPdbs;

// The client library's calls, as the documented MySQL client interface gives them. The
// connection and result handles stay opaque.
typedef void* (*NPdbInitFn)(void* conn);
typedef void* (*NPdbRealConnectFn)(void* conn, const char* host, const char* user,
	const char* password, const char* database, unsigned int port, const char* socket,
	unsigned long flags);
typedef int (*NPdbOptionsFn)(void* conn, int option, const void* value);
typedef int (*NPdbPingFn)(void* conn);
typedef void (*NPdbCloseFn)(void* conn);
typedef int (*NPdbQueryFn)(void* conn, const char* statement);
typedef void* (*NPdbStoreResultFn)(void* conn);
typedef void (*NPdbFreeResultFn)(void* result);
typedef char** (*NPdbFetchRowFn)(void* result);
typedef unsigned long* (*NPdbFetchLengthsFn)(void* result);
typedef unsigned int (*NPdbNumFieldsFn)(void* result);
typedef unsigned long long (*NPdbNumRowsFn)(void* result);
typedef const char* (*NPdbErrorFn)(void* conn);
typedef unsigned int (*NPdbErrnoFn)(void* conn);
typedef unsigned long (*NPdbThreadIdFn)(void* conn);
typedef unsigned long (*NPdbEscapeStringFn)(char* to, const char* from, unsigned long length);
typedef unsigned long (*NPdbRealEscapeStringFn)(void* conn, char* to, const char* from,
	unsigned long length);
typedef void (*NPdbServerEndFn)();
typedef unsigned long (*NPdbClientVersionFn)();
typedef const char* (*NPdbClientInfoFn)();

// The client library's own numbers for the connection options the program sets: the
// library families number them differently, so they are chosen once the library is known.
struct NPdbOptionNumbers {
	int32_t connectTimeout;
	int32_t charsetName;
	int32_t localInfile;
	int32_t readTimeout;
	int32_t writeTimeout;
	int32_t reconnect;
};

// The program's side. Statement builders return a new statement the caller frees, or null;
// every name they take is quoted by them.
typedef char* (*NPdbStatement1Fn)(const char* name);
typedef char* (*NPdbStatement2Fn)(const char* database, const char* table);
typedef char* (*NPdbStatement3Fn)(const char* database, const char* table, const char* text);
typedef char* (*NPdbWordFn)();

constexpr int kNPdbFuncSetNameMax = 64;

struct NPdbFuncSet {
	int32_t id;
	char name[kNPdbFuncSetNameMax];
	void* library;
	NPdbInitFn init;
	NPdbRealConnectFn real_connect;
	NPdbOptionsFn options;
	NPdbPingFn ping;
	NPdbCloseFn close;
	void* empty9;
	NPdbQueryFn query;
	NPdbStoreResultFn store_result;
	NPdbFreeResultFn free_result;
	int (*use)(NPdbItem* item, NPdata* data);
	void* empty14;
	void* empty15;
	void* empty16;
	NPdbFetchRowFn fetch_row;
	NPdbFetchLengthsFn fetch_lengths;
	NPdbNumFieldsFn num_fields;
	NPdbNumRowsFn num_rows;
	NPdbErrorFn error;
	NPdbErrnoFn errorNumber;	// mysql_errno (errno is a macro of the C library)
	NPdbThreadIdFn thread_id;
	NPdbEscapeStringFn escape_string;
	int (*initConnOptions)(NPdbFuncSet* funcSet, void* conn);
	char* (*fieldsDesc)(int code, NPdata* data);
	char* (*nodeFieldsDesc)(int code, NPdata* data);	// not called
	NPdbStatement3Fn statementInsert;	// database, table, one row's values
	NPdbStatement1Fn statementCreateDatabase;
	NPdbStatement3Fn statementCreateTable;	// database, table, column description
	void* nodeTableRunner;	// not called
	NPdbStatement1Fn statementUse;
	NPdbStatement3Fn statementShow;	// word, then the database and table it is about
	NPdbStatement2Fn statementDrop;	// kind word, name
	NPdbStatement2Fn statementSelect;
	NPdbStatement2Fn statementTruncate;	// not called
	NPdbStatement2Fn statementUpdate;	// not called
	NPdbWordFn wordShow;	// not called
	NPdbWordFn wordDatabases;	// not called
	NPdbFuncSet* (*hostFuncSet)(NPdbHost* host);	// not called
	int (*showDatabases)(NPdbHost* host);
	char* (*tableFieldsDesc)(int code, NPdata* data);	// the one the table operations call
	// Escaping with the connection's character set: string values go through this one.
	NPdbRealEscapeStringFn real_escape_string;
	NPdbServerEndFn server_end;	// optional: releases the library's own memory at exit
	NPdbClientVersionFn client_version;
	NPdbClientInfoFn client_info;
	NPdbOptionNumbers optionNumbers;	// of the library loaded
	int32_t size;
};

NPdbFuncSet* npdbNewFuncSet(NPdbs* dbs);
void npdbBindFuncSets(NPdbs* dbs);

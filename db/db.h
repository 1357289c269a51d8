// The database subsystem: hosts and their connections, the databases found on them, the
// active database, and the operations that move a scene into and out of a database.
// Every server call goes through a host's function set (db/db_funcset.h); the MySQL one is
// built in db/mysql/.
#pragma once

#include <stdint.h>
#include "core/os/os.h"

struct NPdata;
struct NPdbFuncSet;
struct NPdbHost;
struct NPdbItem;
struct NPdbs;

constexpr int kNPdbHostMax = 512;
constexpr int kNPdbFuncSet = 64;
constexpr int kNPdbMax = 4096;
// Names of databases and tables: MariaDB and MySQL allow 64 characters, kept whole.
constexpr int kNPdbNameMax = 64;
// A name of 64 characters of up to four bytes each, and its terminator.
constexpr int kNPdbNameBytes = 4 * kNPdbNameMax + 1;
constexpr int kNPdbTableMax = 128;
constexpr int kNPdbFieldMax = 100;
constexpr int kNPdbTextColumnMax = 250;	// VARCHAR(250) of the tag and channel-map titles
// Row text per multi-row INSERT: a chunk holds rows while their texts stay below 65536 bytes.
constexpr int kNPdbChunkMax = 65535;
constexpr int kNPdbTypedSqlMax = 65535;	// a typed UPDATE statement, whole
constexpr int kNPdbPingPeriodMs = 10000;
constexpr int kNPdbPortDefault = 3306;
// Seconds before a connect, or a read or write on a connection, gives up: a server that
// stops answering costs the window this long instead of freezing it.
constexpr int kNPdbConnectTimeout = 5;
constexpr int kNPdbReadTimeout = 60;
constexpr int kNPdbWriteTimeout = 60;
#define kNPdbPasswordDefault "plork"
#define kNPdbTypeMysql "mysql"
// The environment variable that overrides the port of the first host (tests, private servers).
#define kNPdbPortEnv "ZORQ_DB_PORT"

// Codes of the operations besides those the messages carry.
enum {
	kNPdbErrNoActive = 4242,	// load update without an active database
	kNPdbErrNoActiveRequest = 4244,
	kNPdbErrQuery = 5576,
	kNPdbErrFileLoading = 5634,	// a database load while a file load runs
	kNPdbErrName = 5632,	// a database or table name that cannot be quoted
	kNPdbErrProtected = 5633,
	kNPdbErrRolledBack = 5635,
	kNPdbErrCreateDatabase = 5636,
	kNPdbErrCommit = 5643,
	kNPdbErrDrop = 5644,
	kNPdbErrNoNodeTable = 5646,
	kNPdbErrSaveNoActive = 5647,
	kNPdbErrTagRows = 5595,
	kNPdbErrNotConnected = 5407,	// a save update whose host is not connected
	kNPdbErrTables = 5648	// the tables of a save could not be found or made
};

struct NPdbField {
	char* name;
	char* type;
};

struct NPdbTable {
	int32_t id;
	char* name;
	NPdbField* fields[kNPdbFieldMax];
	char* fieldsDesc;
	int32_t fieldCount;
	NPdbItem* dbItem;
	int32_t size;
};

struct NPdbItem {
	int32_t id;
	// stored node id -> id of the node in memory, -1 for none; kNPnodeMax entries or null
	int32_t* idMap;
	char name[kNPdbNameBytes];
	NPdbTable* tables[kNPdbTableMax];
	int32_t tableCount;
	int32_t nodeCount;
	int (*load)(NPdbItem* item, NPdata* data);
	NPdbHost* host;
	// the tables a load or a save recognised (or made) as the node, tag and channel-map
	// tables; load updates and saves use them
	char nodeTable[kNPdbNameBytes];
	char tagTable[kNPdbNameBytes];
	char chMapTable[kNPdbNameBytes];
	int32_t size;
};

struct NPdbHost {
	int32_t id;
	// these three are shared with the ping thread: read and written through npdbHostConn,
	// npdbHostConnected and npdbHostThreadId
	void* conn;
	int32_t connected;
	uint32_t threadId;
	char db_type[64];
	int32_t port;
	char host_ip[4096];
	char user[256];
	char password[256];	// never printed
	char currentDb[kNPdbNameBytes];
	int32_t databaseCount;
	int (*connect)(NPdbHost* host);
	NPdbFuncSet* funcSet;
	// held by every use of `conn`, from a statement to the release of its result, and by
	// each ping pass; recursive, so an operation may run statements inside its own hold
	NPosLock lock;
	int32_t size;
};

struct NPdbPinger;

struct NPdbs {
	int32_t running;	// read by the ping thread: npdbRunning / npdbSetRunning
	void (*connectHosts)(NPdbs* dbs, NPdata* data);
	NPdbHost* hosts[kNPdbHostMax];
	int32_t hostCount;
	NPdbFuncSet* funcSetList[kNPdbFuncSet];
	int32_t funcSetCount;
	NPdbItem* dbList[kNPdbMax];
	int32_t dbCount;
	NPdbItem* activeDB;
	char activeName[kNPdbNameBytes];
	uint8_t loadUpdate;
	// the placeholder active database: empty name, never in dbList
	NPdbItem* placeholder;
	NPdbPinger* pinger;	// the ping thread while it runs
	struct NPdbSync* sync;	// AUTO and SYNC, once either was asked for (db/db_sync.h)
	int32_t pingPeriodMs;	// set through npdbSetPingPeriod
	int32_t size;
};

// The menu the console shows: title, column header, lines 1 .. count.
struct NPdbMenu {
	char* name;
	char* details;
	char** list;	// list[1] .. list[count]; list[0] unused
	int32_t count;
	int32_t capacity;
};

// --- subsystem hooks (db/db.cpp) --------------------------------------------------------
// npdbInit: record defaults while the data record is built (main thread); the default host
// goes into slot 1, where the globals settings of the database point.
// npdbStart: post-init (main thread): binds the client library, connects the hosts, starts
// the ping thread and lists the databases.
// npdbUpdate: per frame (main thread); runs a requested load update, else returns at once.
// npdbShutdown: at exit (main thread): stops and joins the ping thread, closes the
// connections, frees every record. Safe to call twice.
void npdbInit(NPdata* data);
void npdbStart(NPdata* data);
void npdbUpdate(NPdata* data);
void npdbShutdown(NPdata* data);

// --- shared flags -----------------------------------------------------------------------
inline int npdbRunning(const NPdbs* dbs) { return __atomic_load_n(&dbs->running, __ATOMIC_ACQUIRE); }
inline void npdbSetRunning(NPdbs* dbs, int v) { __atomic_store_n(&dbs->running, v, __ATOMIC_RELEASE); }
inline int npdbHostConnected(const NPdbHost* h) { return __atomic_load_n(&h->connected, __ATOMIC_ACQUIRE); }
inline void npdbSetHostConnected(NPdbHost* h, int v) { __atomic_store_n(&h->connected, v, __ATOMIC_RELEASE); }
// `conn` changes only under the host's lock; checks outside it read it through this
inline void* npdbHostConn(const NPdbHost* h) { return __atomic_load_n(&h->conn, __ATOMIC_ACQUIRE); }
inline void npdbSetHostConn(NPdbHost* h, void* c) { __atomic_store_n(&h->conn, c, __ATOMIC_RELEASE); }
inline uint32_t npdbHostThreadId(const NPdbHost* h) { return __atomic_load_n(&h->threadId, __ATOMIC_ACQUIRE); }
inline void npdbSetHostThreadId(NPdbHost* h, uint32_t v) { __atomic_store_n(&h->threadId, v, __ATOMIC_RELEASE); }
NPdbs* npdbRecord(NPdata* data);

// --- hosts and connections (db/db_hosts.cpp) ----------------------------------------------
NPdbHost* npdbAddHost(NPdbs* dbs, const char* db_type, const char* host_ip, int port,
	const char* user, const char* password);
int npdbConnect(NPdbHost* host);
void npdbConnectHosts(NPdbs* dbs, NPdata* data);
int npdbCheckHost(NPdbHost* host);
int npdbCheckItem(NPdbItem* item);
NPdbHost* npdbGetSaveHost(NPdbs* dbs);
void npdbHostLock(NPdbHost* host);
void npdbHostUnlock(NPdbHost* host);
void npdbCloseHost(NPdbHost* host);

// --- ping thread (db/db_ping.cpp) ------------------------------------------------------
// One pass over the hosts: reconnects a lost connection and says so.
void npdbPingHosts(NPdbs* dbs);
int npdbStartPing(NPdbs* dbs);
// Sets the time between passes (10 s by default) and starts the current wait anew.
void npdbSetPingPeriod(NPdbs* dbs, int milliseconds);
void npdbStopPing(NPdbs* dbs);

// --- database list and the active database (db/db_list.cpp) ------------------------------
void npdbRefreshDatabaseList(NPdbs* dbs);
int npdbClearDatabaseList(NPdbs* dbs);
int npdbAddHostDatabases(NPdbs* dbs, NPdbHost* host);
NPdbItem* npdbAddHostDatabase(NPdbs* dbs, const char* name, NPdbHost* host);
NPdbItem* npdbAddDatabase(NPdbs* dbs, const char* name, NPdbHost* host);
NPdbItem* npdbGetByName(const char* name, NPdata* data);
NPdbItem* npdbGetByNameAndHost(const char* name, NPdbHost* host, NPdbs* dbs);
int npdbUse(NPdbItem* item, NPdata* data);
void npdbFreeItem(NPdbItem* item);
// The item's table records, freed and the count set to 0.
void npdbFreeTables(NPdbItem* item);
// "information_schema", "mysql", "performance_schema" and "sys", in any letter case.
bool npdbIsProtected(const char* name);
NPdbMenu* npdbGetMenu(NPdbMenu* menu, NPdata* data);
void npdbFreeMenu(NPdbMenu* menu);
// Control command 21 until the console's menu screen exists: the menu lines, posted.
void npdbListMenu(NPdata* data);

// --- load and save (db/db_load.cpp, db/db_save.cpp, db/db_ops.cpp) -----------------------
int npdbLoad(NPdbItem* item, NPdata* data);
int npdbLoadNodeTbl(NPdbItem* item, NPdata* data);
int npdbLoadTagTbl(NPdbItem* item, NPdata* data);
// The channel map from the database's channel-map table, when it holds rows.
int npdbLoadChMapTbl(NPdbItem* item, NPdata* data);
int npdbRequestLoadUpdate(NPdata* data);
int npdbLoadUpdate(NPdata* data);
int npdbMenuLoadItem(int n, NPdata* data);
int npdbSaveUpdate(NPdbItem* item, NPdata* data);
int npdbSaveNew(NPdata* data);
NPdbItem* npdbSaveAs(NPdata* data, NPdbHost* host, const char* name);
int npdbDrop(NPdata* data, NPdbItem* item);
int npdbUpdateSet(const char* expression, NPdata* data);
int npdbUpdateSelected(const char* expression, NPdata* data);
int npdbExportCsv(NPdbTable* table, NPdata* data, const char* name);
// The export file's name: the database name reduced to the characters a file name holds
// safely ("_" for the others).
void npdbFileSafeName(char* out, int capacity, const char* name);

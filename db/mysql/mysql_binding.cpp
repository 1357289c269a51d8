// The MySQL client library bound at run time: loaded by file name, every entry point the
// program calls resolved by name, and the function set registered for hosts of type
// "mysql". Without the library, or with one that lacks an entry point, the program runs
// with the database off and says so.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "db/mysql/mysql_binding.h"
#include "db/db_sql.h"
#include "core/data.h"
#include "core/os/os.h"
#include "data/map.h"

// MariaDB's client first (Debian's libmariadb3), then the MySQL clients of 8.0, 5.7 and 5.5.
static const char* const kNPmysqlLibraries[] = {
	"libmariadb.so.3", "libmysqlclient.so.21", "libmysqlclient.so.20", "libmysqlclient.so.18",
	"libmysqlclient.so",
};
// Names another library file in place of the list (a client installed elsewhere).
#define kNPdbLibraryEnv "ZORQ_DB_LIBRARY"

NPdbFuncSet* npdbNewFuncSet(NPdbs* dbs)
{
	// The id is the slot the set will take, but the set is not listed here. npdbHookMysqlFrom adds
	// it once every call is bound, so a failed one can simply be freed.
	if (!dbs) return nullptr;
	if (dbs->funcSetCount >= kNPdbFuncSet) {
		printf("err 5523 - kNPdbFuncSet max hit");
		return nullptr;
	}
	NPdbFuncSet* funcSet = (NPdbFuncSet*)calloc(1, sizeof(NPdbFuncSet));
	if (!funcSet) {
		printf("err 5524 - malloc failed NPdbFuncSet");
		return nullptr;
	}
	funcSet->id = dbs->funcSetCount;
	funcSet->size = (int32_t)sizeof(NPdbFuncSet);
	return funcSet;
}

void npdbBindFuncSets(NPdbs* dbs)
{
	if (!dbs) return;
	// Covers the hosts listed at the time of the call. A host whose db_type matches no set keeps
	// the funcSet it had, though its connect function is set either way.
	for (int i = 0; i < dbs->hostCount; i++) {
		NPdbHost* host = dbs->hosts[i];
		if (!host) continue;
		host->connect = npdbConnect;
		for (int s = 0; s < dbs->funcSetCount; s++) {
			NPdbFuncSet* funcSet = dbs->funcSetList[s];
			if (funcSet && strcmp(funcSet->name, host->db_type) == 0) host->funcSet = funcSet;
		}
	}
}

static NPdbFuncSet* npMysqlHostFuncSet(NPdbHost* host)
{
	return host ? host->funcSet : nullptr;
}

static char* npMysqlWordShow()
{
	return npNewStrcpy("show", nullptr);
}

static char* npMysqlWordDatabases()
{
	return npNewStrcpy("databases", nullptr);
}

int npMysqlHook(NPdbFuncSet* funcSet, void* library)
{
	if (!funcSet || !library) {
		printf("err 5410 - npMysqlHook called with NULL pointer \n");
		return 5410;
	}
	funcSet->library = library;
	struct NPmysqlEntry {
		const char* name;
		void** slot;
	};
	const NPmysqlEntry entries[] = {
		{"mysql_init", (void**)&funcSet->init},
		{"mysql_real_connect", (void**)&funcSet->real_connect},
		{"mysql_options", (void**)&funcSet->options},
		{"mysql_ping", (void**)&funcSet->ping},
		{"mysql_close", (void**)&funcSet->close},
		{"mysql_query", (void**)&funcSet->query},
		{"mysql_store_result", (void**)&funcSet->store_result},
		{"mysql_free_result", (void**)&funcSet->free_result},
		{"mysql_fetch_row", (void**)&funcSet->fetch_row},
		{"mysql_fetch_lengths", (void**)&funcSet->fetch_lengths},
		{"mysql_num_fields", (void**)&funcSet->num_fields},
		{"mysql_num_rows", (void**)&funcSet->num_rows},
		{"mysql_error", (void**)&funcSet->error},
		{"mysql_errno", (void**)&funcSet->errorNumber},
		{"mysql_thread_id", (void**)&funcSet->thread_id},
		{"mysql_escape_string", (void**)&funcSet->escape_string},
		{"mysql_real_escape_string", (void**)&funcSet->real_escape_string},
		{"mysql_get_client_version", (void**)&funcSet->client_version},
		{"mysql_get_client_info", (void**)&funcSet->client_info},
	};
	for (const NPmysqlEntry& entry : entries) {
		*entry.slot = nposGetProcAddress(library, entry.name);
		if (!*entry.slot) {
			// a half-bound set would crash at its first use of the missing call
			printf("err 5630 - the client library lacks %s: the database is off\n", entry.name);
			return 5630;
		}
	}
	funcSet->server_end = (NPdbServerEndFn)nposGetProcAddress(library, "mysql_server_end");

	// the option numbers are the library's own: a number of another family would set
	// another option (MySQL 8.0's 20 is a certificate path, where MariaDB's is reconnect)
	bool mariadb = nposGetProcAddress(library, "mariadb_get_infov") != nullptr;
	unsigned long version = funcSet->client_version();
	const char* info = funcSet->client_info();
	int family = npMysqlFamily(mariadb, version);
	printf("client library: %s %.32s (%lu)\n", mariadb ? "MariaDB" : "MySQL", info ? info : "", version);
	if (!npMysqlOptionNumbers(family, &funcSet->optionNumbers)) {
		printf("err 5639 - client library %s %.32s is not one the program knows the option numbers of: the database is off\n",
			mariadb ? "MariaDB" : "MySQL", info ? info : "");
		return 5639;
	}

	funcSet->use = npdbUse;
	funcSet->initConnOptions = npMysqlInitConnOptions;
	funcSet->fieldsDesc = npdbGetFieldsDesc;
	funcSet->nodeFieldsDesc = npdbGetFieldsDesc;
	funcSet->statementInsert = npMysqlStatementInsert;
	funcSet->statementCreateDatabase = npMysqlStatementCreateDatabase;
	funcSet->statementCreateTable = npMysqlStatementCreateTable;
	funcSet->statementUse = npMysqlStatementUse;
	funcSet->statementShow = npMysqlStatementShow;
	funcSet->statementDrop = npMysqlStatementDrop;
	funcSet->statementSelect = npMysqlStatementSelect;
	funcSet->statementTruncate = npMysqlStatementTruncate;
	funcSet->statementUpdate = npMysqlStatementUpdate;
	funcSet->wordShow = npMysqlWordShow;
	funcSet->wordDatabases = npMysqlWordDatabases;
	funcSet->hostFuncSet = npMysqlHostFuncSet;
	funcSet->showDatabases = npdbShowDatabases;
	funcSet->tableFieldsDesc = npdbGetFieldsDesc;
	return 0;
}

int npMysqlFamily(bool mariadb, unsigned long version)
{
	if (mariadb) {
		// Connector/C 3.x reports its own version, the older bundled clients the server's
		if ((version >= 30000 && version < 40000) || (version >= 100000 && version < 120000))
			return kNPmysqlFamilyMariadb;
		return 0;
	}
	if (version >= 50500 && version < 50800) return kNPmysqlFamilyMysql5;
	if (version >= 80000 && version < 80100) return kNPmysqlFamilyMysql8;
	return 0;
}

bool npMysqlOptionNumbers(int family, NPdbOptionNumbers* out)
{
	// the first thirteen are shared; MySQL 8.0 dropped five options that came before
	// reconnect, so its reconnect is five lower
	switch (family) {
	case kNPmysqlFamilyMariadb:
	case kNPmysqlFamilyMysql5:
		*out = {0, 7, 8, 11, 12, 20};
		return true;
	case kNPmysqlFamilyMysql8:
		*out = {0, 7, 8, 11, 12, 15};
		return true;
	default:
		return false;
	}
}

int npMysqlInitConnOptions(NPdbFuncSet* funcSet, void* conn)
{
	if (!funcSet || !conn) {
		printf("err 5590 - npMysqlInitConnOptions called with null element\n");
		return 5590;
	}
	const char reconnect = 1;
	const unsigned int connectTimeout = kNPdbConnectTimeout;
	const unsigned int readTimeout = kNPdbReadTimeout;
	const unsigned int writeTimeout = kNPdbWriteTimeout;
	// the server may ask the client for any file it names during LOAD DATA LOCAL: never
	const unsigned int localInfile = 0;
	struct NPmysqlOption {
		int option;
		const void* value;
	};
	// labels travel as UTF-8 whatever the library's or the server's default
	const char* charset = "utf8mb4";
	const NPdbOptionNumbers& n = funcSet->optionNumbers;
	const NPmysqlOption options[] = {
		{n.reconnect, &reconnect},
		{n.connectTimeout, &connectTimeout},
		{n.readTimeout, &readTimeout},
		{n.writeTimeout, &writeTimeout},
		{n.localInfile, &localInfile},
		{n.charsetName, charset},
	};
	for (const NPmysqlOption& o : options) {
		if (funcSet->options(conn, o.option, o.value) != 0) {
			printf("%s err: %u - %s\n", funcSet->name, funcSet->errorNumber(conn), funcSet->error(conn));
			return 5591;
		}
	}
	return 0;
}

int npdbHookMysqlFrom(NPdata* data, const char* const* names, int count)
{
	data = npData(data);
	NPdbs* dbs = &data->io.db;
	printf("\nMySQL Client ver: %d\n", kNPmysqlClientVersion);
	void* library = nullptr;
	// The order of the names is the order of preference, and the search ends at the first file
	// that loads. If that library then lacks an entry point, the later names are not tried.
	for (int i = 0; i < count && !library; i++) library = nposLoadLibrary(names[i]);
	if (!library) {
		printf("\nAll dynamic linking failed\n");
		printf("err 5631 - no MySQL or MariaDB client library (%s): the database is off\n",
			count > 0 ? names[0] : "none named");
		return 5631;
	}
	NPdbFuncSet* funcSet = npdbNewFuncSet(dbs);
	if (!funcSet) return 5524;
	// This name is what npdbBindFuncSets compares with each host's db_type, so the two must be
	// spelled the same.
	snprintf(funcSet->name, sizeof(funcSet->name), "%s", kNPdbTypeMysql);
	int code = npMysqlHook(funcSet, library);
	if (code != 0) {
		free(funcSet);
		return code;
	}
	// Listed before the binding pass, which finds sets only through this list.
	dbs->funcSetList[dbs->funcSetCount++] = funcSet;
	npdbBindFuncSets(dbs);
	return 0;
}

void npdbHookMysql(NPdata* data)
{
	const char* chosen = getenv(kNPdbLibraryEnv);
	// A variable set to an empty text counts as unset. Otherwise its file is the only one tried,
	// with no return to the built-in list if it fails.
	if (chosen && chosen[0]) {
		npdbHookMysqlFrom(data, &chosen, 1);
		return;
	}
	npdbHookMysqlFrom(data, kNPmysqlLibraries,
		(int)(sizeof(kNPmysqlLibraries) / sizeof(kNPmysqlLibraries[0])));
}

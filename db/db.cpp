// The database record's life: defaults with the data record, the start after post-init
// (binding, connecting, pinging, listing), the per-frame load update and the shut-down.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "db/db.h"
#include "db/db_funcset.h"
#include "db/db_rows.h"
#include "db/db_sync.h"
#include "db/mysql/mysql_binding.h"
#include "core/data.h"

// Sets up the database record, brings its connections up, runs requested load updates and tears
// everything down again. npdbInit must come first because it zeroes the record and fills slot 0 of
// the host and database lists with blanks, so real entries count from 1. npdbStart then binds the
// client library, connects and lists databases, while npdbUpdate acts on the loadUpdate flag once
// per frame. npdbShutdown releases things in dependency order: threads, hosts, function sets, then
// database items.
NPdbHost* npdbAddBlankHost(NPdbs* dbs);

// The port of the first host: 3306, unless the environment names another.
static int npdbDefaultPort()
{
	const char* text = getenv(kNPdbPortEnv);
	if (!text || !text[0]) return kNPdbPortDefault;
	char* end = nullptr;
	long port = strtol(text, &end, 10);
	// Trailing characters or a value out of range reject the whole text: "3307x" stops at the x
	// and "70000" exceeds 65535, so both give the default.
	if (*end != '\0' || port < 1 || port > 65535) {
		printf("warn 5642 - %s is not a port: %.16s, using %d\n", kNPdbPortEnv, text, kNPdbPortDefault);
		return kNPdbPortDefault;
	}
	return (int)port;
}

void npdbInit(NPdata* data)
{
	data = npData(data);
	NPdbs* dbs = &data->io.db;
	memset(dbs, 0, sizeof(*dbs));
	dbs->pingPeriodMs = kNPdbPingPeriodMs;
	dbs->size = (int32_t)sizeof(NPdbs);

	npdbAddBlankHost(dbs);
	NPdbItem* blank = (NPdbItem*)calloc(1, sizeof(NPdbItem));
	if (!blank) printf("err 5512 - malloc failed db->dbList[i] \n");
	else blank->size = (int32_t)sizeof(NPdbItem);
	// The slot is counted even when the allocation failed and left it null, so the first real
	// database still lands at index 1.
	dbs->dbList[0] = blank;
	dbs->dbCount = 1;

	NPdbItem* placeholder = (NPdbItem*)calloc(1, sizeof(NPdbItem));
	if (placeholder) {
		placeholder->size = (int32_t)sizeof(NPdbItem);
		if (!npdbFreshIdMap(placeholder)) printf("idMap Malloc failed\n");
	}
	dbs->placeholder = placeholder;
	// With no database chosen, activeDB points at the placeholder; it is null only if that
	// allocation failed.
	dbs->activeDB = placeholder;
	dbs->activeName[0] = '\0';

	NPdbHost* host = npdbAddHost(dbs, kNPdbTypeMysql, "127.0.0.1", npdbDefaultPort(), "root",
		kNPdbPasswordDefault);
	if (placeholder) placeholder->host = host;
}

void npdbStart(NPdata* data)
{
	data = npData(data);
	NPdbs* dbs = &data->io.db;
	npdbHookMysql(data);
	dbs->connectHosts = npdbConnectHosts;
	dbs->connectHosts(dbs, data);

	bool any = false;
	// Starts at 1 because slot 0 is the blank host.
	for (int i = 1; i < dbs->hostCount; i++)
		if (dbs->hosts[i] && npdbHostConnected(dbs->hosts[i])) any = true;
	if (!any) {
		printf("\n");
		return;
	}
	npPostMsg(data, "DB host pinging thread started", kNPmsgDbStatus);
	npdbStartPing(dbs);
	npdbRefreshDatabaseList(dbs);
	if (npdbRunning(dbs) == 1) {
		npPostMsg(data, "DB running!", kNPmsgDbStatus);
		if (dbs->dbCount > 1 && dbs->dbList[1]) dbs->activeDB = dbs->dbList[1];
	}
	npdbSetRunning(dbs, 1);
	printf("\n");
}

void npdbUpdate(NPdata* data)
{
	data = npData(data);
	NPdbs* dbs = &data->io.db;
	npdbSyncUpdate(data);
	if (!dbs->loadUpdate) return;
	// Cleared before the load, so a failing request is not retried every frame.
	dbs->loadUpdate = 0;
	int code = npdbLoadUpdate(data);
	if (code == 0) {
		npPostMsgf(data, kNPmsgDbStatus, "Done Updating DB: %s", dbs->activeName);
	} else if (code == kNPdbErrNoActive) {
		npPostMsg(data, "cannot load update - No Active DB", kNPmsgDbStatus);
		npPostMsg(data, "LOAD, SAVE or USE a DB to make Active!", kNPmsgDbStatus);
	}
}

void npdbShutdown(NPdata* data)
{
	data = npData(data);
	if (!data) return;
	NPdbs* dbs = &data->io.db;
	npdbSetRunning(dbs, 0);
	// its thread uses a function set: joined before the sets go
	npdbSyncShutdown(data);
	// the ping thread uses the hosts: it is joined before any of them goes
	npdbStopPing(dbs);
	for (int i = 0; i < dbs->hostCount && i < kNPdbHostMax; i++) {
		NPdbHost* host = dbs->hosts[i];
		if (!host) continue;
		npdbCloseHost(host);
		nposLockDestroy(&host->lock);
		free(host);
		dbs->hosts[i] = nullptr;
	}
	// Zeroed counts and nulled pointers leave a second call nothing to free twice.
	dbs->hostCount = 0;
	for (int i = 0; i < dbs->funcSetCount; i++) {
		NPdbFuncSet* funcSet = dbs->funcSetList[i];
		// the library's own start-up memory; the library itself stays loaded
		if (funcSet && funcSet->server_end) funcSet->server_end();
		free(funcSet);
		dbs->funcSetList[i] = nullptr;
	}
	dbs->funcSetCount = 0;
	// Covers the whole array whatever dbCount says, so npdbFreeItem must accept null for empty
	// slots.
	for (int i = 0; i < kNPdbMax; i++) {
		npdbFreeItem(dbs->dbList[i]);
		dbs->dbList[i] = nullptr;
	}
	dbs->dbCount = 0;
	// The placeholder is never in dbList, so the loop above missed it; activeDB only borrows an
	// item and is just cleared.
	npdbFreeItem(dbs->placeholder);
	dbs->placeholder = nullptr;
	dbs->activeDB = nullptr;
	dbs->activeName[0] = '\0';
}

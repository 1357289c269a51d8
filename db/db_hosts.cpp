// Database hosts: the servers the program knows, their connections and the checks every
// operation runs first. A connection is shared with the ping thread, so each use holds the
// host's lock; the flags the ping thread changes are atomic.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "db/db_sql.h"
#include "core/data.h"

// Keeps the host records and opens, closes and checks their connections. npdbAddHost fills a
// record and ties it to a function set by type name; npdbConnectHosts later walks the slots from 1
// and calls npdbConnect, which publishes a handle only once the server has accepted it. The check
// functions read the handle without the lock, so a caller about to use it must take the lock and
// look again. Records stay in place when a connection closes, so pointers to them outlive a
// reconnect.
NPdbs* npdbRecord(NPdata* data)
{
	data = npData(data);
	return data ? &data->io.db : nullptr;
}

void npdbHostLock(NPdbHost* host)
{
	if (host) nposLock(&host->lock);
}

void npdbHostUnlock(NPdbHost* host)
{
	if (host) nposUnlock(&host->lock);
}

// calloc leaves the connection, the connected flag and the function set at zero, which the checks
// read as not connected.
static NPdbHost* npdbNewHost()
{
	NPdbHost* host = (NPdbHost*)calloc(1, sizeof(NPdbHost));
	if (!host) {
		printf("err 5513 - malloc failed to allocate NPdbHost \n");
		return nullptr;
	}
	nposLockInit(&host->lock, true);	// an operation may run statements inside its own hold
	host->size = (int32_t)sizeof(NPdbHost);
	return host;
}

// The record belongs to dbs->hosts; the caller gets a borrowed pointer. Null strings become empty,
// and strings too long for their field are cut by snprintf.
NPdbHost* npdbAddHost(NPdbs* dbs, const char* db_type, const char* host_ip, int port,
	const char* user, const char* password)
{
	if (!dbs) return nullptr;
	// The count is also the next free slot: with the blank host and one server it is 2, so the new
	// host gets slot and id 2.
	int slot = dbs->hostCount;
	if (slot > kNPdbHostMax - 1) {
		printf("err 5548 - can't add host, kNPdbHostMax hit \n");
		return nullptr;
	}
	// A slot at or past the count must be empty; overwriting a record here would lose its only
	// owner.
	if (dbs->hosts[slot]) {
		printf("err 5549 - corrupted db->hosts list \n");
		return nullptr;
	}
	NPdbHost* host = npdbNewHost();
	if (!host) return nullptr;
	host->id = slot;
	snprintf(host->db_type, sizeof(host->db_type), "%s", db_type ? db_type : "");
	snprintf(host->host_ip, sizeof(host->host_ip), "%s", host_ip ? host_ip : "");
	snprintf(host->user, sizeof(host->user), "%s", user ? user : "");
	snprintf(host->password, sizeof(host->password), "%s", password ? password : "");
	host->port = port;
	host->connect = npdbConnect;
	// The type name must match exactly. With no match funcSet stays null, and npdbConnect returns
	// 5466 for this host.
	for (int s = 0; s < dbs->funcSetCount; s++)
		if (dbs->funcSetList[s] && strcmp(dbs->funcSetList[s]->name, host->db_type) == 0)
			host->funcSet = dbs->funcSetList[s];
	// the ping thread may be running: the host is whole before the count shows it
	dbs->hosts[slot] = host;
	__atomic_store_n(&dbs->hostCount, slot + 1, __ATOMIC_RELEASE);
	return host;
}

// The blank host of slot 0, which is never connected.
NPdbHost* npdbAddBlankHost(NPdbs* dbs)
{
	NPdbHost* host = npdbNewHost();
	if (!host) return nullptr;
	dbs->hosts[0] = host;
	// Counting the blank host sends the next npdbAddHost to slot 1, where the loops over real
	// servers begin.
	dbs->hostCount = 1;
	return host;
}

// Takes the lock so that a statement or ping pass in progress ends before its handle goes. The
// record itself is kept, and a second call finds a null handle and closes nothing.
void npdbCloseHost(NPdbHost* host)
{
	if (!host) return;
	npdbHostLock(host);
	if (host->conn && host->funcSet) host->funcSet->close(host->conn);
	npdbSetHostConn(host, nullptr);
	npdbSetHostConnected(host, 0);
	npdbHostUnlock(host);
}

// Returns 0 or an error code. It also serves to reconnect: the old handle is closed first, and the
// lock is held throughout, so other users of the connection wait until the attempt ends.
int npdbConnect(NPdbHost* host)
{
	if (!host) {
		printf("err 5465 - npdbConnect host is NULL \n");
		return 5465;
	}
	if (!host->funcSet) {
		printf("err 5466 - npdbConnect host->funcSet is NULL \n");
		return 5466;
	}
	NPdbFuncSet* f = host->funcSet;
	npdbHostLock(host);
	// a handle left from an earlier connection would leak its socket and buffers
	if (host->conn) {
		f->close(host->conn);
		npdbSetHostConn(host, nullptr);
	}
	// The new handle stays in a local variable until the connect succeeds, so the failure paths
	// below close it and leave host->conn null.
	void* conn = f->init(nullptr);
	if (!conn) {
		npdbHostUnlock(host);
		printf("err 5467 - host func->init failed, likely out of memory \n");
		return 5467;
	}
	int code = f->initConnOptions ? f->initConnOptions(f, conn) : 0;
	if (code != 0) {
		f->close(conn);
		npdbSetHostConnected(host, 0);
		npdbHostUnlock(host);
		return code;
	}
	// no flags: no multiple statements in one query, no local files
	void* got = f->real_connect(conn, host->host_ip, host->user, host->password, nullptr,
		(unsigned int)host->port, nullptr, 0);
	if (!got) {
		// The error number and text are read from the handle, so this must come before the close.
		printf("%s err: %u - %s\n", host->db_type, f->errorNumber(conn), f->error(conn));
		f->close(conn);
		npdbSetHostConnected(host, 0);
		npdbHostUnlock(host);
		return 5468;
	}
	// The connected flag is stored last: a thread that sees it set through the acquire load also
	// sees the new handle and thread id.
	npdbSetHostConn(host, conn);
	npdbSetHostThreadId(host, (uint32_t)f->thread_id(conn));
	npdbSetHostConnected(host, 1);
	npdbHostUnlock(host);
	return 0;
}

void npdbConnectHosts(NPdbs* dbs, NPdata* data)
{
	if (!dbs) {
		printf("err 5577 - npdbConnectHosts has null dbs \n");
		return;
	}
	for (int i = 1; i < dbs->hostCount; i++) {
		NPdbHost* host = dbs->hosts[i];
		if (!host) {
			printf("err 5578 - null host in db->hosts item: %d \n", i);
			continue;
		}
		// The active item is given each host in turn, before the connect, so after the loop it
		// refers to the last one that is not null.
		if (dbs->activeDB) dbs->activeDB->host = host;
		int code = npdbConnect(host);
		if (code != 0) {
			printf("err %d - failed to connect DB server\n", code);
			npdbSetHostConnected(host, 0);
		} else {
			printf("connected %s host: %s\n", host->db_type, host->host_ip);
			npdbSetHostConnected(host, 1);
		}
	}
}

// Looks at the handle without taking the lock, so a 0 holds only for that moment;
// npdbAddHostDatabases tests host->conn again once it has the lock.
int npdbCheckHost(NPdbHost* host)
{
	if (!host) {
		printf("err 5502 - null host \n");
		return 5502;
	}
	if (!host->funcSet) {
		printf("err 5503 - null host function set \n");
		return 5503;
	}
	if (!npdbHostConn(host)) {
		printf("err 5504 - null host connection \n");
		return 5504;
	}
	return 0;
}

// The same kind of check starting from a database item. The host is tested before its fields
// because the later messages print its address.
int npdbCheckItem(NPdbItem* item)
{
	if (!item) {
		printf("err 5581 - null dbItem \n");
		return 5581;
	}
	if (!item->host) {
		printf("err 5582 - database: %s has null host \n", item->name);
		return 5582;
	}
	if (!npdbHostConn(item->host)) {
		printf("err 5583 - not connected to host: %s\n", item->host->host_ip);
		return 5583;
	}
	if (!item->host->funcSet) {
		printf("err 5584 - missing funcSet host: %s\n", item->host->host_ip);
		return 5584;
	}
	return 0;
}

// Prefers the active database's host if it has a connection, else takes the first connected host
// from slot 1 on. Null means there is nowhere to save.
NPdbHost* npdbGetSaveHost(NPdbs* dbs)
{
	if (!dbs) return nullptr;
	if (dbs->activeDB && dbs->activeDB->host && npdbHostConn(dbs->activeDB->host))
		return dbs->activeDB->host;
	for (int i = 1; i < dbs->hostCount; i++)
		if (dbs->hosts[i] && npdbHostConn(dbs->hosts[i])) return dbs->hosts[i];
	return nullptr;
}

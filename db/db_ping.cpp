// The host pinging thread: every ten seconds it pings each connected host, which lets the
// client library reconnect a connection the server dropped, and reports what happened.
// Shut-down wakes it from its wait and joins it before the hosts are freed.
#include <stdio.h>
#include <stdlib.h>
#include "db/db_sql.h"
#include "core/data.h"
#include "core/os/os.h"

struct NPdbPinger {
	NPosThread thread;
	NPosLock lock;
	NPosWake wake;
	bool stop;	// both under `lock`
	bool rearm;
};

void npdbPingHosts(NPdbs* dbs)
{
	if (!dbs) return;
	int count = __atomic_load_n(&dbs->hostCount, __ATOMIC_ACQUIRE);
	for (int i = 1; i < count; i++) {
		NPdbHost* host = dbs->hosts[i];
		if (!host) {
			printf("err 5411 - null host id: %i \n", i);
			continue;
		}
		NPdbFuncSet* f = host->funcSet;
		if (!f) {
			printf("err 5412 - null host function set id: %i \n", i);
			continue;
		}
		npdbHostLock(host);
		if (!host->conn) {
			if (npdbHostConnected(host) == 1 && host->connect) host->connect(host);
			npdbHostUnlock(host);
			continue;
		}
		uint32_t before = npdbHostThreadId(host);
		int failed = f->ping(host->conn);
		uint32_t after = (uint32_t)f->thread_id(host->conn);
		if (failed) {
			printf("err 5528 - ping failed host: %s\n", host->host_ip);
			npdbReportError(host);
			if (after == before) {
				printf("\nConnection Lost, Reconnect failed\n");
				npdbSetHostConnected(host, 0);
			} else {
				printf("\nConnection Lost, Reconnect successful\n");
				npdbSetHostConnected(host, 1);
			}
		} else if (after != before || npdbHostConnected(host) == 0) {
			// the library reconnects inside a ping that then succeeds: a new server thread,
			// or a host that the last pass found down, is a connection that came back
			printf("\nConnection Lost, Reconnect successful\n");
			npdbSetHostConnected(host, 1);
		}
		npdbSetHostThreadId(host, after);
		npdbHostUnlock(host);
	}
	fflush(stdout);
}

static void npdbHostPingThread(void* argument)
{
	NPdbs* dbs = (NPdbs*)argument;
	NPdbPinger* pinger = dbs->pinger;
	nposLock(&pinger->lock);
	for (;;) {
		int period = __atomic_load_n(&dbs->pingPeriodMs, __ATOMIC_RELAXED);
		if (period <= 0) period = kNPdbPingPeriodMs;
		double until = nposGetTime() + (double)period / 1000.0;
		bool due = false;
		while (!pinger->stop && !pinger->rearm && !due)
			due = !nposWaitUntil(&pinger->wake, &pinger->lock, until);
		if (pinger->stop) break;
		if (pinger->rearm) {
			pinger->rearm = false;	// a new period: wait it from now
			continue;
		}
		nposUnlock(&pinger->lock);
		// start-up sets `running` just after starting the thread
		if (npdbRunning(dbs)) npdbPingHosts(dbs);
		nposLock(&pinger->lock);
	}
	nposUnlock(&pinger->lock);
}

int npdbStartPing(NPdbs* dbs)
{
	if (!dbs || dbs->pinger) return 0;
	NPdbPinger* pinger = (NPdbPinger*)calloc(1, sizeof(NPdbPinger));
	if (!pinger) return 0;
	nposLockInit(&pinger->lock, false);
	nposWakeInit(&pinger->wake);
	dbs->pinger = pinger;
	if (!nposBeginJoinableThread(&pinger->thread, npdbHostPingThread, dbs, "zorq-dbping")) {
		dbs->pinger = nullptr;
		nposWakeDestroy(&pinger->wake);
		nposLockDestroy(&pinger->lock);
		free(pinger);
		printf("err 5648 - cannot start the DB host pinging thread\n");
		return 0;
	}
	return 1;
}

void npdbSetPingPeriod(NPdbs* dbs, int milliseconds)
{
	if (!dbs) return;
	__atomic_store_n(&dbs->pingPeriodMs, milliseconds, __ATOMIC_RELAXED);
	NPdbPinger* pinger = dbs->pinger;
	if (!pinger) return;
	nposLock(&pinger->lock);
	pinger->rearm = true;
	nposWakeOne(&pinger->wake);
	nposUnlock(&pinger->lock);
}

void npdbStopPing(NPdbs* dbs)
{
	if (!dbs || !dbs->pinger) return;
	NPdbPinger* pinger = dbs->pinger;
	nposLock(&pinger->lock);
	pinger->stop = true;
	nposWakeOne(&pinger->wake);
	nposUnlock(&pinger->lock);
	nposJoinThread(&pinger->thread);
	nposWakeDestroy(&pinger->wake);
	nposLockDestroy(&pinger->lock);
	free(pinger);
	dbs->pinger = nullptr;
}

// The host pinging thread: every ten seconds it pings each connected host, which lets the
// client library reconnect a connection the server dropped, and reports what happened.
// Shut-down wakes it from its wait and joins it before the hosts are freed.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include "db/db_sql.h"
#include "core/data.h"

struct NPdbPinger {
	pthread_t thread;
	pthread_mutex_t lock;
	pthread_cond_t wake;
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

static void* npdbHostPingThread(void* argument)
{
	NPdbs* dbs = (NPdbs*)argument;
	NPdbPinger* pinger = dbs->pinger;
	pthread_mutex_lock(&pinger->lock);
	for (;;) {
		int period = __atomic_load_n(&dbs->pingPeriodMs, __ATOMIC_RELAXED);
		if (period <= 0) period = kNPdbPingPeriodMs;
		timespec until;
		clock_gettime(CLOCK_MONOTONIC, &until);
		until.tv_sec += period / 1000;
		until.tv_nsec += (long)(period % 1000) * 1000000L;
		if (until.tv_nsec >= 1000000000L) {
			until.tv_sec++;
			until.tv_nsec -= 1000000000L;
		}
		int rc = 0;
		while (!pinger->stop && !pinger->rearm && rc != ETIMEDOUT)
			rc = pthread_cond_timedwait(&pinger->wake, &pinger->lock, &until);
		if (pinger->stop) break;
		if (pinger->rearm) {
			pinger->rearm = false;	// a new period: wait it from now
			continue;
		}
		pthread_mutex_unlock(&pinger->lock);
		// start-up sets `running` just after starting the thread
		if (npdbRunning(dbs)) npdbPingHosts(dbs);
		pthread_mutex_lock(&pinger->lock);
	}
	pthread_mutex_unlock(&pinger->lock);
	return nullptr;
}

int npdbStartPing(NPdbs* dbs)
{
	if (!dbs || dbs->pinger) return 0;
	NPdbPinger* pinger = (NPdbPinger*)calloc(1, sizeof(NPdbPinger));
	if (!pinger) return 0;
	pthread_mutex_init(&pinger->lock, nullptr);
	pthread_condattr_t attr;
	pthread_condattr_init(&attr);
	pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
	pthread_cond_init(&pinger->wake, &attr);
	pthread_condattr_destroy(&attr);
	dbs->pinger = pinger;
	if (pthread_create(&pinger->thread, nullptr, npdbHostPingThread, dbs) != 0) {
		dbs->pinger = nullptr;
		pthread_cond_destroy(&pinger->wake);
		pthread_mutex_destroy(&pinger->lock);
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
	pthread_mutex_lock(&pinger->lock);
	pinger->rearm = true;
	pthread_cond_signal(&pinger->wake);
	pthread_mutex_unlock(&pinger->lock);
}

void npdbStopPing(NPdbs* dbs)
{
	if (!dbs || !dbs->pinger) return;
	NPdbPinger* pinger = dbs->pinger;
	pthread_mutex_lock(&pinger->lock);
	pinger->stop = true;
	pthread_cond_signal(&pinger->wake);
	pthread_mutex_unlock(&pinger->lock);
	pthread_join(pinger->thread, nullptr);
	pthread_cond_destroy(&pinger->wake);
	pthread_mutex_destroy(&pinger->lock);
	free(pinger);
	dbs->pinger = nullptr;
}

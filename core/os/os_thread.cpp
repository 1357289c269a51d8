// Threads: detached ones, which nobody joins, so each owns and frees its argument, and
// joinable ones, whose starter joins them. Also the thread's name, the number of processors
// the process may use, and locks and wake-ups, static or inside a record.
#include <errno.h>
#include <stdio.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
#include "core/os/os.h"

// Wraps pthreads behind a procedure, an argument and small record types. Both ways of starting a
// thread pack procedure and argument into a heap record, which the new thread frees, or the
// starter does when creation fails. Locks and wake-ups pass straight to a mutex and a condition
// variable. A timed wait relies on nposWakeInit having chosen the clock, and the main-thread test
// on an earlier nposMarkMainThread.
struct NPosThreadStart {
	NPosThreadProc procedure;
	void* argument;
};

static void* nposThreadMain(void* p)
{
	// Copied to the stack and freed before the call, because a procedure that ends through
	// nposEndThread never returns here and the record would leak.
	NPosThreadStart start = *(NPosThreadStart*)p;
	free(p);
	start.procedure(start.argument);
	return nullptr;
}

// The thread frees it on starting, so the starter need not outlive the start.
static NPosThreadStart* nposNewThreadStart(NPosThreadProc procedure, void* argument)
{
	NPosThreadStart* start = (NPosThreadStart*)malloc(sizeof(NPosThreadStart));
	if (!start) return nullptr;
	start->procedure = procedure;
	start->argument = argument;
	return start;
}

int nposBeginThread(NPosThreadProc procedure, void* argument)
{
	NPosThreadStart* start = nposNewThreadStart(procedure, argument);
	if (!start) return 0;
	pthread_attr_t attr;
	pthread_attr_init(&attr);
	pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
	pthread_t thread;
	int rc = pthread_create(&thread, &attr, nposThreadMain, start);
	pthread_attr_destroy(&attr);
	if (rc != 0) {
		free(start);
		return 0;
	}
	return 1;
}

int nposBeginJoinableThread(NPosThread* thread, NPosThreadProc procedure, void* argument,
	const char* name)
{
	NPosThreadStart* start = nposNewThreadStart(procedure, argument);
	if (!start) return 0;
	if (pthread_create(&thread->thread, nullptr, nposThreadMain, start) != 0) {
		free(start);
		return 0;
	}
	// The thread may already be running, so its first work can happen unnamed. The handle is valid
	// even if it has ended, since it has not been joined yet.
	if (name) pthread_setname_np(thread->thread, name);
	return 1;
}

void nposJoinThread(NPosThread* thread)
{
	pthread_join(thread->thread, nullptr);
}

void nposEndThread()
{
	pthread_exit(nullptr);
}

int nposThreadsReady()
{
	return 1;
}

void nposNameThread(const char* name)
{
	pthread_setname_np(pthread_self(), name);
}

int nposProcessorCount()
{
	// the processors this process may run on (taskset, container limits), not all there are
	long cpus = sysconf(_SC_NPROCESSORS_ONLN);
	cpu_set_t allowed;
	// The affinity count replaces the online count: 16 processors online with 4 allowed give 4. If
	// the call fails the online count stands, and a -1 from sysconf ends up as 1.
	if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) cpus = CPU_COUNT(&allowed);
	return cpus > 1 ? (int)cpus : 1;
}

void nposYield()
{
	sched_yield();
}

// Checked builds keep the holder of each lock. Only the holder writes it; another thread
// reads it to learn that it is not the holder, so it is read and written whole.
#ifndef NDEBUG
static void nposLockTaken(NPosLock* lock)
{
	if (lock->depth++ == 0) __atomic_store_n(&lock->owner, pthread_self(), __ATOMIC_RELAXED);
}

static void nposLockLeaving(NPosLock* lock)
{
	if (--lock->depth == 0) __atomic_store_n(&lock->owner, (pthread_t)0, __ATOMIC_RELAXED);
}
#endif

void nposLock(NPosLock* lock)
{
	pthread_mutex_lock(&lock->mutex);
#ifndef NDEBUG
	nposLockTaken(lock);
#endif
}

void nposUnlock(NPosLock* lock)
{
#ifndef NDEBUG
	nposLockLeaving(lock);
#endif
	pthread_mutex_unlock(&lock->mutex);
}

bool nposLockHeld(const NPosLock* lock)
{
#ifdef NDEBUG
	return true;
#else
	pthread_t owner = __atomic_load_n(&lock->owner, __ATOMIC_RELAXED);
	return owner != 0 && pthread_equal(owner, pthread_self());
#endif
}

#ifndef NDEBUG
void nposAssertFailed(const char* what, const char* file, int line, const char* function)
{
	fprintf(stderr, "%s:%d: %s must run %s\n", file, line, function, what);
	abort();
}
#endif

// The wait lets go of the lock while asleep: the holder is cleared for that time.
void nposWait(NPosWake* wake, NPosLock* lock)
{
#ifndef NDEBUG
	int32_t depth = lock->depth;
	lock->depth = 0;
	__atomic_store_n(&lock->owner, (pthread_t)0, __ATOMIC_RELAXED);
#endif
	pthread_cond_wait(&wake->cond, &lock->mutex);
#ifndef NDEBUG
	lock->depth = depth;
	__atomic_store_n(&lock->owner, pthread_self(), __ATOMIC_RELAXED);
#endif
}

void nposWakeAll(NPosWake* wake)
{
	pthread_cond_broadcast(&wake->cond);
}

void nposOnce(NPosOnce* once, void (*procedure)())
{
	pthread_once(&once->once, procedure);
}

void nposLockInit(NPosLock* lock, bool recursive)
{
	pthread_mutexattr_t attr;
	pthread_mutexattr_init(&attr);
	if (recursive) pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
	pthread_mutex_init(&lock->mutex, &attr);
	pthread_mutexattr_destroy(&attr);
	lock->owner = 0;
	lock->depth = 0;
}

void nposLockDestroy(NPosLock* lock)
{
	pthread_mutex_destroy(&lock->mutex);
}

void nposWakeInit(NPosWake* wake)
{
	pthread_condattr_t attr;
	pthread_condattr_init(&attr);
	// The default is the wall clock, counted from 1970, against which a deadline in monotonic
	// seconds would normally be long past and the wait would end at once.
	pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
	pthread_cond_init(&wake->cond, &attr);
	pthread_condattr_destroy(&attr);
}

void nposWakeDestroy(NPosWake* wake)
{
	pthread_cond_destroy(&wake->cond);
}

void nposWakeOne(NPosWake* wake)
{
	pthread_cond_signal(&wake->cond);
}

bool nposWaitUntil(NPosWake* wake, NPosLock* lock, double until)
{
	timespec at;
	at.tv_sec = (time_t)until;
	at.tv_nsec = (long)((until - (double)at.tv_sec) * 1e9);
	if (at.tv_nsec < 0) at.tv_nsec = 0;
	if (at.tv_nsec >= 1000000000L) at.tv_nsec = 999999999L;
#ifndef NDEBUG
	int32_t depth = lock->depth;
	lock->depth = 0;
	__atomic_store_n(&lock->owner, (pthread_t)0, __ATOMIC_RELAXED);
#endif
	bool woken = pthread_cond_timedwait(&wake->cond, &lock->mutex, &at) != ETIMEDOUT;
#ifndef NDEBUG
	lock->depth = depth;
	__atomic_store_n(&lock->owner, pthread_self(), __ATOMIC_RELAXED);
#endif
	return woken;
}

static pthread_t sMainThread;
// A separate flag is needed because pthread_t has no portable value for "none". Neither variable
// is locked, so the mark has to be made before other threads ask.
static bool sMainThreadSet = false;

void nposMarkMainThread()
{
	sMainThread = pthread_self();
	sMainThreadSet = true;
}

bool nposIsMainThread()
{
	// Until a thread has been marked, every caller counts as the main thread.
	return !sMainThreadSet || pthread_equal(sMainThread, pthread_self());
}

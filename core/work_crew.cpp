// The crew sleeps on a condition variable between runs. A run is numbered; its slices are
// claimed from one counter that carries the run number, so a thread that wakes late, after
// its run is over, can claim nothing and never touches the next run's items with the old
// task. The caller does not wait for threads to wake, only for the slices to be finished:
// a small run is often done by the caller alone while the crew is still getting up.
#include <stdint.h>
#include "core/work_crew.h"
#include "core/os/os.h"

namespace {

struct NPcrew {
	NPosLock lock;
	NPosWake wake;
	int threads;	// started, besides the caller
	// the current run, written by the caller under the lock before `ticket` moves on
	NPcrewTask task;
	void* argument;
	int count, slice;
	uint64_t ticket;	// atomic: run number in the high half, next unclaimed item in the low
	int done;	// atomic: items of the current run finished
};

NPcrew sCrew = {};
// Held from a run's start to its wait, so callers on different threads take turns; the
// platform's process-long kind, like the crew's own lock.
NPosLock sCrewCallerLock = {};
// Each caller's run handed to the threads and not yet waited for: a caller whose start ran
// every slice itself must not take another caller's run in its wait.
thread_local uint32_t tCrewStarted = 0;
NPosOnce sCrewOnce = {};

inline void npCrewPause()
{
#if defined(__x86_64__) || defined(__i386__)
	__builtin_ia32_pause();
#elif defined(__aarch64__)
	__asm__ __volatile__("yield");
#endif
}

inline uint32_t npCrewRunOf(uint64_t ticket) { return (uint32_t)(ticket >> 32); }

// Claims and runs slices of run `run` until none is left or the run is over.
void npCrewSlices(NPcrew* crew, uint32_t run, NPcrewTask task, void* argument, int count,
	int slice)
{
	uint64_t t = __atomic_load_n(&crew->ticket, __ATOMIC_ACQUIRE);
	for (;;) {
		int begin = (int)(uint32_t)t;
		if (npCrewRunOf(t) != run || begin >= count) return;
		int end = count - begin < slice ? count : begin + slice;
		if (!__atomic_compare_exchange_n(&crew->ticket, &t, t + (uint64_t)(end - begin), true,
				__ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
			continue;	// `t` holds the counter as it is now
		task(argument, begin, end);
		__atomic_fetch_add(&crew->done, end - begin, __ATOMIC_RELEASE);
		t = __atomic_load_n(&crew->ticket, __ATOMIC_ACQUIRE);
	}
}

void npCrewThread(void* p)
{
	NPcrew* crew = (NPcrew*)p;
	nposNameThread("zorq-crew");	// how it shows in top and gdb
	uint32_t seen = 0;	// threads start before the first run
	nposLock(&crew->lock);
	for (;;) {
		while (npCrewRunOf(__atomic_load_n(&crew->ticket, __ATOMIC_RELAXED)) == seen)
			nposWait(&crew->wake, &crew->lock);
		seen = npCrewRunOf(__atomic_load_n(&crew->ticket, __ATOMIC_RELAXED));
		NPcrewTask task = crew->task;
		void* argument = crew->argument;
		int count = crew->count, slice = crew->slice;
		nposUnlock(&crew->lock);

		npCrewSlices(crew, seen, task, argument, count, slice);

		nposLock(&crew->lock);
	}
}

void npCrewLaunch()
{
	int want = nposProcessorCount() - 1;
	if (want > kNPcrewMax) want = kNPcrewMax;
	nposLock(&sCrew.lock);
	// detached: the crew lives as long as the process. Fewer helpers than wanted: the caller
	// takes the rest.
	for (int i = 0; i < want; i++) {
		if (!nposBeginThread(npCrewThread, &sCrew)) break;
		sCrew.threads++;
	}
	nposUnlock(&sCrew.lock);
}

}	// namespace

int npCrewSize()
{
	nposOnce(&sCrewOnce, npCrewLaunch);
	return sCrew.threads + 1;
}

void npCrewStart(int count, int slice, NPcrewTask task, void* argument)
{
	if (count <= 0 || !task) return;
	if (slice < 1) slice = 1;
	nposOnce(&sCrewOnce, npCrewLaunch);
	NPcrew* crew = &sCrew;
	if (crew->threads == 0 || count <= slice) {
		task(argument, 0, count);
		return;
	}
	nposLock(&sCrewCallerLock);
	nposLock(&crew->lock);
	crew->task = task;
	crew->argument = argument;
	crew->count = count;
	crew->slice = slice;
	__atomic_store_n(&crew->done, 0, __ATOMIC_RELAXED);
	uint32_t run = npCrewRunOf(__atomic_load_n(&crew->ticket, __ATOMIC_RELAXED)) + 1;
	if (run == 0) run = 1;	// 0 is what the threads start from
	__atomic_store_n(&crew->ticket, (uint64_t)run << 32, __ATOMIC_RELEASE);
	nposWakeAll(&crew->wake);
	nposUnlock(&crew->lock);
	tCrewStarted = run;
}

void npCrewWait()
{
	NPcrew* crew = &sCrew;
	uint32_t run = tCrewStarted;
	if (run == 0) return;	// nothing handed over, or it ran in the start
	tCrewStarted = 0;
	npCrewSlices(crew, run, crew->task, crew->argument, crew->count, crew->slice);

	// only slices other threads are still running are left; they are short
	for (int spins = 0; __atomic_load_n(&crew->done, __ATOMIC_ACQUIRE) < crew->count; spins++) {
		if (spins < 1000) npCrewPause();
		else nposYield();
	}
	nposUnlock(&sCrewCallerLock);
}

void npCrewRun(int count, int slice, NPcrewTask task, void* argument)
{
	npCrewStart(count, slice, task, argument);
	npCrewWait();
}

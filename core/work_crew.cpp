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
	const char* name;
	int threads;	// started, besides the caller
	int helpers;	// of those, how many take part in the current run
	int busy;	// atomic, the load crew's: a caller is running on it
	// the current run, written by the caller under the lock before `ticket` moves on
	NPcrewTask task;
	void* argument;
	int count, slice;
	uint64_t ticket;	// atomic: run number in the high half, next unclaimed item in the low
	int done;	// atomic: items of the current run finished
	uint32_t started;	// the caller's: a run handed to the threads and not yet waited for
};

NPcrew sCrew = {};
// Held from a run's start to its wait, so callers on different threads take turns; the
// platform's process-long kind, like the crew's own lock.
NPosLock sCrewCallerLock = {};
// Each caller's run handed to the threads and not yet waited for: a caller whose start ran
// every slice itself must not take another caller's run in its wait.
thread_local uint32_t tCrewStarted = 0;
NPosOnce sCrewOnce = {};
// The loaders' crew: the frame's belongs to the main thread, and a load must not wait for
// a frame nor a frame for a load.
NPcrew sLoadCrew = {};
NPosOnce sLoadCrewOnce = {};

struct NPcrewThreadStart {
	NPcrew* crew;
	int index;
};
NPcrewThreadStart sCrewStarts[2][kNPcrewMax];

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
	NPcrewThreadStart* start = (NPcrewThreadStart*)p;
	NPcrew* crew = start->crew;
	int index = start->index;
	nposNameThread(crew->name);	// how it shows in top and gdb
	uint32_t seen = 0;	// threads start before the first run
	nposLock(&crew->lock);
	for (;;) {
		while (npCrewRunOf(__atomic_load_n(&crew->ticket, __ATOMIC_RELAXED)) == seen)
			nposWait(&crew->wake, &crew->lock);
		seen = npCrewRunOf(__atomic_load_n(&crew->ticket, __ATOMIC_RELAXED));
		NPcrewTask task = crew->task;
		void* argument = crew->argument;
		int count = crew->count, slice = crew->slice;
		bool part = index < crew->helpers;
		nposUnlock(&crew->lock);

		if (part) npCrewSlices(crew, seen, task, argument, count, slice);

		nposLock(&crew->lock);
	}
}

void npCrewLaunchOne(NPcrew* crew, NPcrewThreadStart* starts, const char* name)
{
	int want = nposProcessorCount() - 1;
	if (want > kNPcrewMax) want = kNPcrewMax;
	nposLock(&crew->lock);
	crew->name = name;
	// detached: the crew lives as long as the process. Fewer helpers than wanted: the caller
	// takes the rest.
	for (int i = 0; i < want; i++) {
		starts[i] = {crew, i};
		if (!nposBeginThread(npCrewThread, &starts[i])) break;
		crew->threads++;
	}
	crew->helpers = crew->threads;
	nposUnlock(&crew->lock);
}

void npCrewLaunch()
{
	npCrewLaunchOne(&sCrew, sCrewStarts[0], "zorq-crew");
}

void npLoadCrewLaunch()
{
	npCrewLaunchOne(&sLoadCrew, sCrewStarts[1], "zorq-load-crew");
}

void npCrewStartOn(NPcrew* crew, int count, int slice, int helpers, NPcrewTask task,
	void* argument)
{
	if (crew->threads == 0 || helpers <= 0 || count <= slice) {
		task(argument, 0, count);
		return;
	}
	nposLock(&crew->lock);
	crew->task = task;
	crew->argument = argument;
	crew->count = count;
	crew->slice = slice;
	crew->helpers = helpers < crew->threads ? helpers : crew->threads;
	__atomic_store_n(&crew->done, 0, __ATOMIC_RELAXED);
	uint32_t run = npCrewRunOf(__atomic_load_n(&crew->ticket, __ATOMIC_RELAXED)) + 1;
	if (run == 0) run = 1;	// 0 is what the threads start from
	__atomic_store_n(&crew->ticket, (uint64_t)run << 32, __ATOMIC_RELEASE);
	nposWakeAll(&crew->wake);
	nposUnlock(&crew->lock);
	crew->started = run;
}

void npCrewWaitOn(NPcrew* crew)
{
	uint32_t run = crew->started;
	if (run == 0) return;	// nothing handed over, or it ran in the start
	crew->started = 0;
	npCrewSlices(crew, run, crew->task, crew->argument, crew->count, crew->slice);

	// only slices other threads are still running are left; they are short
	for (int spins = 0; __atomic_load_n(&crew->done, __ATOMIC_ACQUIRE) < crew->count; spins++) {
		if (spins < 1000) npCrewPause();
		else nposYield();
	}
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
	npCrewStartOn(crew, count, slice, kNPcrewMax, task, argument);
	tCrewStarted = crew->started;
	crew->started = 0;
	if (tCrewStarted == 0) nposUnlock(&sCrewCallerLock);	// it ran in the start
}

void npCrewWait()
{
	NPcrew* crew = &sCrew;
	uint32_t run = tCrewStarted;
	if (run == 0) return;	// nothing handed over, or it ran in the start
	tCrewStarted = 0;
	crew->started = run;
	npCrewWaitOn(crew);
	nposUnlock(&sCrewCallerLock);
}

int npLoadCrewSize()
{
	nposOnce(&sLoadCrewOnce, npLoadCrewLaunch);
	return sLoadCrew.threads + 1;
}

void npLoadCrewRun(int count, int slice, int threads, NPcrewTask task, void* argument)
{
	if (count <= 0 || !task) return;
	if (slice < 1) slice = 1;
	nposOnce(&sLoadCrewOnce, npLoadCrewLaunch);
	NPcrew* crew = &sLoadCrew;
	int idle = 0;
	// a second loader at the same moment (a database load beside a file load) reads alone
	if (threads <= 1 || !__atomic_compare_exchange_n(&crew->busy, &idle, 1, false,
			__ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
		task(argument, 0, count);
		return;
	}
	npCrewStartOn(crew, count, slice, threads - 1, task, argument);
	npCrewWaitOn(crew);
	__atomic_store_n(&crew->busy, 0, __ATOMIC_RELEASE);
}

void npCrewRun(int count, int slice, NPcrewTask task, void* argument)
{
	npCrewStart(count, slice, task, argument);
	npCrewWait();
}

void npLoadCrewStream(int count, int threads, NPcrewTask task, bool (*ready)(void*, int),
	void (*consume)(void*, int), void* argument)
{
	if (count <= 0 || !task) return;
	nposOnce(&sLoadCrewOnce, npLoadCrewLaunch);
	NPcrew* crew = &sLoadCrew;
	int idle = 0;
	if (threads <= 1 || !__atomic_compare_exchange_n(&crew->busy, &idle, 1, false,
			__ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
		for (int i = 0; i < count; i++) {
			task(argument, i, i + 1);
			consume(argument, i);
		}
		return;
	}
	npCrewStartOn(crew, count, 1, threads - 1, task, argument);
	uint32_t run = crew->started;
	crew->started = 0;
	for (int i = 0; i < count; i++) {
		// while item i is not done, the caller runs the next item nobody has taken yet
		// (item i itself when no thread has woken up for it) rather than wait idle
		for (int spins = 0; run != 0 && !ready(argument, i); spins++) {
			uint64_t t = __atomic_load_n(&crew->ticket, __ATOMIC_ACQUIRE);
			int next = (int)(uint32_t)t;
			if (npCrewRunOf(t) == run && next < count) {
				if (__atomic_compare_exchange_n(&crew->ticket, &t, t + 1, false,
						__ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
					task(argument, next, next + 1);
					__atomic_fetch_add(&crew->done, 1, __ATOMIC_RELEASE);
					spins = 0;
				}
				continue;
			}
			if (spins < 1000) npCrewPause();
			else nposYield();
		}
		consume(argument, i);
	}
	// every item is consumed, so every one was run; the last threads are leaving their loop
	for (int spins = 0; run != 0 && __atomic_load_n(&crew->done, __ATOMIC_ACQUIRE) < count; spins++) {
		if (spins < 1000) npCrewPause();
		else nposYield();
	}
	__atomic_store_n(&crew->busy, 0, __ATOMIC_RELEASE);
}

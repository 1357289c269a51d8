// The crew: every item of a run is done exactly once, by whatever threads, before the run
// returns; back-to-back runs never let a late thread work on a finished run's items.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <memory>
#include <thread>
#include <vector>
#include "core/work_crew.h"

namespace {

struct NPcrewProbe {
	std::unique_ptr<std::atomic<int>[]> hits;
	int count;
	std::atomic<int> outside{0};	// slices reaching past the end
};

void npCrewProbeTask(void* argument, int begin, int end)
{
	NPcrewProbe* probe = (NPcrewProbe*)argument;
	if (begin < 0 || end > probe->count || begin >= end) probe->outside++;
	for (int i = begin; i < end && i < probe->count; i++) probe->hits[i]++;
}

}  // namespace

TEST(NPcrew, EveryItemOnceForEveryShapeOfRun)
{
	EXPECT_GE(npCrewSize(), 1);
	EXPECT_LE(npCrewSize(), kNPcrewMax + 1);
	struct Case { int count, slice; } cases[] = {
		{1, 1}, {2, 1}, {7, 3}, {100, 1}, {1000, 64}, {1000, 1000}, {1000, 1005}, {100000, 37},
		{5, 0},	// a slice below one is taken as one
	};
	for (const Case& c : cases) {
		// many runs in a row, each with its own record kept alive to the end, so a thread
		// that worked on an earlier run's items after it returned would show as a double hit
		std::vector<std::unique_ptr<NPcrewProbe>> probes;
		for (int run = 0; run < 50; run++) {
			auto probe = std::make_unique<NPcrewProbe>();
			probe->count = c.count;
			probe->hits.reset(new std::atomic<int>[c.count]);
			for (int i = 0; i < c.count; i++) probe->hits[i] = 0;
			npCrewRun(c.count, c.slice, npCrewProbeTask, probe.get());
			for (int i = 0; i < c.count; i++)
				ASSERT_EQ(probe->hits[i].load(), 1) << c.count << "/" << c.slice << " item " << i;
			probes.push_back(std::move(probe));
		}
		for (auto& probe : probes) {
			EXPECT_EQ(probe->outside.load(), 0);
			for (int i = 0; i < c.count; i++) ASSERT_EQ(probe->hits[i].load(), 1);
		}
	}
}

// A run handed over with npCrewStart is done once npCrewWait returns, whatever the caller
// did meanwhile; runs of both kinds may follow one another in any order.
TEST(NPcrew, StartedRunsAreDoneByTheWait)
{
	struct Case { int count, slice; } cases[] = {{1, 1}, {3, 5}, {64, 1}, {1000, 7}, {20000, 64}};
	std::vector<std::unique_ptr<NPcrewProbe>> probes;
	for (int round = 0; round < 20; round++) {
		for (const Case& c : cases) {
			auto probe = std::make_unique<NPcrewProbe>();
			probe->count = c.count;
			probe->hits.reset(new std::atomic<int>[c.count]);
			for (int i = 0; i < c.count; i++) probe->hits[i] = 0;
			npCrewStart(c.count, c.slice, npCrewProbeTask, probe.get());
			if (round % 2) usleep(200);	// the caller busy elsewhere for a while
			npCrewWait();
			for (int i = 0; i < c.count; i++)
				ASSERT_EQ(probe->hits[i].load(), 1) << c.count << "/" << c.slice << " item " << i;
			// a plain run right after uses the crew as before
			NPcrewProbe again;
			again.count = 100;
			again.hits.reset(new std::atomic<int>[100]);
			for (int i = 0; i < 100; i++) again.hits[i] = 0;
			npCrewRun(100, 3, npCrewProbeTask, &again);
			for (int i = 0; i < 100; i++) ASSERT_EQ(again.hits[i].load(), 1);
			probes.push_back(std::move(probe));
		}
	}
	npCrewWait();	// a wait with nothing started returns at once
	for (auto& probe : probes) {
		EXPECT_EQ(probe->outside.load(), 0);
		for (int i = 0; i < probe->count; i++) ASSERT_EQ(probe->hits[i].load(), 1);
	}
}

TEST(NPcrew, NothingToDoRunsNothing)
{
	NPcrewProbe probe;
	probe.count = 0;
	npCrewRun(0, 4, npCrewProbeTask, &probe);
	npCrewRun(-3, 4, npCrewProbeTask, &probe);
	npCrewRun(10, 4, nullptr, &probe);
	EXPECT_EQ(probe.outside.load(), 0);
}

namespace {

struct NPcrewThreads {
	std::mutex lock;
	std::set<pthread_t> seen;
	std::chrono::steady_clock::time_point giveUp;
};

// A slice holds its thread until a second thread has taken one (or a generous deadline has
// passed), so a crew that wakes late on a busy machine still gets its share, and a crew
// that never takes part shows.
void npCrewSlowTask(void* argument, int begin, int end)
{
	NPcrewThreads* threads = (NPcrewThreads*)argument;
	{
		std::lock_guard<std::mutex> hold(threads->lock);
		threads->seen.insert(pthread_self());
	}
	usleep(2000 * (end - begin));
	for (;;) {
		{
			std::lock_guard<std::mutex> hold(threads->lock);
			if (threads->seen.size() >= 2) return;
		}
		if (std::chrono::steady_clock::now() > threads->giveUp) return;
		usleep(1000);
	}
}

}  // namespace

TEST(NPcrew, SlowRunsAreSharedBetweenThreads)
{
	if (npCrewSize() < 2) GTEST_SKIP() << "one processor: the caller does every slice";
	NPcrewThreads threads;
	threads.giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	npCrewRun(64, 1, npCrewSlowTask, &threads);
	EXPECT_GE(threads.seen.size(), 2u);
	EXPECT_LE(threads.seen.size(), (size_t)npCrewSize());
}

namespace {

struct NPcrewCaller {
	int runs;
	int count;
	bool useStart;	// npCrewStart and npCrewWait instead of npCrewRun
	std::atomic<int> wrong{0};
};

void npCrewCallerThread(NPcrewCaller* caller)
{
	for (int run = 0; run < caller->runs; run++) {
		NPcrewProbe probe;
		probe.count = caller->count;
		probe.hits.reset(new std::atomic<int>[caller->count]);
		for (int i = 0; i < caller->count; i++) probe.hits[i] = 0;
		if (caller->useStart) {
			npCrewStart(caller->count, 3, npCrewProbeTask, &probe);
			npCrewWait();
		} else {
			npCrewRun(caller->count, 3, npCrewProbeTask, &probe);
		}
		for (int i = 0; i < caller->count; i++) caller->wrong += probe.hits[i] != 1;
		caller->wrong += probe.outside.load();
	}
}

}  // namespace

// A table loader runs the crew from its own thread while the frame runs it from the main
// one: each caller's run is done whole by its own return, and no caller ever works on, or
// waits for, the other's items.
TEST(NPcrew, CallersOnTwoThreadsTakeTurns)
{
	struct Case { int count; bool mainUsesStart; } cases[] = {
		{1000, false}, {1000, true}, {2, true},	// 2 items of slice 3: the start runs them itself
	};
	for (const Case& c : cases) {
		NPcrewCaller loader{400, 997, false};
		NPcrewCaller frame{400, c.count, c.mainUsesStart};
		std::thread other(npCrewCallerThread, &loader);
		npCrewCallerThread(&frame);
		other.join();
		EXPECT_EQ(loader.wrong.load(), 0) << c.count;
		EXPECT_EQ(frame.wrong.load(), 0) << c.count;
	}
}

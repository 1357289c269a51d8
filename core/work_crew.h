// A few threads that share one big loop of the main thread: the frame hands them slices of
// its node walk and waits until every slice is done, so nothing they write is seen half-way.
#pragma once

// Threads the crew may have besides the caller.
constexpr int kNPcrewMax = 7;

typedef void (*NPcrewTask)(void* argument, int begin, int end);

// Runs `task` over items [0, count) in slices of `slice` items, on the calling thread and on
// the crew's threads, and returns once every slice has run. The first call starts the crew.
// Any thread may call it (the frame, a table loader): runs of different callers take turns,
// a start waiting until the run before it was waited for. Never call it from a crew task.
void npCrewRun(int count, int slice, NPcrewTask task, void* argument);
// The same run in two halves: npCrewStart hands the slices to the crew's threads and returns
// at once, so the caller can do other work meanwhile; npCrewWait takes the slices still
// unclaimed and returns once every slice has run. Each start is followed by one wait before
// the next run of either kind; without threads the start runs every slice itself.
void npCrewStart(int count, int slice, NPcrewTask task, void* argument);
void npCrewWait();
// Threads that take part in a run, the caller included: 1 when no thread could be started
// or the machine has one processor.
int npCrewSize();

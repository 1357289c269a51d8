// A few threads that share one big loop of the main thread: the frame hands them slices of
// its node walk and waits until every slice is done, so nothing they write is seen half-way.
#pragma once

// Threads the crew may have besides the caller.
constexpr int kNPcrewMax = 7;

typedef void (*NPcrewTask)(void* argument, int begin, int end);

// Runs `task` over items [0, count) in slices of `slice` items, on the calling thread and on
// the crew's threads, and returns once every slice has run. The first call starts the crew.
// One thread at a time may call it (the main thread).
void npCrewRun(int count, int slice, NPcrewTask task, void* argument);
// Threads that take part in a run, the caller included: 1 when no thread could be started
// or the machine has one processor.
int npCrewSize();

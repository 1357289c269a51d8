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
// The loaders' own crew, apart from the frame's so that neither waits for the other: runs
// `task` as npCrewRun does, on at most `threads` threads, the caller included (1: the caller
// alone). A caller that finds the crew busy with another loader's run does the work alone.
void npLoadCrewRun(int count, int slice, int threads, NPcrewTask task, void* argument);
// Threads the loaders' crew can put on a run, the caller included.
int npLoadCrewSize();
// A run on the loaders' crew whose items the caller uses in order as they are done: item i
// is handed to `consume` on the calling thread once `ready` says it ran (the task marks it,
// with release order), while the crew goes on with the later ones. While the item it needs
// is not done, the caller runs the next items nobody has taken yet.
void npLoadCrewStream(int count, int threads, NPcrewTask task, bool (*ready)(void*, int),
	void (*consume)(void*, int), void* argument);

// The pool that node records and node text tags come from. Anything that
// frees one of those must go through npPoolFree, which also takes ordinary malloc'd blocks.
#pragma once

#include <stdint.h>

enum {
	kNPpoolNode = 0,
	kNPpoolTag,
	kNPpoolKinds
};

// A zeroed slot for one record of the kind, or null when memory is exhausted.
void* npPoolAlloc(int kind);
// Returns a slot to its pool, or frees a block that came from malloc; null is ignored.
void npPoolFree(void* block);
// Returns the calling thread's spare slots (each thread takes a few dozen at a time) to
// the pool. A loader's crew thread calls it after each piece of work, so slots it holds
// do not stand between the top of the pool and npPoolTrim.
void npPoolCacheFlush();
// Gives the memory of freed slots back to the system: the free slots at the top of each
// kind's part become never-used again and their pages are returned, and malloc returns
// what it can. Returns the bytes of the pool given back. Call it when no slot is being
// handed out in bulk (no load running).
int64_t npPoolTrim();
// True once enough has been freed since the last trim to make one worth its time.
bool npPoolTrimDue();
// Faults in ahead the fresh memory the next `nodes` nodes will take (node and tag
// records), on the calling thread: a loader's crew calls it while it parses, so the loading
// thread does not wait for the kernel a page at a time. Any thread, any time.
void npPoolPrefault(int nodes);

// Fixed-size slots for the records every node carries. A million-node load would otherwise
// spend much of its time in malloc's bookkeeping and in a page fault per 4 KB; one large
// reservation of address space, asked for in huge pages and handed out by bumping a
// pointer, with freed slots kept on a stack per kind, costs a lock and a few stores. The
// stack is an array, not a list through the slots: a thread taking a batch copies pointers
// under the lock instead of chasing them through records that are no longer in any cache,
// so the threads of a loader's crew taking slots at once do not queue for it.
// Sanitizer builds use malloc so that use-after-free is still caught.
#include <malloc.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>
#include <algorithm>
#include <vector>
#include <string.h>
#include <sys/mman.h>
#include "scene/node_pool.h"
#include "scene/node.h"
#include "scene/tag.h"
#include "core/limits.h"
#include "core/os/os.h"

#if defined(__SANITIZE_ADDRESS__)
#define NP_POOL_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NP_POOL_MALLOC 1
#endif
#endif

namespace {

struct NPpool {
	NPosLock lock;
	size_t slotSize;
	char* base;	// this kind's part of the reservation
	char* end;
	char* bump;	// next never-used slot
	void** freeSlots;	// the stack of freed slots, room for every slot of the part
	int64_t freeCount;	// slots on it
	int64_t freeHigh;	// the most it held since the last trim
	char* faulted;	// never-used slots below this have their pages already
};

// Slots freed since the memory was last given back (atomic); past this many a trim is due.
int64_t sPoolFreedSinceTrim = 0;
constexpr int64_t kNPpoolTrimAfter = 65536;

NPosOnce sPoolOnce = {};
NPpool sPool[kNPpoolKinds] = {};
char* sReserveBase = nullptr;
char* sReserveEnd = nullptr;

size_t npPoolRound(size_t n, size_t align) { return (n + align - 1) & ~(align - 1); }

static_assert(alignof(NPtag) <= alignof(void*), "label slots are laid out at pointer alignment");

void npPoolReserve()
{
	const size_t sizes[kNPpoolKinds] = {sizeof(NPnode), sizeof(NPtag)};
	// room for every node twice over: deleted nodes wait for their frame before reuse
	const size_t slots = (size_t)kNPnodeMax * 2 + 4096;
	size_t total = 0;
	for (int k = 0; k < kNPpoolKinds; k++) {
		// node records from the pool start on a cache line, so the frame walk reads the same
		// two lines of every node (sanitizer builds and the malloc fallback do not align);
		// labels need only their pointers' alignment, which a free slot's link has
		sPool[k].slotSize = npPoolRound(sizes[k], k == kNPpoolNode ? 64 : alignof(void*));
		total += (sPool[k].slotSize * slots + (2u << 20) - 1) & ~(size_t)((2u << 20) - 1);
	}
#ifdef NP_POOL_MALLOC
	(void)total;	// sanitizer builds take every record from malloc
#else
	void* region = mmap(nullptr, total, PROT_READ | PROT_WRITE,
		MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
	if (region == MAP_FAILED) return;	// every allocation falls back to malloc
	madvise(region, total, MADV_HUGEPAGE);
	for (int k = 0; k < kNPpoolKinds; k++) {
		// address space only: a page of the stack is touched once that many slots are free
		void* stack = mmap(nullptr, sizeof(void*) * slots, PROT_READ | PROT_WRITE,
			MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
		if (stack == MAP_FAILED) {
			for (int j = 0; j < k; j++) munmap(sPool[j].freeSlots, sizeof(void*) * slots);
			munmap(region, total);
			return;	// every allocation falls back to malloc
		}
		sPool[k].freeSlots = (void**)stack;
	}
	sReserveBase = (char*)region;
	sReserveEnd = sReserveBase + total;
	char* at = sReserveBase;
	for (int k = 0; k < kNPpoolKinds; k++) {
		size_t part = (sPool[k].slotSize * slots + (2u << 20) - 1) & ~(size_t)((2u << 20) - 1);
		sPool[k].base = sPool[k].bump = sPool[k].faulted = at;
		sPool[k].end = at + part;
		at += part;
	}
#endif
}

// Each thread takes slots a few dozen at a time, so a loader making a million nodes takes
// a pool's lock once per batch rather than once per record. Slots in a cache are zeroed.
constexpr int kNPpoolBatch = 32;

struct NPpoolCache {
	void* slots[kNPpoolKinds][kNPpoolBatch] = {};
	int count[kNPpoolKinds] = {};
	~NPpoolCache();
	void flush();
};
thread_local NPpoolCache sPoolCache;

// Fills the cache of `kind` and returns one slot, or null when the part is used up.
void* npPoolRefill(NPpoolCache* cache, int kind)
{
	NPpool* pool = &sPool[kind];
	void* got[kNPpoolBatch];
	bool recycled[kNPpoolBatch];
	int n = 0;
	nposLock(&pool->lock);
	while (n < kNPpoolBatch && pool->freeCount > 0) {
		got[n] = pool->freeSlots[--pool->freeCount];
		recycled[n++] = true;
	}
	while (n < kNPpoolBatch && pool->bump + pool->slotSize <= pool->end) {
		got[n] = pool->bump;	// never used: still the zero page the kernel gave us
		recycled[n++] = false;
		pool->bump += pool->slotSize;
	}
	nposUnlock(&pool->lock);
	if (n == 0) return nullptr;
	for (int i = 0; i < n; i++)
		if (recycled[i]) memset(got[i], 0, pool->slotSize);
	// handed out last first, so a batch is used from its lowest address up
	for (int i = n - 1; i >= 1; i--) cache->slots[kind][cache->count[kind]++] = got[i];
	return got[0];
}

}	// namespace

void* npPoolAlloc(int kind)
{
	if (kind < 0 || kind >= kNPpoolKinds) return nullptr;
	nposOnce(&sPoolOnce, npPoolReserve);
	NPpool* pool = &sPool[kind];
	if (!sReserveBase) return calloc(1, pool->slotSize);

	NPpoolCache* cache = &sPoolCache;
	if (cache->count[kind] > 0) return cache->slots[kind][--cache->count[kind]];
	void* block = npPoolRefill(cache, kind);
	return block ? block : calloc(1, pool->slotSize);
}

void npPoolFree(void* block)
{
	if (!block) return;
	char* p = (char*)block;
	if (p < sReserveBase || p >= sReserveEnd) {
		free(block);
		__atomic_add_fetch(&sPoolFreedSinceTrim, 1, __ATOMIC_RELAXED);
		return;
	}
	for (int k = 0; k < kNPpoolKinds; k++) {
		NPpool* pool = &sPool[k];
		if (p >= pool->base && p < pool->end) {
			nposLock(&pool->lock);
			pool->freeSlots[pool->freeCount++] = block;
			if (pool->freeCount > pool->freeHigh) pool->freeHigh = pool->freeCount;
			nposUnlock(&pool->lock);
			__atomic_add_fetch(&sPoolFreedSinceTrim, 1, __ATOMIC_RELAXED);
			return;
		}
	}
}

// The free slots at the top of a kind's part go back to never-used, and their pages back to
// the kernel; the slots below stay on the stack, lowest address on top, so the next load
// fills the low pages before it touches fresh ones.
static int64_t npPoolTrimKind(NPpool* pool, size_t page)
{
	nposLock(&pool->lock);
	char** slots = (char**)pool->freeSlots;
	std::sort(slots, slots + pool->freeCount);
	char* oldBump = pool->bump;
	// pages faulted in ahead for a load that did not use them go back too
	char* top = pool->faulted > oldBump ? pool->faulted : oldBump;
	size_t keep = (size_t)pool->freeCount;
	while (keep > 0 && slots[keep - 1] + pool->slotSize == pool->bump) {
		pool->bump -= pool->slotSize;
		keep--;
	}
	std::reverse(slots, slots + keep);
	pool->freeCount = (int64_t)keep;
	// the stack's own pages above what it still holds go back as well
	char* stackFrom = (char*)(((uintptr_t)(slots + keep) + page - 1) & ~(uintptr_t)(page - 1));
	char* stackTo = (char*)(slots + pool->freeHigh);
	if (stackFrom < stackTo) madvise(stackFrom, (size_t)(stackTo - stackFrom), MADV_DONTNEED);
	pool->freeHigh = pool->freeCount;
	pool->faulted = pool->bump;
	char* from = (char*)(((uintptr_t)pool->bump + page - 1) & ~(uintptr_t)(page - 1));
	int64_t given = 0;
	if (from < top) {
		// never-used slots must read as zeros again: the kernel's fresh pages do
		madvise(from, (size_t)(top - from), MADV_DONTNEED);
		given = top - from;
	}
	// the part of the first page that stays mapped is cleared by hand
	if (pool->bump < from && pool->bump < oldBump)
		memset(pool->bump, 0, (size_t)((from < oldBump ? from : oldBump) - pool->bump));
	nposUnlock(&pool->lock);
	return given;
}

NPpoolCache::~NPpoolCache()
{
	flush();
}

void NPpoolCache::flush()
{
	for (int k = 0; k < kNPpoolKinds; k++) {
		if (count[k] == 0) continue;
		NPpool* pool = &sPool[k];
		// cached slots are the pool's own and zeroed: they go back under one lock
		nposLock(&pool->lock);
		while (count[k] > 0) pool->freeSlots[pool->freeCount++] = slots[k][--count[k]];
		if (pool->freeCount > pool->freeHigh) pool->freeHigh = pool->freeCount;
		nposUnlock(&pool->lock);
	}
}

void npPoolCacheFlush()
{
	sPoolCache.flush();
}

int64_t npPoolTrim()
{
	__atomic_store_n(&sPoolFreedSinceTrim, 0, __ATOMIC_RELAXED);
	sPoolCache.flush();	// the caller's own spare slots may lie at the top
	int64_t given = 0;
	if (sReserveBase) {
		size_t page = (size_t)sysconf(_SC_PAGESIZE);
		for (int k = 0; k < kNPpoolKinds; k++) given += npPoolTrimKind(&sPool[k], page);
	}
	malloc_trim(0);	// child lists, type records and sanitizer builds' nodes
	return given;
}

bool npPoolTrimDue()
{
	return __atomic_load_n(&sPoolFreedSinceTrim, __ATOMIC_RELAXED) >= kNPpoolTrimAfter;
}

void npPoolPrefault(int nodes)
{
	if (nodes <= 0) return;
	nposOnce(&sPoolOnce, npPoolReserve);
	if (!sReserveBase) return;
	size_t page = (size_t)sysconf(_SC_PAGESIZE);
	for (int k = 0; k < kNPpoolKinds; k++) {
		NPpool* pool = &sPool[k];
		nposLock(&pool->lock);
		// freed slots are taken first; only what they cannot hold needs fresh pages
		int64_t fresh = nodes - pool->freeCount;
		char* from = pool->faulted > pool->bump ? pool->faulted : pool->bump;
		char* to = fresh > 0 ? from + (size_t)fresh * pool->slotSize : from;
		if (to > pool->end) to = pool->end;
		if (to > from) pool->faulted = to;
		nposUnlock(&pool->lock);
		if (to <= from) continue;
		char* first = (char*)((uintptr_t)from & ~(uintptr_t)(page - 1));
		// the kernel fills the pages in as a write would, without writing a byte, so slots
		// handed out meanwhile are not disturbed
		madvise(first, (size_t)(to - first), MADV_POPULATE_WRITE);
	}
}

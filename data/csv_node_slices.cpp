// The parallel chunk reader: the chunk is cut at line breaks into slices, the loaders' crew
// reads the slices' rows into values at once, and the loading thread then makes the nodes
// row by row in table order. Rows never reach past a line break, so a slice holds whole
// rows and the values are those the one-thread reader gets; the nodes, ids, links and
// messages come out the same because only the loading thread makes them, in the same order.
#include <stdlib.h>
#include <string.h>
#include "data/csv_node_read.h"
#include "data/csv_node_table.h"
#include "data/line_break.h"
#include "scene/node_pool.h"
#include "scene/node_prepare.h"
#include "core/data.h"
#include "core/work_crew.h"

namespace {

// Below this a chunk is read on the loading thread alone: waking the crew costs more.
constexpr int64_t kNPsliceMin = 262144;
constexpr int kNPsliceMax = 64;
// Rows ahead the loading thread asks for the lines of the nodes it numbers next.
constexpr int kNPprefetchFar = 8;
constexpr int kNPprefetchNear = 4;

struct NPslice {
	const char* begin;
	const char* end;
	NPnodeRowFields* rows;
	int count, capacity;
	bool failed;	// out of memory: the loading thread reads this slice itself
	int ready;	// atomic: read, its values may be used
};

struct NPsliceRun {
	const char* limit;
	NPslice* slices;
	NPchunkRead* read;
};

int sLoadThreads = 0;	// 0: every thread the crew has

// Each loading thread keeps its slices' row buffers from chunk to chunk, so the pages are
// faulted in once per load, not once per chunk.
struct NPsliceStore {
	NPslice slices[kNPsliceMax] = {};
	~NPsliceStore()
	{
		for (NPslice& s : slices) free(s.rows);
	}
};
thread_local NPsliceStore sStore;

void npSliceRead(NPslice* slice, const char* limit)
{
	slice->count = 0;
	slice->failed = false;
	for (const char* p = npNextRow(slice->begin, slice->end); p < slice->end;
		p = npNextRow(p, slice->end)) {
		if (slice->count == slice->capacity) {
			int grown = slice->capacity ? slice->capacity * 2 : 1024;
			NPnodeRowFields* bigger = (NPnodeRowFields*)realloc(slice->rows,
				sizeof(NPnodeRowFields) * (size_t)grown);
			if (!bigger) {
				// the slice is read again on the loading thread: the nodes made so far go
				for (int r = 0; r < slice->count; r++)
					if (slice->rows[r].prepared) npNodeFreeRecord(slice->rows[r].prepared);
				slice->failed = true;
				return;
			}
			slice->rows = bigger;
			slice->capacity = grown;
		}
		NPnodeRowFields* row = &slice->rows[slice->count++];
		npCSVrowReadPrepared(p, limit, row);
		p = npSkipLineBreak(npFindLineBreak(row->fieldsEnd, limit), limit);
	}
}

void npSliceTask(void* argument, int begin, int end)
{
	NPsliceRun* run = (NPsliceRun*)argument;
	for (int i = begin; i < end; i++) {
		NPslice* slice = &run->slices[i];
		// the rows' nodes are made here too, as far as the order does not matter: their
		// memory is faulted in and filled on the crew, not by the loading thread
		npSliceRead(slice, run->limit);
		npPoolCacheFlush();
		__atomic_store_n(&slice->ready, 1, __ATOMIC_RELEASE);
	}
}

bool npSliceReady(void* argument, int i)
{
	NPsliceRun* run = (NPsliceRun*)argument;
	return __atomic_load_n(&run->slices[i].ready, __ATOMIC_ACQUIRE) != 0;
}

// The nodes of a slice's rows, in order, on the loading thread.
void npSliceMake(void* argument, int i)
{
	NPsliceRun* run = (NPsliceRun*)argument;
	NPslice* slice = &run->slices[i];
	if (slice->failed) npSliceRead(slice, run->limit);	// one more try, alone
	if (slice->failed) {
		// no room for its values: the slice is read row by row as it is made
		for (const char* p = npNextRow(slice->begin, slice->end); p < slice->end;
			p = npNextRow(p, slice->end)) {
			NPnodeRowFields row;
			npCSVrowRead(p, run->limit, &row);
			npChunkReadRow(run->read, &row);
			p = npSkipLineBreak(npFindLineBreak(row.fieldsEnd, run->limit), run->limit);
		}
		return;
	}
	NPnodeRowFields* rows = slice->rows;
	for (int r = 0; r < slice->count; r++) {
		if (r + kNPprefetchFar < slice->count) npNodePrefetchFar(rows[r + kNPprefetchFar].prepared);
		if (r + kNPprefetchNear < slice->count) npNodePrefetchNear(rows[r + kNPprefetchNear].prepared);
		npChunkReadRow(run->read, &rows[r]);
	}
}

}	// namespace

void npLoadThreadsSet(int threads)
{
	__atomic_store_n(&sLoadThreads, threads < 0 ? 0 : threads, __ATOMIC_RELAXED);
}

int npLoadThreads()
{
	int want = __atomic_load_n(&sLoadThreads, __ATOMIC_RELAXED);
	int crew = npLoadCrewSize();
	return want == 0 || want > crew ? crew : want;
}

int npLoadMapFile(const char* text, int64_t length, NPdata* data)
{
	data = npData(data);
	if (!text || length <= 0) return 0;
	int threads = npLoadThreads();
	if (threads <= 1 || length < kNPsliceMin) return npLoadMapFileOneThread(text, length, data);

	const char* limit = text + length;
	NPchunkRead read;
	npChunkReadStart(&read, text, length, data);

	// slices of about equal length, each ending just after a line break; many, so the
	// loading thread can start making nodes soon after the crew starts reading
	int wanted = kNPsliceMax;
	int64_t step = (limit - read.first) / wanted + 1;
	NPslice* slices = sStore.slices;
	int count = 0;
	for (const char* at = read.first; at < limit && count < kNPsliceMax; count++) {
		const char* cut = limit - at > step ? at + step : limit;
		if (cut < limit) cut = npSkipLineBreak(npFindLineBreak(cut, limit), limit);
		if (count == kNPsliceMax - 1) cut = limit;
		slices[count].begin = at;
		slices[count].end = cut;
		at = cut;
	}
	for (int i = 0; i < count; i++) slices[i].ready = 0;
	NPsliceRun run = {limit, slices, &read};
	npLoadCrewStream(count, threads, npSliceTask, npSliceReady, npSliceMake, &run);
	return npChunkReadEnd(&read);
}

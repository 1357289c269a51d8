// The per-frame player: one row further every interval, then the row's samples copied into
// every bound field. The player alone moves the read index; the loader only reads it.
#include <string.h>
#include "channel/ch_internal.h"
#include "core/data.h"
#include "core/os/os.h"
#include "core/work_crew.h"
#include "core/frame.h"

// The current row in each form, gathered once a pass so the bindings read a small table
// instead of a thousand buffers; guarded by the binding lock.
static float sNPchRowFloat[kNPchTrackMax];
static int32_t sNPchRowInt[kNPchTrackMax];
static uint8_t sNPchRowByte[kNPchTrackMax];

int64_t npChNowMs()
{
	// scene time: the wall clock, or a batch movie's steps
	return (int64_t)(npFrameSceneClock() * 1000.0);
}

// The bound fields lie in nodes all over the heap: asking for the field a few bindings
// ahead keeps several of those misses in flight instead of one at a time.
constexpr int kNPchPrefetchAhead = 16;

template <typename T>
static void npChApplyRange(const NPchBindTable* t, int from, int to, const T* row,
	unsigned tracks)
{
	const NPchBind* bind = t->bind;
	int n = t->count;
	for (int i = from; i < to; i++) {
		if (i + kNPchPrefetchAhead < n) __builtin_prefetch(bind[i + kNPchPrefetchAhead].field, 1, 0);
		const NPchBind& e = bind[i];
		if ((unsigned)e.track < tracks) *(T*)e.field = row[e.track];
	}
}

// A scene is bound in one walk, so the three tables run through the nodes in the same
// order: taking them a slice at a time, side by side, finds each node's cache lines still
// at hand for its int and byte fields instead of fetching them three times a tick.
constexpr int kNPchApplySlice = 2048;
// Below this many bindings the pass is shorter than waking the crew.
constexpr int kNPchApplyShared = 65536;

struct NPchApplyJob {
	const NPchBindings* bindings;
	unsigned tracks;
	int slices;
};

static int npChSliceEdge(int count, int s, int slices)
{
	return (int)((int64_t)count * s / slices);
}

// Slices [begin, end) of all three tables. A field is bound at most once a table and each
// form has fields of its own, so no two slices write the same field.
static void npChApplySlices(void* argument, int begin, int end)
{
	const NPchApplyJob* job = (const NPchApplyJob*)argument;
	const NPchBindTable* f = &job->bindings->table[kNPchFormFloat];
	const NPchBindTable* i = &job->bindings->table[kNPchFormInt];
	const NPchBindTable* u = &job->bindings->table[kNPchFormByte];
	for (int s = begin; s < end; s++) {
		npChApplyRange(f, npChSliceEdge(f->count, s, job->slices),
			npChSliceEdge(f->count, s + 1, job->slices), sNPchRowFloat, job->tracks);
		npChApplyRange(i, npChSliceEdge(i->count, s, job->slices),
			npChSliceEdge(i->count, s + 1, job->slices), sNPchRowInt, job->tracks);
		npChApplyRange(u, npChSliceEdge(u->count, s, job->slices),
			npChSliceEdge(u->count, s + 1, job->slices), sNPchRowByte, job->tracks);
	}
}

// The pass over a large scene is shared with the frame's crew, which is idle before the
// node walk; the lock stays with the caller until every slice is done.
static void npChApplyTables(const NPchBindings* b, unsigned tracks)
{
	int most = 0, total = 0;
	for (const NPchBindTable& t : b->table) {
		if (t.count > most) most = t.count;
		total += t.count;
	}
	NPchApplyJob job = {b, tracks, most / kNPchApplySlice + 1};
	if (total >= kNPchApplyShared && npCrewSize() > 1) npCrewRun(job.slices, 2, npChApplySlices, &job);
	else npChApplySlices(&job, 0, job.slices);
}

void npChApplyRow(NPdata* data, int row)
{
	data = npData(data);
	NPchStore* store = data->io.ch.store;
	NPchBindings* b = data->io.ch.bindings;
	if (!store || !b || row < 0 || row >= kNPchRowMax) return;
	npChBindLock();
	// buffers below the track count were filled in before the count was published
	unsigned tracks = (unsigned)__atomic_load_n(&store->trackCount, __ATOMIC_ACQUIRE);
	for (unsigned k = 0; k < tracks; k++) {
		sNPchRowFloat[k] = store->floats[k][row];
		sNPchRowInt[k] = store->ints[k][row];
		sNPchRowByte[k] = store->bytes[k][row];
	}
	// a binding to a track this file does not have writes nothing
	npChApplyTables(b, tracks);
	npChBindUnlock();
}

void npChTickAt(NPdata* data, int64_t nowMs)
{
	NP_ASSERT_MAIN_THREAD();
	data = npData(data);
	NPch* ch = &data->io.ch;
	NPchStore* store = ch->store;
	if (!store || !ch->bindings) return;
	// a node table came in: its trees are walked here, where nodes are deleted, and not
	// while a loader is building and linking another one
	if (__atomic_load_n(&ch->syncRequest, __ATOMIC_ACQUIRE) && !npFileLoading(&data->io.file)
		&& __atomic_exchange_n(&ch->syncRequest, 0, __ATOMIC_ACQ_REL))
		npChSyncMap(data);
	if (ch->pause) return;

	int epoch = __atomic_load_n(&store->epoch, __ATOMIC_ACQUIRE);
	if (epoch != ch->seenEpoch) {
		// a new load: its first row shown is the one after the last row of a full store
		ch->seenEpoch = epoch;
		__atomic_store_n(&ch->readIndex, kNPchRowMax - 1, __ATOMIC_RELEASE);
	}
	if (nowMs >= ch->nextTick) {
		// one interval on, not to the clock: a slow frame rate plays one row a frame
		ch->nextTick += ch->interval;
		int size = __atomic_load_n(&store->dataSize, __ATOMIC_ACQUIRE);
		int write = __atomic_load_n(&store->writeIndex, __ATOMIC_ACQUIRE);
		if (size < 1) size = 1;
		int next = (ch->readIndex + 1) % size;
		if (next != write) {
			__atomic_store_n(&ch->readIndex, next, __ATOMIC_RELEASE);
			ch->dirty = 1;
		}
	}
	if (ch->dirty) {
		ch->dirty = 0;
		npChApplyRow(data, ch->readIndex);
	}
}

bool npChPlaying(NPdata* data)
{
	data = npData(data);
	NPch* ch = &data->io.ch;
	if (!ch->store || !ch->bindings || ch->pause) return false;
	if (__atomic_load_n(&ch->store->dataSize, __ATOMIC_ACQUIRE) < 2) return false;
	npChBindLock();
	int bound = npChBindCount(ch->bindings);
	npChBindUnlock();
	return bound > 0;
}

void npChClockRestart(NPdata* data)
{
	NP_ASSERT_MAIN_THREAD();
	NPch* ch = &npData(data)->io.ch;
	int64_t now = npChNowMs();
	if (ch->nextTick < now) ch->nextTick = now;
}

void npChTick(NPdata* data)
{
	npChTickAt(data, npChNowMs());
}

int npChTogglePauseAt(NPdata* data, int64_t nowMs)
{
	data = npData(data);
	NPch* ch = &data->io.ch;
	ch->pause = ch->pause ? 0 : 1;
	ch->pauseTime = nowMs;
	// the rows missed while paused are not played one a frame to catch up; an idle player
	// (nothing subscribed) stays idle
	if (!ch->pause && ch->nextTick < nowMs + ch->interval) ch->nextTick = nowMs + ch->interval;
	return ch->pause;
}

int npChTogglePause(NPdata* data)
{
	return npChTogglePauseAt(data, npChNowMs());
}

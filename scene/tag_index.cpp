// The record tag list and its index. Tags are appended in load order; the index maps each
// (record_id, table_id) to the first tag loaded for it, so a node finds its label in one
// look-up instead of a search of the whole list, and the first tag still wins.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <new>
#include <sys/mman.h>
#include "scene/tag_list.h"
#include "core/data.h"
#include "core/work_crew.h"

// Records come in blocks of one huge page: a sync reads them in an order of its own, and
// with 4 KB pages nearly every record it reads would also miss the address cache.
constexpr size_t kNPtagBlockBytes = (size_t)2 << 20;
constexpr int kNPtagBlockRecords = (int)(kNPtagBlockBytes / sizeof(NPtagRecord));
constexpr uint32_t kNPtagIndexFirst = 1024;

// Memory in whole huge pages; the index too is read in no order a cache could guess. A
// small index is not worth a page of its own.
static void* npTagNewArray(size_t bytes)
{
	if (bytes < kNPtagBlockBytes) return malloc(bytes);
	bytes = (bytes + kNPtagBlockBytes - 1) & ~(kNPtagBlockBytes - 1);
	void* block = aligned_alloc(kNPtagBlockBytes, bytes);
	if (block) madvise(block, bytes, MADV_HUGEPAGE);
	return block;
}

// An empty index: zero pages, so that a million-slot index is not written before it is
// used; its slots are first touched by the threads that fill them.
static NPtagIndexSlot* npTagNewIndex(uint32_t slots)
{
	size_t bytes = sizeof(NPtagIndexSlot) * slots;
	NPtagIndexSlot* index = (NPtagIndexSlot*)calloc(slots, sizeof(NPtagIndexSlot));
	if (index && bytes >= 2 * kNPtagBlockBytes) {
		uintptr_t from = ((uintptr_t)index + kNPtagBlockBytes - 1) & ~(uintptr_t)(kNPtagBlockBytes - 1);
		uintptr_t to = ((uintptr_t)index + bytes) & ~(uintptr_t)(kNPtagBlockBytes - 1);
		if (to > from) madvise((void*)from, to - from, MADV_HUGEPAGE);
	}
	return index;
}

static NPtagRecord* npTagNewBlock()
{
	return (NPtagRecord*)npTagNewArray(kNPtagBlockBytes);
}

NPtagList* npTagListOf(NPdata* data)
{
	data = npData(data);
	if (!data) return nullptr;
	NPtagList* list = __atomic_load_n(&data->map.tagList, __ATOMIC_ACQUIRE);
	if (list) return list;
	NPtagList* made = new (std::nothrow) NPtagList();
	if (!made) {
		npPostMsgAllocFailed(data, (long long)sizeof(NPtagList));
		return nullptr;
	}
	nposLockInit(&made->lock, false);
	nposLockInit(&made->queueLock, false);
	// a loader and the main thread may both come first
	if (!__atomic_compare_exchange_n(&data->map.tagList, &list, made, false, __ATOMIC_ACQ_REL,
		__ATOMIC_ACQUIRE)) {
		nposLockDestroy(&made->lock);
		nposLockDestroy(&made->queueLock);
		delete made;
		return list;
	}
	return made;
}

static uint64_t npTagKey(int record_id, int table_id)
{
	return ((uint64_t)(uint32_t)record_id << 32) | (uint32_t)table_id;
}

// Record ids are often consecutive: mix every bit into the slot number.
static uint32_t npTagHash(uint64_t key)
{
	key ^= key >> 30;
	key *= 0xbf58476d1ce4e5b9ull;
	key ^= key >> 27;
	key *= 0x94d049bb133111ebull;
	key ^= key >> 31;
	return (uint32_t)key;
}

const NPtagRecord* npTagFindLocked(NPtagList* list, int record_id, int table_id)
{
	if (!list) return nullptr;
	NP_ASSERT_HELD(&list->lock);
	if (!list->slots) return nullptr;
	uint64_t key = npTagKey(record_id, table_id);
	for (uint32_t at = npTagHash(key) & list->slotMask;; at = (at + 1) & list->slotMask) {
		const NPtagIndexSlot& slot = list->slots[at];
		if (slot.index == 0) return nullptr;
		if (slot.key == key) return list->records[slot.index - 1];
	}
}

// Puts the pair in the index unless it is there already: the earlier tag keeps it.
static void npTagIndexPut(NPtagIndexSlot* slots, uint32_t mask, uint64_t key, int32_t index)
{
	for (uint32_t at = npTagHash(key) & mask;; at = (at + 1) & mask) {
		NPtagIndexSlot& slot = slots[at];
		if (slot.index == 0) {
			slot.key = key;
			slot.index = index + 1;
			return;
		}
		if (slot.key == key) return;
	}
}

// Keeps the index at most half full, so that a look-up ends within a few slots, with room
// for `more` records after the list's.
static bool npTagIndexRoomFor(NPtagList* list, int more)
{
	uint32_t slots = list->slots ? list->slotMask + 1 : 0;
	if ((uint64_t)(list->count + more) * 2 <= slots) return true;
	uint32_t grown = slots ? slots * 2 : kNPtagIndexFirst;
	while ((uint64_t)(list->count + more) * 2 > grown) grown *= 2;
	NPtagIndexSlot* fresh = npTagNewIndex(grown);
	if (!fresh) return false;
	for (uint32_t i = 0; i < slots; i++)
		if (list->slots[i].index != 0)
			npTagIndexPut(fresh, grown - 1, list->slots[i].key, list->slots[i].index - 1);
	free(list->slots);
	list->slots = fresh;
	list->slotMask = grown - 1;
	return true;
}

static bool npTagIndexRoom(NPtagList* list)
{
	return npTagIndexRoomFor(list, 1);
}

static bool npTagListRoomFor(NPtagList* list, int more)
{
	if (list->count + more <= list->capacity) return true;
	int grown = list->capacity ? list->capacity * 2 : 1024;
	while (grown < list->count + more && grown < kNPtagListSlots) grown *= 2;
	if (grown > kNPtagListSlots) grown = kNPtagListSlots;
	if (grown < list->count + more) return false;
	NPtagRecord** records = (NPtagRecord**)realloc(list->records, sizeof(NPtagRecord*) * (size_t)grown);
	if (!records) return false;
	list->records = records;
	list->capacity = grown;
	return true;
}

NPtagRecord* npNewTag(NPdata* data)
{
	data = npData(data);
	NPtagList* list = npTagListOf(data);
	if (!list) return nullptr;
	NPtagRecord* tag = nullptr;
	{
		nposLock(&list->lock);
		if (list->spare) {
			tag = list->spare;
			list->spare = nullptr;
		} else {
			if (list->blockCount == 0 || list->blockUsed == kNPtagBlockRecords) {
				NPtagRecord** blocks = (NPtagRecord**)realloc(list->blocks,
					sizeof(NPtagRecord*) * (size_t)(list->blockCount + 1));
				NPtagRecord* block = blocks ? npTagNewBlock() : nullptr;
				if (blocks) list->blocks = blocks;
				if (block) {
					list->blocks[list->blockCount++] = block;
					list->blockUsed = 0;
				}
			}
			if (list->blockCount > 0 && list->blockUsed < kNPtagBlockRecords)
				tag = &list->blocks[list->blockCount - 1][list->blockUsed++];
		}
		nposUnlock(&list->lock);
	}
	if (!tag) {
		printf("err 4279 - malloc failed to create npNewTag\n");
		return nullptr;
	}
	memset(tag, 0, sizeof(*tag));
	tag->recordSize = kNPtagRecordSize;
	return tag;
}

bool npTagAdd(NPtagRecord* tag, NPdata* data)
{
	data = npData(data);
	NPtagList* list = npTagListOf(data);
	if (!tag || !list) return false;
	bool added = false, full = false;
	{
		nposLock(&list->lock);
		full = list->count >= kNPtagMax;
		if (!full && npTagListRoomFor(list, 1) && npTagIndexRoom(list)) {
			list->records[list->count] = tag;
			npTagIndexPut(list->slots, list->slotMask, npTagKey(tag->record_id, tag->table_id),
				list->count);
			list->count++;
			added = true;
		} else {
			list->spare = tag;
		}
		nposUnlock(&list->lock);
	}
	if (full) npPostMsg(data, "error 4834 - kNPtagMax exceeded", kNPmsgErr);
	else if (!added) npPostMsgAllocFailed(data, (long long)sizeof(NPtagIndexSlot) * 2);
	return added;
}

NPtagRecord* npTagNewRecords(NPdata* data, int count)
{
	NPtagList* list = npTagListOf(data);
	if (!list || count <= 0) return nullptr;
	// zero pages from the system: the caller's thread touches them first, as it fills them
	NPtagRecord* block = (NPtagRecord*)calloc((size_t)count, sizeof(NPtagRecord));
	if (!block) return nullptr;
	nposLock(&list->lock);
	NPtagRecord** blocks = (NPtagRecord**)realloc(list->blocks,
		sizeof(NPtagRecord*) * (size_t)(list->blockCount + 1));
	if (blocks) {
		list->blocks = blocks;
		// the last block is the one npNewTag hands records out of: it stays last
		int at = list->blockCount > 0 ? list->blockCount - 1 : 0;
		if (list->blockCount > 0) blocks[list->blockCount] = blocks[at];
		blocks[at] = block;
		list->blockCount++;
	}
	nposUnlock(&list->lock);
	if (!blocks) {
		free(block);
		return nullptr;
	}
	for (int i = 0; i < count; i++) block[i].recordSize = kNPtagRecordSize;
	return block;
}

bool npTagRoomFor(int count, NPdata* data)
{
	NPtagList* list = npTagListOf(data);
	if (!list || count < 0) return false;
	nposLock(&list->lock);
	bool room = list->count + count <= kNPtagMax && npTagListRoomFor(list, count)
		&& npTagIndexRoomFor(list, count);
	nposUnlock(&list->lock);
	return room;
}

bool npTagAppendMany(NPtagRecord* const* tags, int count, NPdata* data)
{
	NPtagList* list = npTagListOf(data);
	if (!list || count < 0) return false;
	nposLock(&list->lock);
	bool room = list->count + count <= kNPtagMax && npTagListRoomFor(list, count)
		&& npTagIndexRoomFor(list, count);
	if (room) {
		memcpy(list->records + list->count, tags, sizeof(NPtagRecord*) * (size_t)count);
		list->count += count;
	}
	nposUnlock(&list->lock);
	return room;
}

// --- the index of appended records, built on the loaders' crew ----------------------------
namespace {

struct NPtagIndexRun {
	NPtagList* list;
	int first;
};

// Many threads put records in at once: an empty slot is claimed by its index field, then
// given its key. The records' keys differ from each other, so a slot claimed and not yet keyed never
// hides a key another thread looks for; a key already in the index keeps its earlier tag.
void npTagIndexTask(void* argument, int begin, int end)
{
	NPtagIndexRun* run = (NPtagIndexRun*)argument;
	NPtagList* list = run->list;
	NPtagIndexSlot* slots = list->slots;
	uint32_t mask = list->slotMask;
	for (int i = begin; i < end; i++) {
		int32_t index = run->first + i + 1;	// the slot's field: position + 1
		const NPtagRecord* tag = list->records[index - 1];
		uint64_t key = npTagKey(tag->record_id, tag->table_id);
		for (uint32_t at = npTagHash(key) & mask;; at = (at + 1) & mask) {
			NPtagIndexSlot& slot = slots[at];
			int32_t held = __atomic_load_n(&slot.index, __ATOMIC_ACQUIRE);
			if (held == 0) {
				if (!__atomic_compare_exchange_n(&slot.index, &held, index, false,
					__ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
					at = (at - 1) & mask;	// taken meanwhile: look at it again
					continue;
				}
				__atomic_store_n(&slot.key, key, __ATOMIC_RELEASE);
				break;
			}
			if (__atomic_load_n(&slot.key, __ATOMIC_ACQUIRE) == key) break;
		}
	}
}

}	// namespace

void npTagIndexFrom(int first, int threads, NPdata* data)
{
	NPtagList* list = npTagListOf(data);
	if (!list) return;
	// the lock is held throughout, so no reader or other writer sees the index half built
	nposLock(&list->lock);
	if (first < 0) first = 0;
	int count = list->count - first;
	if (count > 0 && npTagIndexRoomFor(list, 0)) {
		NPtagIndexRun run = {list, first};
		constexpr int kNPtagIndexSlice = 16384;
		if (count < kNPtagIndexSlice * 2) npTagIndexTask(&run, 0, count);
		else npLoadCrewRun(count, kNPtagIndexSlice, threads, npTagIndexTask, &run);
	}
	nposUnlock(&list->lock);
}

int npTagCount(NPdata* data)
{
	NPtagList* list = npTagListOf(data);
	if (!list) return 0;
	nposLock(&list->lock);
	int count = list->count;
	nposUnlock(&list->lock);
	return count;
}

const NPtagRecord* npTagAt(NPdata* data, int index)
{
	NPtagList* list = npTagListOf(data);
	if (!list) return nullptr;
	nposLock(&list->lock);
	const NPtagRecord* tag = index >= 0 && index < list->count ? list->records[index] : nullptr;
	nposUnlock(&list->lock);
	return tag;
}

const NPtagRecord* npTagFind(NPdata* data, int record_id, int table_id)
{
	NPtagList* list = npTagListOf(data);
	if (!list) return nullptr;
	nposLock(&list->lock);
	const NPtagRecord* tag = npTagFindLocked(list, record_id, table_id);
	nposUnlock(&list->lock);
	return tag;
}

void npTagListFree(NPdata* data)
{
	data = npData(data);
	if (!data) return;
	NPtagList* list = __atomic_exchange_n(&data->map.tagList, (NPtagList*)nullptr, __ATOMIC_ACQ_REL);
	if (!list) return;
	for (NPtagLabelBatch* batch = list->queueFirst; batch;) {
		NPtagLabelBatch* next = batch->next;
		free(batch);
		batch = next;
	}
	for (int i = 0; i < list->blockCount; i++) free(list->blocks[i]);
	free(list->blocks);
	free(list->records);
	free(list->slots);
	nposLockDestroy(&list->lock);
	nposLockDestroy(&list->queueLock);
	delete list;
}

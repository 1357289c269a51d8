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
		if (slot.index < 0) return nullptr;
		if (slot.key == key) return list->records[slot.index];
	}
}

// Puts the pair in the index unless it is there already: the earlier tag keeps it.
static void npTagIndexPut(NPtagIndexSlot* slots, uint32_t mask, uint64_t key, int32_t index)
{
	for (uint32_t at = npTagHash(key) & mask;; at = (at + 1) & mask) {
		NPtagIndexSlot& slot = slots[at];
		if (slot.index < 0) {
			slot.key = key;
			slot.index = index;
			return;
		}
		if (slot.key == key) return;
	}
}

// Keeps the index at most half full, so that a look-up ends within a few slots.
static bool npTagIndexRoom(NPtagList* list)
{
	uint32_t slots = list->slots ? list->slotMask + 1 : 0;
	if ((uint64_t)(list->count + 1) * 2 <= slots) return true;
	uint32_t grown = slots ? slots * 2 : kNPtagIndexFirst;
	NPtagIndexSlot* fresh = (NPtagIndexSlot*)npTagNewArray(sizeof(NPtagIndexSlot) * grown);
	if (!fresh) return false;
	for (uint32_t i = 0; i < grown; i++) fresh[i].index = -1;
	for (uint32_t i = 0; i < slots; i++)
		if (list->slots[i].index >= 0)
			npTagIndexPut(fresh, grown - 1, list->slots[i].key, list->slots[i].index);
	free(list->slots);
	list->slots = fresh;
	list->slotMask = grown - 1;
	return true;
}

static bool npTagListRoom(NPtagList* list)
{
	if (list->count < list->capacity) return true;
	int grown = list->capacity ? list->capacity * 2 : 1024;
	if (grown > kNPtagListSlots) grown = kNPtagListSlots;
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
		if (!full && npTagListRoom(list) && npTagIndexRoom(list)) {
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

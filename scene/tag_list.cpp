// The record tag list and its index. Tags are only ever appended, so an index entry, once
// made, names the first tag of its pair for good.
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unordered_map>
#include "scene/tag_list.h"
#include "core/data.h"

// Keeps one growing array of tag pointers for a data record, made on first use and published
// through data->map.tagList, with a hash index from a record and table to the first tag of that
// pair. A tag made by npNewTag passes to npTagAdd, which owns it from then on; npTagFind and
// npTagCount read under the same lock, and npTagLabelNode copies a found tag's text into a node's
// label. npTagListFree frees without taking the lock, so it must run only when no thread still
// uses the list or a tag found in it.
struct NPtagList {
	NPrecordTag** tags;
	int32_t count;
	int32_t capacity;
	std::unordered_map<uint64_t, int32_t> first;	// (record_id, table_id) -> index of its first tag
	pthread_mutex_t lock;	// loaders of tag tables and the main thread meet here
};

static uint64_t npTagKey(int32_t record_id, int32_t table_id)
{
	// Each id goes through uint32_t first: a table_id of -1 would otherwise be sign-extended over
	// the record half. Record 2, table 3 gives 0x0000000200000003.
	return ((uint64_t)(uint32_t)record_id << 32) | (uint32_t)table_id;
}

static NPtagList* npTagList(NPdata* data, bool make)
{
	data = npData(data);
	if (!data) return nullptr;
	NPtagList* list = __atomic_load_n(&data->map.tagList, __ATOMIC_ACQUIRE);
	if (list || !make) return list;
	list = new NPtagList();
	list->tags = nullptr;
	list->count = 0;
	list->capacity = 0;
	pthread_mutex_init(&list->lock, nullptr);
	NPtagList* expected = nullptr;
	// Two threads may both get here with a new list. The one that loses the exchange destroys its
	// own and returns the winner's, which the failed exchange has left in expected.
	if (!__atomic_compare_exchange_n(&data->map.tagList, &expected, list, false,
		__ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
		pthread_mutex_destroy(&list->lock);
		delete list;
		return expected;
	}
	return list;
}

NPrecordTag* npNewTag(NPdata* data)
{
	NPrecordTag* tag = (NPrecordTag*)calloc(1, sizeof(NPrecordTag));
	if (!tag) {
		npPostMsg(data, "err 4279 - malloc failed to create npNewTag", kNPmsgErr);
		return nullptr;
	}
	tag->recordSize = kNPtagRecordSize;
	return tag;
}

// Takes the tag over whatever the result: on false it has already been freed, so the caller must
// not touch it again.
bool npTagAdd(NPrecordTag* tag, NPdata* data)
{
	if (!tag) return false;
	NPtagList* list = npTagList(data, true);
	if (!list) {
		free(tag);
		return false;
	}
	pthread_mutex_lock(&list->lock);
	bool added = false;
	if (list->count >= kNPtagMax - 1) {
		npPostMsg(data, "error 4834 - kNPtagMax exceeded", kNPmsgErr);
	} else {
		if (list->count == list->capacity) {
			int32_t grown = list->capacity ? list->capacity * 2 : 1024;
			if (grown > kNPtagMax) grown = kNPtagMax;
			NPrecordTag** tags = (NPrecordTag**)realloc(list->tags, sizeof(NPrecordTag*) * (size_t)grown);
			// A failed realloc leaves the old array and capacity as they were, so the count still
			// equals the capacity and the check below refuses the tag.
			if (tags) {
				list->tags = tags;
				list->capacity = grown;
			}
		}
		if (list->count < list->capacity) {
			// emplace leaves an existing entry alone, so a second tag of the same pair is stored
			// but look-ups still give the first.
			list->first.emplace(npTagKey(tag->record_id, tag->table_id), list->count);
			list->tags[list->count++] = tag;
			added = true;
		} else {
			npPostMsgAllocFailed(data, (long long)sizeof(NPrecordTag*) * list->capacity * 2);
		}
	}
	pthread_mutex_unlock(&list->lock);
	if (!added) free(tag);
	return added;
}

const NPrecordTag* npTagFind(NPdata* data, int32_t record_id, int32_t table_id)
{
	NPtagList* list = npTagList(data, false);
	if (!list) return nullptr;
	pthread_mutex_lock(&list->lock);
	const NPrecordTag* tag = nullptr;
	auto at = list->first.find(npTagKey(record_id, table_id));
	if (at != list->first.end()) tag = list->tags[at->second];
	pthread_mutex_unlock(&list->lock);
	return tag;
}

int npTagCount(NPdata* data)
{
	NPtagList* list = npTagList(data, false);
	if (!list) return 0;
	pthread_mutex_lock(&list->lock);
	int count = list->count;
	pthread_mutex_unlock(&list->lock);
	return count;
}

void npTagLabelNode(NPnode* node, NPdata* data)
{
	if (!node || !node->tag) return;
	NPtag* label = node->tag;
	if (node->record_id == 0) {
		npSetNodeTag(node, data);	// "id: %d"
		return;
	}
	const NPrecordTag* tag = npTagFind(data, node->record_id, node->table_id);
	if (tag) {
		memcpy(label->title, tag->title, sizeof(label->title));
		label->title[kNPtagTitleMax] = '\0';
		size_t room = sizeof(label->description) - 1;
		// strncpy writes no terminator when the description fills the room, hence the explicit one
		// after it.
		strncpy(label->description, tag->description, room);
		label->description[room] = '\0';
	} else {
		snprintf(label->title, sizeof(label->title), "record: %d", node->record_id);
		label->description[0] = '\0';
	}
	npUpdateTextTag(label);
}

void npTagListFree(NPdata* data)
{
	data = npData(data);
	if (!data) return;
	// Unhooking the list before freeing it makes a second call find null and return.
	NPtagList* list = __atomic_exchange_n(&data->map.tagList, (NPtagList*)nullptr, __ATOMIC_ACQ_REL);
	if (!list) return;
	for (int i = 0; i < list->count; i++) free(list->tags[i]);
	free(list->tags);
	pthread_mutex_destroy(&list->lock);
	delete list;
}

// The record tag list: tags read from tag tables or made by the web views, in arrival order.
// The first tag of a record wins when nodes are labelled, so tags are never replaced.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "scene/tag.h"
#include "core/data.h"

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

bool npTagAdd(NPrecordTag* tag, NPdata* data)
{
	data = npData(data);
	NPtagList* list = &data->io.tagList;
	if (!tag) return false;
	if (list->recordCount >= kNPtagMax - 1) {
		npPostMsg(data, "error 4834 - kNPtagMax exceeded", kNPmsgErr);
		return false;
	}
	if (list->recordCount >= list->recordCapacity) {
		int capacity = list->recordCapacity ? list->recordCapacity * 2 : 1024;
		if (capacity > kNPtagMax) capacity = kNPtagMax;
		NPrecordTag** grown = (NPrecordTag**)realloc(list->recordList,
			(size_t)capacity * sizeof(NPrecordTag*));
		if (!grown) {
			npPostMsgAllocFailed(data, (long long)capacity * (long long)sizeof(NPrecordTag*));
			return false;
		}
		list->recordList = grown;
		list->recordCapacity = capacity;
	}
	list->recordList[list->recordCount++] = tag;
	return true;
}

NPrecordTag* npTagFind(int recordId, int tableId, NPdata* data)
{
	data = npData(data);
	NPtagList* list = &data->io.tagList;
	for (int i = 0; i < list->recordCount; i++) {
		NPrecordTag* tag = list->recordList[i];
		if (!tag) {
			npPostMsg(data, "err 2985 - npSetNodeTag null tag in recordList", kNPmsgErr);
			continue;
		}
		if (tag->record_id == recordId && tag->table_id == tableId) return tag;
	}
	return nullptr;
}

void npTagListFree(NPdata* data)
{
	if (!data) return;
	NPtagList* list = &data->io.tagList;
	for (int i = 0; i < list->recordCount; i++) free(list->recordList[i]);
	free(list->recordList);
	list->recordList = nullptr;
	list->recordCount = 0;
	list->recordCapacity = 0;
}

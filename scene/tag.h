// Text tags: the label each node carries, and the list of tags loaded from tag tables.
#pragma once

#include <stdint.h>
#include "scene/node.h"

constexpr int kNPtagTitleMax = 333;
constexpr int kNPtagDrawMax = 16383;

// The label of one node; created with the node and freed with it.
struct NPtag {
	int32_t table_id;
	int32_t record_id;
	char title[kNPtagTitleMax + 1];
	char description[10];
	int32_t titleLength;
	int32_t linkTextStart;
	int32_t linkTextEnd;
	int32_t shownLength;
	float boxWidth;
	float boxHeight;
	NPubyteRGBA textColor;
	NPubyteRGBA boxColor;
	NPubyteRGBA borderColor;
};

NPtag* npNewNodeTag(NPdata* data);
void npSetTagTitle(NPtag* tag, const char* title);
void npUpdateTextTag(NPtag* tag);
// Labels a node: record_id 0 gives "id: %d"; otherwise the first tag of the record tag
// list with the node's record_id and table_id, or "record: %d" when there is none.
void npSetNodeTag(NPnode* node, NPdata* data);

// --- the record tag list (scene/tag_list.cpp) ------------------------------------------
// Tags pair a record with a title; nodes carrying the same record_id and table_id show it.
constexpr int kNPtagMax = 2097128;	// slots of the record tag list
constexpr int kNPtagRecordSize = 372;

struct NPrecordTag {
	int32_t id;
	int32_t record_id;
	int32_t table_id;
	char title[kNPtagTitleMax + 1];
	char description[12];
	int32_t titleLength;
	int32_t recordSize;
};

// The list only grows; its storage doubles as tags arrive, up to kNPtagMax slots.
// Main thread only so far.
struct NPtagList {
	NPrecordTag** recordList;
	int32_t recordCount;
	int32_t recordCapacity;
};

// A zero tag with its recordSize set, or null with "err 4279 - malloc failed to create npNewTag".
NPrecordTag* npNewTag(NPdata* data);
// Appends a tag, which the list then owns; false when the list is full (the caller keeps it).
bool npTagAdd(NPrecordTag* tag, NPdata* data);
// The first tag of the record, or null.
NPrecordTag* npTagFind(int recordId, int tableId, NPdata* data);
// Frees every tag and the list (tear-down).
void npTagListFree(NPdata* data);

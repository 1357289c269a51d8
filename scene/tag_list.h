// The record tag list: the tags loaded from tag tables, in load order, and their index by
// (record_id, table_id), which keeps the first tag of each pair so that labelling a node
// costs one look-up instead of a search of the whole list.
#pragma once

#include <stdint.h>
#include "scene/tag.h"

constexpr int kNPtagMax = 2097128;	// slots of the list; a tag is refused once all but one are held
constexpr int kNPtagDescriptionMax = 11;	// characters of a tag record's description
constexpr int kNPtagRecordSize = 372;

// One row of a tag table.
struct NPrecordTag {
	int32_t id;
	int32_t record_id;
	int32_t table_id;
	char title[kNPtagTitleMax + 1];
	char description[kNPtagDescriptionMax + 1];
	int32_t titleLength;
	int32_t recordSize;
};

// A new tag record, all zero but its record size; null (with err 4279) when out of memory.
NPrecordTag* npNewTag(NPdata* data);
// Appends the tag to the list; false (the tag freed, "error 4834" posted) when the list is
// full. The list owns every tag it holds.
bool npTagAdd(NPrecordTag* tag, NPdata* data);
// The first tag added with this pair, or null.
const NPrecordTag* npTagFind(NPdata* data, int32_t record_id, int32_t table_id);
int npTagCount(NPdata* data);
// Labels one node from the list: its record's first tag, "record: %d" when the record has
// none, "id: %d" when the node has no record; then its display metrics.
void npTagLabelNode(NPnode* node, NPdata* data);
// Frees every tag; at the release of the data record.
void npTagListFree(NPdata* data);

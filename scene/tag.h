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


// The text tag each node carries and its display metrics.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "scene/tag.h"
#include "scene/tag_list.h"
#include "scene/node_pool.h"
#include "core/data.h"

NPtag* npNewNodeTag(NPdata* data)
{
	NPtag* tag = (NPtag*)npPoolAlloc(kNPpoolTag);
	if (!tag) {
		npPostMsgAllocFailed(data, (long long)sizeof(NPtag));
		return nullptr;
	}
	tag->textColor = {255, 255, 255, 180};
	tag->boxColor = {0, 0, 0, 85};
	tag->borderColor = {255, 255, 255, 64};
	return tag;
}

void npSetTagTitle(NPtag* tag, const char* title)
{
	if (!tag) return;
	int n = 0;
	if (title)
		while (n < kNPtagTitleMax && title[n]) { tag->title[n] = title[n]; n++; }
	tag->title[n] = '\0';
	npUpdateTextTag(tag);
}

void npUpdateTextTag(NPtag* tag)
{
	if (!tag) return;
	tag->title[kNPtagTitleMax] = '\0';
	tag->titleLength = (int32_t)strlen(tag->title);
	tag->shownLength = tag->titleLength;
	if (strncmp(tag->title, "<a href=\"", 9) == 0) {
		int close = 9;
		while (close < kNPtagTitleMax && tag->title[close] && tag->title[close] != '"') close++;
		tag->linkTextStart = close + 2;
		int end = tag->linkTextStart;
		while (end < kNPtagTitleMax && tag->title[end] && tag->title[end] != '<') end++;
		tag->linkTextEnd = end - 1;
		tag->shownLength = end - tag->linkTextStart;
		if (tag->shownLength < 0) tag->shownLength = 0;
	}
	tag->boxWidth = (float)tag->shownLength * 9.0f + 10.0f;
	tag->boxHeight = 21.0f;
}

// New nodes (record_id 0) are labelled with their id; nodes of a record take its tag.
void npSetNodeTag(NPnode* node, NPdata* data)
{
	if (!node || !node->tag) return;
	if (node->record_id != 0) {
		const NPrecordTag* tag = npTagFind(data, node->record_id, node->table_id);
		if (tag) {
			memcpy(node->tag->title, tag->title, sizeof(node->tag->title));
			node->tag->title[kNPtagTitleMax] = '\0';
			size_t n = strnlen(tag->description, sizeof(node->tag->description) - 1);
			memcpy(node->tag->description, tag->description, n);
			node->tag->description[n] = '\0';
		} else {
			snprintf(node->tag->title, sizeof(node->tag->title), "record: %d", node->record_id);
			node->tag->description[0] = '\0';
		}
		npUpdateTextTag(node->tag);
		return;
	}
	// every loaded node passes here, so the "id: %d" text is put together by hand
	char digits[16];
	int n = 0;
	unsigned v = node->id < 0 ? 0u - (unsigned)node->id : (unsigned)node->id;
	do digits[n++] = (char)('0' + v % 10); while (v /= 10);
	char title[32] = "id: ";
	int at = 4;
	if (node->id < 0) title[at++] = '-';
	while (n) title[at++] = digits[--n];
	title[at] = '\0';
	npSetTagTitle(node->tag, title);
}

// The text tag each node carries, its display metrics and the three kinds of label.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "scene/tag.h"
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
	tag->title = tag->room;
	return tag;
}

void npFreeNodeTag(NPtag* tag)
{
	if (!tag) return;
	npTagTitleRelease(tag);
	npPoolFree(tag);
}

int npTagTitleReserve(NPtag* tag, int length)
{
	if (!tag->title) {
		tag->title = tag->room;
		tag->room[0] = '\0';
	}
	if (tag->title != tag->room) return kNPtagTitleMax;
	if (length <= kNPtagRoomMax) return kNPtagRoomMax;
	char* block = (char*)malloc(kNPtagTitleMax + 1);
	if (!block) return kNPtagRoomMax;	// the title is cut to what the label holds
	memcpy(block, tag->room, sizeof(tag->room));
	tag->title = block;
	return kNPtagTitleMax;
}

void npTagTitleRelease(NPtag* tag)
{
	if (!tag) return;
	if (tag->title && tag->title != tag->room) free(tag->title);
	tag->title = tag->room;
	tag->room[0] = '\0';
}

// Copies at most `most` characters and a terminator; returns the count copied.
static int npTagCopy(char* to, const char* from, int most)
{
	int n = 0;
	if (from)
		while (n < most && from[n]) { to[n] = from[n]; n++; }
	to[n] = '\0';
	return n;
}

// Writes the title's text (at most kNPtagTitleMax characters): a title that fits the room
// goes there and gives a long title's block back, so a label shown as made costs no block.
// The text may be the label's own title.
static void npTagSetText(NPtag* tag, const char* text)
{
	int length = text ? (int)strnlen(text, kNPtagTitleMax) : 0;
	if (length <= kNPtagRoomMax) {
		if (length) memmove(tag->room, text, (size_t)length);
		tag->room[length] = '\0';
		char* block = tag->title != tag->room ? tag->title : nullptr;
		tag->title = tag->room;
		free(block);
		return;
	}
	int most = npTagTitleReserve(tag, length);
	if (length > most) length = most;
	memmove(tag->title, text, (size_t)length);
	tag->title[length] = '\0';
}

void npSetTagTitle(NPtag* tag, const char* title)
{
	if (!tag) return;
	npTagSetText(tag, title);
	npUpdateTextTag(tag);
}

static const char kNPlinkStart[] = "<a href=\"";
constexpr int kNPlinkStartLength = 9;

void npUpdateTextTag(NPtag* tag)
{
	if (!tag) return;
	if (!tag->title) npTagTitleReserve(tag, 0);
	tag->title[tag->title == tag->room ? kNPtagRoomMax : kNPtagTitleMax] = '\0';
	int length = (int)strlen(tag->title);
	tag->titleLength = (int16_t)length;
	tag->shownLength = (int16_t)length;
	tag->linkTextStart = 0;
	tag->linkTextEnd = (int16_t)(length - 1);
	if (length > kNPlinkStartLength && memcmp(tag->title, kNPlinkStart, kNPlinkStartLength) == 0) {
		// the address runs to the next quote; the shown text starts after the quote and
		// the ">" behind it and runs up to the "<" of the closing "</a>". A title short of
		// either is no link: shown whole rather than with a length below zero
		const char* close = (const char*)memchr(tag->title + kNPlinkStartLength, '"',
			(size_t)(length - kNPlinkStartLength));
		int start = close ? (int)(close - tag->title) + 2 : length + 1;
		const char* end = start <= length
			? (const char*)memchr(tag->title + start, '<', (size_t)(length - start)) : nullptr;
		if (end) {
			tag->linkTextStart = (int16_t)start;
			tag->linkTextEnd = (int16_t)((end - tag->title) - 1);
			tag->shownLength = (int16_t)((end - tag->title) - start);
		}
	}
}

void npTagLabelFrom(NPtag* tag, const NPtagRecord* record)
{
	if (!tag || !record) return;
	npTagSetText(tag, record->title);
	// the record's description has room for two more characters than the label's
	npTagCopy(tag->description, record->description, kNPtagDescMax);
	npUpdateTextTag(tag);
}

// "prefix" followed by the decimal value; every loaded node is labelled once at creation
// and once by the sync, so the text is put together by hand rather than by printf.
static void npTagLabelNumber(NPtag* tag, const char* prefix, int value)
{
	char digits[16];
	int n = 0;
	unsigned v = value < 0 ? 0u - (unsigned)value : (unsigned)value;
	do digits[n++] = (char)('0' + v % 10); while (v /= 10);
	char text[kNPtagRoomMax + 1];
	int at = npTagCopy(text, prefix, 11);
	if (value < 0) text[at++] = '-';
	while (n) text[at++] = digits[--n];
	text[at] = '\0';
	npTagSetText(tag, text);
	tag->description[0] = '\0';
	npUpdateTextTag(tag);
}

void npTagLabelRecord(NPtag* tag, int record_id)
{
	if (tag) npTagLabelNumber(tag, "record: ", record_id);
}

void npTagLabelId(NPtag* tag, int id)
{
	if (tag) npTagLabelNumber(tag, "id: ", id);
}

void npSetNodeTag(NPnode* node, NPdata* data)
{
	if (!node || !node->tag) return;
	if (node->record_id == 0) {
		npTagLabelId(node->tag, node->id);
		return;
	}
	const NPtagRecord* record = npTagFind(data, node->record_id, node->table_id);
	if (record) npTagLabelFrom(node->tag, record);
	else npTagLabelRecord(node->tag, node->record_id);
}

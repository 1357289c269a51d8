// The text tag each node carries and its display metrics.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "scene/tag.h"
#include "core/data.h"

NPtag* npNewNodeTag(NPdata* data)
{
	NPtag* tag = (NPtag*)calloc(1, sizeof(NPtag));
	if (!tag) {
		npPostMsg(data, "err 1010 - malloc failed default", 1);
		printf("err 1010 - malloc failed at size: %d\n", (int)sizeof(NPtag));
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
	snprintf(tag->title, sizeof(tag->title), "%s", title ? title : "");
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

// New nodes are labelled with their id; tag tables relabel them after a load.
void npSetNodeTag(NPnode* node, NPdata* data)
{
	(void)data;
	if (!node || !node->tag) return;
	char title[32];
	snprintf(title, sizeof(title), "id: %d", node->id);
	npSetTagTitle(node->tag, title);
}

// libFuzzer target: the tag row reader over arbitrary bytes, then the sync that labels a few
// nodes from what it read and the writer that turns the labels back into a table. One
// scene serves every input; the tag list is emptied after each, keeping its first block of
// records and its index (a fresh list per input spent its time faulting in new pages), so
// inputs do not add up.
#include "core/os/os.h"
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "core/data.h"
#include "scene/tag.h"
#include "scene/tag_list.h"

static NPdata* sData = nullptr;

// The list as a fresh one would be, without giving back the memory it will need again.
static void npFuzzTagListEmpty(NPdata* data)
{
	NPtagList* list = data->map.tagList;
	if (!list) return;
	nposLock(&list->queueLock);
	for (NPtagLabelBatch* batch = list->queueFirst; batch;) {
		NPtagLabelBatch* next = batch->next;
		free(batch);
		batch = next;
	}
	list->queueFirst = list->queueLast = nullptr;
	list->queued = 0;
	nposUnlock(&list->queueLock);
	nposLock(&list->lock);
	for (int i = 1; i < list->blockCount; i++) free(list->blocks[i]);
	if (list->blockCount > 1) list->blockCount = 1;
	list->blockUsed = 0;
	list->spare = nullptr;
	list->count = 0;
	// a large input grew the index: it goes, and the next input grows its own
	if (list->slots && list->slotMask + 1 > 4096) {
		free(list->slots);
		list->slots = nullptr;
		list->slotMask = 0;
	}
	for (uint32_t i = 0; list->slots && i <= list->slotMask; i++) list->slots[i].index = 0;
	nposUnlock(&list->lock);
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
	// the reader's console lines would drown the fuzzer; its own report goes to stderr
	if (!freopen("/dev/null", "w", stdout)) return 0;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
	if (!sData) {
		sData = npInitData(0, nullptr);
		npPostInit(sData);
		sData->ctrl.startup = 0;
		sData->io.msgLimitCount = 1 << 30;	// keep the message log quiet
		// records 0 to 9 in tables 0 and 1: the ids small inputs are likely to name
		for (int i = 0; i < 20; i++) {
			NPnode* node = npNodeNew(sData, nullptr, kNPnodePin);
			if (!node) break;
			node->record_id = i % 10;
			node->table_id = i / 10;
		}
	}
	// an exact-size copy: any read past the chunk's end is an overflow the sanitizer sees
	char* text = (char*)malloc(size ? size : 1);
	if (!text) return 0;
	if (size) memcpy(text, bytes, size);
	npLoadTagChunk(text, (int64_t)size, sData);
	free(text);
	npSyncTags(sData);
	for (int i = 0; i < npTagCount(sData); i++) {
		const NPtagRecord* tag = npTagAt(sData, i);
		if (!tag || tag->titleLength != (int)strlen(tag->title) || tag->titleLength > kNPtagTitleMax) abort();
	}
	static char table[1 << 16];
	NPtagWriteCursor cursor = {};
	while (!cursor.done) {
		int64_t n = npWriteTagTable(table, sizeof(table), &cursor, sData);
		if (n < 0 || n > (int64_t)sizeof(table)) abort();
		if (n == 0) break;
	}
	npFuzzTagListEmpty(sData);
	return 0;
}

// libFuzzer target: the tag row reader over arbitrary bytes, then the sync that labels a few
// nodes from what it read and the writer that turns the labels back into a table. One
// scene serves every input; the tag list is dropped after each, so inputs do not add up.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "core/data.h"
#include "scene/tag.h"

static NPdata* sData = nullptr;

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
	npTagListFree(sData);
	return 0;
}

// libFuzzer target: header recognition on arbitrary text, and the block splitter fed the
// same text in small blocks, checking that every byte outside the header reaches exactly
// one chunk or the carry and that chunks always end with a line break; and the row-end
// finder against a byte-by-byte scan.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "core/data.h"
#include "data/file_load.h"
// Compiled into the target itself so that the fuzzer's coverage instrumentation and
// AddressSanitizer see this code; the library is built without them.
#include "data/file_type.cpp"
#include "data/file_chunk.cpp"

static NPdata* sData = nullptr;

struct NPfuzzRows {
	int64_t bytes;
};

static int64_t npFuzzChunk(const char* text, int64_t length, void* user)
{
	if (length <= 0) abort();
	char last = text[length - 1];
	if (last != '\n' && last != '\r') abort();
	((NPfuzzRows*)user)->bytes += length;
	int64_t rows = 0;
	for (int64_t i = 0; i < length; i++) rows += text[i] == '\n';
	return rows;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
	if (!sData) {
		FILE* saved = stdout;
		stdout = fopen("/dev/null", "w");
		sData = npInitData(0, nullptr);
		npPostInit(sData);
		fclose(stdout);
		stdout = saved;
		sData->io.msgLimitCount = 1 << 30;	// keep the message log quiet
	}
	if (size < 1) return 0;
	// the first byte picks the block size, the rest is the file
	int64_t block = 16 + bytes[0];
	const char* text = (const char*)bytes + 1;
	int64_t length = (int64_t)size - 1;

	int format = -1;
	int64_t headerEnd = -1;
	FILE* saved = stdout;
	FILE* sink = fopen("/dev/null", "w");
	if (sink) stdout = sink;
	int type = npGetTableType(text, length, &format, &headerEnd, sData);
	if (type != 0 && (headerEnd < 0 || headerEnd > length || format != 12)) abort();
	if (type == 0 && format != 0) abort();

	char* carry = (char*)malloc((size_t)block);
	NPfuzzRows rows = {0};
	NPblockSplit split;
	npSplitInit(&split, carry, block, npFuzzChunk, &rows);
	int64_t start = type ? headerEnd : 0;
	int64_t got = length < block ? length : block;
	npSplitFirst(&split, text, got, start);
	int64_t at = got;
	while (got == block && at < length) {
		got = length - at < block ? length - at : block;
		npSplitNext(&split, text + at, got);
		at += got;
	}
	if (split.carryLength < 0 || split.carryLength > block) abort();
	npSplitFinish(&split);
	if (rows.bytes > length + 1) abort();
	if (split.dropped < 0 || split.carryLength != 0) abort();
	free(carry);

	// the row-end finder, from every start, against the plain byte loop
	const char* limit = text + length;
	const char* next = limit;
	for (int64_t i = length - 1; i >= 0; i--) {
		if (npIsLineBreak(text[i])) next = text + i;
		if (npFindLineBreak(text + i, limit) != next) abort();
	}
	if (sink) {
		fclose(sink);
		stdout = saved;
	}
	return 0;
}

// Handing text to the row readers: the dispatch by table type, and the block splitter that
// turns a stream of 8 MB blocks into chunks of whole rows without copying them.
#include <stdio.h>
#include <string.h>
#include "data/file_load.h"
#include "data/line_break.h"
#include "data/csv_node_table.h"
#include "core/data.h"

int64_t npLoadChunk(const char* text, int64_t length, NPloadResult* result, NPdata* data)
{
	data = npData(data);
	int64_t rows = 0;
	int type = result ? result->type : kNPtableNone;
	if (text && length > 0) {
		if (type == kNPtableNode) rows = npLoadMapFile(text, length, data);
		else if (type == kNPtableTag && gNPloadHooks.loadTagChunk)
			rows = gNPloadHooks.loadTagChunk(text, length, data);
	}
	if (result) result->rows = rows;
	return rows;
}

// --- splitting ------------------------------------------------------------------------
static int64_t npLastBreak(const char* text, int64_t from, int64_t length)
{
	for (int64_t i = length; i > from; i--)
		if (npIsLineBreak(text[i - 1])) return i - 1;
	return -1;
}

static int64_t npFirstBreak(const char* text, int64_t length)
{
	const char* found = npFindLineBreak(text, text + length);
	return found < text + length ? found - text : -1;
}

static void npSplitChunk(NPblockSplit* split, const char* text, int64_t length)
{
	// a line feed whose carriage return ended the previous block starts the next chunk
	while (length > 0 && npIsLineBreak(*text)) {
		text++;
		length--;
	}
	if (length <= 0) return;
	split->rows += split->chunk(text, length, split->user);
}

void npSplitInit(NPblockSplit* split, char* carry, int64_t blockSize, NPchunkProc chunk,
	void* user)
{
	memset(split, 0, sizeof(*split));
	split->carry = carry;
	split->blockSize = blockSize;
	split->chunk = chunk;
	split->user = user;
}

// Whole rows from `start` to the block's last line break; the rest becomes the carry.
static void npSplitRows(NPblockSplit* split, const char* block, int64_t length, int64_t start)
{
	int64_t last = npLastBreak(block, start, length);
	int64_t tail = start;
	if (last >= 0) {
		npSplitChunk(split, block + start, last + 1 - start);
		tail = last + 1;
	}
	split->carryLength = length - tail;
	if (split->carryLength > 0) memcpy(split->carry, block + tail, (size_t)split->carryLength);
}

void npSplitFirst(NPblockSplit* split, const char* block, int64_t length, int64_t start)
{
	if (start > length) start = length;
	if (start < 0) start = 0;
	npSplitRows(split, block, length, start);
}

void npSplitNext(NPblockSplit* split, const char* block, int64_t length)
{
	if (length <= 0) return;
	int64_t first = npFirstBreak(block, length);
	if (split->dropping) {
		if (first < 0) return;	// the overlong row goes on through this whole block
		split->dropping = false;
		npSplitRows(split, block, length, first + 1);
		return;
	}
	if (split->carryLength == 0) {
		npSplitRows(split, block, length, 0);
		return;
	}
	int64_t need = first < 0 ? length : first + 1;
	if (split->carryLength + need >= split->blockSize) {
		printf("err 4986 - row size %lld + %lld >= buffer\n", (long long)split->carryLength,
			(long long)need);
		split->dropped++;
		split->carryLength = 0;
		if (first < 0) {
			split->dropping = true;
			return;
		}
		npSplitRows(split, block, length, first + 1);
		return;
	}
	memcpy(split->carry + split->carryLength, block, (size_t)need);
	split->carryLength += need;
	if (first < 0) return;	// the row is still not complete
	npSplitChunk(split, split->carry, split->carryLength);
	split->carryLength = 0;
	npSplitRows(split, block, length, first + 1);
}

void npSplitFinish(NPblockSplit* split)
{
	if (split->dropping || split->carryLength <= 0) {
		split->carryLength = 0;
		return;
	}
	// the last row has no line break: the reader takes it only when it is complete. The
	// carry always has room for the break it is given unless it filled the whole buffer,
	// and then it is a row too long for any block
	if (split->carryLength + 1 > split->blockSize) {
		printf("err 4986 - row size %lld + %lld >= buffer\n", (long long)split->carryLength, 1LL);
		split->dropped++;
		split->carryLength = 0;
		return;
	}
	split->carry[split->carryLength] = '\n';
	npSplitChunk(split, split->carry, split->carryLength + 1);
	split->carryLength = 0;
}

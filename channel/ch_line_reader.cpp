// Whole lines of track and map files, read in blocks. A row of a thousand tracks can run
// far past any fixed line buffer, and cutting it would turn its pieces into rows of
// their own, so the line grows with what it holds, up to a cap that only a broken file
// reaches.
#include <stdlib.h>
#include <string.h>
#include "channel/ch_internal.h"

bool npChLineReaderInit(NPchLineReader* reader, FILE* file)
{
	memset(reader, 0, sizeof(*reader));
	reader->file = file;
	reader->block = (char*)malloc(kNPchReadBlock);
	reader->lineCapacity = 4096;
	reader->line = (char*)malloc((size_t)reader->lineCapacity + 1);
	if (!reader->block || !reader->line) {
		npChLineReaderFree(reader);
		reader->failed = true;
		return false;
	}
	return true;
}

void npChLineReaderFree(NPchLineReader* reader)
{
	free(reader->block);
	free(reader->line);
	reader->block = nullptr;
	reader->line = nullptr;
	reader->lineCapacity = 0;
}

// Appends a run of characters (no line break among them) to the line, dropping quotes.
static void npChLineAppend(NPchLineReader* reader, const char* text, int length)
{
	if (reader->overlong) return;
	if (reader->lineLength + length > reader->lineCapacity) {
		int64_t want = (int64_t)reader->lineCapacity * 2;
		while (want < (int64_t)reader->lineLength + length) want *= 2;
		if (want > kNPchLineCap) want = kNPchLineCap;
		if (reader->lineLength + length > want) {
			reader->overlong = true;
			return;
		}
		char* grown = (char*)realloc(reader->line, (size_t)want + 1);
		if (!grown) {
			reader->overlong = true;
			reader->failed = true;
			return;
		}
		reader->line = grown;
		reader->lineCapacity = (int32_t)want;
	}
	char* out = reader->line + reader->lineLength;
	for (int i = 0; i < length; i++) {
		char c = text[i];
		if (c != '"' && c != '\'') *out++ = c;
	}
	reader->lineLength = (int32_t)(out - reader->line);
}

int npChReadLine(NPchLineReader* reader, char** line, int* length)
{
	if (!reader->block || !reader->line) return 0;
	for (;;) {
		if (reader->blockAt >= reader->blockLength) {
			size_t got = fread(reader->block, 1, kNPchReadBlock, reader->file);
			reader->blockLength = (int32_t)got;
			reader->blockAt = 0;
			// a last line without a line break is not read
			if (got == 0) return 0;
		}
		const char* start = reader->block + reader->blockAt;
		const char* end = reader->block + reader->blockLength;
		const char* p = start;
		while (p < end && *p != '\n' && *p != '\r') p++;
		npChLineAppend(reader, start, (int)(p - start));
		reader->blockAt = (int32_t)(p - reader->block);
		if (p == end) continue;
		reader->blockAt++;	// past the line break
		bool overlong = reader->overlong;
		int lineLength = reader->lineLength;
		reader->overlong = false;
		reader->lineLength = 0;
		if (overlong) {
			reader->overlongCount++;
			continue;
		}
		if (lineLength == 0) continue;	// an empty line, or the second half of CR LF
		reader->line[lineLength] = '\0';
		*line = reader->line;
		*length = lineLength;
		return 1;
	}
}

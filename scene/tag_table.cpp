// The tag table CSV: "np_tag_id,record_id,table_id,title,description" and one row per
// labelled node. The reader takes chunks of whole rows from the loading pipeline; the
// writer fills one buffer at a time, so a table of any length is written whole.
#include <stdio.h>
#include <string.h>
#include "scene/tag.h"
#include "scene/node_id_map.h"
#include "core/data.h"
#include "data/csv_number.h"
#include "data/csv_text.h"
#include "data/line_break.h"

static const char kNPtagHeader[] = "np_tag_id,record_id,table_id,title,description\n";
constexpr int kNPtagFirstId = 4;	// the writer's scan starts at this node id

static const NPcsvQuoted kNPtagTitleRule = {false, true, npCSVtagRowStart};

static bool npIsSpace(char c)
{
	return c == ' ' || c == '\t';
}

// A line of nothing but spaces and tabs, or no line at all, is no row.
static const char* npSkipBlankLines(const char* p, const char* limit)
{
	while (p < limit) {
		const char* q = p;
		while (q < limit && npIsSpace(*q)) q++;
		if (q < limit && !npIsLineBreak(*q)) return p;
		p = npSkipLineBreak(q, limit);
	}
	return p;
}

// --- quoted titles ---------------------------------------------------------------------
// Tag tables come with quotes inside titles written in two ways: as they stand (say "hi")
// or doubled (say ""hi""). One rule reads both:
// 1. A quoted title ends at its first quote directly followed by a comma, a line break or
//    the end, provided that what follows is the row's last field, the description.
//    Otherwise (a doubled title holding a quote and then a comma) it is read as doubled
//    CSV quoting.
// 2. Inside a title read by 1, quotes that all come in pairs, beside other text, read as
//    one quote each; a title with a lone quote, or of nothing but quotes, reads as it stands.
// The writer doubles quotes, except in a title of quotes alone, so its titles read back the
// same under this rule.

static bool npIsCommaOrEnd(const char* p, const char* limit)
{
	return p >= limit || *p == ',' || npIsLineBreak(*p);
}

// True when the text from `p` to its line's end is a single field: quoted, with a lone
// quote only at its end, or bare without a comma.
static bool npIsLastField(const char* p, const char* limit)
{
	if (p >= limit || npIsLineBreak(*p)) return true;
	if (*p != '"') {
		while (p < limit && !npIsLineBreak(*p)) {
			if (*p == ',') return false;
			p++;
		}
		return true;
	}
	for (p++; p < limit && !npIsLineBreak(*p); p++) {
		if (*p != '"') continue;
		if (p + 1 < limit && p[1] == '"') {
			p++;
			continue;
		}
		p++;
		while (p < limit && npIsSpace(*p)) p++;
		return p >= limit || npIsLineBreak(*p);
	}
	return false;
}

// Every run of quotes in the text has an even length, and the text is not quotes alone.
static bool npQuotesDoubled(const char* text, int length)
{
	bool other = false, any = false;
	for (int i = 0; i < length;) {
		if (text[i] != '"') {
			other = true;
			i++;
			continue;
		}
		int run = 0;
		while (i < length && text[i] == '"') {
			run++;
			i++;
		}
		if (run % 2) return false;
		any = true;
	}
	return any && other;
}

// Rule 1 above for the quoted title whose opening quote is at `at`; null when the title
// is no such field and is read as doubled CSV quoting instead.
static const char* npReadTitleAsWritten(const char* at, const char* limit, NPtagRecord* tag,
	int* stored)
{
	const char* open = at + 1;
	const char* close = open;
	for (; close < limit && !(*close == '"' && npIsCommaOrEnd(close + 1, limit)); close++) {
		if (!npIsLineBreak(*close)) continue;
		// a blank line or one that begins like a row ends a title that lacks its quote
		const char* next = npSkipLineBreak(close, limit);
		const char* q = next;
		while (q < limit && npIsSpace(*q)) q++;
		if (q >= limit || npIsLineBreak(*q) || npCSVtagRowStart(next, limit)) return nullptr;
		close = next - 1;
	}
	if (close >= limit) return nullptr;
	const char* after = close + 1;
	if (after < limit && *after == ',' && !npIsLastField(after + 1, limit)) return nullptr;
	bool doubled = npQuotesDoubled(open, (int)(close - open));
	int n = 0;
	for (const char* p = open; p < close; p++) {
		if (doubled && *p == '"') p++;	// one quote of each pair
		char c = *p;
		if (npIsLineBreak(c)) {
			c = '\r';	// a line break is kept as one carriage return
			p = npSkipLineBreak(p, close) - 1;
		}
		if (n < kNPtagTitleMax && c) tag->title[n++] = c;
	}
	tag->title[n] = '\0';
	*stored = n;
	return after;
}

// The title field: quoted (the rule above) or bare up to its comma; a bare one never runs
// past its line's break. Leaves the position after the field and its comma.
static const char* npReadTitle(const char* p, const char* limit, NPtagRecord* tag)
{
	int stored = 0;
	const char* after = nullptr;
	if (p < limit && *p == '"' && (after = npReadTitleAsWritten(p, limit, tag, &stored))) {
		p = after;
	} else if (p < limit && *p == '"') {
		p = npCSVreadQuoted(p, limit, &kNPtagTitleRule, tag->title, kNPtagTitleMax + 1, &stored);
	} else {
		while (p < limit && *p != ',' && !npIsLineBreak(*p)) {
			if (stored < kNPtagTitleMax && *p) tag->title[stored++] = *p;
			p++;
		}
		tag->title[stored] = '\0';
	}
	tag->titleLength = stored;
	if (p < limit && *p == ',') p++;
	return p;
}

// The rest of the row is the description, which a label never takes from a file; a quoted
// one may hold a line break of its own.
static const char* npSkipRowRest(const char* p, const char* limit)
{
	if (p < limit && *p == '"') p = npCSVreadQuoted(p, limit, &kNPtagTitleRule, nullptr, 0, nullptr);
	return npSkipLineBreak(npFindLineBreak(p, limit), limit);
}

static void npPrintTagLine(const NPtagRecord* tag, bool withDesc)
{
	if (withDesc)
		printf("id: %d  record_id: %d table_id: %d tag: %.12s desc: %.8s\n", tag->id,
			tag->record_id, tag->table_id, tag->title, tag->description);
	else
		printf("id: %d  record_id: %d table_id: %d tag: %.12s \n", tag->id, tag->record_id,
			tag->table_id, tag->title);
}

int64_t npLoadTagChunk(const char* text, int64_t length, NPdata* data)
{
	data = npData(data);
	if (!text || length <= 0) return 0;
	const char* limit = text + length;
	const char* p = text;
	int64_t count = 0;
	int64_t refused = 0;
	bool lineOpen = false;
	const NPtagRecord* last = nullptr;
	while ((p = npSkipBlankLines(p, limit)) < limit) {
		// a full list refuses every further row: say so once, not once a row
		if (npTagCount(data) >= kNPtagMax) {
			if (refused++ == 0) npPostMsg(data, "error 4834 - kNPtagMax exceeded", kNPmsgErr);
			p = npSkipLineBreak(npFindLineBreak(p, limit), limit);
			continue;
		}
		NPtagRecord* tag = npNewTag(data);
		if (!tag) break;
		tag->id = npCSVint(&p, limit);
		tag->record_id = npCSVint(&p, limit);
		tag->table_id = npCSVint(&p, limit);
		p = npReadTitle(p, limit, tag);
		p = npSkipRowRest(p, limit);
		if (!npTagAdd(tag, data)) continue;
		count++;
		last = tag;
		if (count <= 3) {
			npPrintTagLine(tag, false);
			if (count == 3) {
				printf("... ");
				lineOpen = true;
			}
		} else if (count % 1000 == 0) {
			printf("%d ", tag->id);
			lineOpen = true;
		}
	}
	if (lineOpen) printf("\n");
	if (count > 3 && last) npPrintTagLine(last, true);
	if (refused > 1) npPostMsgf(data, kNPmsgWarn, "warn 6121 - tags refused: %lld", (long long)refused);
	printf("Tag Count: %lld\n", (long long)count);
	return count;
}

// --- writing ---------------------------------------------------------------------------
// Quotes in a title are doubled, as CSV has it; a title of nothing but quotes goes out as it
// stands, since doubled it would read back as that many quotes (see the reading rule above).
static int npWriteTagTitle(char* out, const char* title)
{
	int length = (int)strlen(title);
	bool quotesAlone = length > 0 && strspn(title, "\"") == (size_t)length;
	if (!quotesAlone) return npCSVquoteText(out, title);
	memcpy(out, title, (size_t)length);
	return length;
}

static int npWriteTagRow(char* out, int row, const NPnode* node)
{
	char* p = out;
	p += npFormatInt(p, row);
	*p++ = ',';
	p += npFormatInt(p, node->record_id);
	*p++ = ',';
	p += npFormatInt(p, node->table_id);
	*p++ = ',';
	*p++ = '"';
	p += npWriteTagTitle(p, node->tag->title);
	*p++ = '"';
	*p++ = ',';
	*p++ = '"';
	p += npCSVquoteText(p, node->tag->description);
	*p++ = '"';
	*p++ = '\n';
	return (int)(p - out);
}

int64_t npWriteTagTable(char* buffer, int64_t capacity, NPtagWriteCursor* cursor, NPdata* data)
{
	data = npData(data);
	NPtagWriteCursor whole = {};
	if (!cursor) cursor = &whole;
	if (!buffer || cursor->done) return 0;
	int64_t fill = 0;
	if (cursor->nextId == 0) {
		int header = (int)sizeof(kNPtagHeader) - 1;
		if (capacity < header + kNPtagRowTextMax) return 0;
		memcpy(buffer, kNPtagHeader, (size_t)header);
		fill = header;
		cursor->nextId = kNPtagFirstId;
	}
	// titles are at most 333 characters and the description 9, so a row with every quote
	// doubled still fits in the room kept for it
	static_assert(3 * 12 + 2 * (kNPtagTitleMax + kNPtagDescMax) + 8 <= kNPtagRowTextMax,
		"a tag row fits in its room");
	int last = npNodeIdLast();
	if (last > kNPnodeMax - 1) last = kNPnodeMax - 1;
	NPnode** ids = data->map.nodeID;
	int id = cursor->nextId;
	for (; id <= last; id++) {
		if (capacity - fill < kNPtagRowTextMax) break;
		NPnode* node = __atomic_load_n(&ids[id], __ATOMIC_ACQUIRE);
		if (!node || !node->tag || node->record_id == 0) continue;
		fill += npWriteTagRow(buffer + fill, ++cursor->row, node);
	}
	cursor->nextId = id;
	if (id > last) cursor->done = true;
	return fill;
}

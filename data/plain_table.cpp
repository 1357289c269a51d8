// The plain-table reader: the header line and its separator, splitting rows into fields
// with their quotes, numbers in cells, and the parsed table of text cells, read in slices
// on the work crew.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "data/plain_table.h"
#include "core/data.h"
#include "data/csv_node_table.h"
#include "core/work_crew.h"

NPplainEdgeProc gNPplainEdgeLoader = nullptr;

static inline bool npPlainIsBreak(char c) { return c == '\n' || c == '\r'; }

static const char* npPlainSkipBreak(const char* p, const char* limit)
{
	if (p < limit && *p == '\r') {
		p++;
		if (p < limit && *p == '\n') p++;
	} else if (p < limit && *p == '\n') {
		p++;
	}
	return p;
}

const char* npPlainSplitRow(const char* p, const char* limit, char separator,
	NPplainField* fields, int max, int* count, bool* unclosed)
{
	int n = 0;
	if (unclosed) *unclosed = false;
	for (;;) {
		NPplainField f = {p, 0, false};
		if (p < limit && *p == '"') {
			const char* q = ++p;
			for (;;) {
				const char* quote = (const char*)memchr(q, '"', (size_t)(limit - q));
				if (!quote) {
					q = limit;
					if (unclosed) *unclosed = true;
					break;
				}
				if (quote + 1 < limit && quote[1] == '"') {
					q = quote + 2;
					continue;
				}
				q = quote;
				break;
			}
			f = {p, (int32_t)(q - p), true};
			p = q < limit ? q + 1 : limit;
			// text after the closing quote up to the separator is left out
			while (p < limit && *p != separator && !npPlainIsBreak(*p)) p++;
		} else {
			const char* start = p;
			while (p < limit && *p != separator && !npPlainIsBreak(*p)) p++;
			f = {start, (int32_t)(p - start), false};
		}
		if (n < max) fields[n] = f;
		n++;
		if (p < limit && *p == separator) {
			p++;
			continue;
		}
		break;
	}
	*count = n;
	return npPlainSkipBreak(p, limit);
}

int npPlainFieldText(const NPplainField* field, char* out, int capacity)
{
	if (capacity <= 0) return 0;
	int n = 0;
	for (int i = 0; i < field->length && n < capacity - 1; i++) {
		char c = field->text[i];
		if (field->quoted && c == '"' && i + 1 < field->length && field->text[i + 1] == '"') i++;
		out[n++] = c;
	}
	out[n] = '\0';
	return n;
}

bool npPlainNumber(const char* text, int length, double* value)
{
	const char* p = text;
	const char* end = text + length;
	while (p < end && (*p == ' ' || *p == '\t')) p++;
	while (end > p && (end[-1] == ' ' || end[-1] == '\t')) end--;
	if (p == end) return false;
	bool negative = false;
	if (*p == '-' || *p == '+') negative = *p++ == '-';
	// the common shape, up to 18 digits with a point, is read here; longer or exponent
	// forms go through strtod for its exact rounding
	uint64_t mantissa = 0;
	int digits = 0, fraction = 0;
	bool point = false, any = false;
	const char* q = p;
	for (; q < end; q++) {
		char c = *q;
		if (c >= '0' && c <= '9') {
			any = true;
			if (digits < 18) {
				mantissa = mantissa * 10 + (uint64_t)(c - '0');
				if (mantissa) digits++;
				if (point) fraction++;
			} else if (!point) {
				break;	// too many digits for the fast form
			}
		} else if (c == '.' && !point) {
			point = true;
		} else {
			break;
		}
	}
	if (!any) return false;
	if (q == end && digits < 18) {
		static const double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
			1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
		if (fraction <= 22) {
			double v = (double)mantissa / kPowers[fraction];
			*value = negative ? -v : v;
			return true;
		}
	}
	char buffer[128];
	int n = (int)(end - text) < 127 ? (int)(end - text) : 127;
	memcpy(buffer, text, (size_t)n);
	buffer[n] = '\0';
	// strtod would take hex, inf and nan: only decimal forms are numbers here
	for (int i = 0; i < n; i++) {
		char c = buffer[i];
		if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e'
				|| c == 'E' || c == ' ' || c == '\t'))
			return false;
	}
	char* stop = nullptr;
	double v = strtod(buffer, &stop);
	while (stop && (*stop == ' ' || *stop == '\t')) stop++;
	if (!stop || *stop != '\0' || stop == buffer || !isfinite(v)) return false;
	*value = v;
	return true;
}

// --- the header ------------------------------------------------------------------------
static const char kNPplainSeparators[] = {',', '\t', ';', '|'};

// Separators outside quotes in the first line, each counted.
static char npPlainFindSeparator(const char* p, const char* limit, char fallback)
{
	int counts[4] = {};
	bool quoted = false;
	for (; p < limit; p++) {
		char c = *p;
		if (c == '"') quoted = !quoted;
		else if (!quoted && npPlainIsBreak(c)) break;
		else if (!quoted) {
			for (int i = 0; i < 4; i++) counts[i] += c == kNPplainSeparators[i];
		}
	}
	int best = -1;
	for (int i = 0; i < 4; i++) {
		if (counts[i] > 0 && (best < 0 || counts[i] > counts[best])) best = i;
	}
	return best < 0 ? fallback : kNPplainSeparators[best];
}

// A header is a line of text: no control characters but tabs, and UTF-8 throughout. A binary
// file's first "line" fails this at once.
static bool npPlainLineIsText(const char* p, const char* limit)
{
	const uint8_t* u = (const uint8_t*)p;
	const uint8_t* end = (const uint8_t*)limit;
	while (u < end && *u != '\n' && *u != '\r') {
		uint8_t c = *u;
		if (c < 0x80) {
			if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
			u++;
			continue;
		}
		int more = c >= 0xf0 && c < 0xf5 ? 3 : c >= 0xe0 ? 2 : c >= 0xc2 && c < 0xe0 ? 1 : -1;
		if (more < 0 || end - u <= more) return false;
		for (int i = 1; i <= more; i++)
			if ((u[i] & 0xc0) != 0x80) return false;
		u += more + 1;
	}
	return true;
}

bool npPlainReadHeader(const char* text, int64_t length, char fallback, NPplainHeader* header)
{
	memset(header, 0, sizeof(*header));
	for (int& c : header->roleColumn) c = -1;
	if (!text || length <= 0) return false;
	const char* p = text;
	const char* limit = text + length;
	if (length >= 3 && (uint8_t)p[0] == 0xEF && (uint8_t)p[1] == 0xBB && (uint8_t)p[2] == 0xBF) {
		p += 3;
		header->bom = true;
	}
	// leading blank lines are not the header
	while (p < limit && npPlainIsBreak(*p)) p++;
	if (p >= limit) return false;
	if (!npPlainLineIsText(p, limit)) return false;
	header->separator = npPlainFindSeparator(p, limit, fallback);
	NPplainField* f = (NPplainField*)malloc(sizeof(NPplainField) * kNPplainColumnMax);
	if (!f) return false;
	int count = 0;
	bool unclosed = false;
	const char* next = npPlainSplitRow(p, limit, header->separator, f, kNPplainColumnMax,
		&count, &unclosed);
	// a quote left open must not take the whole file into the header: it ends at its line
	if (unclosed) {
		const char* lineEnd = p;
		while (lineEnd < limit && !npPlainIsBreak(*lineEnd)) lineEnd++;
		next = npPlainSplitRow(p, lineEnd, header->separator, f, kNPplainColumnMax, &count,
			nullptr);
		next = npPlainSkipBreak(lineEnd, limit);
	}
	int kept = count < kNPplainColumnMax ? count : kNPplainColumnMax;
	int names = 0, numbers = 0;
	for (int i = 0; i < kept; i++) {
		char* name = header->columns[i].name;
		int n = npPlainFieldText(&f[i], name, kNPplainNameMax + 1);
		int start = 0;
		while (start < n && (name[start] == ' ' || name[start] == '\t')) start++;
		while (n > start && (name[n - 1] == ' ' || name[n - 1] == '\t')) n--;
		memmove(name, name + start, (size_t)(n - start));
		n -= start;
		name[n] = '\0';
		double v;
		if (n == 0) {
			snprintf(name, kNPplainNameMax + 1, "column %d", i + 1);
		} else if (npPlainNumber(name, n, &v)) {
			numbers++;
		} else {
			names++;
		}
	}
	free(f);
	header->columnCount = kept;
	header->droppedColumns = count - kept;
	header->headerEnd = next - text;
	return names > 0 && numbers < kept;
}

// --- the parsed table ------------------------------------------------------------------
NPplainTable* npPlainTableNew(const NPplainHeader* header)
{
	NPplainTable* table = (NPplainTable*)calloc(1, sizeof(NPplainTable));
	if (!table) return nullptr;
	table->header = *header;
	return table;
}

static void npPlainPartFree(NPplainPart* part)
{
	free(part->pool);
	free(part->cells);
	memset(part, 0, sizeof(*part));
}

void npPlainTableFree(NPplainTable* table)
{
	if (!table) return;
	for (int i = 0; i < table->partCount; i++) npPlainPartFree(&table->parts[i]);
	free(table->parts);
	free(table);
}

int64_t npPlainTableBytes(const NPplainTable* table)
{
	if (!table) return 0;
	int64_t bytes = (int64_t)sizeof(NPplainTable) + (int64_t)sizeof(NPplainPart) * table->partMax;
	int columns = table->header.columnCount > 0 ? table->header.columnCount : 1;
	for (int i = 0; i < table->partCount; i++) {
		const NPplainPart& part = table->parts[i];
		bytes += part.poolSize + part.cellSize * columns * (int64_t)sizeof(uint32_t);
	}
	return bytes;
}

const char* npPlainCell(const NPplainTable* table, int64_t row, int column, int* length)
{
	if (length) *length = 0;
	if (!table || row < 0 || row >= table->rows || column < 0
		|| column >= table->header.columnCount)
		return "";
	// parts are in row order: a binary search finds the one holding the row
	int lo = 0, hi = table->partCount - 1;
	while (lo < hi) {
		int mid = (lo + hi + 1) / 2;
		if (table->parts[mid].firstRow <= row) lo = mid;
		else hi = mid - 1;
	}
	const NPplainPart& part = table->parts[lo];
	int64_t r = row - part.firstRow;
	int columns = table->header.columnCount;
	uint32_t at = part.cells[r * columns + column];
	const char* cell = part.pool + at;
	if (length) {
		// the next cell starts right after this one's terminator
		int64_t next = (column + 1 < columns || r + 1 < part.rows)
			? (int64_t)part.cells[r * columns + column + 1] : part.poolUsed;
		*length = (int)(next - at - 1);
	}
	return cell;
}

// One slice of text parsed into one part. Rows start at `begin` and are read while they
// start before `stop`; the last may run past it, to `end` (set when done).
struct NPplainSlice {
	const char* begin;
	const char* stop;
	const char* limit;
	const char* end;
	NPplainPart part;
	int64_t shortRows, longRows, unclosedRows;
	int64_t firstShort, firstLong;	// 1-based within the slice
	bool failed;
};

static bool npPlainPartGrow(NPplainPart* part, int columns, int64_t poolNeed)
{
	if (part->rows + 1 > part->cellSize) {
		int64_t size = part->cellSize ? part->cellSize * 2 : 4096;
		uint32_t* cells = (uint32_t*)realloc(part->cells,
			(size_t)(size * columns) * sizeof(uint32_t));
		if (!cells) return false;
		part->cells = cells;
		part->cellSize = size;
	}
	if (part->poolUsed + poolNeed > part->poolSize) {
		int64_t size = part->poolSize ? part->poolSize * 2 : 65536;
		while (size < part->poolUsed + poolNeed) size *= 2;
		if (size > (int64_t)UINT32_MAX) return false;
		char* pool = (char*)realloc(part->pool, (size_t)size);
		if (!pool) return false;
		part->pool = pool;
		part->poolSize = size;
	}
	return true;
}

static void npPlainParseSlice(NPplainSlice* s, const NPplainHeader* header)
{
	const int columns = header->columnCount;
	const char sep = header->separator;
	NPplainField fields[kNPplainColumnMax];
	const char* p = s->begin;
	NPplainPart* part = &s->part;
	// a first guess of the pool: the slice's text and a terminator per cell
	int64_t expect = s->stop - s->begin;
	part->poolSize = expect + expect / 4 + 4096;
	part->pool = (char*)malloc((size_t)part->poolSize);
	part->cellSize = expect / (columns * 4 + 8) + 64;
	part->cells = (uint32_t*)malloc((size_t)(part->cellSize * columns) * sizeof(uint32_t));
	if (!part->pool || !part->cells) {
		s->failed = true;
		s->end = s->stop;
		return;
	}
	while (p < s->stop) {
		if (npPlainIsBreak(*p)) {	// a blank line is no row
			p = npPlainSkipBreak(p, s->limit);
			continue;
		}
		int count = 0;
		bool unclosed = false;
		const char* rowStart = p;
		p = npPlainSplitRow(p, s->limit, sep, fields, columns, &count, &unclosed);
		if (!npPlainPartGrow(part, columns, (p - rowStart) + columns)) {
			s->failed = true;
			break;
		}
		int64_t row = part->rows++;
		uint32_t* cell = part->cells + row * columns;
		char* pool = part->pool;
		int64_t used = part->poolUsed;
		int kept = count < columns ? count : columns;
		for (int c = 0; c < kept; c++) {
			cell[c] = (uint32_t)used;
			const NPplainField& f = fields[c];
			if (!f.quoted) {
				memcpy(pool + used, f.text, (size_t)f.length);
				used += f.length;
			} else {
				for (int i = 0; i < f.length; i++) {
					char ch = f.text[i];
					if (ch == '"' && i + 1 < f.length && f.text[i + 1] == '"') i++;
					pool[used++] = ch;
				}
			}
			pool[used++] = '\0';
		}
		for (int c = kept; c < columns; c++) {
			cell[c] = (uint32_t)used;
			pool[used++] = '\0';
		}
		part->poolUsed = used;
		if (count < columns) {
			if (!s->shortRows++) s->firstShort = row + 1;
		} else if (count > columns) {
			if (!s->longRows++) s->firstLong = row + 1;
		}
		if (unclosed) s->unclosedRows++;
	}
	s->end = p;
}

struct NPplainRun {
	const NPplainHeader* header;
	NPplainSlice* slices;
};

static void npPlainSliceTask(void* argument, int begin, int end)
{
	NPplainRun* run = (NPplainRun*)argument;
	for (int i = begin; i < end; i++) npPlainParseSlice(&run->slices[i], run->header);
}

static bool npPlainAddPart(NPplainTable* table, NPplainSlice* s)
{
	if (table->partCount == table->partMax) {
		int size = table->partMax ? table->partMax * 2 : 16;
		NPplainPart* parts = (NPplainPart*)realloc(table->parts, sizeof(NPplainPart) * (size_t)size);
		if (!parts) return false;
		table->parts = parts;
		table->partMax = size;
	}
	s->part.firstRow = table->rows;
	if (s->shortRows && !table->firstShortRow) table->firstShortRow = table->rows + s->firstShort;
	if (s->longRows && !table->firstLongRow) table->firstLongRow = table->rows + s->firstLong;
	table->shortRows += s->shortRows;
	table->longRows += s->longRows;
	table->unclosedRows += s->unclosedRows;
	table->rows += s->part.rows;
	if (s->part.rows == 0) {
		npPlainPartFree(&s->part);
		return true;
	}
	table->parts[table->partCount++] = s->part;
	memset(&s->part, 0, sizeof(s->part));
	return true;
}

// Slices of about this many bytes: large enough that a slice's set-up is nothing beside its
// rows, small enough that every crew thread gets several of a file of tens of megabytes.
constexpr int64_t kNPplainSliceBytes = 1 << 21;

int64_t npPlainReadRows(NPplainTable* table, const char* text, int64_t length, NPdata* data)
{
	if (!table || !text || length <= 0 || table->header.columnCount <= 0) return 0;
	const char* limit = text + length;
	int count = (int)((length + kNPplainSliceBytes - 1) / kNPplainSliceBytes);
	size_t bytes = sizeof(NPplainSlice) * (size_t)count;
	NPplainSlice* slices = (NPplainSlice*)calloc(1, bytes);
	if (!slices) {
		npPostMsgAllocFailed(data, (long long)bytes, "the plain table slices", kNPallocNamed);
		return -1;
	}
	NPplainRun run = {&table->header, slices};
	// each slice begins after the first line break at or past its share of the text; a
	// break inside a quoted field makes a wrong start, which the stitching below finds
	const char* at = text;
	for (int i = 0; i < count; i++) {
		slices[i].begin = at;
		slices[i].limit = limit;
		const char* next = text + (int64_t)(i + 1) * kNPplainSliceBytes;
		if (next >= limit || i == count - 1) {
			next = limit;
		} else {
			while (next < limit && !npPlainIsBreak(*next)) next++;
			next = npPlainSkipBreak(next, limit);
		}
		if (next < at) next = at;
		slices[i].stop = next;
		at = next;
	}
	if (count > 1) npLoadCrewRun(count, 1, npLoadThreads(), npPlainSliceTask, &run);
	else npPlainSliceTask(&run, 0, count);

	int64_t before = table->rows;
	bool failed = false;
	for (int i = 0; i < count && !failed; i++) {
		NPplainSlice* s = &slices[i];
		failed = s->failed;
		if (!failed) failed = !npPlainAddPart(table, s);
		// the next slice began where this one's last row really ends, or it is read again
		// from there: a quoted line break lay across the boundary
		if (!failed && i + 1 < count && s->end != slices[i + 1].begin) {
			NPplainSlice* t = &slices[i + 1];
			const char* stop = t->stop;
			npPlainPartFree(&t->part);
			*t = NPplainSlice{};
			t->begin = s->end;
			t->limit = limit;
			t->stop = stop > s->end ? stop : s->end;
			npPlainParseSlice(t, &table->header);
		}
	}
	for (int i = 0; i < count; i++) npPlainPartFree(&slices[i].part);
	free(slices);
	if (failed) {
		npPostMsgAllocFailed(data, (long long)length, "the plain table cells", kNPallocNamed);
		return -1;
	}
	return table->rows - before;
}

// The map file reader: each row's value goes to the setting its element names. A row is
// read by the type tag of the setting's own map item, never by the one the file claims, so
// no file can write past a setting; values that settings cannot hold are kept in range.
#include <errno.h>
#include <float.h>
#include <math.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include "data/map_file.h"
#include "data/file_load.h"
#include "data/csv_number.h"
#include "data/csv_text.h"
#include "data/line_break.h"
#include "data/map.h"
#include "input/tool.h"
#include "render/gl.h"
#include "core/data.h"

constexpr int kNPmapTagMax = 32;	// characters of a type tag kept for the messages
constexpr int kNPmapComponentMax = 4;	// values of the widest setting ("ffff")
constexpr int kNPmapValueMax = 8192;

// Map files never held a quote inside a field until the writer doubled them.
static const NPcsvQuoted kNPmapFieldRule = {true, false, npCSVmapRowStart};

// The settings whose range the rest of the program relies on.
struct NPmapRange {
	const char* element;
	int least;
	int most;
	bool clamp;	// false: a value out of range leaves the setting as it was
};
static const NPmapRange kNPmapRanges[] = {
	{"window_size_xy", 1, INT_MAX, false},
	{"subsample", 1, kNPsubsampleMax, true},
	{"hud_level", 0, 3, true},
	{"tool", 0, kNPtoolMax, true},
};

static const NPmapRange* npMapRangeOf(const char* element)
{
	for (const NPmapRange& range : kNPmapRanges)
		if (strcmp(range.element, element) == 0) return &range;
	return nullptr;
}

// A tag of "i" letters, of "f" letters, or "s": the letter; anything else 0. How many
// letters the setting takes is its own item's business.
static char npTypeTagKind(const char* tag)
{
	char kind = tag[0];
	if (kind == 's') return tag[1] ? 0 : 's';
	if (kind != 'i' && kind != 'f') return 0;
	int n = 0;
	while (tag[n] == kind) n++;
	return tag[n] == '\0' ? kind : 0;
}

// One of the first eight fields, quoted or bare, up to its comma. Null when the line ends
// first: the row is short of fields.
static const char* npMapField(const char* p, const char* limit, char* out, int capacity)
{
	int stored = 0;
	if (p < limit && *p == '"') {
		p = npCSVreadQuoted(p, limit, &kNPmapFieldRule, out, capacity, &stored);
		while (p < limit && *p != ',' && !npIsLineBreak(*p)) p++;
	} else {
		while (p < limit && *p != ',' && !npIsLineBreak(*p)) {
			if (out && stored < capacity - 1 && *p) out[stored++] = *p;
			p++;
		}
		if (out && capacity > 0) out[stored] = '\0';
	}
	if (p >= limit || *p != ',') return nullptr;
	return p + 1;
}

// One component's text, up to its comma or the end of the value.
static void npMapComponentText(const char* p, const char* end, char* out, int capacity)
{
	int n = 0;
	while (p < end && *p != ',' && n < capacity - 1) out[n++] = *p++;
	out[n] = '\0';
}

// An integer component the integer rule would wrap: more than an int32 holds.
static bool npMapIntTooLarge(const char* text)
{
	const char* p = text;
	while (*p == ' ' || *p == '\t' || *p == '+') p++;
	uint64_t value = 0;
	for (; *p >= '0' && *p <= '9'; p++) {
		value = value * 10u + (uint64_t)(*p - '0');
		if (value > (uint64_t)INT32_MAX) return true;
	}
	return false;
}

// A float component that is no finite float: "nan", "inf", or beyond the largest float.
static bool npMapFloatNotFinite(const char* text)
{
	char* after = nullptr;
	double value = strtod(text, &after);
	if (after == text) return false;	// not a number at all: the float rule reads it as 0
	return !isfinite(value) || fabs(value) > (double)FLT_MAX;
}

static bool npMapStoreNumbers(const NPmapItem* item, char kind, int count, const char* value,
	int length, NPdata* data)
{
	const char* p = value;
	const char* end = value + length;
	int32_t ints[kNPmapComponentMax] = {};
	float floats[kNPmapComponentMax] = {};
	if (count > kNPmapComponentMax || (int64_t)count * 4 > item->elementSize) {
		npPostMsgf(data, kNPmsgWarn, "warn 6129 - %.40s does not hold %d values, row skipped",
			item->element, count);
		return false;
	}
	const NPmapRange* range = kind == 'i' ? npMapRangeOf(item->element) : nullptr;
	for (int k = 0; k < count; k++) {
		// a component after the first starts after a comma; a value short of its commas
		// would leave the rest of the setting as whatever the next field read
		if (k > 0 && (p == value || p[-1] != ',')) {
			npPostMsgf(data, kNPmsgWarn, "warn 6117 - %.40s needs %d values, row skipped",
				item->element, count);
			return false;
		}
		char text[64];
		npMapComponentText(p, end, text, (int)sizeof(text));
		if (kind == 'i' && npMapIntTooLarge(text)) {
			// the integer rule would wrap it to some other number
			if (!range || !range->clamp) {
				npPostMsgf(data, kNPmsgWarn, "warn 6119 - %.40s %.24s out of range, row skipped",
					item->element, text);
				return false;
			}
			npPostMsgf(data, kNPmsgWarn, "warn 6118 - %.40s %.24s out of range, set to %d",
				item->element, text, range->most);
			ints[k] = range->most;
			while (p < end && *p != ',') p++;
			if (p < end) p++;
			continue;
		}
		if (kind == 'f' && npMapFloatNotFinite(text)) {
			npPostMsgf(data, kNPmsgWarn, "warn 6128 - %.40s %.24s is no finite number, row skipped",
				item->element, text);
			return false;
		}
		if (kind == 'i') ints[k] = npCSVint(&p, end);
		else floats[k] = npCSVfloat(&p, end);
	}
	for (int k = 0; range && k < count; k++) {
		if (ints[k] >= range->least && ints[k] <= range->most) continue;
		if (!range->clamp) {
			npPostMsgf(data, kNPmsgWarn, "warn 6119 - %.40s %d out of range, row skipped",
				item->element, ints[k]);
			return false;
		}
		int kept = ints[k] < range->least ? range->least : range->most;
		npPostMsgf(data, kNPmsgWarn, "warn 6118 - %.40s %d out of range, set to %d",
			item->element, ints[k], kept);
		ints[k] = kept;
	}
	for (int k = 0; k < count; k++) {
		if (kind == 'i') {
			((int32_t*)item->elementPtr)[k] = ints[k];
			printf(" %d", ints[k]);
		} else {
			((float*)item->elementPtr)[k] = floats[k];
			printf(" %f", floats[k]);
		}
	}
	return true;
}

static void npMapStoreString(const NPmapItem* item, const char* value, int length)
{
	int room = item->elementSize - 1;
	if (room < 0) return;
	int n = length < room ? length : room;
	char* to = (char*)item->elementPtr;
	memcpy(to, value, (size_t)n);
	to[n] = '\0';
	// the password never reaches the log
	if (strcmp(item->element, "password") != 0) printf(" %s", npMsgEscaped(to, 20).text);
}

// True when the setting took the value.
static bool npMapApplyRow(const char* element, const char* tag, const char* value, int length,
	NPdata* data)
{
	NPmapItem* item = npMapElementToItem(element, data);
	if (!item || !item->elementPtr) {
		printf("warn 8324 - unknown npMapItemPtr element\n");
		return false;
	}
	char kind = npTypeTagKind(tag);
	if (!kind) {
		printf("err 8333 - unknown type tag: %.20s\n", tag);
		return false;
	}
	if (!item->typeTag || strcmp(tag, item->typeTag) != 0) {
		npPostMsgf(data, kNPmsgWarn, "warn 6116 - type tag %.20s of %.40s is not %.8s, row skipped",
			tag, element, item->typeTag ? item->typeTag : "");
		return false;
	}
	bool stored = true;
	if (kind == 's') npMapStoreString(item, value, length);
	else stored = npMapStoreNumbers(item, kind, (int)strlen(tag), value, length, data);
	printf("\n");
	return stored;
}

// The last field of a row, quoted or bare, to the end of its line: a bare value keeps its
// commas. Returns where the field ended.
static const char* npMapValueField(const char* p, const char* limit, char* out, int capacity,
	int* length)
{
	*length = 0;
	if (p < limit && *p == '"') return npCSVreadQuoted(p, limit, &kNPmapFieldRule, out, capacity, length);
	while (p < limit && !npIsLineBreak(*p)) {
		if (*length < capacity - 1 && *p) out[(*length)++] = *p;
		p++;
	}
	out[*length] = '\0';
	return p;
}

// One row from `p`; returns where the next row starts. `*read` is set when the row had
// all its fields.
static const char* npMapReadRow(const char* p, const char* limit, NPdata* data, bool* read,
	bool* stored, char* value)
{
	char element[kNPmapNameMax + 1];
	char tag[kNPmapTagMax + 1];
	*read = false;
	*stored = false;
	const char* q = npMapField(p, limit, nullptr, 0);	// row number
	if (q) q = npMapField(q, limit, nullptr, 0);	// map_path
	if (q) q = npMapField(q, limit, nullptr, 0);	// item_id
	if (q) q = npMapField(q, limit, element, (int)sizeof(element));
	if (q) q = npMapField(q, limit, tag, (int)sizeof(tag));
	for (int skip = 0; skip < 3 && q; skip++) q = npMapField(q, limit, nullptr, 0);
	if (!q) {
		npPostMsg(data, "warn 6115 - map file row short of fields, skipped", kNPmsgWarn);
		return npSkipLineBreak(npFindLineBreak(p, limit), limit);
	}
	int length = 0;
	q = npMapValueField(q, limit, value, kNPmapValueMax + 1, &length);
	*read = true;
	*stored = npMapApplyRow(element, tag, value, length, data);
	return npSkipLineBreak(npFindLineBreak(q, limit), limit);
}

// The rows set and refused are counted in `counts` when it is given.
struct NPmapRowCounts {
	int set;
	int refused;
};

static int npReadMapTextCounted(const char* text, int64_t length, NPdata* data, NPmapRowCounts* counts)
{
	if (!text || length <= 0) {
		printf(" warn 7218 - empty file\n");
		return kNPmapReadNoRows;
	}
	const char* limit = text + length;
	const char* p = text;
	while (p < limit && (*p == ' ' || *p == '\t' || npIsLineBreak(*p))) p++;
	if (p == limit) {
		npPostMsg(data, "err 8311 - file buffer is blank", kNPmsgErr);
		return kNPmapReadNoRows;
	}
	// the first word, terminated: the text itself need not be
	char word[64];
	int n = 0;
	while (p + n < limit && n < (int)sizeof(word) - 1 && p[n] != ',' && !npIsLineBreak(p[n]) && p[n]) {
		word[n] = p[n];
		n++;
	}
	word[n] = '\0';
	int mapType = npMapTypeFromName(word, data);
	if (mapType != kNPmapGlobals && mapType != kNPmapOSC) {
		npPostMsgf(data, kNPmsgErr, "err 6114 - not a map file: %.40s", word);
		return kNPmapReadFailed;
	}
	const char* end = limit;
	while (end > p && !npIsLineBreak(end[-1])) end--;
	if (end == p) {
		printf("err 8312 - no EOL in file chunk\n");
		return kNPmapReadNoRows;
	}
	// a file cut short (a full disk, a copy that stopped) ends inside its last row
	const char* cut = end;
	while (cut < limit && (*cut == ' ' || *cut == '\t')) cut++;
	if (cut < limit)
		npPostMsgf(data, kNPmsgWarn, "warn 6127 - map file cut short: its last row has no line end, not read: %.60s",
			npMsgEscaped(cut, (int)(limit - cut < 60 ? limit - cut : 60)).text);
	// text after the last line break is a row cut off: it is not read
	p = npSkipLineBreak(npFindLineBreak(p, end), end);
	char* value = (char*)malloc(kNPmapValueMax + 1);
	if (!value) {
		npPostMsgAllocFailed(data, kNPmapValueMax + 1);
		return kNPmapReadFailed;
	}
	int rows = 0, set = 0, refused = 0;
	while (p < end) {
		if (npIsLineBreak(*p)) {
			p = npSkipLineBreak(p, end);
			continue;
		}
		bool read = false, stored = false;
		p = npMapReadRow(p, end, data, &read, &stored, value);
		if (read) rows++;
		if (stored) set++;
		else refused++;
	}
	free(value);
	if (counts) {
		counts->set = set;
		counts->refused = refused;
	}
	if (mapType == kNPmapGlobals && gNPloadHooks.applyWindowGeometry)
		gNPloadHooks.applyWindowGeometry(data);
	return rows > 0 ? kNPmapReadDone : kNPmapReadNoRows;
}

int npMapFileReadAll(const char* path, char** text, int64_t* length, NPdata* data)
{
	data = npData(data);
	*text = nullptr;
	*length = 0;
	struct stat st;
	bool missing = !path || (stat(path, &st) != 0 && errno == ENOENT);
	FILE* file = npOpenFile(path, "r", data);
	if (!file) return missing ? kNPmapReadMissing : kNPmapReadFailed;
	char* buffer = (char*)malloc((size_t)kNPmapFileBufferSize);
	if (!buffer) {
		npPostMsgAllocFailed(data, kNPmapFileBufferSize);
		fclose(file);
		return kNPmapReadFailed;
	}
	size_t got = fread(buffer, 1, (size_t)kNPmapFileBufferSize, file);
	bool failed = ferror(file) != 0;
	int error = errno;
	// no map file is near the buffer's size; one past it loses its later rows, and says so
	if (!failed && got == (size_t)kNPmapFileBufferSize && fgetc(file) != EOF) {
		struct stat whole;
		long long size = fstat(fileno(file), &whole) == 0 ? (long long)whole.st_size : -1;
		npPostMsgf(data, kNPmsgWarn, "warn 6131 - map file %.200s is over %lld bytes (%lld): the rows after "
			"its first %lld bytes are not read", path, (long long)kNPmapFileBufferSize, size,
			(long long)kNPmapFileBufferSize);
	}
	fclose(file);
	if (failed) {
		npPostMsgf(data, kNPmsgErr, "err 6113 - cannot read %.200s: %s", path, strerror(error));
		free(buffer);
		return kNPmapReadFailed;
	}
	if (got == 0) {
		printf(" warn 7218 - empty file\n");
		free(buffer);
		return kNPmapReadNoRows;
	}
	*text = buffer;
	*length = (int64_t)got;
	return kNPmapReadDone;
}

// The window follows a globals setting at once, as it does after a globals file.
static bool npMapSettingApplied(bool stored, NPdata* data)
{
	if (stored && gNPloadHooks.applyWindowGeometry) gNPloadHooks.applyWindowGeometry(data);
	return stored;
}

int npReadMapText(const char* text, int64_t length, NPdata* data)
{
	return npReadMapTextCounted(text, length, npData(data), nullptr);
}

bool npMapApplySetting(const char* element, const char* tag, const char* value, NPdata* data)
{
	data = npData(data);
	if (!element || !tag || !value) return false;
	char name[kNPmapNameMax + 1];
	char kind[kNPmapTagMax + 1];
	int length = 0;
	npMapValueField(element, element + strlen(element), name, (int)sizeof(name), &length);
	npMapValueField(tag, tag + strlen(tag), kind, (int)sizeof(kind), &length);
	char* text = (char*)malloc(kNPmapValueMax + 1);
	if (!text) {
		npPostMsgAllocFailed(data, kNPmapValueMax + 1);
		return false;
	}
	npMapValueField(value, value + strlen(value), text, kNPmapValueMax + 1, &length);
	bool stored = npMapApplyRow(name, kind, text, length, data);
	free(text);
	return npMapSettingApplied(stored, data);
}

bool npMapApplyShortRow(const char* row, NPdata* data)
{
	data = npData(data);
	if (!row) return false;
	const char* limit = row + strlen(row);
	char name[kNPmapNameMax + 1];
	char kind[kNPmapTagMax + 1];
	const char* q = npMapField(row, limit, nullptr, 0);	// map_path
	if (q) q = npMapField(q, limit, nullptr, 0);	// item_id
	if (q) q = npMapField(q, limit, name, (int)sizeof(name));
	if (q) q = npMapField(q, limit, kind, (int)sizeof(kind));
	if (!q) {
		npPostMsg(data, "warn 6115 - map file row short of fields, skipped", kNPmsgWarn);
		return false;
	}
	char* text = (char*)malloc(kNPmapValueMax + 1);
	if (!text) {
		npPostMsgAllocFailed(data, kNPmapValueMax + 1);
		return false;
	}
	int length = 0;
	npMapValueField(q, limit, text, kNPmapValueMax + 1, &length);
	bool stored = npMapApplyRow(name, kind, text, length, data);
	free(text);
	return npMapSettingApplied(stored, data);
}

int npReadMapFileStatus(const char* path, NPdata* data)
{
	data = npData(data);
	char* text = nullptr;
	int64_t length = 0;
	int status = npMapFileReadAll(path, &text, &length, data);
	if (status != kNPmapReadDone) return status;
	NPmapRowCounts counts = {};
	status = npReadMapTextCounted(text, length, data, &counts);
	free(text);
	// each refused row said why; the count says how many settings the file did not set
	if (counts.refused > 0)
		npPostMsgf(data, kNPmsgWarn, "warn 6130 - %.200s: %d rows set, %d rows refused", path, counts.set,
			counts.refused);
	return status;
}

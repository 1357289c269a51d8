// The channel map: its entries in file order, the index by channel that binding and the
// channel steps use, and reading and writing the map file.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include "channel/ch_internal.h"
#include "core/data.h"
#include "data/file_load.h"

// Parses a seven-column CSV into a table of entries and builds sorted arrays beside it, so that a
// channel is found by binary search. A table is filled by appending, then indexed, then put in
// data->io.ch.map while the one it replaces is freed. Entries appended after indexing stay
// invisible to the channel lookups until the index is built again. Saving walks the entries
// themselves, so the sort never changes the order in the file.
static const char kNPchMapHeader[] =
	"id,channel_id,track,attribute,track_table_id,ch_map_table_id,record_id";
// The same name npChLoadSet builds for set number 1.
static const char kNPchMapSaveName[] = "zorqchmap0001.csv";
constexpr int kNPchMapColumns = 7;

NPchMapTable* npChMapNew(NPdata* data)
{
	NPchMapTable* map = (NPchMapTable*)calloc(1, sizeof(NPchMapTable));
	if (map) {
		map->entries = (NPchMapEntry*)calloc(kNPchMapMax, sizeof(NPchMapEntry));
		map->order = (int32_t*)malloc(sizeof(int32_t) * kNPchMapMax);
		map->channels = (int32_t*)malloc(sizeof(int32_t) * kNPchMapMax);
		// One slot more than there can be channels: the last channel's range needs an end too.
		map->channelFirst = (int32_t*)malloc(sizeof(int32_t) * (kNPchMapMax + 1));
	}
	// npChMapFree takes a null or half-built table, so one exit serves every failed allocation.
	if (!map || !map->entries || !map->order || !map->channels || !map->channelFirst) {
		npChMapFree(map);
		npPostMsg(data, "err 7657 - malloc failed, npInitCh", kNPmsgErr);
		return nullptr;
	}
	map->channelFirst[0] = 0;
	return map;
}

// Frees the attribute copies but keeps the arrays. The channel count goes to 0 as well, or the
// index would still point at the dropped entries.
void npChMapClear(NPchMapTable* map)
{
	if (!map) return;
	for (int i = 0; i < map->count; i++) {
		free(map->entries[i].attribute);
		map->entries[i].attribute = nullptr;
	}
	map->count = 0;
	map->channelCount = 0;
	map->ignored = 0;
	map->skipped = 0;
}

void npChMapFree(NPchMapTable* map)
{
	if (!map) return;
	if (map->entries) npChMapClear(map);
	free(map->entries);
	free(map->order);
	free(map->channels);
	free(map->channelFirst);
	free(map);
}

// The table owns its copy of the attribute until npChMapClear. False means a full table, counted
// in ignored, or a failed copy, which is not counted.
bool npChMapAppend(NPchMapTable* map, int channel, int track, const char* attribute,
	NPdata* data)
{
	if (map->count >= kNPchMapMax) {
		map->ignored++;
		return false;
	}
	char* copy = npNewStrcpy(attribute, data);
	if (!copy) return false;
	NPchMapEntry* entry = &map->entries[map->count++];
	entry->channel_id = channel;
	entry->track = track;
	entry->attribute = copy;
	entry->reported = 0;
	int form = kNPchFormNone, offset = 0;
	npChAttributeLookup(copy, &form, &offset);
	entry->form = form;
	entry->offset = offset;
	return true;
}

// Sorts entry numbers, then notes where each distinct channel starts. Channels 5, 3, 5 give order
// 1, 0, 2, channels 3, 5 and channelFirst 0, 1, 3.
void npChMapIndex(NPchMapTable* map)
{
	int32_t* order = map->order;
	for (int i = 0; i < map->count; i++) order[i] = i;
	const NPchMapEntry* entries = map->entries;
	std::sort(order, order + map->count, [entries](int32_t a, int32_t b) {
		if (entries[a].channel_id != entries[b].channel_id)
			return entries[a].channel_id < entries[b].channel_id;
		// std::sort is not stable: comparing the entry numbers keeps entries of one channel in
		// file order.
		return a < b;
	});
	int distinct = 0;
	for (int i = 0; i < map->count; i++) {
		int channel = entries[order[i]].channel_id;
		if (distinct > 0 && map->channels[distinct - 1] == channel) continue;
		map->channels[distinct] = channel;
		map->channelFirst[distinct] = i;
		distinct++;
	}
	// The closing edge lets npChMapFind read the end of any channel as the start of the next.
	map->channelFirst[distinct] = map->count;
	map->channelCount = distinct;
}

// The range is half open and counts positions in order, not entry numbers. An unknown channel
// gives 0 to 0, which is empty.
void npChMapFind(const NPchMapTable* map, int channel, int* first, int* end)
{
	*first = *end = 0;
	if (!map || map->channelCount == 0) return;
	const int32_t* channels = map->channels;
	const int32_t* at = std::lower_bound(channels, channels + map->channelCount, channel);
	// lower_bound stops at the first channel not below the one asked for, which may be a different
	// one.
	if (at == channels + map->channelCount || *at != channel) return;
	int k = (int)(at - channels);
	*first = map->channelFirst[k];
	*end = map->channelFirst[k + 1];
}

static int npChCountColumns(const char* line, int length)
{
	int columns = 1;
	for (int i = 0; i < length; i++)
		if (line[i] == ',') columns++;
	return columns;
}

static void npChCloseFile(FILE* file)
{
	int result = fclose(file);
	if (result != 0) printf(" err 4286 - file close result: %d\n", result);
}

// One map line: channel, track and attribute are its second to fourth values.
static void npChMapLine(NPchMapTable* map, char* line, int length, NPdata* data)
{
	const char* values[kNPchMapColumns] = {nullptr};
	int count = 0;
	char* p = line;
	char* end = line + length;
	for (;;) {
		char* comma = (char*)memchr(p, ',', (size_t)(end - p));
		// Splitting in place makes each value a string of its own; the last one ends at the
		// reader's terminator.
		if (comma) *comma = '\0';
		printf("token %s\n", p);
		if (count < kNPchMapColumns) values[count] = p;
		count++;
		if (!comma) break;
		p = comma + 1;
	}
	// Two values, as in "4,12", hold no track. Three are enough: the attribute is then empty.
	if (count < 3) {
		map->skipped++;
		return;
	}
	float f;
	uint8_t b;
	int32_t channel, track;
	// Only the integer form is kept. Text without digits gives 0, and numbers past 32 bits are
	// held at the range's ends.
	npChParseValue(values[1], values[1] + strlen(values[1]), &f, &channel, &b);
	npChParseValue(values[2], values[2] + strlen(values[2]), &f, &track, &b);
	const char* attribute = count > 3 ? values[3] : "";
	if (npChMapAppend(map, channel, track, attribute, data))
		printf("Mapped track offset %d to attribute %s\n", track, attribute);
}

// Returns the number of entries, 0 for a file with just a header, or -1 with the current map
// untouched. Bindings are not renewed here; npChLoadSet calls npChSyncMap afterwards.
int npLoadChMap(const char* path, NPdata* data)
{
	data = npData(data);
	NPch* ch = &data->io.ch;
	printf("npLoadChMap %s\n", path ? path : "");
	FILE* file = npOpenFile(path, "r", data);
	if (!file) return -1;
	NPchLineReader reader;
	if (!npChLineReaderInit(&reader, file)) {
		npPostMsgAllocFailed(data, kNPchReadBlock);
		npChCloseFile(file);
		return -1;
	}
	char* line = nullptr;
	int length = 0;
	NPchMapTable* fresh = nullptr;
	// The header is checked by its column count alone, not its names.
	if (!npChReadLine(&reader, &line, &length) || npChCountColumns(line, length) != kNPchMapColumns) {
		npPostMsg(data, "err 4588 - Invalid ZorqChMap file", kNPmsgErr);
	} else {
		fresh = npChMapNew(data);
		if (fresh)
			while (npChReadLine(&reader, &line, &length)) npChMapLine(fresh, line, length, data);
	}
	int overlong = reader.overlongCount;
	npChLineReaderFree(&reader);
	npChCloseFile(file);
	if (!fresh) return -1;

	// a set loaded again replaces its map: appending would bind every property twice
	npChMapIndex(fresh);
	NPchMapTable* old = ch->map;
	ch->map = fresh;
	npChMapFree(old);
	if (overlong > 0)
		npPostMsgf(data, kNPmsgWarn, "warn 7666 - %d lines longer than %d characters skipped",
			overlong, kNPchLineCap);
	if (fresh->skipped > 0)
		npPostMsgf(data, kNPmsgWarn, "warn 7668 - %d channel map lines without a track skipped",
			fresh->skipped);
	if (fresh->ignored > 0)
		npPostMsgf(data, kNPmsgWarn, "warn 7664 - channel map full at %d entries, %d lines ignored",
			kNPchMapMax, fresh->ignored);
	return fresh->count;
}

int npChSaveMap(const char* folder, NPdata* data)
{
	data = npData(data);
	const NPchMapTable* map = data->io.ch.map;
	if (!map || map->count == 0) {
		npPostMsg(data, "warn 7661 - channel map is empty, nothing saved", kNPmsgWarn);
		return -1;
	}
	if (!folder) folder = data->io.file.csvPath;
	size_t n = strlen(folder);
	// "maps" and "maps/" give the same path; an empty folder gives the bare file name.
	const char* slash = (n > 0 && folder[n - 1] != '/') ? "/" : "";
	char path[kNPmaxPath];
	char temporary[kNPmaxPath + 8];
	snprintf(path, sizeof(path), "%s%s%s", folder, slash, kNPchMapSaveName);
	snprintf(temporary, sizeof(temporary), "%s.tmp", path);
	// the map file is replaced whole or not at all: a failed write leaves the old one
	FILE* file = npOpenFile(temporary, "w", data);
	if (!file) return -1;
	fprintf(file, "%s\n", kNPchMapHeader);
	for (int i = 0; i < map->count; i++) {
		const NPchMapEntry* e = &map->entries[i];
		// Both ids are numbered afresh from 1. Loading reads just the second to fourth columns, so
		// the others do not survive a round trip.
		fprintf(file, "%d,%d,%d,%s,%d,%d,%d\n", i + 1, e->channel_id, e->track,
			e->attribute ? e->attribute : "", 0, 0, i + 1);
	}
	// The error mark must be read before fclose ends the stream. fclose can still fail while
	// flushing, so both results count before the rename.
	bool failed = ferror(file) != 0;
	int result = fclose(file);
	if (result != 0) printf(" err 4286 - file close result: %d\n", result);
	if (failed || result != 0 || rename(temporary, path) != 0) {
		remove(temporary);
		npPostMsgf(data, kNPmsgErr, "err 7662 - cannot replace %.261s", path);
		return -1;
	}
	return 0;
}

// With channels 3 and 5, the one after 3 or 4 is 5, and after 5 comes 0, meaning none.
int npChGetChannelAfter(int channel, NPdata* data)
{
	const NPchMapTable* map = npData(data)->io.ch.map;
	if (!map || map->channelCount == 0) return 0;
	const int32_t* channels = map->channels;
	const int32_t* at = std::upper_bound(channels, channels + map->channelCount, channel);
	return at == channels + map->channelCount ? 0 : *at;
}

int npChGetChannelBefore(int channel, NPdata* data)
{
	const NPchMapTable* map = npData(data)->io.ch.map;
	if (!map || map->channelCount == 0) return 0;
	const int32_t* channels = map->channels;
	// 0 stands for no channel, so stepping back from it enters at the highest.
	if (channel == 0) return channels[map->channelCount - 1];
	const int32_t* at = std::lower_bound(channels, channels + map->channelCount, channel);
	return at == channels ? 0 : *(at - 1);
}

// The caller owns the new table until it passes it to npChMapInstall or npChMapDiscard.
NPchMapTable* npChMapStart(NPdata* data)
{
	return npChMapNew(npData(data));
}

bool npChMapAdd(NPchMapTable* map, int channel, int track, const char* attribute, NPdata* data)
{
	return map && npChMapAppend(map, channel, track, attribute ? attribute : "", npData(data));
}

// Takes ownership of the table; a null one leaves the current map in place. The bindings follow
// later, when npChTickAt sees the request and no file is loading.
void npChMapInstall(NPchMapTable* map, NPdata* data)
{
	data = npData(data);
	if (!map) return;
	npChMapIndex(map);
	NPchMapTable* old = data->io.ch.map;
	data->io.ch.map = map;
	npChMapFree(old);
	npChRequestSync(data);
}

// For a table that was not installed: freeing an installed one would leave the record pointing at
// freed memory.
void npChMapDiscard(NPchMapTable* map)
{
	npChMapFree(map);
}

int npChMapCount(NPdata* data)
{
	const NPchMapTable* map = npData(data)->io.ch.map;
	return map ? map->count : 0;
}

// The index is the file order from 0. The pointer lasts until another load or install replaces the
// map.
const NPchMapEntry* npChMapEntryAt(int index, NPdata* data)
{
	const NPchMapTable* map = npData(data)->io.ch.map;
	if (!map || index < 0 || index >= map->count) return nullptr;
	return &map->entries[index];
}

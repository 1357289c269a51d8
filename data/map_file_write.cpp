// The map saver: the globals text, and the globals, node and tag table files written under
// a temporary name and renamed into place once whole. The globals file carries the
// database password, so it is created readable by its owner only.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include "data/map_file.h"
#include "data/file_replace.h"
#include "data/csv_node_table.h"
#include "data/csv_text.h"
#include "data/map.h"
#include "scene/tag.h"
#include "core/data.h"

// Turns the live settings and tags into CSV text and puts it on disk through a temporary name.
// npSaveMapFileTemp picks the route by map type: node rows go through a writer that opens its own
// file, while globals and tag rows are formatted in a heap buffer and written here. Both routes
// leave the caller an NPfileReplace, and the final name changes hands only at npReplaceCommit, so
// several files can be prepared before one is committed. A byte count of 0 is taken as failure by
// the callers.
static const char kNPglobalsHeader[] =
	"np_globals_id,map_path,item_id,element,type,permisions,name,desc,value\n";
constexpr int kNPmapValueMax = 8192;	// the longest string setting, every quote doubled
// The space that must be left before a row is started: 8192 for the quoted value, as much again
// plus 1024 for the other columns, 17408 bytes in all.
constexpr int kNPmapRowMax = 2 * kNPmapValueMax + 1024;

// The parts are joined with no separator, so a slash between folder and name must come from
// csvPath: csv/ with demo and globals gives csv/demoglobals.csv. A path that would be cut short
// returns false.
bool npMapFilePath(char* path, int capacity, const char* prefix, int mapType, NPdata* data)
{
	data = npData(data);
	const char* name = npMapTypeName(mapType, data);
	if (!name || !prefix) return false;
	int n = snprintf(path, (size_t)capacity, "%s%s%s.csv", data->io.file.csvPath, prefix, name);
	return n > 0 && n < capacity;
}

// A string whose copy failed at start-up is null, which %s must not be given.
static const char* npText(const char* text)
{
	return text ? text : "";
}

static int64_t npWriteGlobalsText(char* buffer, int64_t capacity, NPdata* data)
{
	NPmapTables* tables = npMapTables(data);
	int64_t fill = (int64_t)sizeof(kNPglobalsHeader) - 1;
	if (!tables || capacity < fill + kNPmapRowMax) return 0;
	memcpy(buffer, kNPglobalsHeader, (size_t)fill);
	// Half the quoted limit, because quoting can double each character: 4096 quotes become 8192,
	// which with the closing zero just fills quoted.
	char value[kNPmapValueMax / 2 + 1];
	char quoted[kNPmapValueMax + 1];
	// rows 1 to the item-count row; the null row is never written
	for (int i = 1; i <= tables->globalsCount && capacity - fill >= kNPmapRowMax; i++) {
		const NPmapItem* item = &tables->globals[i];
		npMapValueToText(value, (int)sizeof(value), item);
		quoted[npCSVquoteText(quoted, value)] = '\0';
		fill += snprintf(buffer + fill, (size_t)(capacity - fill),
			"%d,\"%s\",%d,\"%s\",\"%s\",%d,\"%s\",\"%s\",\"%s\"\n", i, npText(item->mapPath),
			item->itemId, npText(item->element), npText(item->typeTag), item->permissions,
			npText(item->name), npText(item->desc), quoted);
	}
	return fill;
}

// Node has no branch here, since its writer needs a file of its own; asking for it ends in the
// error message.
int64_t npWriteMapText(char* buffer, int64_t capacity, int mapType, NPdata* data)
{
	data = npData(data);
	if (!buffer || capacity <= 0) return 0;
	if (mapType == kNPmapGlobals) return npWriteGlobalsText(buffer, capacity, data);
	if (mapType == kNPmapTag) return npWriteTagTable(buffer, capacity, nullptr, data);
	npPostMsg(data, "err 4545 - unknown mapType", kNPmsgErr);
	return 0;
}

// The node table writer opens its file itself and reports success even after a short
// write, so the file is checked: it must hold the header and every row it produced.
static int64_t npSaveNodeTableTemp(const char* path, NPfileReplace* replace, NPdata* data)
{
	if (!npReplacePrepare(replace, path, data)) return 0;
	char header[4096];
	int64_t headerLength = npCSVheader(header);
	// The difference is taken in 32 unsigned bits, so it survives the counter wrapping: 4294967290
	// before and 10 after still gives 16. The header is added separately in the size check.
	uint32_t before = (uint32_t)data->io.bytesWritten;
	int done = npWriteNodeFile(replace->temp, data);
	int64_t rows = (uint32_t)data->io.bytesWritten - before;
	struct stat st;
	bool whole = done && stat(replace->temp, &st) == 0 && st.st_size == headerLength + rows;
	if (!whole) {
		npPostMsgf(data, kNPmsgErr, "err 6111 - file write failed: %.200s: %s", path,
			done ? "the file is short of its rows" : "not written");
		npReplaceAbort(replace);
		return 0;
	}
	if (!npReplaceSync(replace, data)) return 0;
	return headerLength + rows;
}

static bool npWriteAll(FILE* file, const char* text, int64_t length)
{
	return length <= 0 || fwrite(text, 1, (size_t)length, file) == (size_t)length;
}

int64_t npSaveMapFileTemp(const char* prefix, int mapType, NPfileReplace* replace, NPdata* data)
{
	data = npData(data);
	// Cleared ahead of the early returns, so a caller may pass the record to npReplaceAbort
	// whatever happened here, as npSaveScene does.
	memset(replace, 0, sizeof(*replace));
	char path[kNPmaxPath];
	if (!npMapFilePath(path, (int)sizeof(path), prefix, mapType, data)) {
		npPostMsg(data, "err 4545 - unknown mapType", kNPmsgErr);
		return 0;
	}
	npPostMsgf(data, kNPmsgStatus, "Saving: %s", path);
	if (mapType == kNPmapNode) return npSaveNodeTableTemp(path, replace, data);
	if (mapType != kNPmapGlobals && mapType != kNPmapTag) {
		npPostMsg(data, "err 4545 - unknown mapType", kNPmsgErr);
		return 0;
	}

	char* buffer = (char*)malloc((size_t)kNPmapFileBufferSize);
	if (!buffer) {
		npPostMsgAllocFailed(data, kNPmapFileBufferSize);
		return 0;
	}
	printf("Save File: %s\n", path);
	FILE* file = npReplaceOpen(replace, path, mapType == kNPmapGlobals ? 0600 : 0666, data);
	if (!file) {
		printf("err 4215 - file open failed, cannot write file\n");
		free(buffer);
		return 0;
	}

	printf("Writing CSV...");
	int64_t total = 0;
	bool written = true;
	if (mapType == kNPmapGlobals) {
		int64_t n = npWriteMapText(buffer, kNPmapFileBufferSize, mapType, data);
		written = npWriteAll(file, buffer, n);
		total += n;
		printf(".");
	} else {
		// piece by piece: the table has a row for every labelled node, however many
		NPtagWriteCursor cursor = {};
		while (!cursor.done && written) {
			int64_t n = npWriteTagTable(buffer, kNPmapFileBufferSize, &cursor, data);
			written = npWriteAll(file, buffer, n);
			total += n;
			printf(".");
		}
	}
	printf(":)\n");
	// stdio may still hold the last block, so a full disk can show up only at the flush.
	if (!written || fflush(file) != 0) {
		npPostMsgf(data, kNPmsgErr, "err 6111 - file write failed: %.200s: %s", path, "short write");
		npReplaceAbort(replace);
		free(buffer);
		return 0;
	}
	if (total > 0) printf("Bytes Written: %lld\n", (long long)total);
	else printf("err 4316 - file write failure, zero bytes written\n");

	char head[80];
	// C requires a reposition between writing and reading the same stream. The globals header is
	// 71 bytes long, so the 79 read back reach only 8 bytes into the first row and no setting
	// value is printed.
	rewind(file);
	size_t got = fread(head, 1, 79, file);
	head[got] = '\0';
	printf("File Contents:\n%s\n", head);
	free(buffer);
	if (!npReplaceClose(replace, data)) return 0;
	npPostMsg(data, "Done writing CSV", kNPmsgStatus);
	return total;
}

int64_t npSaveMapFile(const char* prefix, int mapType, NPdata* data)
{
	data = npData(data);
	NPfileReplace replace;
	int64_t bytes = npSaveMapFileTemp(prefix, mapType, &replace, data);
	if (bytes <= 0) return 0;
	return npReplaceCommit(&replace, data) ? bytes : 0;
}

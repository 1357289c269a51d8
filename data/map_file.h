// Map files: the globals file (and the OSC map, which shares its layout), one row per map
// item, and the map saver that writes the globals, node and tag tables of a name.
#pragma once

#include <stdint.h>

struct NPdata;
struct NPfileReplace;

constexpr int64_t kNPmapFileBufferSize = 8388608;	// the text of a map file, and its read

// What reading a map file came to. Start-up writes the defaults only over a file that is
// missing or holds no rows; any other failure leaves the file for the user to look at.
enum NPmapReadStatus {
	kNPmapReadDone = 1,	// at least one row was read
	kNPmapReadMissing,
	kNPmapReadNoRows,	// empty, blank, or a header without rows
	kNPmapReadFailed
};

// csvPath + prefix + the map type's name + ".csv"; false when the type has no name or the
// path does not fit `capacity`.
bool npMapFilePath(char* path, int capacity, const char* prefix, int mapType, NPdata* data);

// Any thread: reads a map file into the items it names and returns 1 when a row was read.
// Settings belong to the main thread: elsewhere the file's text is read and handed to the
// frame, which applies it (npGlobalsUpdate), and 1 says it was handed over.
int npReadMapFile(const char* path, NPdata* data);
// Main thread: the same, giving an NPmapReadStatus.
int npReadMapFileStatus(const char* path, NPdata* data);
// Main thread: map file text already in memory. Each row is read by its map item's own type
// tag, values are kept in range, and a globals map applies the window geometry after it.
int npReadMapText(const char* text, int64_t length, NPdata* data);
// Main thread: one setting as a globals row sets it, from the row's element, type tag and
// value fields (each quoted or bare, as in the file); the window follows a geometry setting.
// True when the setting took the value; why not is reported.
bool npMapApplySetting(const char* element, const char* tag, const char* value, NPdata* data);
// The same from one text "mapPath,item,element,type,value": a globals row without its row
// number and the fields between type and value.
bool npMapApplyShortRow(const char* row, NPdata* data);
// Any thread: the whole file (at most kNPmapFileBufferSize bytes) in a new buffer the caller
// frees; an NPmapReadStatus (Done when the file was read, NoRows when it was empty).
int npMapFileReadAll(const char* path, char** text, int64_t* length, NPdata* data);

// Main thread. Writes the map of the type (35 globals, 36 node table, 37 tag table) under
// the prefix, in place of the file there; bytes written, 0 on failure (the old file kept).
int64_t npSaveMapFile(const char* prefix, int mapType, NPdata* data);
// The same, leaving the whole file under its temporary name in `replace` for
// npReplaceCommit or npReplaceAbort, so that a scene's files replace theirs together.
int64_t npSaveMapFileTemp(const char* prefix, int mapType, NPfileReplace* replace, NPdata* data);
// The text of a globals map (35), or as much of a tag table (37) as fits; its length. Any
// other type posts err 4545 and produces nothing.
int64_t npWriteMapText(char* buffer, int64_t capacity, int mapType, NPdata* data);

// Frame step, main thread: applies the map files loading workers read, in their order.
void npGlobalsUpdate(NPdata* data);
// Drops map files not yet applied; with the data record.
void npGlobalsPendingFree(NPdata* data);

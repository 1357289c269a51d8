// The file-loading pipeline: classifying a path, recognising a table from its header,
// the one file opener, and the worker that reads a table in large blocks and hands its
// whole rows to the row readers.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include "data/map.h"

struct NPdata;

constexpr int64_t kNPfileBlockSize = 8388608;	// the read block and the carry buffer
// Reads up to `size` bytes at the stream's position into `block`, as fread does (the count
// read, 0 at the end), on the loaders' crew in pieces when the file is a regular one, and
// leaves the stream after them. Loading threads only.
int64_t npFileReadBlock(FILE* file, char* block, int64_t size);
constexpr int kNPfileNameMax = 259;	// longest path npOpenFile accepts
constexpr int kNPfileExtMax = 265;	// longer extensions are never recognised

// File categories, the second result of npGetFileType.
enum {
	kNPfileCatNone = 0,
	kNPfileCatProgram = 2,
	kNPfileCatSource = 3,
	kNPfileCatImage = 4,
	kNPfileCatTable = 5,
	kNPfileCatText = 6,
	kNPfileCatData = 7,
	kNPfileCatModel = 8,
	kNPfileCatAudio = 9,
	kNPfileCatVideo = 11
};
constexpr int kNPformatCSV = 12;

// Table types, from the header line: the map types of the same tables.
enum {
	kNPtableNone = kNPmapNull,
	kNPtableGlobals = kNPmapGlobals,
	kNPtableNode = kNPmapNode,
	kNPtableTag = kNPmapTag,
	kNPtableChMap = kNPmapChannel,
	kNPtableTracks = kNPmapTrack
};

// Returns the format code of the path's extension and stores its category.
int npGetFileType(const char* path, int* category, NPdata* data);
// Returns the table type of `text`; stores the format (12 for a table, else 0) and the
// offset just past the header line.
int npGetTableType(const char* text, int64_t length, int* format, int64_t* headerEnd,
	NPdata* data);
// True when `text` begins with the header of one of the program's own tables.
bool npIsOwnTableHeader(const char* text, int64_t length);
// The one file opener; a folder is refused like a file that cannot be opened.
FILE* npOpenFile(const char* path, const char* mode, NPdata* data);
bool npIsFolder(const char* path);
// 1 when `path` names a regular file, 0 when nothing can be opened there; anything else (a
// named pipe, a device, a folder) is -1, refused with a message, without waiting on it.
// Any thread.
int npCheckRegularFile(const char* path, NPdata* data);
// Classifies the path and loads it: images as textures at once, tables on a worker.
// Tables load one after another in the order they were asked for.
int npLoadFile(const char* path, NPdata* data);
void npOpenFileDialog(NPdata* data);

// File dialogs beside the frame loop (data/file_dialog.cpp), main thread. Begin starts one
// (kinds as nposFileDialog's); what the answer does is its purpose: load the chosen file, or
// nothing beyond the dialog's own lines. The frame step acts on the answer once it is there;
// Stop ends a dialog still open at shut-down. One dialog is open at a time.
enum { kNPfileDialogLoad = 1, kNPfileDialogShow = 2 };
void npFileDialogBegin(NPdata* data, int purpose, int kind, const char* folder);
void npFileDialogStep(NPdata* data);
bool npFileDialogOpen();
void npFileDialogStop();

// One load's outcome: the table type and the rows the last chunk gave.
struct NPloadResult {
	int32_t type;
	int64_t rows;
	int32_t size;
};
// Reads a chunk of whole rows (no header) with the row reader of the table type.
int64_t npLoadChunk(const char* text, int64_t length, NPloadResult* result, NPdata* data);
// Links, selects and synchronises after a table is in; one caller at a time.
void npPostLoadSync(NPloadResult* result, NPdata* data);
// Node-table loads run one at a time: a worker holds this from its reset to its sync's end.
void npLoadSyncLock();
void npLoadSyncUnlock();

// Loading workers still running; tests and benchmarks wait for it to reach 0.
int npLoadRunning();
// Shut-down: tells every loading worker to stop after the block it is reading (workers
// still waiting for their turn read nothing) and joins them all; later loads run normally
// again.
void npLoadStopAll();

// --- block splitting -------------------------------------------------------------------
// Rows may straddle two blocks: the part after a block's last line break waits in the
// carry buffer until the next block supplies the rest of the row. The splitter works on
// memory, so the worker, tests and the fuzzer all feed it the same way.
typedef int64_t (*NPchunkProc)(const char* text, int64_t length, void* user);
struct NPblockSplit {
	char* carry;	// blockSize bytes
	int64_t carryLength;
	int64_t blockSize;
	bool dropping;	// inside a row too long for the carry: skip to its line break
	int64_t dropped;	// rows too long for the carry, never given to the reader
	int64_t rows;	// sum of what the chunks gave
	NPchunkProc chunk;
	void* user;
};
void npSplitInit(NPblockSplit* split, char* carry, int64_t blockSize, NPchunkProc chunk,
	void* user);
// The first block: rows start at `start` (just past the header line).
void npSplitFirst(NPblockSplit* split, const char* block, int64_t length, int64_t start);
void npSplitNext(NPblockSplit* split, const char* block, int64_t length);
// The end of the input: a last row without a line break goes to the reader, which takes
// it only when it is complete.
void npSplitFinish(NPblockSplit* split);

// --- steps that subsystems above the loader supply ---------------------------------------
// The loader sits below the subsystems whose steps it runs, so it calls them through these
// pointers, all filled by npInitLoadHooks at post-init. A null step is skipped.
struct NPloadHooks {
	// main thread (an image file opened by npLoadFile): texture number or 0
	int (*loadImage)(NPdata* data, const char* path);
	// loader thread, under the load lock: rows of a tag table read, or -1
	int64_t (*loadTagChunk)(const char* text, int64_t length, NPdata* data);
	// loader thread, under the load lock: joins tags to nodes and clears both ready flags
	void (*syncTags)(NPdata* data);
	// loader thread, under the load lock, after linking: has every node bound to the
	// channel map again (the channels do it in the next frame, on the main thread)
	void (*syncChMap)(NPdata* data);
	// loader thread: globals and OSC map files, which the frame applies (data/map_file.h)
	int (*readMapFile)(const char* path, NPdata* data);
	// main thread, after a globals file is read: moves and sizes the window to it
	void (*applyWindowGeometry)(NPdata* data);
	// main thread, after a load request: refreshes the tool hints
	void (*refreshHudTool)(NPdata* data);
	// main thread, around a file dialog: leaves and re-enters full screen
	void (*ctrlCommand)(int command, NPdata* data);
};
// Fills gNPloadHooks with the steps that exist; run once at post-init.
void npInitLoadHooks();
extern NPloadHooks gNPloadHooks;

// The records behind the channel hooks, shared by the files of channel/ and by its tests
// and benchmark: the sample store, the map table, the binding tables, the loader hand-off
// and the line reader both file formats use.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include "channel/channel.h"
#include "core/limits.h"

// --- sample store (channel/ch_store.cpp) ---------------------------------------------------
// Buffers are allocated the first time a load has that many tracks and kept to the end, so
// the player never reads a buffer that is being replaced. The loader and the player meet
// only in the atomics below and the player's read index: the loader never writes the row
// the player shows, and the player never moves onto the row being written.
struct NPchStore {
	float* floats[kNPchTrackMax];
	int32_t* ints[kNPchTrackMax];
	uint8_t* bytes[kNPchTrackMax];
	int32_t allocated;	// tracks that have their three buffers
	char** header;	// the track names, kNPchTrackMax + 1 slots (loader thread)
	int32_t headerCount;
	// atomics
	int32_t trackCount;	// tracks of the current load
	int32_t writeIndex;	// the next row to fill
	int32_t dataSize;	// rows of the current load, at least 1
	int32_t epoch;	// loads begun; the player resets its row when it changes
};

NPchStore* npChStoreNew(NPdata* data);
void npChStoreFree(NPchStore* store);
// Keeps the names of a header line (a copy of each); the count, at most kNPchTrackMax.
// `extra` receives the names past the limit.
int npChSaveHeader(NPchStore* store, char* line, int length, int* extra, NPdata* data);
// Gives the first `count` tracks their buffers; false when memory runs out.
bool npChCreateTracks(NPchStore* store, int count, NPdata* data);
// Starts a load of `tracks` tracks: rows from 0, data size 1, a new epoch.
void npChStoreBegin(NPchStore* store, int tracks);
// Parses a row into `row` of every track; values missing from the line are 0.
void npChStoreRow(NPchStore* store, int row, char* line, int length, int tracks);
// Publishes the row just written at `row`; returns the next row (0 after the last).
int npChStorePublish(NPchStore* store, int row);
// The three forms of one text value: the float, the decimal integer held within 32 bits,
// and that integer held within a byte.
void npChParseValue(const char* text, const char* end, float* f, int32_t* i, uint8_t* b);

// --- channel map (channel/ch_map.cpp) ------------------------------------------------------
// Entries in file order, and an index by channel: `order` lists the entries sorted by
// channel (file order within a channel), `channels` the distinct channels ascending and
// `channelFirst` where each starts in `order` (one slot more for the end).
struct NPchMapTable {
	NPchMapEntry* entries;	// kNPchMapMax
	int32_t count;
	int32_t* order;
	int32_t* channels;
	int32_t* channelFirst;
	int32_t channelCount;
	int32_t ignored;	// lines past kNPchMapMax
	int32_t skipped;	// lines without a track
};

NPchMapTable* npChMapNew(NPdata* data);
void npChMapFree(NPchMapTable* map);
void npChMapClear(NPchMapTable* map);
// Appends one entry, resolving its attribute; false when the map is full.
bool npChMapAppend(NPchMapTable* map, int channel, int track, const char* attribute,
	NPdata* data);
// Rebuilds the index by channel; run after the entries change.
void npChMapIndex(NPchMapTable* map);
// The entries of `channel` are order[*first] .. order[*end - 1].
void npChMapFind(const NPchMapTable* map, int channel, int* first, int* end);

// --- properties (channel/ch_attribute.cpp) -------------------------------------------------
// The form and the byte offset within NPnode of a property name; false when unknown.
bool npChAttributeLookup(const char* name, int* form, int* offset);

// --- bindings (channel/ch_bindings.cpp) ----------------------------------------------------
// A binding is the address of a node field and a track. The player walks `bind` only;
// `link` chains the bindings of one node (handles plus one, 0 for none), so a node's
// bindings are found without a scan and a node without any costs one look-up.
// The player streams `bind` every tick: twelve bytes a binding, the rest kept beside it.
struct __attribute__((packed)) NPchBind {
	void* field;
	int32_t track;
};
struct NPchBindLink {
	int32_t prev;
	int32_t next;
	int32_t node;	// the node's id, whose chain holds this binding
};
struct NPchBindTable {
	NPchBind* bind;
	NPchBindLink* link;
	int32_t count;
	int32_t capacity;
};
struct NPchBindings {
	NPchBindTable table[kNPchFormCount];
	int32_t* nodeFirst;	// by node id: the first binding's handle plus one
	int32_t dropped;	// bindings refused since the tables were last cleared
	uint8_t fullReported;
};

NPchBindings* npChBindingsNew(NPdata* data);
void npChBindingsFree(NPchBindings* bindings);
// The one lock of the binding tables: every change and the player's pass take it.
void npChBindLock();
void npChBindUnlock();
// Under the lock: the bindings of all tables.
int npChBindCount(const NPchBindings* bindings);

// --- player (channel/ch_player.cpp) --------------------------------------------------------
int64_t npChNowMs();
// npChTick at a given clock reading, for tests that step time themselves.
void npChTickAt(NPdata* data, int64_t nowMs);
int npChTogglePauseAt(NPdata* data, int64_t nowMs);
// Copies `row` of every bound track into its fields, under the binding lock.
void npChApplyRow(NPdata* data, int row);

// --- loader thread (channel/ch_track_loader.cpp) -------------------------------------------
NPchLoader* npChLoaderNew(NPdata* data);
// Stops the loader thread, waiting until it has let go of the data record, then frees.
void npChLoaderFree(NPchLoader* loader);
void npChLoaderStop(NPchLoader* loader);
// Loader threads that have not yet ended (tests wait for 0).
int npChLoaderAlive(NPchLoader* loader);

// --- line reader (channel/ch_line_reader.cpp) ----------------------------------------------
// Whole lines, however long (up to kNPchLineCap), ending at a line feed or a carriage
// return; empty lines are skipped, double quotes and apostrophes removed, and a last line
// without a line break is not a line.
constexpr int kNPchLineCap = 1 << 20;
constexpr int kNPchReadBlock = 1 << 16;
struct NPchLineReader {
	FILE* file;
	char* block;
	int32_t blockLength;
	int32_t blockAt;
	char* line;
	int32_t lineLength;
	int32_t lineCapacity;
	bool overlong;	// inside a line past the cap: skipped to its end
	int32_t overlongCount;
	bool failed;	// memory ran out
};
bool npChLineReaderInit(NPchLineReader* reader, FILE* file);
void npChLineReaderFree(NPchLineReader* reader);
// 1 with the next line in *line (terminated, `length` characters), 0 at the end.
int npChReadLine(NPchLineReader* reader, char** line, int* length);

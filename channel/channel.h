// Channels: track files stream into a circular sample store on a loader thread, a channel
// map says which track drives which node property for which channel, and a player copies
// the current row of every bound track into the bound node fields once per tick.
#pragma once

#include <stdint.h>

struct NPdata;
struct NPnode;

constexpr int kNPchTrackMax = 1000;	// tracks per file; the name list has one slot more
constexpr int kNPchRowMax = 65535;	// rows of the circular store; the write index wraps here
constexpr int kNPchMapMax = 50000;	// channel map entries
constexpr int kNPchBindMax = 500000;	// bindings per value form
constexpr int kNPchIntervalMs = 60;	// one row per tick
// Until a node subscribes the next tick lies a year ahead, so nothing plays.
constexpr int64_t kNPchIdleMs = 365LL * 24 * 60 * 60 * 1000;

// The value form a binding copies: a track value is kept in all three.
enum { kNPchFormFloat = 0, kNPchFormInt, kNPchFormByte, kNPchFormCount, kNPchFormNone = -1 };

// One line of the channel map; the attribute is resolved once, when the map is read.
struct NPchMapEntry {
	int32_t channel_id;
	int32_t track;
	char* attribute;	// owned
	int32_t form;	// kNPchForm..., kNPchFormNone for an unknown property
	int32_t offset;	// of the field within NPnode
	uint8_t reported;	// the unknown property has been reported
	// an unknown name is reported once for the whole map: the entry that holds `reported`
	// for every row of that name, and (on it) how many rows name it
	int32_t nameFirst;
	int32_t nameRows;
};

struct NPchStore;
struct NPchMapTable;
struct NPchBindings;
struct NPchLoader;

struct NPch {
	int32_t setNumber;	// the current channel set, from 1
	NPchStore* store;	// the samples and their indices, shared with the loader
	NPchMapTable* map;	// main thread only
	NPchBindings* bindings;	// under the binding lock
	NPchLoader* loader;	// the request hand-off and the loader's own state
	// the player (main thread); the loader reads readIndex, nobody else writes it
	int32_t readIndex;
	int32_t seenEpoch;	// the store's load count the player last reset for
	int64_t nextTick;	// milliseconds of the process clock
	int32_t interval;
	uint8_t dirty;
	uint8_t pause;
	int64_t pauseTime;	// clock of the last pause toggle
	int32_t syncRequest;	// a node table came in: rebind at the next tick
	int32_t size;
};

// Subsystem hooks.
// npChInitRecord: record defaults while the data record is built (main thread).
// npInitCh: post-init, after the globals file (main thread): the map, bindings, store and
// player, cleared.
// npChTick: the per-frame player step (main thread); rebinds after a node-table load and
// does nothing else while no track plays.
// npChShutdown: at exit (main thread): stops the loader thread.
// npChFree: releases the channel memory (main thread, from npFreeData), stopping the
// loader first.
void npChInitRecord(NPdata* data);
void npInitCh(NPdata* data);
void npChTick(NPdata* data);
// Whether the player is playing rows into bound fields, so that frames keep coming at the
// frame rate (main thread).
bool npChPlaying(NPdata* data);
// The player's next row falls due now on the scene's clock, when it was already due: a batch
// movie starts its own clock, and rows left over from the frames before it (however long
// those took) are not played one a frame to catch up. Main thread.
void npChClockRestart(NPdata* data);
void npChShutdown(NPdata* data);
void npChFree(NPdata* data);

// --- channel sets (main thread) ---------------------------------------------------------
// Loads set `setNumber` from the CSV folder: the track file streams on the loader thread,
// the map replaces the one held, and every node is bound again.
void npChLoadSet(NPdata* data);
// Writes the map as "zorqchmap0001.csv" in `folder` (the CSV folder for the command) by way
// of a temporary file and a rename; an empty map is not saved. 0, or -1 on failure.
int npChSaveMap(const char* folder, NPdata* data);
// Hands the track file to the loader thread, starting it when it is not running. The file
// is opened here, so a missing one is reported at once; 0, or -1.
int npChStartTrackLoader(const char* path, NPdata* data);
// Replaces the channel map with the file's; the map held stays when the file cannot be
// read. Entries, or -1.
int npLoadChMap(const char* path, NPdata* data);
// Toggles the pause of the player and returns the new state; resuming plays the next row
// one interval later, not every row missed meanwhile.
int npChTogglePause(NPdata* data);

// --- bindings (main thread, except npChUnsubscribeNode) ----------------------------------
// Binds the node's properties named by the map entries of its `ch_input_id`.
void npChSubscribeNode(NPnode* node, NPdata* data);
// Adds one binding of the node's property `attribute` to `track`; false when nothing bound.
bool npChMapAttribute(NPnode* node, const char* attribute, int track, NPdata* data);
// Removes every binding of a node. Node deletion calls it on the deleting thread, so it
// takes the binding lock, and costs nothing for a node without bindings.
void npChUnsubscribeNode(NPnode* node, NPdata* data);
// Clears the bindings and binds every node of every tree again, children first.
void npChSyncMap(NPdata* data);
// The post-load step of a node table (loader thread): asks the next tick to rebind, since
// the trees may only be walked where nodes are deleted, on the main thread.
void npChRequestSync(NPdata* data);

// --- the map (main thread) --------------------------------------------------------------
// The smallest channel above `channel`, or 0.
int npChGetChannelAfter(int channel, NPdata* data);
// The greatest channel below `channel` (the greatest of all for 0), or 0.
int npChGetChannelBefore(int channel, NPdata* data);
int npChMapCount(NPdata* data);
// A map made from rows read elsewhere (a database): started empty, filled entry by entry
// (false when full), then put in place of the map held, every node bound again at the next
// tick. A map started and not installed is freed with npChMapDiscard.
NPchMapTable* npChMapStart(NPdata* data);
bool npChMapAdd(NPchMapTable* map, int channel, int track, const char* attribute, NPdata* data);
void npChMapInstall(NPchMapTable* map, NPdata* data);
void npChMapDiscard(NPchMapTable* map);
// Entry `index` (0-based, in file order), or null.
const NPchMapEntry* npChMapEntryAt(int index, NPdata* data);

// Live scenes through the database. AUTO saves what changed in the scene every RATE seconds
// into a database; SYNC reads what changed there every RATE seconds and applies it at the
// next frame. Both run their statements on one database thread of their own, over a
// connection of its own, so the frame never waits on the server.
//
// Change tracking lives in two tables beside node_tbl, tag_tbl and chMap_tbl, which stay
// as a plain load and save know them:
//   sync_clock_tbl    one row: the last round's version and the next free stored id
//   sync_version_tbl  a row per stored node id: the version of the round that last wrote
//                     it, and whether that round deleted it
// A round takes the next version under the clock row's lock, so rounds of several writers
// commit in version order, and a reader that has seen version v has seen every round up to
// v. The last round wins per node; a deleted node stays deleted (a later change of it from
// another writer is dropped).
//
// Stored ids are the ids node_tbl holds. A scene saved whole keeps its own ids; nodes made
// later take ids from blocks that the clock hands out, so two writers never take the same
// id. Each program keeps a map between stored ids and its own node ids.
#pragma once

#include <stdint.h>
#include "core/os/os.h"
#include "db/db.h"

struct NPdata;
struct NPnode;

// Ids a writer takes from the clock at a time.
constexpr int kNPdbSyncIdBlock = 4096;
// Nodes the writer's scan reads in one frame: the scan of a large scene is spread over
// frames, so no frame pays for the whole scene.
constexpr int kNPdbSyncScanPerFrame = 16384;
// What the row text of a changed node costs the scan, in looks at a node: a whole save's
// first round, where every node is a row, is spread over more frames.
constexpr int kNPdbSyncRowCost = 8;
// Changes a reader applies in one frame; the rest wait for the next.
constexpr int kNPdbSyncApplyPerFrame = 16384;
constexpr double kNPdbSyncRateMin = 0.1;
constexpr double kNPdbSyncRateMax = 86400.0;

enum NPdbSyncChangeKind : uint8_t {
	kNPdbSyncChanged,	// created or changed: the row is given
	kNPdbSyncDeleted
};

// One node of a round, either way. `row` is the node's row text with stored ids.
struct NPdbSyncChange {
	int32_t storedId;
	int32_t localId;	// the writer's node; -1 on the reading side
	NPdbSyncChangeKind kind;
	int32_t recordId;	// the label's record and table
	int32_t tableId;
	char* row;	// 94 columns, no line end (kNPdbSyncChanged)
	char* title;	// the label, or null when the node shows its default label
	char* description;
	uint64_t hash;	// of the node's values when the row was taken (writer)
};

struct NPdbSyncBatch {
	NPdbSyncChange* changes;
	int32_t count;
	int32_t capacity;
	int64_t version;	// the round's version (reader: the newest one read)
	bool whole;	// the first save of a scene: every row of the database is replaced
	bool needIds;	// the writer's id block runs low: the round takes another
	const char* nodeDesc;	// the node table's columns (the sync record's copy)
	int8_t keyed;	// node_tbl has its primary key on id: 1, 0, or -1 to be looked up (and set)
	int32_t idStart;	// the new block, when one was taken
	void* result;	// reader: the stored result of the changes, rows read by the frame
	struct NPdbFuncSet* funcSet;
	unsigned int errorNumber;
	int32_t code;	// the round's result on the thread: 0, or why it failed
	char error[256];
	double seconds;	// time the thread spent on the round
};

enum NPdbSyncJob : uint8_t {
	kNPdbSyncJobNone,
	kNPdbSyncJobAttach,	// create the tables when missing, take an id block
	kNPdbSyncJobWrite,
	kNPdbSyncJobRead
};

// The state of AUTO or SYNC with one database.
struct NPdbSyncLink {
	bool on;
	char name[kNPdbNameBytes];
	double rate;	// seconds between rounds
	double due;	// nposGetTime() of the next round
	bool attached;	// the tables exist and, for a writer, an id block is held
	bool paused;	// the server went away: one message, rounds wait for it
	int64_t version;	// reader: newest version applied; writer: newest written
	int32_t rounds;
	int32_t failures;
};

// Everything AUTO and SYNC keep. Main-thread fields unless said; the job fields are
// shared with the database thread under `lock`.
struct NPdbSync {
	NPdbSyncLink autoSave;
	NPdbSyncLink syncLoad;
	// stored id <-> this program's node id, for the database both use (or, when they name
	// different databases, the one SYNC reads: AUTO then writes with its own ids)
	int32_t* localOf;	// by stored id, -1 for none
	int32_t* storedOf;	// by node id, -1 for none
	uint64_t* hashOf;	// by node id: the values last written, 0 for never
	int32_t idNext;	// next stored id of the block held, and the block's end
	int32_t idEnd;
	// deletions since the last committed round (stored ids)
	int32_t* deleted;
	int32_t deletedCount;
	int32_t deletedCapacity;
	// the writer's scan in progress
	int32_t scanNext;
	bool scanning;
	NPdbSyncBatch* building;
	int32_t wholeFloor;	// a whole save keeps the ids below it as they are
	bool wholeDone;	// the first round, which saves the whole scene, has committed
	int8_t keyed;	// what the rounds found of node_tbl's key (-1: not looked at yet)
	double lastWriteSeconds;	// thread time of the last write round, and of the last read
	double lastReadSeconds;
	double scanFrameMaxSeconds;	// the longest frame share of a scan since AUTO started
	double applySeconds;	// frame time spent on the round being applied, and the last one's
	double lastApplySeconds;
	bool idSpaceReported;
	// the reader's changes waiting to be applied, and the rows of them whose parent or far
	// end comes later in the same round
	NPdbSyncBatch* applying;
	int32_t applyNext;
	struct NPdbRow* waiting;
	int32_t waitingCount;
	int32_t waitingCapacity;
	bool applyingRows;	// removals while applying are not deletions of this program's
	int32_t changedApplied;	// of the round being applied
	int32_t deletedApplied;
	int32_t refusedApplied;
	int32_t orphansDropped;

	// the database thread
	NPosThread thread;
	bool threadStarted;
	NPosLock lock;
	NPosWake wake;
	bool stop;	// under `lock`
	NPdbSyncJob job;	// under `lock`: set by the main thread, cleared by the thread when done
	NPdbSyncJob done;	// under `lock`: the job whose result waits for the main thread
	NPdbSyncBatch* jobBatch;	// under `lock`
	char jobName[kNPdbNameBytes];
	int64_t jobVersion;	// read: changes after it; attach: the lowest id a block may start at
	char* nodeDesc;	// column descriptions for creating the tables (made on the main thread)
	char* tagDesc;
	char* chMapDesc;
	bool jobWriter;	// attach: for AUTO (tables made, ids taken) or for SYNC (tables looked for)
	NPdbSyncJob inFlight;	// main thread: the job handed over and not yet taken back
	int32_t jobIdStart;	// attach result
	int32_t jobCode;
	unsigned int jobErrorNumber;
	char jobError[256];
	NPdbHost* host;	// the thread's own connection
	int32_t size;
};

// --- the subsystem's parts (db/db_sync.cpp) ----------------------------------------------
// npdbSyncUpdate: per frame (main thread, from npdbUpdate): starts due rounds, takes the
// thread's results, applies read changes. npdbSyncShutdown: at exit (main thread): stops
// and joins the database thread, frees the record.
void npdbSyncUpdate(NPdata* data);
void npdbSyncShutdown(NPdata* data);
// The console words "auto ..." and "sync ..." (the rest of the line after the word):
// "NAME RATE", "NAME RATE SECS", "N RATE", "off", or nothing for the state.
void npdbAutoCommand(NPdata* data, const char* args);
void npdbSyncCommand(NPdata* data, const char* args);
// Node removal tells the writer, so the next round deletes the node's row (any thread that
// removes nodes; only nodes the main thread knows carry a stored id).
void npdbSyncForgetNode(NPdata* data, NPnode* node);
// A stored id for the next round to delete.
void npdbSyncForgetStored(NPdbSync* sync, int32_t stored);
// True while AUTO or SYNC has work that the frame must keep stepping.
bool npdbSyncActive(NPdata* data);
// True when a round is due, its result waits or one is being scanned or applied: the frame
// step must run (main thread), though nothing drawn may have changed yet.
bool npdbSyncWorkDue(NPdata* data);

// --- rounds on the database thread (db/db_sync_sql.cpp) ------------------------------------
// Each runs on the thread's own host and gives 0 or a code, with the server's words in
// `error`.
int npdbSyncAttach(NPdbHost* host, const char* database, const char* nodeDesc,
	const char* tagDesc, const char* chMapDesc, bool writer, int32_t idFloor, int32_t* idStart,
	char* error, int errorSize);
int npdbSyncWrite(NPdbHost* host, const char* database, NPdbSyncBatch* batch);
int npdbSyncRead(NPdbHost* host, const char* database, int64_t after, NPdbSyncBatch* batch);

// --- the scene side (db/db_sync_scene.cpp, main thread) -------------------------------------
// The values of a node that a round carries, as one number.
uint64_t npdbSyncNodeHash(NPnode* node);
// Reads up to `budget` node ids from the scan's place into the batch being built; true when
// the scan reached the end.
bool npdbSyncScan(NPdata* data, NPdbSync* sync, int budget);
// Applies up to `budget` changes of the batch from `*next`; returns the changes applied.
int npdbSyncApply(NPdata* data, NPdbSync* sync, NPdbSyncBatch* batch, int* next, int budget);

NPdbSyncBatch* npdbSyncNewBatch();
bool npdbSyncBatchAdd(NPdbSyncBatch* batch, const NPdbSyncChange* change);
void npdbSyncFreeBatch(NPdbSyncBatch* batch);

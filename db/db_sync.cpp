// AUTO and SYNC: the console words, the per-frame step that starts rounds and takes their
// results, the database thread that runs them, and the shut-down that joins it.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "db/db_sync.h"
#include "db/db_rows.h"
#include "db/db_sql.h"
#include "core/data.h"
#include "core/frame.h"
#include "data/file_load.h"
#include "data/map.h"

// --- the database thread ---------------------------------------------------------------------

static bool npdbSyncConnectionLost(unsigned int error)
{
	// The thread reports its own failed connect as 2003, so that case counts as lost here too. A
	// match makes the thread close the connection, and makes a failed write pause AUTO instead of
	// reporting a bad round.
	return error == 2006 || error == 2013 || error == 2002 || error == 2003 || error == 2055;
}

// Runs one job at a time from the single slot in the sync record. The lock is held only to pick a
// job up and to hand its result back, so the main thread never waits for the server while a job
// runs. Between those two points the batch and the host's connection belong to this thread.
static void npdbSyncThread(void* argument)
{
	NPdbSync* sync = (NPdbSync*)argument;
	nposLock(&sync->lock);
	for (;;) {
		// Sleeps until there is a job and the previous result has been taken. Without the test of
		// `done`, a new result could overwrite jobCode and jobError before npdbSyncTakeResult has
		// read them. The loop also covers wake-ups that come without a reason.
		while (!sync->stop && (sync->job == kNPdbSyncJobNone || __atomic_load_n(&sync->done, __ATOMIC_ACQUIRE) != kNPdbSyncJobNone))
			nposWait(&sync->wake, &sync->lock);
		if (sync->stop) break;
		NPdbSyncJob job = sync->job;
		NPdbSyncBatch* batch = sync->jobBatch;
		nposUnlock(&sync->lock);

		NPdbHost* host = sync->host;
		int code = 0;
		char error[256] = "";
		unsigned int errorNumber = 0;
		// Tested for each job, so a connection closed after an earlier failure is opened again
		// here and needs no retry logic elsewhere.
		if (!npdbHostConn(host) && npdbConnect(host) != 0) {
			code = 5468;
			snprintf(error, sizeof(error), "%s", "cannot connect to the server");
			errorNumber = 2003;
		} else if (job == kNPdbSyncJobAttach) {
			int32_t start = 0;
			code = npdbSyncAttach(host, sync->jobName, sync->nodeDesc, sync->tagDesc, sync->chMapDesc,
				sync->jobWriter, (int32_t)sync->jobVersion, &start, error, (int)sizeof(error));
			sync->jobIdStart = start;
			// The attach has no batch to carry an error number, so it is read from the front of
			// the text: "1146 ..." gives 1146. A text that does not begin with a number gives 0,
			// which counts neither as lost nor as dropped.
			errorNumber = (unsigned int)strtoul(error, nullptr, 10);
		} else if (job == kNPdbSyncJobWrite) {
			code = npdbSyncWrite(host, sync->jobName, batch);
			snprintf(error, sizeof(error), "%s", batch->error);
			errorNumber = batch->errorNumber;
		} else if (job == kNPdbSyncJobRead) {
			code = npdbSyncRead(host, sync->jobName, sync->jobVersion, batch);
			snprintf(error, sizeof(error), "%s", batch->error);
			errorNumber = batch->errorNumber;
		}
		// a server that went away: the next job connects anew
		if (code != 0 && npdbSyncConnectionLost(errorNumber)) npdbCloseHost(host);

		nposLock(&sync->lock);
		sync->jobCode = code;
		sync->jobErrorNumber = errorNumber;
		snprintf(sync->jobError, sizeof(sync->jobError), "%s", error);
		// Stored after the code and the text, with release order, because npdbSyncWorkDue reads
		// `done` without taking the lock.
		__atomic_store_n(&sync->done, job, __ATOMIC_RELEASE);
		sync->job = kNPdbSyncJobNone;
	}
	nposUnlock(&sync->lock);
	// The connection is closed on the thread that used it, before npdbSyncShutdown returns from
	// its join and frees the host.
	npdbCloseHost(sync->host);
}

// Returns the one sync record, creating it only when `make` is set. With `make` false a null
// result means that AUTO and SYNC were never started, which the per-frame callers treat as nothing
// to do.
static NPdbSync* npdbSyncRecord(NPdata* data, bool make)
{
	NPdbs* dbs = &data->io.db;
	if (dbs->sync || !make) return dbs->sync;
	NPdbSync* sync = (NPdbSync*)calloc(1, sizeof(NPdbSync));
	if (!sync) return nullptr;
	size_t ids = sizeof(int32_t) * (size_t)kNPnodeMax;
	sync->localOf = (int32_t*)malloc(ids);
	sync->storedOf = (int32_t*)malloc(ids);
	sync->hashOf = (uint64_t*)calloc((size_t)kNPnodeMax, sizeof(uint64_t));
	sync->host = (NPdbHost*)calloc(1, sizeof(NPdbHost));
	// All or nothing: the record is stored in `dbs->sync` only when it is complete, so other code
	// never has to test the maps or the host for null.
	if (!sync->localOf || !sync->storedOf || !sync->hashOf || !sync->host) {
		free(sync->localOf);
		free(sync->storedOf);
		free(sync->hashOf);
		free(sync->host);
		free(sync);
		npPostMsgAllocFailed(data, (long long)ids, "AUTO and SYNC", kNPallocAtSize);
		return nullptr;
	}
	// Bytes of 0xff make every int32_t -1, the mark for "no counterpart" in both maps. Zero would
	// not do, since the readers test for a negative value.
	memset(sync->localOf, 0xff, ids);
	memset(sync->storedOf, 0xff, ids);
	nposLockInit(&sync->lock, false);
	nposWakeInit(&sync->wake);
	nposLockInit(&sync->host->lock, true);
	sync->host->size = (int32_t)sizeof(NPdbHost);
	sync->host->connect = npdbConnect;
	sync->size = (int32_t)sizeof(NPdbSync);
	dbs->sync = sync;
	return sync;
}

// The thread is started once and lives until npdbSyncShutdown; switching AUTO and SYNC off leaves
// it waiting for the next job.
static bool npdbSyncStartThread(NPdata* data, NPdbSync* sync)
{
	if (sync->threadStarted) return true;
	if (!nposBeginJoinableThread(&sync->thread, npdbSyncThread, sync, "zorq-db-sync")) {
		npPostMsg(data, "err 5723 - cannot start the database thread of AUTO and SYNC", kNPmsgErr);
		return false;
	}
	sync->threadStarted = true;
	return true;
}

// Hands a job to the thread; the main thread does not touch the batch until it is done.
static void npdbSyncSubmit(NPdbSync* sync, NPdbSyncJob job, const char* name, NPdbSyncBatch* batch,
	int64_t version, bool writer)
{
	// There is only one slot, so the caller must have seen `inFlight` at none; a second submit
	// would overwrite the first. `job` is cleared by the thread when it finishes, while `inFlight`
	// stays set until the main thread has taken the result.
	nposLock(&sync->lock);
	snprintf(sync->jobName, sizeof(sync->jobName), "%s", name);
	sync->jobBatch = batch;
	sync->jobVersion = version;
	sync->jobWriter = writer;
	sync->job = job;
	sync->inFlight = job;
	nposWakeOne(&sync->wake);
	nposUnlock(&sync->lock);
}

// --- results on the main thread --------------------------------------------------------------

static void npdbSyncPause(NPdata* data, NPdbSyncLink* link, const char* word, const char* error)
{
	// Every failure is counted, but only the first one posts, so a server that stays away for many
	// rounds gives one message until npdbSyncResume clears the flag.
	link->failures++;
	if (link->paused) return;
	link->paused = true;
	npPostMsgf(data, kNPmsgErr, "err 5724 - %s %s paused, the server is not answering: %.160s - rounds go on when it is back",
		word, link->name, error);
}

static void npdbSyncResume(NPdata* data, NPdbSyncLink* link, const char* word)
{
	if (!link->paused) return;
	link->paused = false;
	npPostMsgf(data, kNPmsgDbStatus, "%s %s resumed", word, link->name);
}

static bool npdbSyncDropped(unsigned int error)
{
	return error == 1049 || error == 1146;	// unknown database, unknown table
}

// Without a successful attach `attached` stays false, and the step functions submit the attach
// again once the link is due.
static void npdbSyncTakeAttach(NPdata* data, NPdbSync* sync, bool writer, int code, unsigned int error,
	const char* text)
{
	NPdbSyncLink* link = writer ? &sync->autoSave : &sync->syncLoad;
	if (!link->on) return;
	const char* word = writer ? "AUTO" : "SYNC";
	if (code != 0) {
		// Only the reader stops here. It cannot make the missing database or table itself, so
		// trying again would not help until AUTO has run.
		if (!writer && npdbSyncDropped(error)) {
			npPostMsgf(data, kNPmsgErr, "err 5725 - SYNC %s stopped: the database has no change tracking (%.120s) - start AUTO on it first",
				link->name, text);
			link->on = false;
			return;
		}
		npdbSyncPause(data, link, word, text);
		link->due = nposGetTime() + link->rate;
		return;
	}
	npdbSyncResume(data, link, word);
	link->attached = true;
	// Due at once, so the first round follows the attach without waiting for a whole rate.
	link->due = nposGetTime();
	if (writer) {
		// The writer gets a block of stored ids to hand out: a start of 5000 gives idNext 5000 and
		// idEnd 5000 + kNPdbSyncIdBlock. The end is cut at kNPnodeMax because the id maps have
		// just that many entries.
		sync->idNext = sync->jobIdStart;
		sync->idEnd = sync->jobIdStart + kNPdbSyncIdBlock;
		if (sync->idEnd > kNPnodeMax) sync->idEnd = kNPnodeMax;
	}
}

// Settles a finished write. Only success records hashes and clears the need for a whole save; a
// failure leaves that state as it was, so the same changes are found again. The batch is freed on
// every path.
static void npdbSyncTakeWrite(NPdata* data, NPdbSync* sync, NPdbSyncBatch* batch, int code, const char* text)
{
	NPdbSyncLink* link = &sync->autoSave;
	int changed = 0, deleted = 0;
	for (int i = 0; i < batch->count; i++) (batch->changes[i].kind == kNPdbSyncDeleted ? deleted : changed)++;
	if (code == 0) {
		for (int i = 0; i < batch->count; i++) {
			const NPdbSyncChange* c = &batch->changes[i];
			if (c->kind != kNPdbSyncChanged || c->localId <= 0 || c->localId >= kNPnodeMax) continue;
			// a node removed meanwhile, or whose id went to another node, is not marked
			if (sync->storedOf[c->localId] == c->storedId) sync->hashOf[c->localId] = c->hash;
		}
		// A positive idStart means the round also fetched a new id block, which replaces what was
		// left of the old one.
		if (batch->idStart > 0) {
			sync->idNext = batch->idStart;
			sync->idEnd = batch->idStart + kNPdbSyncIdBlock;
			if (sync->idEnd > kNPnodeMax) sync->idEnd = kNPnodeMax;
		}
		if (batch->whole) sync->wholeDone = true;
		// A negative value means the round learned nothing about it, so the known value is kept.
		if (batch->keyed >= 0) sync->keyed = batch->keyed;
		link->version = batch->version;
		link->rounds++;
		npdbSyncResume(data, link, "AUTO");
		sync->lastWriteSeconds = batch->seconds;
		npPostMsgf(data, kNPmsgDbStatus, "AUTO %s round %lld: %d nodes saved, %d deleted (%.3f s)", link->name,
			(long long)batch->version, changed, deleted, batch->seconds);
	} else {
		// the changes stay unmarked, so the next round carries them; deletions go back
		for (int i = 0; i < batch->count; i++) {
			const NPdbSyncChange* c = &batch->changes[i];
			// npdbSyncStepAuto emptied the list of deletions when it filled this batch, so they
			// would be lost with the batch if they were not put back.
			if (c->kind == kNPdbSyncDeleted) npdbSyncForgetStored(sync, c->storedId);
		}
		// The job fields are read here without the lock. They hold still because the thread writes
		// them only when it finishes a job, and the next one is submitted later by this same
		// thread.
		if (npdbSyncConnectionLost(sync->jobErrorNumber) || sync->jobCode == 5468) {
			npdbSyncPause(data, link, "AUTO", text);
		} else if (npdbSyncDropped(sync->jobErrorNumber)) {
			// the database went: the next round makes it again and saves the whole scene
			npPostMsgf(data, kNPmsgErr, "err 5726 - AUTO %s: the database is gone (%.120s), it is saved whole again",
				link->name, text);
			// Clearing `attached` sends the next step back through the attach, and clearing
			// wholeDone makes the following batch a whole one.
			link->attached = false;
			sync->wholeDone = false;
			sync->keyed = -1;
		} else {
			link->failures++;
			npPostMsgf(data, kNPmsgErr, "err 5727 - AUTO %s round failed, its changes go with the next: %.160s",
				link->name, text);
		}
	}
	npdbSyncFreeBatch(batch);
}

// Either drops the batch or passes it to `applying`. The link's version moves only when the
// changes are in the scene or there were none, so a failed read is asked for again from the same
// version.
static void npdbSyncTakeRead(NPdata* data, NPdbSync* sync, NPdbSyncBatch* batch, int code, const char* text)
{
	NPdbSyncLink* link = &sync->syncLoad;
	if (code != 0 || !link->on) {
		if (link->on && npdbSyncDropped(sync->jobErrorNumber)) {
			npPostMsgf(data, kNPmsgErr, "err 5728 - SYNC %s stopped: the database was dropped (%.120s)", link->name, text);
			// Switching off ends the rounds for good, unlike a pause, after which the step keeps
			// trying at the link's rate.
			link->on = false;
		} else if (link->on) {
			npdbSyncPause(data, link, "SYNC", text);
		}
		npdbSyncFreeBatch(batch);
		return;
	}
	npdbSyncResume(data, link, "SYNC");
	sync->lastReadSeconds = batch->seconds;
	if (!batch->result || batch->count == 0) {
		link->version = batch->version;
		npdbSyncFreeBatch(batch);
		return;
	}
	// Ownership moves to `applying`. npdbSyncStepApply works through the batch over as many frames
	// as it needs, then frees it and sets the version.
	sync->applying = batch;
	sync->applyNext = 0;
	sync->changedApplied = sync->deletedApplied = sync->refusedApplied = sync->orphansDropped = 0;
	sync->applySeconds = 0;
}

// Empties the result slot under the lock, then handles the result after unlocking, so the thread
// is not held up by messages or by the loop over the changes.
static void npdbSyncTakeResult(NPdata* data, NPdbSync* sync)
{
	nposLock(&sync->lock);
	NPdbSyncJob done = __atomic_load_n(&sync->done, __ATOMIC_ACQUIRE);
	NPdbSyncBatch* batch = sync->jobBatch;
	int code = sync->jobCode;
	bool writer = sync->jobWriter;
	char text[256];
	snprintf(text, sizeof(text), "%s", sync->jobError);
	if (done != kNPdbSyncJobNone) {
		__atomic_store_n(&sync->done, kNPdbSyncJobNone, __ATOMIC_RELEASE);
		// From here the local pointer owns the batch. Were jobBatch left set, npdbSyncShutdown
		// would free the same batch again.
		sync->jobBatch = nullptr;
		sync->inFlight = kNPdbSyncJobNone;
		// The thread also waits for `done` to return to none, so clearing it has to wake the
		// thread.
		nposWakeOne(&sync->wake);
	}
	nposUnlock(&sync->lock);
	if (done == kNPdbSyncJobAttach) npdbSyncTakeAttach(data, sync, writer, code, sync->jobErrorNumber, text);
	else if (done == kNPdbSyncJobWrite) npdbSyncTakeWrite(data, sync, batch, code, text);
	else if (done == kNPdbSyncJobRead) npdbSyncTakeRead(data, sync, batch, code, text);
}

// --- the frame step ---------------------------------------------------------------------------

static void npdbSyncStepApply(NPdata* data, NPdbSync* sync)
{
	NPdbSyncBatch* batch = sync->applying;
	double start = nposGetTime();
	int before = sync->applyNext;
	npdbSyncApply(data, sync, batch, &sync->applyNext, kNPdbSyncApplyPerFrame);
	sync->applySeconds += nposGetTime() - start;
	npFrameWake();	// what was applied is drawn
	// Goes on in the next frame only if this one used its whole allowance and changes remain. At
	// full allowance a batch of two and a half times the limit takes three frames, and one of
	// exactly twice the limit ends in the second, because applyNext has then reached the count.
	if (sync->applyNext - before >= kNPdbSyncApplyPerFrame && sync->applyNext < batch->count) return;
	NPdbSyncLink* link = &sync->syncLoad;
	link->version = batch->version;
	link->rounds++;
	sync->lastApplySeconds = sync->applySeconds;
	npPostMsgf(data, kNPmsgDbStatus, "SYNC %s round %lld: %d nodes changed, %d deleted (%.3f s in the frame)",
		link->name, (long long)batch->version, sync->changedApplied, sync->deletedApplied, sync->applySeconds);
	if (sync->refusedApplied + sync->orphansDropped > 0)
		npPostMsgf(data, kNPmsgWarn, "warn 5729 - SYNC %s: %d nodes could not be made, %d had no parent or far end",
			link->name, sync->refusedApplied, sync->orphansDropped);
	npdbSyncFreeBatch(batch);
	sync->applying = nullptr;
}

// One step of the writer: attach, then scan the scene in slices over several frames, then submit
// what was found. `building` is set only while a scan is under way, and that is how the next frame
// knows to go on with it.
static void npdbSyncStepAuto(NPdata* data, NPdbSync* sync, double now)
{
	NPdbSyncLink* link = &sync->autoSave;
	if (!link->attached) {
		if (now < link->due) return;
		// The first id above all nodes in the scene. It travels to the attach in the job's version
		// field, which an attach does not need for a version; the thread casts it back to int32_t.
		int32_t idFloor = npNodeIdLast() + 1;
		sync->wholeFloor = idFloor;
		npdbSyncSubmit(sync, kNPdbSyncJobAttach, link->name, nullptr, idFloor, true);
		return;
	}
	if (!sync->building) {
		if (now < link->due) return;
		sync->building = npdbSyncNewBatch();
		// `due` has not been moved yet, so a failed allocation is tried again on the next frame.
		if (!sync->building) return;
		// Stays whole until a whole write has succeeded, so a failed first save is not followed by
		// a partial one.
		sync->building->whole = !sync->wholeDone;
		sync->scanNext = 1;
	}
	double start = nposGetTime();
	bool scanned = npdbSyncScan(data, sync, kNPdbSyncScanPerFrame);
	double spent = nposGetTime() - start;
	if (spent > sync->scanFrameMaxSeconds) sync->scanFrameMaxSeconds = spent;
	if (!scanned) return;
	NPdbSyncBatch* batch = sync->building;
	sync->building = nullptr;
	// Counted from the frame in which the scan ended, so a long scan lengthens the time between
	// rounds and rounds do not pile up.
	link->due = now + link->rate;
	// Deletions join after the scan, so nodes removed while it was running go with the same round.
	for (int i = 0; i < sync->deletedCount; i++) {
		NPdbSyncChange change = {};
		change.storedId = sync->deleted[i];
		change.localId = -1;
		change.kind = kNPdbSyncDeleted;
		if (!npdbSyncBatchAdd(batch, &change)) break;
	}
	sync->deletedCount = 0;
	// An empty round is not sent to the server, unless it is the whole save or the scan ran short
	// of ids and the write has to fetch a new block.
	if (batch->count == 0 && !batch->whole && !batch->needIds) {
		npdbSyncFreeBatch(batch);
		return;
	}
	batch->nodeDesc = sync->nodeDesc;
	batch->keyed = sync->keyed;
	npdbSyncSubmit(sync, kNPdbSyncJobWrite, link->name, batch, 0, true);
}

static void npdbSyncStepRead(NPdbSync* sync, double now)
{
	NPdbSyncLink* link = &sync->syncLoad;
	if (now < link->due) return;
	// Moved on before the submit, so an attach or a read that fails waits a full rate. A
	// successful attach sets `due` back to the present, and the first read follows it.
	link->due = now + link->rate;
	if (!link->attached) {
		npdbSyncSubmit(sync, kNPdbSyncJobAttach, link->name, nullptr, 0, false);
		return;
	}
	NPdbSyncBatch* batch = npdbSyncNewBatch();
	if (batch) npdbSyncSubmit(sync, kNPdbSyncJobRead, link->name, batch, link->version, false);
}

// The frame's entry point; the order matters. A finished result is taken first, since that frees
// the slot. A batch being applied then has the frame to itself, so no scan sees a half-applied
// round, and nothing new starts while a job is in flight.
void npdbSyncUpdate(NPdata* data)
{
	data = npData(data);
	NPdbSync* sync = npdbSyncRecord(data, false);
	if (!sync) return;
	npdbSyncTakeResult(data, sync);
	// a table load fills the trees on its worker: the scan and the applying wait for it
	if (npLoadRunning() != 0) return;
	double now = nposGetTime();
	if (sync->applying) {
		npdbSyncStepApply(data, sync);
		return;
	}
	if (sync->inFlight != kNPdbSyncJobNone) return;
	// rounds alternate: a writer's scan in progress goes on first
	if (sync->autoSave.on && (sync->building || !sync->syncLoad.on || now >= sync->autoSave.due)) {
		npdbSyncStepAuto(data, sync, now);
		// When the writer had nothing to send, the reader still gets its turn in this frame.
		if (sync->inFlight != kNPdbSyncJobNone || sync->building) return;
	}
	// With the default rates of 15 and 3.5 seconds, about four reads fit between two rounds of
	// AUTO.
	if (sync->syncLoad.on) npdbSyncStepRead(sync, now);
}

bool npdbSyncWorkDue(NPdata* data)
{
	NPdbSync* sync = npdbSyncRecord(npData(data), false);
	if (!sync) return false;
	if (sync->building || sync->applying) return true;
	if (__atomic_load_n(&sync->done, __ATOMIC_ACQUIRE) != kNPdbSyncJobNone) return true;
	// A job is with the thread and not finished, so a frame could do nothing for it, even if a
	// link is already due.
	if (sync->inFlight != kNPdbSyncJobNone) return false;
	double now = nposGetTime();
	return (sync->autoSave.on && now >= sync->autoSave.due) || (sync->syncLoad.on && now >= sync->syncLoad.due);
}

bool npdbSyncActive(NPdata* data)
{
	NPdbSync* sync = npdbSyncRecord(npData(data), false);
	// Stays true after both words are off while a batch is being applied or a job is out, because
	// frames are still needed to finish them.
	return sync && (sync->autoSave.on || sync->syncLoad.on || sync->applying || sync->inFlight);
}

// --- deletions --------------------------------------------------------------------------------

void npdbSyncForgetStored(NPdbSync* sync, int32_t stored)
{
	// Adds a stored id to the deletions of the next write. The list doubles when full, 1024 then
	// 2048 and so on, and a failed realloc leaves the old list as it was.
	if (sync->deletedCount == sync->deletedCapacity) {
		int grown = sync->deletedCapacity ? sync->deletedCapacity * 2 : 1024;
		int32_t* bigger = (int32_t*)realloc(sync->deleted, sizeof(int32_t) * (size_t)grown);
		if (!bigger) return;	// the row stays in the database; nothing else is lost
		sync->deleted = bigger;
		sync->deletedCapacity = grown;
	}
	sync->deleted[sync->deletedCount++] = stored;
}

// To be called while the node still has its id. It clears the maps, so that a later node given the
// same id starts as unsaved and without a stored row.
void npdbSyncForgetNode(NPdata* data, NPnode* node)
{
	data = npData(data);
	NPdbSync* sync = data ? data->io.db.sync : nullptr;
	if (!sync || !node || node->id <= 0 || node->id >= kNPnodeMax) return;
	int32_t stored = sync->storedOf[node->id];
	if (sync->hashOf[node->id]) sync->hashOf[node->id] = 0;
	if (stored < 0) return;
	sync->storedOf[node->id] = -1;
	// The way back is cleared only if it still leads to this node; the stored id may have been
	// given to another one since.
	if (stored < kNPnodeMax && sync->localOf[stored] == node->id) sync->localOf[stored] = -1;
	// what SYNC removes was deleted by the writer; what the user removes, AUTO deletes
	if (!sync->applyingRows && sync->autoSave.on) npdbSyncForgetStored(sync, stored);
}

// --- the console words -------------------------------------------------------------------------

static void npdbSyncShow(NPdata* data, NPdbSync* sync, bool writer)
{
	NPdbSyncLink* link = sync ? (writer ? &sync->autoSave : &sync->syncLoad) : nullptr;
	const char* word = writer ? "AUTO" : "SYNC";
	if (!link || !link->on) {
		npPostMsgf(data, kNPmsgConsole, "%s off", word);
		return;
	}
	npPostMsgf(data, kNPmsgConsole, "%s %s RATE %.1f - %d rounds, version %lld%s", word, link->name, link->rate,
		link->rounds, (long long)link->version, link->paused ? " - paused, the server is not answering" : "");
}

// "NAME RATE", "NAME RATE SECS" or "N ..." into a database name and a rate; false with
// the reason posted.
static bool npdbSyncParse(NPdata* data, const char* word, const char* args, double rateDefault,
	char* name, double* rate)
{
	char first[kNPdbNameBytes] = "";
	char second[32] = "";
	char third[32] = "";
	// The width 256 is tied to the buffer: kNPdbNameBytes must be at least 257 to hold the text
	// and its terminator.
	int n = sscanf(args, "%256s %31s %31s", first, second, third);
	// "my_zorq RATE 5" and "my_zorq 5" both give 5, "my_zorq RATE" and "my_zorq" give the default,
	// and "my_zorq x 5" gets the usage line.
	const char* rateText = n >= 3 ? third : (n == 2 ? second : nullptr);
	if (n >= 2 && strcasecmp(second, "rate") != 0 && n == 3) {
		npPostMsgf(data, kNPmsgConsole, "%s [name or #] RATE [secs] - e.g. %s my_zorq RATE %g", word, word, rateDefault);
		return false;
	}
	if (n == 2 && strcasecmp(second, "rate") == 0) rateText = nullptr;
	*rate = rateDefault;
	if (rateText) {
		char* end = nullptr;
		double value = strtod(rateText, &end);
		// The range test is written as a negated "inside", so that "nan", which strtod accepts, is
		// refused as well. Text left after the number, as in "5s", is refused through `end`.
		if (!end || *end != '\0' || !(value >= kNPdbSyncRateMin && value <= kNPdbSyncRateMax)) {
			npPostMsgf(data, kNPmsgConsole, "err 5730 - %s RATE must be %g to %g seconds: %.31s", word,
				kNPdbSyncRateMin, kNPdbSyncRateMax, rateText);
			return false;
		}
		*rate = value;
	}
	// A word of digits only is taken as a place in the database list, so a database with such a
	// name can be chosen only by its number. Place 0 is refused.
	bool digits = first[0] != '\0';
	for (const char* p = first; *p; p++) if (!isdigit((unsigned char)*p)) digits = false;
	NPdbs* dbs = &data->io.db;
	if (digits) {
		long item = strtol(first, nullptr, 10);
		if (item < 1 || item >= dbs->dbCount || !dbs->dbList[item]) {
			npPostMsgf(data, kNPmsgConsole, "item# %ld not in range: 1 - %d", item, dbs->dbCount - 1);
			return false;
		}
		snprintf(name, kNPdbNameBytes, "%s", dbs->dbList[item]->name);
	} else {
		snprintf(name, kNPdbNameBytes, "%s", first);
	}
	// The quoted form is thrown away; building it shows beforehand that the later statements can
	// quote this name.
	char quoted[kNPdbQuotedMax];
	if (!npdbValidName(name) || npdbQuoteName(quoted, sizeof(quoted), name) < 0) {
		npPostMsgf(data, kNPmsgConsole, "err 5731 - database name refused: %.64s", name);
		return false;
	}
	// Tested on the resolved name, so a protected database is refused whether it was given by name
	// or by number.
	if (npdbIsProtected(name)) {
		npPostMsgf(data, kNPmsgConsole, "err 5633 - protected database, not changed: %s", name);
		return false;
	}
	return true;
}

// The thread's connection copies the settings of the host that serves the database.
static bool npdbSyncUseHost(NPdata* data, NPdbSync* sync, const char* name)
{
	NPdbs* dbs = &data->io.db;
	NPdbItem* item = npdbGetByName(name, data);
	NPdbHost* from = item && item->host && npdbHostConn(item->host) ? item->host : npdbGetSaveHost(dbs);
	if (!from || !from->funcSet) {
		npPostMsg(data, "err 5507 - no database host connected", kNPmsgConsole);
		return false;
	}
	NPdbHost* host = sync->host;
	// The open connection is kept when address and port are unchanged. Otherwise it must be
	// closed, and that has to wait until no job is in flight, since the thread uses this host
	// without the sync lock.
	if (host->funcSet && (strcmp(host->host_ip, from->host_ip) != 0 || host->port != from->port)) {
		if (sync->inFlight != kNPdbSyncJobNone) {
			npPostMsg(data, "err 5732 - a round is still running on another host, try again in a moment", kNPmsgConsole);
			return false;
		}
		npdbCloseHost(host);
	}
	snprintf(host->db_type, sizeof(host->db_type), "%s", from->db_type);
	snprintf(host->host_ip, sizeof(host->host_ip), "%s", from->host_ip);
	snprintf(host->user, sizeof(host->user), "%s", from->user);
	snprintf(host->password, sizeof(host->password), "%s", from->password);
	host->port = from->port;
	// The function table is shared with the source host, not copied, whereas the settings above
	// are the thread's own copy.
	host->funcSet = from->funcSet;
	return true;
}

// The maps start from the scene's own ids, or from a load of the same database.
static void npdbSyncSeedMaps(NPdata* data, NPdbSync* sync, const char* name)
{
	size_t ids = sizeof(int32_t) * (size_t)kNPnodeMax;
	// Starts with no pairs and all hashes zero, so nothing counts as saved yet.
	memset(sync->localOf, 0xff, ids);
	memset(sync->storedOf, 0xff, ids);
	memset(sync->hashOf, 0, sizeof(uint64_t) * (size_t)kNPnodeMax);
	NPdbs* dbs = &data->io.db;
	NPdbItem* active = dbs->activeDB;
	if (active && active->idMap && strcmp(dbs->activeName, name) == 0) {
		for (int stored = 1; stored < kNPnodeMax; stored++) {
			int32_t local = active->idMap[stored];
			// For idMap[40] == 12 this sets localOf[40] to 12 and storedOf[12] to 40. Loaded nodes
			// that have since left the scene are skipped, so no stored id leads to an empty place.
			if (local <= 0 || local >= kNPnodeMax || !data->map.nodeID[local]) continue;
			sync->localOf[stored] = local;
			sync->storedOf[local] = stored;
		}
	}
}

static void npdbSyncBegin(NPdata* data, bool writer, const char* args)
{
	NPdbSync* sync = npdbSyncRecord(data, false);
	const char* word = writer ? "AUTO" : "SYNC";
	while (*args == ' ') args++;
	if (!*args) {
		npdbSyncShow(data, sync, writer);
		return;
	}
	// The character after "off" is tested so that a database called "offline" is still taken as a
	// name.
	if (strncasecmp(args, "off", 3) == 0 && (args[3] == '\0' || args[3] == ' ')) {
		NPdbSyncLink* link = sync ? (writer ? &sync->autoSave : &sync->syncLoad) : nullptr;
		// A job in flight or a batch being applied is not stopped; npdbSyncUpdate still takes its
		// result or finishes it. Only a scan is dropped below, since nothing of it has been sent.
		if (link) link->on = false;
		if (sync && writer && sync->building) {
			npdbSyncFreeBatch(sync->building);
			sync->building = nullptr;
		}
		npPostMsgf(data, kNPmsgConsole, "%s off", word);
		return;
	}
	char name[kNPdbNameBytes];
	double rate = 0;
	if (!npdbSyncParse(data, word, args, writer ? 15.0 : 3.5, name, &rate)) return;
	sync = npdbSyncRecord(data, true);
	if (!sync || !npdbSyncStartThread(data, sync)) return;
	NPdbSyncLink* link = writer ? &sync->autoSave : &sync->syncLoad;
	NPdbSyncLink* other = writer ? &sync->syncLoad : &sync->autoSave;
	// Giving the running database again changes only the rate and makes a round due; its maps,
	// version and attachment are kept.
	bool same = link->on && strcmp(link->name, name) == 0;
	if (!same && !npdbSyncUseHost(data, sync, name)) return;
	// Both directions share the id maps and the thread's connection, so they cannot serve two
	// databases.
	if (other->on && strcmp(other->name, name) != 0) {
		npPostMsgf(data, kNPmsgConsole, "err 5733 - AUTO and SYNC work with one database at a time: %s is %s's",
			other->name, writer ? "SYNC" : "AUTO");
		return;
	}
	if (!same) {
		// If the other direction is running, the maps already hold its pairs for this database,
		// and seeding would wipe them.
		if (!other->on) npdbSyncSeedMaps(data, sync, name);
		if (!sync->nodeDesc) sync->nodeDesc = npdbGetFieldsDesc(kNPdescTableNode, data);
		if (!sync->tagDesc) sync->tagDesc = npdbGetFieldsDesc(kNPdescTableTag, data);
		if (!sync->chMapDesc) sync->chMapDesc = npdbGetFieldsDesc(kNPdescTableChMap, data);
		if (writer) {
			sync->wholeDone = false;
			sync->keyed = -1;
			sync->deletedCount = 0;
			if (sync->building) {
				npdbSyncFreeBatch(sync->building);
				sync->building = nullptr;
			}
		}
		// Zeroing clears `attached` and the version, so the link begins with an attach and a read
		// from version 0.
		memset(link, 0, sizeof(*link));
		snprintf(link->name, sizeof(link->name), "%s", name);
	}
	link->on = true;
	link->rate = rate;
	// A due time of 0 has already passed, so the next npdbSyncUpdate can start at once.
	link->due = 0;
	npPostMsgf(data, kNPmsgConsole, "%s %s RATE %g", word, name, rate);
}

void npdbAutoCommand(NPdata* data, const char* args)
{
	npdbSyncBegin(npData(data), true, args ? args : "");
}

void npdbSyncCommand(NPdata* data, const char* args)
{
	npdbSyncBegin(npData(data), false, args ? args : "");
}

// --- shut-down ----------------------------------------------------------------------------------

void npdbSyncShutdown(NPdata* data)
{
	data = npData(data);
	NPdbSync* sync = data ? data->io.db.sync : nullptr;
	if (!sync) return;
	if (sync->threadStarted) {
		nposLock(&sync->lock);
		// Set under the lock, so the thread cannot miss it between testing `stop` and going to
		// sleep. A job already running is finished first, and the join waits for it.
		sync->stop = true;
		nposWakeAll(&sync->wake);
		nposUnlock(&sync->lock);
		nposJoinThread(&sync->thread);
		sync->threadStarted = false;
	}
	// A batch has one owner at a time: it moves from `building` to jobBatch on submit, and a read
	// batch moves on to `applying`. The three pointers therefore never name the same batch.
	npdbSyncFreeBatch(sync->building);
	npdbSyncFreeBatch(sync->applying);
	npdbSyncFreeBatch(sync->jobBatch);
	nposLockDestroy(&sync->host->lock);
	free(sync->host);
	nposWakeDestroy(&sync->wake);
	nposLockDestroy(&sync->lock);
	free(sync->nodeDesc);
	free(sync->tagDesc);
	free(sync->chMapDesc);
	free(sync->waiting);
	free(sync->deleted);
	free(sync->localOf);
	free(sync->storedOf);
	free(sync->hashOf);
	free(sync);
	// Later calls to npdbSyncUpdate or npdbSyncForgetNode find null and return at once.
	data->io.db.sync = nullptr;
}

// npLoadFile and the loading worker: images become textures at once, tables are read on
// a thread of their own in 8 MB blocks while the main thread goes on drawing.
// The worker owns its request and both blocks and frees them itself. Workers take turns in
// the order they were started; a finished one is joined when the next load starts, and
// the shut-down joins them all.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include "data/file_load.h"
#include "data/plain_load.h"
#include "data/graph_load.h"
#include "scene/node_id_map.h"
#include "core/data.h"
#include "core/os/os.h"

struct NPloadWorker;

struct NPloadRequest {
	char* path;
	FILE* file;	// already open, or null to open `path`
	NPdata* data;
	uint64_t turn;	// its place in the order the loads were asked for
	NPloadWorker* worker;
};

// A worker thread started and not yet joined.
struct NPloadWorker {
	NPosThread thread;
	NPloadWorker* next;
	int32_t finished;	// under the turns' lock: the worker has taken its last step
};

static int sLoadRunning = 0;
static int sLoadStop = 0;	// shut-down asked every worker to stop

// Loads run one after another in the order they were asked for ("-f a.csv -f b.csv" gives
// a's trees, then b's). Each worker waits for its turn before it reads anything; the
// thread that asked, usually the frame, never waits. The lock and the wake-up are the
// platform's process-long ones: nothing tears them down at exit, so a worker still
// waiting for its turn then cannot hold the exit up.
struct NPloadTurns {
	NPosLock lock;
	NPosWake wake;
	uint64_t next;	// the turn the next request gets
	uint64_t now;	// the turn of the load that may run
	NPloadWorker* workers;	// every worker not yet joined, newest first
};
static NPloadTurns sLoadTurns = {};

static void npLoadTurnWait(uint64_t turn)
{
	nposLock(&sLoadTurns.lock);
	while (sLoadTurns.now != turn) nposWait(&sLoadTurns.wake, &sLoadTurns.lock);
	nposUnlock(&sLoadTurns.lock);
}

// The worker's last touch of the turns: after it, the worker's thread only counts itself out
// and returns.
static void npLoadTurnDone(NPloadWorker* worker)
{
	nposLock(&sLoadTurns.lock);
	sLoadTurns.now++;
	worker->finished = 1;
	nposUnlock(&sLoadTurns.lock);
	nposWakeAll(&sLoadTurns.wake);
}

// Joins and frees the workers taken off the list.
static void npLoadJoinWorkers(NPloadWorker* workers)
{
	while (workers) {
		NPloadWorker* next = workers->next;
		nposJoinThread(&workers->thread);
		free(workers);
		workers = next;
	}
}

// Takes the finished workers off the list (all of them when `all`), with the lock held.
static NPloadWorker* npLoadTakeWorkers(bool all)
{
	NP_ASSERT_HELD(&sLoadTurns.lock);
	NPloadWorker* taken = nullptr;
	for (NPloadWorker** at = &sLoadTurns.workers; *at;) {
		NPloadWorker* worker = *at;
		if (all || worker->finished) {
			*at = worker->next;
			worker->next = taken;
			taken = worker;
		} else {
			at = &worker->next;
		}
	}
	return taken;
}

int npLoadRunning()
{
	return __atomic_load_n(&sLoadRunning, __ATOMIC_ACQUIRE);
}

static bool npLoadStopped()
{
	return __atomic_load_n(&sLoadStop, __ATOMIC_ACQUIRE) != 0;
}

void npLoadStopAll()
{
	NP_ASSERT_MAIN_THREAD();
	__atomic_store_n(&sLoadStop, 1, __ATOMIC_RELEASE);
	// a worker may start another load before it sees the stop: until none is left
	for (;;) {
		nposLock(&sLoadTurns.lock);
		NPloadWorker* workers = npLoadTakeWorkers(true);
		nposUnlock(&sLoadTurns.lock);
		if (!workers) break;
		npLoadJoinWorkers(workers);
	}
	__atomic_store_n(&sLoadStop, 0, __ATOMIC_RELEASE);
}

// Progress for the window: a console line at each tenth of a file of several blocks, and
// the record the HUD reads.
static void npLoadProgressStart(NPdata* data, FILE* file)
{
	NPloadProgress* p = &data->io.file.progress;
	struct stat info;
	int64_t size = (file && fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode))
		? (int64_t)info.st_size : 0;
	__atomic_store_n(&p->bytesRead, 0, __ATOMIC_RELAXED);
	__atomic_store_n(&p->bytesTotal, size, __ATOMIC_RELAXED);
	__atomic_store_n(&p->rows, 0, __ATOMIC_RELAXED);
	__atomic_store_n(&p->rowsPerSecond, 0, __ATOMIC_RELAXED);
	__atomic_store_n(&p->active, 1, __ATOMIC_RELEASE);
}

static void npLoadProgressStep(NPdata* data, int64_t bytes, int64_t rows, int* tenth)
{
	NPloadProgress* p = &data->io.file.progress;
	__atomic_store_n(&p->bytesRead, bytes, __ATOMIC_RELAXED);
	__atomic_store_n(&p->rows, rows, __ATOMIC_RELAXED);
	int64_t size = __atomic_load_n(&p->bytesTotal, __ATOMIC_RELAXED);
	if (size <= kNPfileBlockSize) return;
	int now = (int)(bytes * 10 / size);
	if (now <= *tenth || now >= 10) return;
	*tenth = now;
	npPostMsgf(data, kNPmsgStatus, "Loading: %lld of %lld MB read (%d%%), %lld rows",
		(long long)(bytes >> 20), (long long)(size >> 20), now * 10, (long long)rows);
}

static void npLoadProgressEnd(NPdata* data, int64_t bytes, int64_t rows, double seconds)
{
	NPloadProgress* p = &data->io.file.progress;
	int64_t perSecond = seconds > 0.0 ? (int64_t)((double)rows / seconds) : rows;
	__atomic_store_n(&p->bytesRead, bytes, __ATOMIC_RELAXED);
	__atomic_store_n(&p->rows, rows, __ATOMIC_RELAXED);
	__atomic_store_n(&p->rowsPerSecond, perSecond, __ATOMIC_RELAXED);
	__atomic_store_n(&p->active, 0, __ATOMIC_RELEASE);
	npPostMsgf(data, kNPmsgStatus, "Loaded %lld rows, %lld bytes in %.2f s: %lld rows per second",
		(long long)rows, (long long)bytes, seconds, (long long)perSecond);
}

struct NPloadChunkArg {
	NPloadResult* result;
	NPdata* data;
};

static int64_t npLoadChunkProc(const char* text, int64_t length, void* user)
{
	NPloadChunkArg* arg = (NPloadChunkArg*)user;
	return npLoadChunk(text, length, arg->result, arg->data);
}

// A plain table is read whole before its rows are parsed on the crew: the header decides how
// every row splits, and a quoted field may hold line breaks anywhere. The first block is in
// `block`; the text goes once the nodes are made. Returns the nodes made, or -1.
static int64_t npLoadPlainTable(FILE* file, const char* block, int64_t got, int64_t* total,
	const char* path, NPdata* data)
{
	int64_t size = __atomic_load_n(&data->io.file.progress.bytesTotal, __ATOMIC_RELAXED);
	int64_t capacity = (size > got ? size : got) + kNPfileBlockSize;
	char* text = (char*)malloc((size_t)capacity);
	if (!text) {
		npPostMsgAllocFailed(data, (long long)capacity, "the plain table text", kNPallocNamed);
		return -1;
	}
	memcpy(text, block, (size_t)got);
	int64_t length = got;
	int tenth = 0;
	npLoadProgressStep(data, length, 0, &tenth);
	while (got == kNPfileBlockSize || (got > 0 && length < size)) {
		if (npLoadStopped()) {
			npPostMsgf(data, kNPmsgWarn, "warn 5933 - shutting down: the load of %.200s "
				"stopped after %lld bytes", path, (long long)length);
			free(text);
			*total = length;
			return -1;
		}
		if (capacity - length < kNPfileBlockSize) {
			int64_t grown = capacity * 2;
			char* bigger = (char*)realloc(text, (size_t)grown);
			if (!bigger) {
				npPostMsgAllocFailed(data, (long long)grown, "the plain table text", kNPallocNamed);
				free(text);
				*total = length;
				return -1;
			}
			text = bigger;
			capacity = grown;
		}
		got = npFileReadBlock(file, text + length, kNPfileBlockSize);
		if (got <= 0) break;
		length += got;
		npLoadProgressStep(data, length, 0, &tenth);
	}
	*total = length;
	int64_t made = npPlainLoadText(text, length, path, data);
	free(text);
	return made;
}

// The worker's last step on every road out: its buffers go, and it no longer counts as running.
// A load that makes nodes takes its turn and the sort order starts afresh; the frame sees
// that a load is running.
static void npLoadNodesBegin(NPdata* data)
{
	npLoadSyncLock();
	npMapSortReset(data);
	npFileSetLoading(&data->io.file, 1);
}

static void npLoadEnd(NPloadRequest* request, char* block, char* carry, NPloadResult* result)
{
	NPloadWorker* worker = request->worker;
	free(block);
	free(carry);
	free(result);
	npNodeLoadEnd(request->data);
	free(request->path);
	free(request);
	npLoadTurnDone(worker);
	__atomic_sub_fetch(&sLoadRunning, 1, __ATOMIC_RELEASE);
}

static void npLoadFileThread(void* argument)
{
	NPloadRequest* request = (NPloadRequest*)argument;
	NPdata* data = request->data;
	npNodeLoadBegin(data);	// nodes deleted from now on wait for the load to end
	npLoadTurnWait(request->turn);
	if (npLoadStopped()) {
		if (request->file) fclose(request->file);
		npLoadEnd(request, nullptr, nullptr, nullptr);
		return;
	}
	double start = nposGetTime();

	NPloadResult* result = (NPloadResult*)calloc(1, sizeof(NPloadResult));
	char* block = (char*)malloc((size_t)kNPfileBlockSize);
	char* carry = (char*)malloc((size_t)kNPfileBlockSize);
	bool ready = true;
	if (!block || !carry) {
		npPostMsg(data, "err 1014 - malloc failed kNPfileBlockSize", kNPmsgErr);
		npPostMsgAllocFailed(data, kNPfileBlockSize, nullptr, kNPallocAtSize);
		npPostMsgAllocFailed(data, (long long)kNPfileBlockSize * (!block + !carry),
			"the table reading blocks", kNPallocNamed);
		ready = false;
	}
	if (!result) {
		npPostMsgAllocFailed(data, (long long)sizeof(NPloadResult), "the load result",
			kNPallocDefault | kNPallocNamed);
		ready = false;
	}
	NPloadResult scratch = {};	// the summary still needs a type when the record is missing
	NPloadResult* res = result ? result : &scratch;
	res->size = (int32_t)sizeof(NPloadResult);

	FILE* file = request->file;
	if (ready && !file) {
		npPostMsgf(data, kNPmsgStatus, "File Open: %s", request->path);
		file = npOpenFile(request->path, "r", data);
		if (!file) {
			npPostMsg(data, "err 4988 - cannot open file", kNPmsgErr);
			npLoadEnd(request, block, carry, result);
			return;
		}
	}

	int64_t total = 0;
	int64_t rows = 0;
	int64_t skipped = 0;
	bool nodeTable = false;
	bool progress = false;
	if (ready) {
		int64_t got = npFileReadBlock(file, block, kNPfileBlockSize);
		total += got;
		int format = 0;
		int64_t headerEnd = 0;
		if (got <= 0) {
			printf(" warn 7218 - empty file\n");
		} else if (npGraphIsGraphml(request->path) || npPlainIsTable(block, got, request->path)) {
			// a user's own table or graph: read by its own reader, made as a node table
			res->type = kNPtableNode;
			nodeTable = true;
			npLoadNodesBegin(data);
			progress = true;
			npLoadProgressStart(data, file);
			int64_t made = npGraphIsGraphml(request->path)
				? npGraphLoadGraphml(file, block, got, &total, data)
				: npLoadPlainTable(file, block, got, &total, request->path, data);
			rows = made > 0 ? made : 0;
		} else if ((res->type = npGetTableType(block, got, &format, &headerEnd, data)) == 0) {
			npPostMsg(data, "err 4977 - unknown data type", kNPmsgErr);
		} else if (res->type == kNPtableGlobals) {
			fclose(file);
			if (gNPloadHooks.readMapFile) gNPloadHooks.readMapFile(request->path, data);
			npLoadEnd(request, block, carry, result);
			return;
		} else {
			if (res->type == kNPtableNode) {
				nodeTable = true;
				npLoadNodesBegin(data);
			}
			NPloadChunkArg arg = {res, data};
			NPblockSplit split;
			int tenth = 0;
			progress = true;
			npLoadProgressStart(data, file);
			npSplitInit(&split, carry, kNPfileBlockSize, npLoadChunkProc, &arg);
			npSplitFirst(&split, block, got, headerEnd);
			npLoadProgressStep(data, total, split.rows, &tenth);
			while (got == kNPfileBlockSize) {
				if (npLoadStopped()) {
					npPostMsgf(data, kNPmsgWarn, "warn 5933 - shutting down: the load of %.200s "
						"stopped after %lld bytes", request->path, (long long)total);
					break;
				}
				got = npFileReadBlock(file, block, kNPfileBlockSize);
				if (got <= 0) {
					printf(" warn 7218 - empty file\n");
					break;
				}
				total += got;
				npSplitNext(&split, block, got);
				npLoadProgressStep(data, total, split.rows, &tenth);
			}
			npSplitFinish(&split);
			rows = split.rows;
			skipped = split.dropped + (nodeTable ? data->map.loadRowSkipped : 0);
		}
	}

	if (file) {
		int closed = fclose(file);
		if (closed != 0) printf(" err 4286 - file close result: %d\n", closed);
	}
	printf("Total Bytes: %lld\n", (long long)total);
	if (res->type == kNPtableNode) printf("Total Nodes: %lld\n", (long long)rows);
	else if (res->type == kNPtableTag) printf("Total Tags: %lld\n", (long long)rows);
	else printf("Total Rows: %lld\n", (long long)rows);
	// each kind of bad row is shown a few times per chunk; this is the whole count
	if (skipped > 0) npPostMsgf(data, kNPmsgWarn, "warn 4258 - rows skipped: %lld",
		(long long)skipped);
	if (nodeTable && data->map.loadLimitRefused > 0)
		npPostMsgf(data, kNPmsgErr, "err 2442 - the limit of %d nodes was reached: %lld rows "
			"not loaded", kNPnodeMax, (long long)data->map.loadLimitRefused);
	npPostMsgf(data, kNPmsgStatus, "load time: %f secs", nposGetTime() - start);
	if (progress) npLoadProgressEnd(data, total, rows, nposGetTime() - start);

	double syncStart = nposGetTime();
	npPostLoadSync(res, data);
	npPostMsgf(data, kNPmsgStatus, "sync time: %f secs", nposGetTime() - syncStart);
	if (gNPloadHooks.refreshHudTool) gNPloadHooks.refreshHudTool(data);

	if (nodeTable) {
		npFileSetLoading(&data->io.file, 0);
		npLoadSyncUnlock();
	}
	npLoadEnd(request, block, carry, result);
}

static bool npStartLoadWorker(const char* path, FILE* file, NPdata* data)
{
	nposLock(&sLoadTurns.lock);
	NPloadWorker* finished = npLoadTakeWorkers(false);
	nposUnlock(&sLoadTurns.lock);
	npLoadJoinWorkers(finished);

	NPloadRequest* request = (NPloadRequest*)calloc(1, sizeof(NPloadRequest));
	NPloadWorker* worker = (NPloadWorker*)calloc(1, sizeof(NPloadWorker));
	size_t length = strlen(path);
	char* copy = (char*)malloc(length + 1);
	if (!request || !worker || !copy) {
		npPostMsg(data, "err 1010 - malloc failed default", kNPmsgErr);
		free(request);
		free(worker);
		free(copy);
		if (file) fclose(file);
		return false;
	}
	memcpy(copy, path, length + 1);
	request->path = copy;
	request->file = file;
	request->data = data;
	request->worker = worker;
	__atomic_add_fetch(&sLoadRunning, 1, __ATOMIC_ACQ_REL);
	// the turn is taken and the thread started under one lock, so a turn that never gets
	// its thread is given back before anyone takes the next one
	nposLock(&sLoadTurns.lock);
	request->turn = sLoadTurns.next++;
	bool started = nposBeginJoinableThread(&worker->thread, npLoadFileThread, request, "zorq-load");
	if (started) {
		worker->next = sLoadTurns.workers;
		sLoadTurns.workers = worker;
	} else {
		sLoadTurns.next--;
	}
	nposUnlock(&sLoadTurns.lock);
	if (!started) {
		free(worker);
		__atomic_sub_fetch(&sLoadRunning, 1, __ATOMIC_RELEASE);
		npPostMsg(data, "err 4990 - cannot start loading thread", kNPmsgErr);
		if (file) fclose(file);
		free(copy);
		free(request);
		return false;
	}
	return true;
}

int npLoadFile(const char* path, NPdata* data)
{
	data = npData(data);
	if (!path) path = "";
	// a folder is never a file to load, whatever its name: it fails to open, as a file
	// that is not there does
	if (npIsFolder(path)) {
		npOpenFile(path, "r", data);
		npPostMsg(data, "err 4988 - cannot open file", kNPmsgErr);
		return 0;
	}
	int category = kNPfileCatNone;
	npGetFileType(path, &category, data);
	switch (category) {
	case kNPfileCatImage: {
		NPnode* node = data->map.currentNode;
		int texture = gNPloadHooks.loadImage ? gNPloadHooks.loadImage(data, path) : 0;
		if (texture && node) npSetNodeElement(node, kNPnodeElementTextureID, texture, data);
		break;
	}
	case kNPfileCatTable:
	case kNPfileCatText:	// a .txt may be a plain table: its first line tells
		npStartLoadWorker(path, nullptr, data);
		break;
	case kNPfileCatData:	// GraphML reads like a table; other XML and JSON are not loaded
		if (npGraphIsGraphml(path)) npStartLoadWorker(path, nullptr, data);
		else npPostMsg(data, "err 4989 - File type not supported", kNPmsgErr);
		break;
	case kNPfileCatModel:
		break;
	default:
		npPostMsg(data, "err 4989 - File type not supported", kNPmsgErr);
		break;
	}
	return 0;
}

// The track loader thread. A channel set is handed to it as a request (an open file and
// its path) that it takes under the loader lock, so no other thread ever touches the file
// it reads. It streams rows into the store ahead of the player, waits while the next row
// to fill is the one shown, streams a file of a full store's length again and again, and
// ends when a shorter file has been read and no request waits. A thread that has ended is
// joined by the next start, or by the stop.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "channel/ch_internal.h"
#include "core/data.h"
#include "core/os/os.h"
#include "data/file_load.h"

struct NPchLoader {
	NPdata* data;
	FILE* pendingFile;	// under the lock
	char pendingPath[kNPmaxPath];
	int32_t running;	// under the lock: a thread takes the requests
	NPosThread thread;	// under the lock: the last thread started,
	int32_t joinable;	// not yet joined
	// atomics
	int32_t pending;	// a request waits: the thread leaves the file it reads
	int32_t alive;	// threads that have not yet let go of the data record
	int32_t stop;
};

struct NPchTrackJob {
	FILE* file;
	char path[kNPmaxPath];
};

static NPosLock sNPchLoaderLock;

NPchLoader* npChLoaderNew(NPdata* data)
{
	NPchLoader* loader = (NPchLoader*)calloc(1, sizeof(NPchLoader));
	if (!loader) {
		npPostMsg(data, "err 7657 - malloc failed, npInitCh", kNPmsgErr);
		return nullptr;
	}
	loader->data = data;
	return loader;
}

void npChLoaderStop(NPchLoader* loader)
{
	if (!loader) return;
	__atomic_store_n(&loader->stop, 1, __ATOMIC_RELEASE);
	nposLock(&sNPchLoaderLock);
	NPosThread thread = loader->thread;
	bool joinable = loader->joinable;
	loader->joinable = 0;
	nposUnlock(&sNPchLoaderLock);
	// the thread takes the lock to see the stop: it is joined without it
	if (joinable) nposJoinThread(&thread);
	nposLock(&sNPchLoaderLock);
	FILE* pending = loader->pendingFile;
	loader->pendingFile = nullptr;
	__atomic_store_n(&loader->pending, 0, __ATOMIC_RELEASE);
	nposUnlock(&sNPchLoaderLock);
	if (pending) fclose(pending);
}

void npChLoaderFree(NPchLoader* loader)
{
	if (!loader) return;
	npChLoaderStop(loader);
	free(loader);
}

int npChLoaderAlive(NPchLoader* loader)
{
	return loader ? __atomic_load_n(&loader->alive, __ATOMIC_ACQUIRE) : 0;
}

static bool npChLoaderInterrupted(NPchLoader* loader)
{
	return __atomic_load_n(&loader->stop, __ATOMIC_ACQUIRE)
		|| __atomic_load_n(&loader->pending, __ATOMIC_ACQUIRE);
}

// The next request, or false (clearing the running mark) when none waits.
static bool npChLoaderTake(NPchLoader* loader, NPchTrackJob* job)
{
	nposLock(&sNPchLoaderLock);
	bool taken = !__atomic_load_n(&loader->stop, __ATOMIC_ACQUIRE) && loader->pendingFile;
	if (taken) {
		job->file = loader->pendingFile;
		snprintf(job->path, sizeof(job->path), "%s", loader->pendingPath);
		loader->pendingFile = nullptr;
		__atomic_store_n(&loader->pending, 0, __ATOMIC_RELEASE);
	} else {
		loader->running = 0;
	}
	nposUnlock(&sNPchLoaderLock);
	return taken;
}

static void npChCloseTrack(FILE* file)
{
	int result = fclose(file);
	if (result != 0) printf(" err 4286 - file close result: %d\n", result);
}

// Reads one track file into the store; returns when it has been read (a short file), when
// a new request or the stop comes, or when the file cannot be read again for the next lap.
static void npChStreamTrack(NPchLoader* loader, NPchTrackJob* job)
{
	NPdata* data = loader->data;
	NPch* ch = &data->io.ch;
	NPchStore* store = ch->store;
	NPchLineReader reader;
	if (!npChLineReaderInit(&reader, job->file)) {
		npPostMsgAllocFailed(data, kNPchReadBlock);
		return;
	}
	char* line = nullptr;
	int length = 0;
	int overlong = 0;
	if (!npChReadLine(&reader, &line, &length)) {
		npChLineReaderFree(&reader);
		return;
	}
	int extra = 0;
	int tracks = npChSaveHeader(store, line, length, &extra, data);
	if (extra > 0)
		npPostMsgf(data, kNPmsgWarn, "warn 7665 - %d track names past the first %d ignored", extra,
			kNPchTrackMax);
	// the buffers stay once made; a load only adds those of tracks no load had before
	if (!npChCreateTracks(store, tracks, data)) {
		npChLineReaderFree(&reader);
		return;
	}
	npChStoreBegin(store, tracks);

	int row = 0;
	bool filled = false;
	while (!npChLoaderInterrupted(loader)) {
		if (!npChReadLine(&reader, &line, &length)) {
			if (!filled) break;	// read to its end; the rows stay and keep playing
			printf("LOOPING AT END OF TRACK\n");
			overlong += reader.overlongCount;
			npChLineReaderFree(&reader);
			npChCloseTrack(job->file);
			job->file = npOpenFile(job->path, "r", data);
			if (!job->file) return;
			if (!npChLineReaderInit(&reader, job->file)) {
				npPostMsgAllocFailed(data, kNPchReadBlock);
				return;
			}
			if (!npChReadLine(&reader, &line, &length)) break;	// the header again
			continue;
		}
		// the row the player shows is never written; the player moves on every tick
		bool waited = false;
		while (row == __atomic_load_n(&ch->readIndex, __ATOMIC_ACQUIRE)) {
			if (npChLoaderInterrupted(loader)) {
				waited = true;
				break;
			}
			nposSleep(0.01);
		}
		if (waited) break;
		npChStoreRow(store, row, line, length, tracks);
		row = npChStorePublish(store, row);
		if (row == 0) filled = true;
	}
	overlong += reader.overlongCount;
	npChLineReaderFree(&reader);
	if (overlong > 0)
		npPostMsgf(data, kNPmsgWarn, "warn 7666 - %d lines longer than %d characters skipped",
			overlong, kNPchLineCap);
}

static void npChLoaderMain(void* argument)
{
	NPchLoader* loader = (NPchLoader*)argument;
	NPdata* data = loader->data;
	NPchTrackJob job;
	while (npChLoaderTake(loader, &job)) {
		npChStreamTrack(loader, &job);
		if (job.file) npChCloseTrack(job.file);
	}
	npPostMsg(data, "..npCircularBufferLoadLoop exit", kNPmsgStatus);
	// the last touch of the loader record: after this it may be freed
	__atomic_sub_fetch(&loader->alive, 1, __ATOMIC_RELEASE);
}

int npChStartTrackLoader(const char* path, NPdata* data)
{
	data = npData(data);
	NPchLoader* loader = data->io.ch.loader;
	if (!loader || !data->io.ch.store) return -1;
	FILE* file = npOpenFile(path, "r", data);
	if (!file) return -1;
	nposLock(&sNPchLoaderLock);
	FILE* replaced = loader->pendingFile;	// a request the thread had not yet taken
	loader->pendingFile = file;
	snprintf(loader->pendingPath, sizeof(loader->pendingPath), "%s", path);
	__atomic_store_n(&loader->pending, 1, __ATOMIC_RELEASE);
	bool start = !loader->running;
	bool started = false;
	FILE* unused = nullptr;
	if (start) {
		// the thread before has let the lock go for the last time: it is only ending
		if (loader->joinable) nposJoinThread(&loader->thread);
		loader->joinable = 0;
		loader->running = 1;
		__atomic_add_fetch(&loader->alive, 1, __ATOMIC_ACQ_REL);
		started = nposBeginJoinableThread(&loader->thread, npChLoaderMain, loader, "zorq-chload");
		if (started) {
			loader->joinable = 1;
		} else {
			loader->running = 0;
			unused = loader->pendingFile;
			loader->pendingFile = nullptr;
			__atomic_store_n(&loader->pending, 0, __ATOMIC_RELEASE);
			__atomic_sub_fetch(&loader->alive, 1, __ATOMIC_RELEASE);
		}
	}
	nposUnlock(&sNPchLoaderLock);
	if (replaced) fclose(replaced);
	if (!start) return 0;
	if (!started) {
		if (unused) fclose(unused);
		npPostMsg(data, "err 7667 - cannot start the track loading thread", kNPmsgErr);
		return -1;
	}
	npPostMsg(data, "..track loading thread has started", kNPmsgStatus);
	return 0;
}

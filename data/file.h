// The file record: the program's folders and the flags shared with the loading threads.
#pragma once

#include <stdint.h>
#include "core/limits.h"

// The table load in progress, for the window to show: written by the loading worker, read
// by the frame (the HUD), each field on its own through npLoadProgressRead.
struct NPloadProgress {
	int32_t active;	// 1 while a table is being read
	int64_t bytesRead;
	int64_t bytesTotal;	// the file's size, 0 when it cannot be told
	int64_t rows;	// rows read so far
	int64_t rowsPerSecond;	// set when the load ends; 0 while it runs
};

struct NPfile {
	// a node table is being read; written by loader threads, read by the frame update,
	// so only through npFileLoading / npFileSetLoading
	int32_t loading;
	uint8_t saving;
	char appPath[kNPmaxPath];
	// the user data folder (usr/ beside the executable, or the XDG data folder): csv/,
	// images/ and gitviz/ are in it
	char usrPath[kNPmaxPath];
	char csvPath[kNPmaxPath];
	char imagePath[kNPmaxPath];
	char mapPath[kNPmaxPath];
	char userPath[kNPmaxPath];
	// map files loading workers read, for the frame to apply (data/globals_file.cpp)
	struct NPmapPending* mapPending;
	NPloadProgress progress;
	int32_t size;
};

// Record defaults while the data record is built (main thread).
void npInitFile(struct NPdata* data);

// Release on the loader's side pairs with acquire in the frame: once the frame sees the
// flag down, every node the loader built is visible to it.
inline int npFileLoading(const NPfile* file)
{
	return __atomic_load_n(&file->loading, __ATOMIC_ACQUIRE);
}
inline void npFileSetLoading(NPfile* file, int loading)
{
	__atomic_store_n(&file->loading, loading, __ATOMIC_RELEASE);
}

// A consistent enough copy for drawing: each field is read atomically.
inline void npLoadProgressRead(const NPfile* file, NPloadProgress* out)
{
	const NPloadProgress* p = &file->progress;
	out->active = __atomic_load_n(&p->active, __ATOMIC_ACQUIRE);
	out->bytesRead = __atomic_load_n(&p->bytesRead, __ATOMIC_RELAXED);
	out->bytesTotal = __atomic_load_n(&p->bytesTotal, __ATOMIC_RELAXED);
	out->rows = __atomic_load_n(&p->rows, __ATOMIC_RELAXED);
	out->rowsPerSecond = __atomic_load_n(&p->rowsPerSecond, __ATOMIC_RELAXED);
}

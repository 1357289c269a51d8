// The file record: the program's folders and the flags shared with the loading threads.
#pragma once

#include <stdint.h>
#include "core/limits.h"

struct NPfile {
	// a node table is being read; written by loader threads, read by the frame update,
	// so only through npFileLoading / npFileSetLoading
	int32_t loading;
	uint8_t saving;
	char appPath[kNPmaxPath];
	char csvPath[kNPmaxPath];
	char imagePath[kNPmaxPath];
	char mapPath[kNPmaxPath];
	char userPath[kNPmaxPath];
	// map files loading workers read, for the frame to apply (data/globals_file.cpp)
	struct NPmapPending* mapPending;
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

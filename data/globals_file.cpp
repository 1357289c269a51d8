// The globals file "zorqglobals.csv": read at every start, written with the defaults at the
// first, and map files read by loading workers handed to the frame, since the settings
// they carry (the window above all) belong to the main thread.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "data/file_replace.h"
#include "data/map_file.h"
#include "data/map.h"
#include "core/data.h"
#include "core/os/os.h"

// A map file a loading worker read, waiting for the frame.
struct NPmapPending {
	NPmapPending* next;
	char* text;
	int64_t length;
};

void npInitGlobals(NPdata* data)
{
	data = npData(data);
	// what saves killed half-way left in the folders the program writes
	NPfile* file = &data->io.file;
	npReplaceRemoveStale(file->csvPath, data);
	if (strcmp(file->imagePath, file->csvPath) != 0) npReplaceRemoveStale(file->imagePath, data);
	npInitMapItems(data);
	char path[kNPmaxPath];
	if (!npMapFilePath(path, (int)sizeof(path), "zorq", kNPmapGlobals, data)) return;
	int status = npReadMapFileStatus(path, data);
	if (status == kNPmapReadDone) {
		printf("Loaded %s\n\n", path);
		return;
	}
	// a file that is there but cannot be read may be the user's only copy of the settings
	if (status == kNPmapReadFailed) {
		printf("err 6120 - globals file not read, left as it is: %s\n\n", path);
		return;
	}
	if (npSaveMapFile("zorq", kNPmapGlobals, data) > 0) printf("Saved %s\n\n", path);
}

int npReadMapFile(const char* path, NPdata* data)
{
	data = npData(data);
	if (nposIsMainThread()) return npReadMapFileStatus(path, data) == kNPmapReadDone ? 1 : 0;
	NPmapPending* pending = (NPmapPending*)calloc(1, sizeof(NPmapPending));
	if (!pending) {
		npPostMsgAllocFailed(data, (long long)sizeof(NPmapPending));
		return 0;
	}
	if (npMapFileReadAll(path, &pending->text, &pending->length, data) != kNPmapReadDone) {
		free(pending);
		return 0;
	}
	NPmapPending** head = &data->io.file.mapPending;
	NPmapPending* top = __atomic_load_n(head, __ATOMIC_RELAXED);
	do {
		pending->next = top;
	} while (!__atomic_compare_exchange_n(head, &top, pending, true, __ATOMIC_RELEASE,
		__ATOMIC_RELAXED));
	return 1;
}

// The newest is on top: turned over, the files apply in the order they were read.
static NPmapPending* npTakePending(NPdata* data)
{
	NPmapPending* list = __atomic_exchange_n(&data->io.file.mapPending, (NPmapPending*)nullptr,
		__ATOMIC_ACQUIRE);
	NPmapPending* ordered = nullptr;
	while (list) {
		NPmapPending* next = list->next;
		list->next = ordered;
		ordered = list;
		list = next;
	}
	return ordered;
}

void npGlobalsUpdate(NPdata* data)
{
	data = npData(data);
	if (!__atomic_load_n(&data->io.file.mapPending, __ATOMIC_RELAXED)) return;
	for (NPmapPending* p = npTakePending(data); p;) {
		NPmapPending* next = p->next;
		npReadMapText(p->text, p->length, data);
		free(p->text);
		free(p);
		p = next;
	}
}

void npGlobalsPendingFree(NPdata* data)
{
	data = npData(data);
	if (!data) return;
	for (NPmapPending* p = npTakePending(data); p;) {
		NPmapPending* next = p->next;
		free(p->text);
		free(p);
		p = next;
	}
}

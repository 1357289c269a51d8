// Folder trees of images to textures. Saved scenes store texture numbers, so the numbers
// must come out the same on every run: each folder is taken in name order (a directory
// listing comes in no order at all), and the program's own screenshots and thumbnails,
// which grow in number as it runs, are never numbered. The walk keeps its folders on the
// heap and enters none twice, so a symbolic link back up the tree cannot loop.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include "core/data.h"
#include "core/os/os.h"
#include "data/file_load.h"
#include "render/texture.h"

// --- the set of files and folders met, by device and inode --------------------------------
static uint64_t npSeenHash(uint64_t device, uint64_t inode)
{
	uint64_t h = inode * 0x9E3779B97F4A7C15ull ^ device * 0xC2B2AE3D27D4EB4Full;
	return h ^ (h >> 31);
}

void npTextureSeenStart(NPtextureSeen* seen)
{
	npTextureSeenEnd(seen);
	const int capacity = 1024;
	seen->keys = (uint64_t*)calloc((size_t)capacity * 2, sizeof(uint64_t));
	seen->capacity = seen->keys ? capacity : 0;
}

void npTextureSeenEnd(NPtextureSeen* seen)
{
	free(seen->keys);
	seen->keys = nullptr;
	seen->count = 0;
	seen->capacity = 0;
}

// Slot of the key, or of the empty slot where it would go. No file has inode 0.
static uint64_t* npSeenSlot(uint64_t* keys, int capacity, uint64_t device, uint64_t inode)
{
	uint64_t mask = (uint64_t)capacity - 1;
	for (uint64_t i = npSeenHash(device, inode) & mask;; i = (i + 1) & mask) {
		uint64_t* slot = keys + 2 * i;
		if (slot[1] == 0 || (slot[0] == device && slot[1] == inode)) return slot;
	}
}

static bool npSeenGrow(NPtextureSeen* seen)
{
	int capacity = seen->capacity * 2;
	uint64_t* keys = (uint64_t*)calloc((size_t)capacity * 2, sizeof(uint64_t));
	if (!keys) return false;
	for (int i = 0; i < seen->capacity; i++) {
		const uint64_t* old = seen->keys + 2 * i;
		if (!old[1]) continue;
		uint64_t* slot = npSeenSlot(keys, capacity, old[0], old[1]);
		slot[0] = old[0];
		slot[1] = old[1];
	}
	free(seen->keys);
	seen->keys = keys;
	seen->capacity = capacity;
	return true;
}

bool npTextureSeenAdd(NPtextureSeen* seen, uint64_t device, uint64_t inode)
{
	if (seen->capacity == 0 || inode == 0) return true;
	if (2 * (seen->count + 1) > seen->capacity && !npSeenGrow(seen)) return true;
	uint64_t* slot = npSeenSlot(seen->keys, seen->capacity, device, inode);
	if (slot[1]) return false;
	slot[0] = device;
	slot[1] = inode;
	seen->count++;
	return true;
}

// --- the walk --------------------------------------------------------------------------------
struct NPtexFolder {
	char path[kNPmaxPath];
	char** names;	// the folder's entries, sorted
	int32_t count;
	int32_t next;
	int32_t images;	// images met in this folder, for the progress dots
	bool captures;	// the folder screenshots and thumbnails are written to
};

struct NPtexWalk {
	NPtexFolder* folders;
	int32_t depth;
	int32_t capacity;
	NPtextureSeen visited;
	uint64_t captureDevice, captureInode;	// the image folder; inode 0 when it has none
};

static int npNameOrder(const void* a, const void* b)
{
	return strcmp(*(char* const*)a, *(char* const*)b);
}

static void npFreeNames(NPtexFolder* folder)
{
	for (int i = 0; i < folder->count; i++) free(folder->names[i]);
	free(folder->names);
	folder->names = nullptr;
	folder->count = 0;
}

// The entries of `path` that match `pattern`, in name order; false for a folder that cannot
// be listed or has no such entries.
static bool npListFolder(NPtexFolder* folder, const char* pattern, NPdata* data)
{
	NPosDirList* list = nposNewDirList(data);
	if (!list) return false;
	int found = nposFindFirstFile(list, folder->path, pattern ? pattern : "*");
	int capacity = 0;
	while (found > 0) {
		if (folder->count == capacity) {
			int more = capacity ? capacity * 2 : 64;
			char** names = (char**)realloc(folder->names, (size_t)more * sizeof(char*));
			if (!names) {
				npPostMsgAllocFailed(data, (long long)more * (long long)sizeof(char*));
				break;
			}
			folder->names = names;
			capacity = more;
		}
		char* name = strdup(list->name);
		if (name) folder->names[folder->count++] = name;
		found = nposFindNextFile(list);
	}
	nposFreeDirList(list);
	if (folder->count > 1) qsort(folder->names, (size_t)folder->count, sizeof(char*), npNameOrder);
	return folder->count > 0;
}

// Enters a folder: lists it, unless the walk has been inside it already.
static void npEnterFolder(NPtexWalk* walk, const char* path, const char* pattern, NPdata* data)
{
	struct stat st;
	bool known = stat(path, &st) == 0;
	if (known && !npTextureSeenAdd(&walk->visited, st.st_dev, st.st_ino)) return;
	if (walk->depth == walk->capacity) {
		int more = walk->capacity ? walk->capacity * 2 : 8;
		NPtexFolder* folders = (NPtexFolder*)realloc(walk->folders, (size_t)more * sizeof(NPtexFolder));
		if (!folders) {
			npPostMsgAllocFailed(data, (long long)more * (long long)sizeof(NPtexFolder));
			return;
		}
		walk->folders = folders;
		walk->capacity = more;
	}
	NPtexFolder* folder = &walk->folders[walk->depth];
	memset(folder, 0, sizeof(*folder));
	snprintf(folder->path, sizeof(folder->path), "%s", path);
	if (!npListFolder(folder, pattern, data)) {
		printf("warn 4331 - err or empty folder: %s\n", path);
		npFreeNames(folder);
		return;
	}
	folder->captures = known && walk->captureInode != 0 && st.st_ino == walk->captureInode
		&& (uint64_t)st.st_dev == walk->captureDevice;
	walk->depth++;
}

// What the program writes among the textures: screenshots (zorq*.jpg) and thumbnails
// (zorq*.tiff).
static bool npOwnCapture(const char* name)
{
	return fnmatch("zorq*.jpg", name, 0) == 0 || fnmatch("zorq*.tiff", name, 0) == 0;
}

static void npTexDirImage(NPtexFolder* folder, const char* path, const char* name, NPdata* data)
{
	struct stat st;
	if (stat(path, &st) == 0 && !npTextureSeenAdd(&data->io.texture.seen, st.st_dev, st.st_ino))
		return;	// loaded already by this start-up: it keeps its number
	int n = ++folder->images;
	if (n <= 5) printf(" %.70s\n", name);
	else if (n % 10 == 0) printf(".");
	npLoadImage(data, path);
}

void npLoadTexDir(const char* dirPath, const char* pattern, NPdata* data)
{
	data = npData(data);
	if (!dirPath) {
		npPostMsg(data, "err 4330 - npLoadTexDir null dirPath", kNPmsgErr);
		return;
	}
	NPtexWalk walk = {};
	npTextureSeenStart(&walk.visited);
	struct stat st;
	if (stat(data->io.file.imagePath, &st) == 0) {
		walk.captureDevice = st.st_dev;
		walk.captureInode = st.st_ino;
	}
	npEnterFolder(&walk, dirPath, pattern, data);
	char path[kNPmaxPath + 260];
	while (walk.depth > 0) {
		NPtexFolder* folder = &walk.folders[walk.depth - 1];
		if (folder->next >= folder->count) {
			if (folder->images > 5) printf("\n");
			npFreeNames(folder);
			walk.depth--;
			continue;
		}
		const char* name = folder->names[folder->next++];
		int length = snprintf(path, sizeof(path), "%s/%s", folder->path, name);
		if (length >= kNPmaxPath) continue;	// deeper than any path the system opens
		if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
			// entering may move the folders: nothing of `folder` is used after it
			npEnterFolder(&walk, path, pattern, data);
			continue;
		}
		if (folder->captures && npOwnCapture(name)) continue;
		int category = kNPfileCatNone;
		npGetFileType(path, &category, data);
		if (category == kNPfileCatImage) npTexDirImage(folder, path, name, data);
	}
	free(walk.folders);
	npTextureSeenEnd(&walk.visited);
}

// Directory listing in the shape of a find-first/find-next walk: "." and ".." are skipped,
// and a name pattern selects entries the way a wildcard search does.
#include <fnmatch.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include "core/os/os.h"
#include "core/data.h"

NPosDirList* nposNewDirList(NPdata* data)
{
	NPosDirList* list = (NPosDirList*)calloc(1, sizeof(NPosDirList));
	if (!list) npPostMsgAllocFailed(data, (long long)sizeof(NPosDirList));
	return list;
}

void nposFreeDirList(NPosDirList* list)
{
	if (!list) return;
	if (list->handle) closedir(list->handle);
	free(list);
}

static bool nposDotEntry(const char* name)
{
	return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

static void nposFillEntry(NPosDirList* list, const char* name)
{
	snprintf(list->name, sizeof(list->name), "%s", name);
	char full[4096 + 256 + 2];
	snprintf(full, sizeof(full), "%s/%s", list->path, name);
	struct stat st;
	list->isDirectory = 0;
	list->isLink = 0;
	list->sizeLow = list->sizeHigh = 0;
	// a walk that must not leave its tree asks about the link itself
	if (lstat(full, &st) == 0 && S_ISLNK(st.st_mode)) list->isLink = 1;
	if (stat(full, &st) == 0) {
		list->isDirectory = S_ISDIR(st.st_mode) ? 1 : 0;
		uint64_t size = list->isDirectory ? 0 : (uint64_t)st.st_size;
		list->sizeLow = (uint32_t)(size & 0xffffffffu);
		list->sizeHigh = (uint32_t)(size >> 32);
	}
}

// Next entry that matches the pattern and is not "." or ".."; null at the end.
static struct dirent* nposNextMatch(NPosDirList* list, int* dots)
{
	struct dirent* entry;
	while ((entry = readdir(list->handle)) != nullptr) {
		if (nposDotEntry(entry->d_name)) {
			if (dots) (*dots)++;
			continue;
		}
		if (fnmatch(list->pattern, entry->d_name, 0) == 0) return entry;
	}
	return nullptr;
}

int nposFindFirstFile(NPosDirList* list, const char* path, const char* name)
{
	if (!list || !path) return -1;
	if (list->handle) closedir(list->handle);
	snprintf(list->path, sizeof(list->path), "%s", path);
	// "*.*" matches every entry, as a wildcard search does
	snprintf(list->pattern, sizeof(list->pattern), "%s",
		(name && name[0] && strcmp(name, "*.*") != 0) ? name : "*");
	list->handle = opendir(path);
	if (!list->handle) {
		printf("err 7357 - INVALID_HANDLE_VALUE path: %s\n", path);
		return -1;
	}
	int dots = 0;
	struct dirent* entry = nposNextMatch(list, &dots);
	if (entry) {
		nposFillEntry(list, entry->d_name);
		return 1;
	}
	bool pattern = strcmp(list->pattern, "*") != 0;
	if (pattern) {
		// a wildcard that matches nothing cannot start a search
		printf("err 7357 - INVALID_HANDLE_VALUE path: %s\n", path);
		return -1;
	}
	if (dots < 2) {
		printf("err 7358 - nposFindFirstFile nonsense: %s\n", path);
		return -1;
	}
	return 0;
}

int nposFindNextFile(NPosDirList* list)
{
	if (!list || !list->handle) return 0;
	struct dirent* entry = nposNextMatch(list, nullptr);
	if (!entry) return 0;
	nposFillEntry(list, entry->d_name);
	return 1;
}

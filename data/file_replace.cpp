// Temporary files renamed into place. A rename within one folder replaces the old file in
// one step: a reader sees the old file or the new one, never a part of either.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include "data/file_replace.h"
#include "data/file_load.h"
#include "core/data.h"

// Saves go through a second name, the path plus this suffix. Preparing or opening claims that
// name, the caller writes, closing or syncing pushes the data to the disk, and committing renames
// it over the real path. The ready flag carries the state between these calls: while it is set, a
// commit or an abort is still due. The start-up sweep finds leftovers by the same suffix.
static const char kNPreplaceSuffix[] = ".part";

bool npReplacePrepare(NPfileReplace* replace, const char* path, NPdata* data)
{
	data = npData(data);
	memset(replace, 0, sizeof(*replace));
	// A null path counts as empty and is refused. sizeof counts the terminator, hence the - 1
	// below: with a limit of 259, a path of 254 characters passes (254 + 5) and one of 255 does
	// not.
	size_t length = path ? strlen(path) : 0;
	// the temporary name goes through the file opener too, which takes up to 259 characters
	if (length == 0 || length + sizeof(kNPreplaceSuffix) - 1 > (size_t)kNPfileNameMax) {
		npPostMsg(data, "warn 7249 - invalid fileName", kNPmsgWarn);
		return false;
	}
	memcpy(replace->path, path, length + 1);
	snprintf(replace->temp, sizeof(replace->temp), "%s%s", path, kNPreplaceSuffix);
	// A leftover would make the O_EXCL open in npReplaceOpen fail; finding none is the normal
	// case, so the result is ignored.
	unlink(replace->temp);
	replace->ready = true;
	return true;
}

FILE* npReplaceOpen(NPfileReplace* replace, const char* path, int permissions, NPdata* data)
{
	data = npData(data);
	if (!npReplacePrepare(replace, path, data)) return nullptr;
	int fd = open(replace->temp, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, (mode_t)permissions);
	FILE* file = fd >= 0 ? fdopen(fd, "w+") : nullptr;
	if (!file) {
		if (fd >= 0) close(fd);
		npPostMsgf(data, kNPmsgWarn, "warn 7888 - could not open file: %.261s", replace->temp);
		replace->ready = false;
		return nullptr;
	}
	replace->file = file;
	return file;
}

bool npReplaceClose(NPfileReplace* replace, NPdata* data)
{
	data = npData(data);
	FILE* file = replace->file;
	// Cleared before the error path, so that npReplaceAbort does not close the same stream twice.
	replace->file = nullptr;
	if (!file) return replace->ready;
	// fclose alone may leave the data in the page cache: a crash after the rename would
	// then lose the old file and the new one
	int failed = fflush(file) != 0 || fsync(fileno(file)) != 0;
	// fclose may change errno, so the flush error is kept for the report.
	int error = errno;
	int closed = fclose(file);
	if (closed != 0) printf(" err 4286 - file close result: %d\n", closed);
	if (failed || closed != 0) {
		npPostMsgf(data, kNPmsgErr, "err 6111 - file write failed: %.200s: %s", replace->path,
			strerror(failed ? error : errno));
		npReplaceAbort(replace);
		return false;
	}
	return true;
}

bool npReplaceSync(NPfileReplace* replace, NPdata* data)
{
	data = npData(data);
	// fsync works on the file, not on one descriptor's writes, so a fresh read-only descriptor is
	// enough.
	int fd = open(replace->temp, O_RDONLY | O_CLOEXEC);
	bool synced = fd >= 0 && fsync(fd) == 0;
	int error = errno;
	if (fd >= 0) close(fd);
	if (!synced) {
		npPostMsgf(data, kNPmsgErr, "err 6111 - file write failed: %.200s: %s", replace->path,
			strerror(error));
		npReplaceAbort(replace);
	}
	return synced;
}

bool npReplaceCommit(NPfileReplace* replace, NPdata* data)
{
	data = npData(data);
	if (replace->file && !npReplaceClose(replace, data)) return false;
	if (!replace->ready) return false;
	if (rename(replace->temp, replace->path) != 0) {
		npPostMsgf(data, kNPmsgErr, "err 6112 - cannot put the file in place: %.200s: %s",
			replace->path, strerror(errno));
		npReplaceAbort(replace);
		return false;
	}
	replace->ready = false;
	return true;
}

// Does nothing after a commit or an earlier abort, since file is null and ready false by then.
void npReplaceAbort(NPfileReplace* replace)
{
	if (replace->file) {
		fclose(replace->file);
		replace->file = nullptr;
	}
	if (replace->ready) unlink(replace->temp);
	replace->ready = false;
}

int npReplaceRemoveStale(const char* folder, NPdata* data)
{
	data = npData(data);
	DIR* dir = folder && folder[0] ? opendir(folder) : nullptr;
	if (!dir) return 0;
	int removed = 0;
	time_t now = time(nullptr);
	size_t suffix = sizeof(kNPreplaceSuffix) - 1;
	while (struct dirent* entry = readdir(dir)) {
		size_t length = strlen(entry->d_name);
		// A name that is nothing but the suffix stays; "a.part" has 6 characters and is compared
		// from index 1.
		if (length <= suffix || strcmp(entry->d_name + length - suffix, kNPreplaceSuffix) != 0) continue;
		char path[kNPmaxPath * 2];
		// A cut-off path could name a different file, so it is skipped.
		if (snprintf(path, sizeof(path), "%s%s", folder, entry->d_name) >= (int)sizeof(path)) continue;
		struct stat st;
		// lstat does not follow links, so a symbolic link ending in the suffix stays.
		if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
		if (difftime(now, st.st_mtime) < kNPreplaceStaleSeconds) continue;
		if (unlink(path) != 0) continue;
		char amount[32];
		npFormatByteSize((long long)st.st_size, amount, (int)sizeof(amount));
		npPostMsgf(data, kNPmsgWarn, "warn 6125 - removed %s an unfinished save left: %.240s", amount, path);
		removed++;
	}
	closedir(dir);
	return removed;
}

// The one file opener of the program, and the open-file command with its dialog.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include "data/file_load.h"
#include "core/command.h"
#include "core/data.h"
#include "core/os/os.h"

// The open(2) flags of an fopen mode: "r", "w", "a", each with "+"; "b" and "e" change nothing.
static int npOpenFlags(const char* mode)
{
	bool plus = strchr(mode, '+') != nullptr;
	switch (mode[0]) {
	case 'w': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
	case 'a': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
	default: return plus ? O_RDWR : O_RDONLY;
	}
}

static void npPostNotRegular(const char* path, mode_t kind, NPdata* data)
{
	// a folder opens for reading but reads nothing: refused as a file that cannot be opened
	if (S_ISDIR(kind)) {
		npPostMsgf(data, kNPmsgWarn, "warn 7888 - could not open file: %.261s", path);
		return;
	}
	const char* what = S_ISFIFO(kind) ? "a named pipe" : S_ISSOCK(kind) ? "a socket"
		: S_ISCHR(kind) || S_ISBLK(kind) ? "a device" : "not a regular file";
	npPostMsgf(data, kNPmsgWarn, "warn 7250 - not opened, %s: %.240s", what, path);
}

// A named pipe opened for reading waits for a writer, and for writing fails or waits for a
// reader; a device or a folder is no file of the user's either. The file is opened without
// waiting, looked at, and refused unless it is a regular file, before anything is read.
FILE* npOpenFile(const char* path, const char* mode, NPdata* data)
{
	data = npData(data);
	size_t length = path ? strnlen(path, kNPfileNameMax + 1) : 0;
	if (length == 0 || length > (size_t)kNPfileNameMax) {
		npPostMsg(data, "warn 7249 - invalid fileName", kNPmsgWarn);
		return nullptr;
	}
	if (!mode) mode = "r";
	int flags = npOpenFlags(mode);
	int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
	struct stat st;
	// a device written to never waits (a test of a full disk writes to /dev/full); one read
	// from may never end (/dev/zero), so reading takes regular files only
	bool writes = (flags & O_ACCMODE) != O_RDONLY;
	if (fd >= 0 && (fstat(fd, &st) != 0
			|| !(S_ISREG(st.st_mode) || (writes && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)))))) {
		npPostNotRegular(path, st.st_mode, data);
		close(fd);
		return nullptr;
	}
	if (fd < 0 && errno == ENXIO) {
		// a pipe opened for writing without a reader
		npPostNotRegular(path, S_IFIFO, data);
		return nullptr;
	}
	FILE* file = nullptr;
	if (fd >= 0) {
		// reads and writes of a regular file never wait; the flag goes for the library's sake
		fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
		file = fdopen(fd, mode);
		if (!file) close(fd);
	}
	if (!file) npPostMsgf(data, kNPmsgWarn, "warn 7888 - could not open file: %.261s", path);
	return file;
}

int npCheckRegularFile(const char* path, NPdata* data)
{
	data = npData(data);
	int fd = path && path[0] ? open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
	if (fd < 0) return 0;
	struct stat st;
	bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
	if (!regular) npPostNotRegular(path, st.st_mode, data);
	close(fd);
	return regular ? 1 : -1;
}

bool npIsFolder(const char* path)
{
	struct stat st;
	return path && path[0] && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The dialog starts in the CSV folder once; after that the platform remembers where the
// user last was, which is where they expect to be.
static bool sDialogUsed = false;

void npOpenFileDialog(NPdata* data)
{
	data = npData(data);
	const char* folder = sDialogUsed ? nullptr : data->io.file.csvPath;
	sDialogUsed = true;
	npFileDialogBegin(data, kNPfileDialogLoad, 1, folder);
}

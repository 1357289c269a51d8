// The one file opener of the program, and the open-file command with its dialog.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include "data/file_load.h"
#include "core/command.h"
#include "core/data.h"
#include "core/os/os.h"

FILE* npOpenFile(const char* path, const char* mode, NPdata* data)
{
	data = npData(data);
	size_t length = path ? strnlen(path, kNPfileNameMax + 1) : 0;
	if (length == 0 || length > (size_t)kNPfileNameMax) {
		npPostMsg(data, "warn 7249 - invalid fileName", kNPmsgWarn);
		return nullptr;
	}
	FILE* file = fopen(path, mode ? mode : "r");
	// a folder opens for reading but reads nothing: it would pass for an empty file
	struct stat st;
	if (file && fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
		fclose(file);
		file = nullptr;
	}
	if (!file) npPostMsgf(data, kNPmsgWarn, "warn 7888 - could not open file: %.261s", path);
	return file;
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

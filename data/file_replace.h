// Saving without losing what is there: a file is written under a temporary name beside its
// own and renamed over it only once it is whole, so a save that fails half-way (a full disk,
// a file size limit, a pulled drive) leaves the earlier file as it was.
#pragma once

#include <stdio.h>
#include "core/limits.h"

struct NPdata;

struct NPfileReplace {
	char path[kNPmaxPath];	// the file's own name
	char temp[kNPmaxPath];	// the name it is written under first
	FILE* file;	// open while npReplaceOpen's caller writes
	bool ready;	// a temporary file waits for npReplaceCommit or npReplaceAbort
};

// Takes the temporary name beside `path` and removes what an earlier save may have left
// there. False (reported) when the name would be too long for the file opener.
bool npReplacePrepare(NPfileReplace* replace, const char* path, NPdata* data);
// Prepares and opens the temporary file for writing and reading back, created with
// `permissions` (less the umask); 0600 keeps it to its owner. Null (reported) on failure.
FILE* npReplaceOpen(NPfileReplace* replace, const char* path, int permissions, NPdata* data);
// Flushes what npReplaceOpen's file holds to the disk and closes it. False (reported, and the
// temporary file removed) when the data may not all have reached the disk.
bool npReplaceClose(NPfileReplace* replace, NPdata* data);
// For a temporary file another writer closed itself: waits for its data to reach the disk.
bool npReplaceSync(NPfileReplace* replace, NPdata* data);
// Renames the temporary file over the file's own name. False (reported) on failure, the
// temporary file then removed.
bool npReplaceCommit(NPfileReplace* replace, NPdata* data);
// Removes the temporary file; whatever is under the file's own name stays as it was.
void npReplaceAbort(NPfileReplace* replace);
// Start-up (main thread): removes, from `folder` (ending in "/"), the temporary files a save
// that never finished left there (the program was killed, the machine went down), each
// reported. Only those untouched for kNPreplaceStaleSeconds go: a second copy of the
// program may be writing one right now. Returns how many were removed.
constexpr double kNPreplaceStaleSeconds = 120.0;
int npReplaceRemoveStale(const char* folder, NPdata* data);

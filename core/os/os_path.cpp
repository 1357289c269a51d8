// The executable's folder (from /proc/self/exe) and the working directory.
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include "core/os/os.h"

// Filled on the first call, during start-up on the main thread before other threads exist.
static char sAppPath[4096];
static int sAppPathLength = -1;

int nposFindAppPath(char* buffer, int* length)
{
	char full[4096];
	ssize_t n = readlink("/proc/self/exe", full, sizeof(full) - 1);
	if (n <= 0) {
		// no /proc: fall back to the working directory
		if (!getcwd(full, sizeof(full) - 2)) strcpy(full, ".");
		n = (ssize_t)strlen(full);
		full[n++] = '/';
	}
	full[n] = '\0';
	char* slash = strrchr(full, '/');
	if (slash) slash[1] = '\0';
	int len = (int)strlen(full);
	memcpy(buffer, full, (size_t)len + 1);
	printf("CWD Path: %s\n", buffer);
	if (length) *length = len;
	return len;
}

int nposGetAppPath(char* buffer, int* length)
{
	if (sAppPathLength < 0) nposFindAppPath(sAppPath, &sAppPathLength);
	memcpy(buffer, sAppPath, (size_t)sAppPathLength + 1);
	if (length) *length = sAppPathLength;
	return sAppPathLength;
}

int nposSetCWD(const char* path)
{
	int result = (path && chdir(path) == 0) ? 1 : 0;
	printf("SetCWD: %d\n", result);
	return result;
}

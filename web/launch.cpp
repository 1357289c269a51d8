// The launcher: xdg-open started with the address as its one argument, from a short thread
// that waits for it, so neither the frame nor a shell ever sees the address.
#include <errno.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "web/browse.h"
#include "core/data.h"
#include "data/map.h"
#include "core/os/os.h"

// Finds xdg-open on PATH and runs it on a target without blocking the caller. npOpenWithHandler
// builds an NPlaunch and hands it to npLaunchThread, which then owns it, waits for the child and
// frees it. Both sides change the running count, so it is accessed atomically.
extern char** environ;

static int sNPlaunchesRunning = 0;

int npLaunchesRunning()
{
	return __atomic_load_n(&sNPlaunchesRunning, __ATOMIC_ACQUIRE);
}

struct NPlaunch {
	char program[kNPmaxPath];
	char* target;
};

// The program's path on PATH; false when no folder of PATH holds it.
static bool npFindProgram(const char* name, char* out, size_t size)
{
	const char* path = getenv("PATH");
	if (!path || !path[0]) path = "/usr/local/bin:/usr/bin:/bin";
	const char* start = path;
	for (;;) {
		const char* end = strchr(start, ':');
		size_t length = end ? (size_t)(end - start) : strlen(start);
		// Empty entries are skipped: "/usr/bin::/bin" tries two folders. A path too long for the
		// buffer is passed over as well.
		if (length > 0) {
			int n = snprintf(out, size, "%.*s/%s", (int)length, start, name);
			struct stat st;
			if (n > 0 && (size_t)n < size && stat(out, &st) == 0 && S_ISREG(st.st_mode)
				&& access(out, X_OK) == 0)
				return true;
		}
		if (!end) return false;
		start = end + 1;
	}
}

static void npLaunchThread(void* argument)
{
	NPlaunch* launch = (NPlaunch*)argument;
	char* argv[] = {launch->program, launch->target, nullptr};
	pid_t pid;
	if (posix_spawn(&pid, launch->program, nullptr, nullptr, argv, environ) == 0) {
		int status;
		// Waiting reaps the child; a wait interrupted by a signal is repeated.
		while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
		}
	}
	free(launch->target);
	free(launch);
	// Last, so that a count of zero means the launch memory is already released.
	__atomic_fetch_sub(&sNPlaunchesRunning, 1, __ATOMIC_RELEASE);
}

// Returning 0 means the thread started, not that the target opened.
int npOpenWithHandler(NPdata* data, const char* target)
{
	data = npData(data);
	if (!target) return -1;
	NPlaunch* launch = (NPlaunch*)calloc(1, sizeof(NPlaunch));
	if (!launch) {
		npPostMsgAllocFailed(data, (long long)sizeof(NPlaunch));
		return -1;
	}
	if (!npFindProgram("xdg-open", launch->program, sizeof(launch->program))) {
		free(launch);
		if (!data->io.github.handlerMissingSaid)
			npPostMsg(data, "err 7506 - xdg-open not found: install xdg-utils to open pages and files",
				kNPmsgErr);
		data->io.github.handlerMissingSaid = 1;
		return -1;
	}
	launch->target = npNewStrcpy(target, data);
	if (!launch->target) {
		free(launch);
		return -1;
	}
	// Counted before the thread exists, else a quick launch could take the count to -1; undone
	// below if no thread starts.
	__atomic_fetch_add(&sNPlaunchesRunning, 1, __ATOMIC_RELEASE);
	if (!nposBeginThread(npLaunchThread, launch)) {
		__atomic_fetch_sub(&sNPlaunchesRunning, 1, __ATOMIC_RELEASE);
		free(launch->target);
		free(launch);
		return -1;
	}
	return 0;
}

// The launcher: xdg-open started with the address as its one argument, so no shell ever
// sees the address. No thread waits for it: a launcher that has ended is reaped by the next
// launch, by npLaunchesRunning and by the shut-down; one still running at exit (a handler
// that stays until its window closes) is left to the system.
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

// The launchers not yet reaped, under the lock.
struct NPlaunchChild {
	pid_t pid;
	NPlaunchChild* next;
};
static NPosLock sNPlaunchLock;
static NPlaunchChild* sNPlaunches = nullptr;

// Reaps the launchers that have ended; returns how many are still running.
static int npLaunchReap()
{
	int running = 0;
	nposLock(&sNPlaunchLock);
	for (NPlaunchChild** at = &sNPlaunches; *at;) {
		NPlaunchChild* child = *at;
		int status;
		pid_t done = waitpid(child->pid, &status, WNOHANG);
		if (done == 0 || (done < 0 && errno == EINTR)) {
			running++;
			at = &child->next;
		} else {
			*at = child->next;
			free(child);
		}
	}
	nposUnlock(&sNPlaunchLock);
	return running;
}

int npLaunchesRunning()
{
	return npLaunchReap();
}

void npLaunchShutdown()
{
	npLaunchReap();
}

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

int npOpenWithHandler(NPdata* data, const char* target)
{
	data = npData(data);
	if (!target) return -1;
	npLaunchReap();
	NPlaunchChild* child = (NPlaunchChild*)calloc(1, sizeof(NPlaunchChild));
	if (!child) {
		npPostMsgAllocFailed(data, (long long)sizeof(NPlaunchChild));
		return -1;
	}
	char program[kNPmaxPath];
	if (!npFindProgram("xdg-open", program, sizeof(program))) {
		free(child);
		if (!data->io.github.handlerMissingSaid)
			npPostMsg(data, "err 7506 - xdg-open not found: install xdg-utils to open pages and files",
				kNPmsgErr);
		data->io.github.handlerMissingSaid = 1;
		return -1;
	}
	char* argument = npNewStrcpy(target, data);
	if (!argument) {
		free(child);
		return -1;
	}
	char* argv[] = {program, argument, nullptr};
	int spawned = posix_spawn(&child->pid, program, nullptr, nullptr, argv, environ);
	free(argument);
	if (spawned != 0) {
		free(child);
		return -1;
	}
	nposLock(&sNPlaunchLock);
	child->next = sNPlaunches;
	sNPlaunches = child;
	nposUnlock(&sNPlaunchLock);
	return 0;
}

// Running another program with its standard output on a pipe: started (the caller reads
// the pipe as it likes and waits for the child), or run to its end with the output taken.
// No shell is involved: the arguments reach the program as they are.
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>
#include "core/os/os.h"

extern char** environ;

bool nposSpawnReading(NPosChild* child, const char* const* argv, bool searchPath)
{
	if (!child || !argv || !argv[0]) return false;
	// the read end stays out of every other program started later (the child's own copy is
	// the duplicate on its standard output, which is kept across the exec)
	int pipes[2];
	if (pipe2(pipes, O_CLOEXEC) != 0) return false;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
	posix_spawn_file_actions_addclose(&actions, pipes[0]);
	pid_t pid;
	char* const* args = (char* const*)argv;
	int rc = searchPath ? posix_spawnp(&pid, argv[0], &actions, nullptr, args, environ)
		: posix_spawn(&pid, argv[0], &actions, nullptr, args, environ);
	posix_spawn_file_actions_destroy(&actions);
	close(pipes[1]);
	if (rc != 0) {
		close(pipes[0]);
		return false;
	}
	child->pid = pid;
	child->output = pipes[0];
	return true;
}

int nposChildWait(NPosChild* child)
{
	if (child->output >= 0) close(child->output);
	child->output = -1;
	int status = 0;
	pid_t done;
	while ((done = waitpid(child->pid, &status, 0)) < 0 && errno == EINTR) {
	}
	if (done < 0 || !WIFEXITED(status)) return -1;
	return WEXITSTATUS(status);
}

bool nposRunCapture(const char* const* argv, bool searchPath, char** output, size_t* length,
	int* status)
{
	NPosChild child;
	if (!nposSpawnReading(&child, argv, searchPath)) return false;
	size_t size = 0, room = 4096;
	char* text = (char*)malloc(room);
	for (;;) {
		if (text && size + 1 >= room) {
			char* grown = (char*)realloc(text, room * 2);
			if (!grown) {
				free(text);
				text = nullptr;
			} else {
				text = grown;
				room *= 2;
			}
		}
		char scratch[512];
		char* into = text ? text + size : scratch;	// out of memory: read on, keep nothing
		size_t want = text ? room - 1 - size : sizeof(scratch);
		ssize_t n = read(child.output, into, want);
		if (n < 0 && errno == EINTR) continue;
		if (n <= 0) break;
		if (text) size += (size_t)n;
	}
	if (text) text[size] = '\0';
	int exit = nposChildWait(&child);
	if (status) *status = exit;
	if (length) *length = text ? size : 0;
	if (output) *output = text;
	else free(text);
	return true;
}

bool nposSpawnWriting(NPosChild* child, const char* const* argv, bool searchPath, int* input)
{
	if (!child || !argv || !argv[0] || !input) return false;
	int pipes[2];
	if (pipe2(pipes, O_CLOEXEC) != 0) return false;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, pipes[0], 0);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
	// the child gets its three streams and nothing else the program holds open (sockets,
	// database connections), whether or not they were opened to close on exec
	posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
	posix_spawnattr_setpgroup(&attributes, 0);
	pid_t pid;
	char* const* args = (char* const*)argv;
	int rc = searchPath ? posix_spawnp(&pid, argv[0], &actions, &attributes, args, environ)
		: posix_spawn(&pid, argv[0], &actions, &attributes, args, environ);
	posix_spawnattr_destroy(&attributes);
	posix_spawn_file_actions_destroy(&actions);
	close(pipes[0]);
	if (rc != 0) {
		close(pipes[1]);
		errno = rc;
		return false;
	}
	child->pid = pid;
	child->output = -1;
	*input = pipes[1];
	return true;
}

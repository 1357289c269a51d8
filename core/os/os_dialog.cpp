// Open and save dialogs: a graphical chooser (zenity) when one is installed and a display
// is there, otherwise a prompt on the console. The chooser is spawned without a shell.
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>
#include "core/os/os.h"
#include "core/data.h"

// Maps a dialog kind to an open or save request, gets a path from zenity or from standard input,
// and copies it to the caller's buffer only on success. The chooser's standard output is a pipe,
// and its text counts only when the process exits with 0. Both sources cut the line ending off and
// treat an empty path as a cancel. The calling thread blocks until the user has answered.
extern char** environ;

static bool nposFindProgram(const char* program, char* out, size_t outSize)
{
	const char* path = getenv("PATH");
	if (!path) path = "/usr/bin:/bin";
	while (*path) {
		const char* end = strchr(path, ':');
		size_t len = end ? (size_t)(end - path) : strlen(path);
		// The 2 covers the slash and the terminator: "/usr/bin" (8) and "zenity" (6) take 16
		// bytes. Empty PATH entries are skipped rather than read as the working directory.
		if (len > 0 && len + strlen(program) + 2 < outSize) {
			memcpy(out, path, len);
			out[len] = '/';
			strcpy(out + len + 1, program);
			if (access(out, X_OK) == 0) return true;
		}
		if (!end) break;
		path = end + 1;
	}
	return false;
}

// Runs the chooser and reads the chosen path from its output; false when cancelled.
static bool nposZenity(const char* zenity, bool save, const char* folder, char* buffer,
	size_t bufferSize)
{
	char start[4200];
	const char* argv[8];
	int argc = 0;
	argv[argc++] = "zenity";
	argv[argc++] = "--file-selection";
	if (save) argv[argc++] = "--save";
	if (folder && folder[0]) {
		snprintf(start, sizeof(start), "--filename=%s", folder);
		argv[argc++] = start;
	}
	argv[argc] = nullptr;

	int pipes[2];
	if (pipe(pipes) != 0) return false;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
	posix_spawn_file_actions_addclose(&actions, pipes[0]);
	pid_t pid;
	int rc = posix_spawn(&pid, zenity, &actions, nullptr, (char* const*)argv, environ);
	posix_spawn_file_actions_destroy(&actions);
	// The parent must drop its own write end, or read would never see end of file after the
	// chooser exits.
	close(pipes[1]);
	if (rc != 0) {
		close(pipes[0]);
		return false;
	}
	size_t got = 0;
	ssize_t n;
	// A read may return only part of the output, so the loop runs to end of file or a full buffer,
	// with one byte kept for the terminator.
	while (got + 1 < bufferSize && (n = read(pipes[0], buffer + got, bufferSize - 1 - got)) > 0)
		got += (size_t)n;
	close(pipes[0]);
	buffer[got] = '\0';
	int status = 0;
	// Reaps the child so that no zombie stays, and fetches the status that tells a choice from a
	// cancel.
	waitpid(pid, &status, 0);
	buffer[strcspn(buffer, "\r\n")] = '\0';
	return WIFEXITED(status) && WEXITSTATUS(status) == 0 && buffer[0];
}

static bool nposPromptPath(const char* prompt, char* buffer, size_t bufferSize)
{
	printf("%s", prompt);
	fflush(stdout);
	if (!fgets(buffer, (int)bufferSize, stdin)) {
		buffer[0] = '\0';
		return false;
	}
	buffer[strcspn(buffer, "\r\n")] = '\0';
	return buffer[0] != '\0';
}

static bool nposChoosePath(bool save, const char* folder, char* buffer, size_t bufferSize)
{
	char zenity[4096];
	const char* display = getenv("DISPLAY");
	if (display && display[0] && nposFindProgram("zenity", zenity, sizeof(zenity)))
		return nposZenity(zenity, save, folder, buffer, bufferSize);
	return nposPromptPath(save ? "Save file path (empty cancels): "
		: "Open file path (empty cancels): ", buffer, bufferSize);
}

// The copies have no bound of their own: the buffer must hold 260 bytes for the open kinds and
// 1040 for the save kinds. It stays untouched when 0 is returned, and initialFolder matters only
// to the open kinds.
int nposFileDialog(char* buffer, const char* initialFolder, int kind, NPdata* data)
{
	if (!buffer) return 0;
	switch (kind) {
	case 1: case 2: case 5: {
		char path[260];
		if (!nposChoosePath(false, initialFolder, path, sizeof(path))) return 0;
		char msg[300];
		snprintf(msg, sizeof(msg), "Open: %s", path);
		npPostMsg(data, msg, kNPmsgStatus);
		strcpy(buffer, path);
		return 1;
	}
	case 3: case 4: case 6: case 7: {
		char path[1040];
		printf("\nSave File Dialog Function Called\n");
		if (!nposChoosePath(true, nullptr, path, sizeof(path))) {
			printf("\nSave Returned False\n");
			return 0;
		}
		strcpy(buffer, path);
		return 1;
	}
	default:
		return 0;
	}
}

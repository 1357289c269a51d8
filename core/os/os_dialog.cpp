// Open and save dialogs: a graphical chooser (zenity) when one is installed and a display
// is there, otherwise a prompt on the console. The chooser is spawned without a shell,
// either waited for (nposFileDialog) or left to run beside the frame loop and polled.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>
#include "core/os/os.h"
#include "core/data.h"


// Gets a file path from the user, either through zenity, when DISPLAY is set and a PATH search
// finds it, or from a line typed at the console. The blocking route returns the answer within one
// call. The other keeps the child's pid, its pipe and the partial answer in an NPosDialog: start
// it, poll it for as long as the poll returns -1, or stop it early. A pid above zero marks the
// dialog as running. That route has no console fallback, so a failed start returns 0.
static bool nposFindProgram(const char* program, char* out, size_t outSize)
{
	const char* path = getenv("PATH");
	if (!path) path = "/usr/bin:/bin";
	while (*path) {
		const char* end = strchr(path, ':');
		size_t len = end ? (size_t)(end - path) : strlen(path);
		// The 2 covers the slash and the terminator: "/usr/bin" with "zenity" needs 8 + 6 + 2 = 16
		// bytes. Empty PATH entries are skipped, so the working directory is not searched by way
		// of them.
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

// The chooser's arguments: the program's path, save or open, the folder to start in
// (`start` holds that argument's text).
static void nposZenityArgs(const char* zenity, bool save, const char* folder, const char* argv[8],
	char (&start)[4200])
{
	int argc = 0;
	argv[argc++] = zenity;
	argv[argc++] = "--file-selection";
	if (save) argv[argc++] = "--save";
	if (folder && folder[0]) {
		snprintf(start, sizeof(start), "--filename=%s", folder);
		argv[argc++] = start;
	}
	// The spawn call finds the end of the arguments by this null; at most four of the eight slots
	// come before it.
	argv[argc] = nullptr;
}

// Runs the chooser and reads the chosen path from its output; false when cancelled.
static bool nposZenity(const char* zenity, bool save, const char* folder, char* buffer,
	size_t bufferSize)
{
	char start[4200];
	const char* argv[8];
	nposZenityArgs(zenity, save, folder, argv, start);

	char* output = nullptr;
	size_t length = 0;
	int status = -1;
	if (!nposRunCapture(argv, false, &output, &length, &status)) return false;
	snprintf(buffer, bufferSize, "%s", output ? output : "");
	free(output);
	// The path ends at the first line break, so the newline after the chooser's answer does not
	// become part of the file name.
	buffer[strcspn(buffer, "\r\n")] = '\0';
	return status == 0 && buffer[0];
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

// --- the chooser beside the frame loop --------------------------------------------------

static const char* const kNPosSaveKinds = "\3\4\6\7";

static bool nposDialogSaves(int kind)
{
	// Zero has to be ruled out first, because strchr would match it against the string's
	// terminator and report a save.
	return kind > 0 && strchr(kNPosSaveKinds, kind) != nullptr;
}

int nposDialogStart(NPosDialog* dialog, const char* initialFolder, int kind)
{
	// A record runs one chooser at a time, so its pid must be zero or less before the first start.
	if (!dialog || dialog->pid > 0) return 0;
	char zenity[4096];
	const char* display = getenv("DISPLAY");
	if (!display || !display[0] || !nposFindProgram("zenity", zenity, sizeof(zenity))) return 0;
	bool save = nposDialogSaves(kind);
	char start[4200];
	const char* argv[8];
	nposZenityArgs(zenity, save, initialFolder, argv, start);

	NPosChild child;
	if (!nposSpawnReading(&child, argv, false)) return 0;
	// Without O_NONBLOCK the read in nposDialogPoll would hold up the frame loop until the user
	// answered.
	fcntl(child.output, F_SETFL, fcntl(child.output, F_GETFL) | O_NONBLOCK);
	dialog->pid = child.pid;
	dialog->fd = child.output;
	dialog->kind = kind;
	dialog->got = 0;
	dialog->answer[0] = '\0';
	if (save) printf("\nSave File Dialog Function Called\n");
	return 1;
}

int nposDialogPoll(NPosDialog* dialog, char* buffer, int bufferSize, NPdata* data)
{
	if (!dialog || dialog->pid <= 0) return 0;
	// One byte is held back for the terminator written once the chooser has ended.
	int room = (int)sizeof(dialog->answer) - 1;
	ssize_t n;
	while (dialog->fd >= 0 && (n = read(dialog->fd, dialog->answer + dialog->got,
		(size_t)(room - dialog->got))) > 0) {
		dialog->got += (int)n;
		if (dialog->got >= room) break;	// the rest of a longer answer is no path
	}
	int status = 0;
	// WNOHANG makes waitpid return 0 while the chooser is still open, and the caller sees that as
	// -1: ask again later.
	if (waitpid((pid_t)dialog->pid, &status, WNOHANG) != (pid_t)dialog->pid) return -1;
	// the chooser has ended: what it wrote is all in the pipe
	while (dialog->fd >= 0 && dialog->got < room
		&& (n = read(dialog->fd, dialog->answer + dialog->got, (size_t)(room - dialog->got))) > 0)
		dialog->got += (int)n;
	if (dialog->fd >= 0) close(dialog->fd);
	dialog->fd = -1;
	// Cleared before the answer is judged, so chosen or cancelled, the record can be started again
	// and another poll returns 0.
	dialog->pid = 0;
	dialog->answer[dialog->got] = '\0';
	dialog->answer[strcspn(dialog->answer, "\r\n")] = '\0';
	bool chosen = WIFEXITED(status) && WEXITSTATUS(status) == 0 && dialog->answer[0];
	bool save = nposDialogSaves(dialog->kind);
	// An answer that does not fit is refused rather than cut to a different path: a bufferSize of
	// 260 takes at most 259 characters.
	if (!chosen || !buffer || bufferSize <= 0 || (int)strlen(dialog->answer) >= bufferSize) {
		if (save) printf("\nSave Returned False\n");
		return 0;
	}
	strcpy(buffer, dialog->answer);
	if (!save) npPostMsgf(data, kNPmsgStatus, "Open: %.300s", buffer);
	return 1;
}

void nposDialogStop(NPosDialog* dialog)
{
	if (!dialog || dialog->pid <= 0) return;
	kill((pid_t)dialog->pid, SIGTERM);
	// Reaps the child so that no zombie is left; this blocks until the chooser has ended.
	waitpid((pid_t)dialog->pid, nullptr, 0);
	if (dialog->fd >= 0) close(dialog->fd);
	dialog->fd = -1;
	dialog->pid = 0;
}

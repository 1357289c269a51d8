// End-to-end tests: the real program under the test display, its standard output in a file,
// and key events sent to its window through xdotool.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "core/os/os.h"
#include "tests/support.h"

// POSIX leaves it to the program to declare this variable; the children get the test's environment
// through it.
extern char** environ;

// Runs a program to its end and returns what it wrote; false when it could not run.
inline bool npE2eRun(std::vector<std::string> args, std::string* output)
{
	// The pointers lead into args, which was passed by value and so lives until the function
	// returns. The list must end with a null pointer.
	std::vector<char*> argv;
	for (std::string& a : args) argv.push_back(&a[0]);
	argv.push_back(nullptr);
	int pipes[2];
	if (pipe(pipes) != 0) return false;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// Only standard output goes into the pipe; the child's error output stays with the test's own.
	posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
	posix_spawn_file_actions_addclose(&actions, pipes[0]);
	pid_t pid;
	int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	// The parent's write end must be closed before the read loop, or read would never report the
	// end and the loop would hang.
	close(pipes[1]);
	if (rc != 0) {
		close(pipes[0]);
		return false;
	}
	std::string text;
	char buffer[512];
	ssize_t n;
	while ((n = read(pipes[0], buffer, sizeof(buffer))) > 0) text.append(buffer, (size_t)n);
	close(pipes[0]);
	int status = 0;
	// Waiting comes after reading: a child with more output than the pipe holds could not end
	// while nobody reads.
	waitpid(pid, &status, 0);
	if (output) *output = text;
	// A non-zero exit or a signal also gives false, but the output has been handed over by then.
	return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::string npE2eReadFile(const std::string& path)
{
	// A file that can't be opened gives an empty string, so a log not yet made reads as empty.
	std::ifstream in(path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

class NPe2eTest : public ::testing::Test {
protected:
	// -1 means there is no child to signal or reap.
	pid_t pid = -1;
	std::string dir, logPath;
	unsigned long window = 0;

	void SetUp() override
	{
		const char* name = getenv("DISPLAY");
		// A skip returns from here with dir still empty. TearDown runs even then, hence its check
		// of dir.
		if (!name || !name[0]) GTEST_SKIP() << "no X display";
		if (!npE2eRun({"xdotool", "version"}, nullptr)) GTEST_SKIP() << "xdotool is not installed";
		dir = npTestTempDir();
		logPath = dir + "/stdout.txt";
	}
	void TearDown() override
	{
		// The guard matters because kill with -1 would reach every process the user may signal.
		// The child is reaped before its folder is removed, so it can't write there meanwhile.
		if (pid > 0) {
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
		}
		if (!dir.empty()) npTestRemoveTree(dir);
	}
	void start()
	{
		std::string program = std::string(ZORQ_BINARY_DIR) + "/zorq";
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		// O_TRUNC empties the log, so positions in it count from this start.
		posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
		char* argv[] = {&program[0], nullptr};
		ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
		posix_spawn_file_actions_destroy(&actions);
	}
	std::string log() { return npE2eReadFile(logPath); }
	// Waits until standard output holds `text` after position `from`; false after `seconds`.
	bool waitFor(const std::string& text, double seconds, size_t from = 0)
	{
		double until = nposGetTime() + seconds;
		while (nposGetTime() < until) {
			std::string now = log();
			// Only text that begins at or after `from` counts, so an older copy of the same line
			// is not taken for the answer.
			if (now.size() > from && now.find(text, from) != std::string::npos) return true;
			int status;
			if (waitpid(pid, &status, WNOHANG) == pid) {
				pid = -1;
				// The log is read once more, since the program may have written its last lines
				// between the first read and its end.
				now = log();
				return now.size() > from && now.find(text, from) != std::string::npos;
			}
			nposSleep(0.05);
		}
		return false;
	}
	bool findWindow()
	{
		std::string found;
		if (!npE2eRun({"xdotool", "search", "--sync", "--name", "^Zorq$"}, &found)) return false;
		// xdotool prints one id per line; strtoul stops at the first line break and so takes the
		// first window. No number gives 0, which counts as not found.
		window = strtoul(found.c_str(), nullptr, 10);
		return window != 0;
	}
	void keys(std::vector<std::string> names)
	{
		// Without a window argument xdotool sends keys to the focused window, so the focus is set
		// first. Its result is ignored; only the sending is asserted.
		npE2eRun({"xdotool", "windowfocus", "--sync", std::to_string(window)}, nullptr);
		std::vector<std::string> args = {"xdotool", "key", "--delay", "80"};
		for (const std::string& n : names) args.push_back(n);
		ASSERT_TRUE(npE2eRun(args, nullptr));
	}
	// Types the text as a person would, key by key.
	void text(const std::string& typed)
	{
		npE2eRun({"xdotool", "windowfocus", "--sync", std::to_string(window)}, nullptr);
		ASSERT_TRUE(npE2eRun({"xdotool", "type", "--delay", "80", typed}, nullptr));
	}
};

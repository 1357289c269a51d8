// End-to-end tests: the real program started under the test display, driven by real input
// events through xdotool, read through its standard output and its window's pixels.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <X11/Xlib.h>
#include <string>
#include <vector>

// Runs a program to its end and returns what it wrote; false when it could not run or failed.
bool npRunTool(std::vector<std::string> args, std::string* output);
std::string npReadFile(const std::string& path);
// Writes `text` as the whole file; false when it cannot.
bool npWriteFile(const std::string& path, const std::string& text);
// Copies the build's zorq to `path`, executable: a program keeps its files beside itself.
bool npCopyProgramTo(const std::string& path);
// `folder` (made when missing) with the program's user folders usr/, usr/csv and usr/images
// and a copy of the program as folder/zorq, so that what it reads and writes stays there.
bool npProgramFolderMake(const std::string& folder);
// Starts args[0] (looked for on PATH unless it holds a slash) with `env` ("NAME=value")
// before this process's own environment, so that it wins; standard input is /dev/null,
// standard output goes to `logPath`, written afresh, and standard error with it when
// `errorsToo`. The child's id, or -1 when it could not start.
pid_t npSpawnLogged(std::vector<std::string> args, std::vector<std::string> env,
	const std::string& logPath, bool errorsToo);

// The window's pixels, 0xRRGGBB, row by row from the top.
struct NPwindowShot {
	int width = 0, height = 0;
	std::vector<uint32_t> rgb;
	uint32_t at(int x, int y) const { return rgb[(size_t)y * width + x]; }
};

class NPprogramTest : public ::testing::Test {
protected:
	pid_t pid = -1;
	std::string dir, logPath;
	Display* display = nullptr;
	unsigned long window = 0;

	void SetUp() override;
	void TearDown() override;
	// Starts `program` (the build's zorq by default) with `args`; standard output goes to
	// logPath, written afresh.
	void start(std::string program = "", std::vector<std::string> args = {});
	// Ends the program if it still runs.
	void stop();
	// Waits until standard output holds `text` `times` times after position `from`; false
	// after `seconds`, or once the program has ended without it.
	bool waitFor(const std::string& text, double seconds, int times = 1, size_t from = 0);
	std::string log() { return npReadFile(logPath); }
	// Waits until `path` exists; false after `seconds`.
	bool waitForFile(const std::string& path, double seconds);
	// This program's window once it is shown.
	bool findWindow();
	// Focuses the window, then runs xdotool with `args` (for example {"key", "n"}).
	void xdo(std::vector<std::string> args);
	void keys(std::vector<std::string> names);
	// Types the text as a person would, key by key.
	void text(const std::string& typed);
	// Share of sampled pixels of the window's upper right quarter that are white.
	double whiteShare();
	bool shot(NPwindowShot* out);
};

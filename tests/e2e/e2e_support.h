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
	// Starts build/zorq with its standard output in logPath.
	void start();
	// Waits until standard output holds `text`; false after `seconds`.
	bool waitFor(const std::string& text, double seconds);
	std::string log() { return npReadFile(logPath); }
	bool findWindow();
	// Focuses the window, then runs xdotool with `args` (for example {"key", "n"}).
	void xdo(std::vector<std::string> args);
	void keys(std::vector<std::string> names);
	// Share of sampled pixels of the window's upper right quarter that are white.
	double whiteShare();
	bool shot(NPwindowShot* out);
};

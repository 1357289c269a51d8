// The real program under the test display, driven by real key events through xdotool: the
// lines it writes to standard output and the colour of its window.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "core/os/os.h"
#include "tests/support.h"

extern char** environ;

namespace {

// Runs a program to its end and returns what it wrote; false when it could not run.
bool npRunTool(std::vector<std::string> args, std::string* output)
{
	std::vector<char*> argv;
	for (std::string& a : args) argv.push_back(&a[0]);
	argv.push_back(nullptr);
	int pipes[2];
	if (pipe(pipes) != 0) return false;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
	posix_spawn_file_actions_addclose(&actions, pipes[0]);
	pid_t pid;
	int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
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
	waitpid(pid, &status, 0);
	if (output) *output = text;
	return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string npReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

class NPkeysEndToEnd : public ::testing::Test {
protected:
	pid_t pid = -1;
	std::string dir, logPath;
	Display* display = nullptr;
	unsigned long window = 0;

	void SetUp() override
	{
		const char* name = getenv("DISPLAY");
		if (!name || !name[0]) GTEST_SKIP() << "no X display";
		if (!npRunTool({"xdotool", "version"}, nullptr)) GTEST_SKIP() << "xdotool is not installed";
		display = XOpenDisplay(nullptr);
		if (!display) GTEST_SKIP() << "cannot open the display";
		dir = npTestTempDir();
		logPath = dir + "/stdout.txt";
	}
	void TearDown() override
	{
		if (pid > 0) {
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
		}
		if (display) XCloseDisplay(display);
		if (!dir.empty()) npTestRemoveTree(dir);
	}

	void start()
	{
		std::string program = std::string(ZORQ_BINARY_DIR) + "/zorq";
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
		char* argv[] = {&program[0], nullptr};
		ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
		posix_spawn_file_actions_destroy(&actions);
	}
	// Waits until standard output holds `text`; false after `seconds`.
	bool waitFor(const std::string& text, double seconds)
	{
		double until = nposGetTime() + seconds;
		while (nposGetTime() < until) {
			if (npReadFile(logPath).find(text) != std::string::npos) return true;
			int status;
			if (waitpid(pid, &status, WNOHANG) == pid) {
				pid = -1;
				return npReadFile(logPath).find(text) != std::string::npos;
			}
			nposSleep(0.05);
		}
		return false;
	}
	bool findWindow()
	{
		std::string found;
		if (!npRunTool({"xdotool", "search", "--sync", "--name", "^Zorq$"}, &found)) return false;
		window = strtoul(found.c_str(), nullptr, 10);
		return window != 0;
	}
	void keys(std::vector<std::string> names)
	{
		npRunTool({"xdotool", "windowfocus", "--sync", std::to_string(window)}, nullptr);
		std::vector<std::string> args = {"xdotool", "key", "--delay", "80"};
		for (const std::string& n : names) args.push_back(n);
		ASSERT_TRUE(npRunTool(args, nullptr));
	}
	// Share of sampled pixels of the window's upper right quarter (away from the HUD panel,
	// the console and the pins at the origin) that are white.
	double whiteShare()
	{
		XWindowAttributes attributes;
		if (!XGetWindowAttributes(display, (Window)window, &attributes)) return -1.0;
		int w = attributes.width, h = attributes.height;
		XImage* image = XGetImage(display, (Window)window, w / 2, 0, (unsigned)(w / 2),
			(unsigned)(h / 4), AllPlanes, ZPixmap);
		if (!image) return -1.0;
		int white = 0, total = 0;
		for (int y = 4; y < h / 4; y += 8) {
			for (int x = 4; x < w / 2; x += 8) {
				unsigned long p = XGetPixel(image, x, y);
				total++;
				if ((p & 0xff) > 240 && ((p >> 8) & 0xff) > 240 && ((p >> 16) & 0xff) > 240) white++;
			}
		}
		XDestroyImage(image);
		return total ? (double)white / total : -1.0;
	}
};

}  // namespace

TEST_F(NPkeysEndToEnd, KeysCreateStepTheAxesAndTurnTheBackgroundWhite)
{
	start();
	ASSERT_TRUE(waitFor("System Ready...", 60.0)) << npReadFile(logPath);
	ASSERT_TRUE(findWindow());
	nposSleep(0.5);	// a few frames: full screen settled
	EXPECT_LT(whiteShare(), 0.1) << "the background starts black";

	keys({"n"});
	ASSERT_TRUE(waitFor("New pin id: 34      level: 1\n", 20.0)) << npReadFile(logPath);
	keys({"x", "x", "x", "x", "x"});
	ASSERT_TRUE(waitFor("axes: XYZ\n", 20.0)) << npReadFile(logPath);
	std::string log = npReadFile(logPath);
	size_t at = log.find("New pin id: 34");
	for (const char* line : {"axes: XY\n", "axes: X\n", "axes: Y\n", "axes: Z\n", "axes: XYZ\n"}) {
		size_t next = log.find(line, at);
		ASSERT_NE(next, std::string::npos) << line << " in order after the new pin:\n" << log;
		at = next + strlen(line);
	}

	keys({"b"});
	ASSERT_TRUE(waitFor("Background White\n", 20.0)) << npReadFile(logPath);
	double share = 0.0;
	for (int tries = 0; tries < 100 && share < 0.9; tries++) {
		nposSleep(0.1);
		share = whiteShare();
	}
	EXPECT_GE(share, 0.9) << "the window shows the white background";
	EXPECT_EQ(npTestCount(npReadFile(logPath), "Background"), 1);
}

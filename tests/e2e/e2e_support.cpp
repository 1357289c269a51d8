/*
 * Starts the program under test and helper tools, then checks the program from outside through its
 * log file, its X window and files on disk. SetUp opens the display and makes the temporary folder
 * that holds the log. After start, tests poll with waitFor, and findWindow must succeed before
 * keys, text or shot, since these work on the window id it stores. The child's process id is
 * shared state: -1 means there is nothing to signal or reap, and both stop and waitFor reset it.
 */
#include "tests/e2e/e2e_support.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xutil.h>
#include <fstream>
#include <sstream>
#include "core/os/os.h"
#include "tests/support.h"

extern char** environ;

bool npRunTool(std::vector<std::string> args, std::string* output)
{
	std::vector<const char*> argv;
	for (const std::string& a : args) argv.push_back(a.c_str());
	argv.push_back(nullptr);
	char* text = nullptr;
	size_t length = 0;
	int status = -1;
	// On this return `output` is left as it was; a tool that ran but exited non-zero still fills
	// it.
	if (!nposRunCapture(argv.data(), true, &text, &length, &status)) return false;
	if (output) *output = text ? std::string(text, length) : std::string();
	free(text);
	return status == 0;
}

std::string npReadFile(const std::string& path)
{
	return npTestReadFile(path);
}

bool npWriteFile(const std::string& path, const std::string& text)
{
	FILE* f = fopen(path.c_str(), "wb");
	if (!f) return false;
	bool whole = fwrite(text.data(), 1, text.size(), f) == text.size();
	// fclose comes first in the test so the file is closed even after a short write. It also
	// flushes the buffer, so a full disk may show up only here.
	return fclose(f) == 0 && whole;
}

bool npCopyProgramTo(const std::string& path)
{
	std::string binary = npReadFile(std::string(ZORQ_BINARY_DIR) + "/zorq");
	return !binary.empty() && npWriteFile(path, binary) && chmod(path.c_str(), 0755) == 0;
}

bool npProgramFolderMake(const std::string& folder)
{
	// Parents come before children: the empty entry makes `folder` itself. A folder that already
	// exists is accepted.
	for (const char* sub : {"", "/usr", "/usr/csv", "/usr/images"}) {
		std::string path = folder + sub;
		if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
	}
	return npCopyProgramTo(folder + "/zorq");
}

pid_t npSpawnLogged(std::vector<std::string> args, std::vector<std::string> env,
	const std::string& logPath, bool errorsToo)
{
	std::vector<char*> argv;
	for (std::string& a : args) argv.push_back(&a[0]);
	argv.push_back(nullptr);
	// All entries are added before the loop below takes pointers, because a growing vector may
	// move its strings.
	for (char** e = environ; *e; e++) env.push_back(*e);
	std::vector<char*> envp;
	for (std::string& v : env) envp.push_back(&v[0]);
	envp.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	// This must follow the open of descriptor 1, so that it copies the log file. Sharing one open
	// file also keeps the two streams from overwriting each other.
	if (errorsToo) posix_spawn_file_actions_adddup2(&actions, 1, 2);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	pid_t child = -1;
	int rc = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
	posix_spawn_file_actions_destroy(&actions);
	return rc == 0 ? child : -1;
}

// Xlib's own handler ends the process on an error, and the program under test would be left
// running; a request that fails (a window not yet shown) is reported by its caller instead.
static int npIgnoreXError(Display*, XErrorEvent*)
{
	return 0;
}

void NPprogramTest::SetUp()
{
	const char* name = getenv("DISPLAY");
	// A skip returns from SetUp, but TearDown still runs, which is why it checks `display` and
	// `dir` first.
	if (!name || !name[0]) GTEST_SKIP() << "no X display";
	if (!npRunTool({"xdotool", "version"}, nullptr)) GTEST_SKIP() << "xdotool is not installed";
	display = XOpenDisplay(nullptr);
	if (!display) GTEST_SKIP() << "cannot open the display";
	XSetErrorHandler(npIgnoreXError);
	dir = npTestTempDir();
	logPath = dir + "/stdout.txt";
}

void NPprogramTest::TearDown()
{
	stop();
	if (display) XCloseDisplay(display);
	if (!dir.empty()) npTestRemoveTree(dir);
}

void NPprogramTest::start(std::string program, std::vector<std::string> args)
{
	if (program.empty()) program = std::string(ZORQ_BINARY_DIR) + "/zorq";
	args.insert(args.begin(), program);
	pid = npSpawnLogged(args, {}, logPath, false);
	ASSERT_GT(pid, 0) << program;
}

void NPprogramTest::stop()
{
	// The guard matters: kill with -1 would signal every process the user may signal. The waitpid
	// then reaps the child so no zombie remains.
	if (pid > 0) {
		kill(pid, SIGKILL);
		waitpid(pid, nullptr, 0);
	}
	pid = -1;
	window = 0;
}

static bool npLogHolds(const std::string& log, const std::string& text, int times, size_t from)
{
	// The size test also keeps substr from throwing when `from` lies past the end of the log.
	return log.size() > from && npTestCount(log.substr(from), text) >= times;
}

bool NPprogramTest::waitFor(const std::string& text, double seconds, int times, size_t from)
{
	double until = nposGetTime() + seconds;
	while (nposGetTime() < until) {
		if (npLogHolds(log(), text, times, from)) return true;
		int status;
		// never waitpid(-1): that would reap any child of the test
		if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
			pid = -1;
			// The program may have written its last lines between the read above and its end, so
			// the log is read once more.
			return npLogHolds(log(), text, times, from);
		}
		nposSleep(0.05);
	}
	return false;
}

bool NPprogramTest::waitForFile(const std::string& path, double seconds)
{
	double until = nposGetTime() + seconds;
	struct stat st;
	while (nposGetTime() < until) {
		if (stat(path.c_str(), &st) == 0) return true;
		nposSleep(0.05);
	}
	return false;
}

bool NPprogramTest::findWindow()
{
	// this program's window once it is shown (it is made hidden, and other programs' windows
	// may share the display)
	std::string found;
	if (!npRunTool({"xdotool", "search", "--sync", "--all", "--onlyvisible", "--pid", std::to_string(pid),
			"--name", "^Zorq$"}, &found))
		return false;
	// strtoul stops at the first line's end, so with several matches the first window is taken.
	// Empty output gives 0, which is no window.
	window = strtoul(found.c_str(), nullptr, 10);
	return window != 0;
}

void NPprogramTest::xdo(std::vector<std::string> args)
{
	npRunTool({"xdotool", "windowfocus", "--sync", std::to_string(window)}, nullptr);
	args.insert(args.begin(), "xdotool");
	// After the insert args[1] is the xdotool command, such as "key", which names the failed step.
	ASSERT_TRUE(npRunTool(args, nullptr)) << args[1];
}

void NPprogramTest::keys(std::vector<std::string> names)
{
	std::vector<std::string> args = {"key", "--delay", "80"};
	for (const std::string& n : names) args.push_back(n);
	xdo(args);
}

void NPprogramTest::text(const std::string& typed)
{
	xdo({"type", "--delay", "80", typed});
}

bool NPprogramTest::shot(NPwindowShot* out)
{
	XWindowAttributes attributes;
	if (!XGetWindowAttributes(display, (Window)window, &attributes)) return false;
	// XGetImage fails on a window that is not viewable, so this is checked first. `out` is changed
	// only once an image is in hand.
	if (attributes.map_state != IsViewable) return false;
	int w = attributes.width, h = attributes.height;
	XImage* image = XGetImage(display, (Window)window, 0, 0, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
	if (!image) return false;
	out->width = w;
	out->height = h;
	out->rgb.resize((size_t)w * h);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++) out->rgb[(size_t)y * w + x] = (uint32_t)(XGetPixel(image, x, y) & 0xffffff);
	XDestroyImage(image);
	return true;
}

double NPprogramTest::whiteShare()
{
	NPwindowShot s;
	if (!shot(&s)) return -1.0;
	int white = 0, total = 0;
	// the upper right quarter: away from the HUD panel, the console and the pins at the origin
	for (int y = 4; y < s.height / 4; y += 8) {
		for (int x = s.width / 2 + 4; x < s.width; x += 8) {
			uint32_t p = s.at(x, y);
			total++;
			if ((p & 0xff) > 240 && ((p >> 8) & 0xff) > 240 && ((p >> 16) & 0xff) > 240) white++;
		}
	}
	// A window less than 20 pixels high yields no sample, and -1 keeps that apart from a true
	// share of 0.
	return total ? (double)white / total : -1.0;
}

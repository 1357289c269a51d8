// Files that are not regular files where the program expects one: a named pipe would hold
// the open (and the main thread with it) until someone writes to it. Each case makes a pipe
// where a file is read and checks that it is refused with a message; a watchdog opens the
// pipe's other end after a deadline, so a reader that waits is reported, not hung.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <functional>
#include <thread>
#include "tests/support.h"
#include "channel/channel.h"
#include "data/file_load.h"
#include "data/map.h"
#include "data/scene_file.h"
#include "render/texture.h"

namespace {

// Runs `open` on this thread; true when it came back by itself, before the deadline.
bool npTestReturnsWithoutWaiting(const std::string& pipe, const std::function<void()>& open)
{
	std::atomic<bool> done(false), unblocked(false);
	std::thread watchdog([&] {
		double deadline = nposGetTime() + 20.0;
		while (!done.load() && nposGetTime() < deadline) usleep(1000);
		while (!done.load()) {
			// a reader waiting in open is let go: the write end comes and goes
			int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
			if (fd >= 0) {
				unblocked.store(true);
				close(fd);
			}
			usleep(10000);
		}
	});
	open();
	done.store(true);
	watchdog.join();
	return !unblocked.load();
}

}	// namespace

TEST(NPfileNotRegular, NamedPipesAreRefusedWithoutWaiting)
{
	std::string dir = npTestTempDir();
	NPdata* data = npTestDataIn(dir + "/");
	std::string folder = data->io.file.csvPath;
	const struct { const char* what; const char* name; std::function<void(const std::string&)> open; } cases[] = {
		{"the globals file at start-up", "zorqglobals.csv", [&](const std::string&) { npInitGlobals(data); }},
		{"a scene's globals file", "stageglobals.csv", [&](const std::string&) { npLoadScene(data, "stage"); }},
		{"a channel track", "zorqch0007.csv", [&](const std::string& path) {
			EXPECT_EQ(npChStartTrackLoader(path.c_str(), data), -1);
		}},
		{"an image", "picture.png", [&](const std::string& path) { EXPECT_EQ(npLoadImage(data, path.c_str()), 0); }},
		{"a node table", "nodes.csv", [&](const std::string& path) {
			npLoadFile(path.c_str(), data);
			double deadline = nposGetTime() + 60.0;
			while (npLoadRunning() > 0 && nposGetTime() < deadline) usleep(1000);
		}},
	};
	for (const auto& c : cases) {
		std::string path = folder + c.name;
		unlink(path.c_str());	// start-up wrote the globals file
		ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
		NPstdoutCapture out;
		out.start();
		bool returned = npTestReturnsWithoutWaiting(path, [&] { c.open(path); });
		std::string log = out.stop();
		EXPECT_TRUE(returned) << c.what << ": the open waited for a writer";
		EXPECT_NE(log.find("warn 7250 - not opened, a named pipe: " + path), std::string::npos) << c.what << "\n" << log;
		unlink(path.c_str());
	}
	npTestFree(data);
	npTestRemoveTree(dir);
}

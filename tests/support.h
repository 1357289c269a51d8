// Shared test helpers: capturing standard output and a data record started without a window.
#pragma once

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/data.h"

// Captures everything written to standard output (file descriptor 1) between start and
// stop, including output of other threads. A test failure reported meanwhile also goes to
// standard error, so that taking or dropping the capture never hides it.
class NPstdoutCapture {
public:
	void start();
	std::string stop();
	~NPstdoutCapture();
private:
	int savedFd = -1;
	char path[64] = {0};
};

// A fresh data record as the program has it after post-init, with the window's switch to
// the in-window console applied (messages are queued) when `running` is set. Its CSV folder
// is a new test folder, so that start-up writes the globals file there and not beside the
// test program; npTestDataIn starts from the CSV folder given (ending in "/").
NPdata* npTestData(bool running = true, std::string* startupLog = nullptr);
NPdata* npTestDataIn(const std::string& csvFolder, bool running = true,
	std::string* startupLog = nullptr);
void npTestFree(NPdata* data);
int npTestCount(const std::string& text, const std::string& what);
// A new folder under /tmp for one test; the test fails when none can be made.
std::string npTestTempDir();
// Removes a folder made by npTestTempDir with everything in it, without a shell.
void npTestRemoveTree(const std::string& dir);
// Waits until `done` holds, looking every millisecond, for at most `seconds` of wall time;
// true once it holds. A loaded machine or a sanitizer build may be slow, so the deadline is
// generous, and the wait ends as soon as the condition holds: nothing measures how long.
bool npTestWaitUntil(const std::function<bool()>& done, double seconds = 60.0);
// Waits, as npTestWaitUntil does, until no table load is running; true once none is.
bool npTestWaitLoads(double seconds = 300.0);
// The whole content of a file, or "" when it cannot be read.
std::string npTestReadFile(const std::string& path);
// How many of this process's threads have the name, as top and gdb show it.
int npTestThreadsNamed(const char* name);
// Waits until no thread has that name. A joined thread can stay listed in /proc for a moment
// after pthread_join returns, while the kernel finishes its exit; a second is plenty.
bool npTestThreadsGone(const char* name);

// A command-line step run over "zorq" and `args`; what it printed, once the loads it started
// have ended. npTestFlagPass runs the flag pass of the end of the first frame.
std::string npTestArgsStep(NPdata* data, void (*step)(NPdata*, int, char**), std::vector<std::string> args);
std::string npTestFlagPass(NPdata* data, std::vector<std::string> args);

// A fixture with a data record started without a window, freed after the test.
class NPdataTest : public ::testing::Test {
protected:
	void SetUp() override { data = npTestData(); }
	void TearDown() override { npTestFree(data); }
	// Runs `fn` and returns what it wrote to standard output.
	template <typename F> std::string logOf(F fn)
	{
		NPstdoutCapture out;
		out.start();
		fn();
		return out.stop();
	}
	NPdata* data = nullptr;
};

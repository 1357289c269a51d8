#include "tests/support.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <errno.h>
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include "core/cmd_line.h"
#include "data/file_load.h"
#include <fstream>
#include <sstream>
#include <vector>

// Captures running in this process, of any thread.
static std::atomic<int> sCaptures{0};

// GoogleTest prints a failure to standard output, which inside a capture is the capture's
// file: a test that takes its capture to look for messages takes the failure with it, and a
// capture dropped unread loses it. Failures inside a capture go to standard error as well.
class NPcaptureFailureEcho : public ::testing::EmptyTestEventListener {
public:
	void OnTestPartResult(const ::testing::TestPartResult& result) override
	{
		if (!result.failed() || sCaptures.load() == 0) return;
		fprintf(stderr, "%s:%d: Failure (while standard output was captured)\n%s\n",
			result.file_name() ? result.file_name() : "unknown file", result.line_number(),
			result.message());
		fflush(stderr);
	}
};

static const bool sCaptureEchoAdded = [] {
	::testing::UnitTest::GetInstance()->listeners().Append(new NPcaptureFailureEcho);
	return true;
}();

void NPstdoutCapture::start()
{
	// a second start would lose the saved standard output for good
	if (savedFd >= 0) return;
	fflush(stdout);
	snprintf(path, sizeof(path), "/tmp/zorq-capture-XXXXXX");
	int fd = mkstemp(path);
	savedFd = dup(1);
	dup2(fd, 1);
	close(fd);
	sCaptures++;
}

std::string NPstdoutCapture::stop()
{
	if (savedFd < 0) return "";
	fflush(stdout);
	dup2(savedFd, 1);
	close(savedFd);
	savedFd = -1;
	sCaptures--;
	std::string text = npTestReadFile(path);
	unlink(path);
	return text;
}

NPstdoutCapture::~NPstdoutCapture()
{
	stop();
}

NPdata* npTestData(bool running, std::string* startupLog)
{
	return npTestDataIn(npTestTempDir() + "/", running, startupLog);
}

NPdata* npTestDataIn(const std::string& csvFolder, bool running, std::string* startupLog)
{
	NPstdoutCapture capture;
	capture.start();
	NPdata* data = npInitData(0, nullptr);
	snprintf(data->io.file.csvPath, sizeof(data->io.file.csvPath), "%s", csvFolder.c_str());
	npPostInit(data);
	gNPinitialized = true;
	std::string log = capture.stop();
	if (startupLog) *startupLog = log;
	if (running) data->ctrl.startup = 0;
	return data;
}

void npTestFree(NPdata* data)
{
	// a key or command may have started loads (scene keys do): they use the record
	npTestWaitLoads();
	NPstdoutCapture capture;
	capture.start();
	npFreeData(data);
	capture.stop();
}

bool npTestWaitUntil(const std::function<bool()>& done, double seconds)
{
	auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
	while (!done()) {
		if (std::chrono::steady_clock::now() > until) return done();
		usleep(1000);
	}
	return true;
}

bool npTestWaitLoads(double seconds)
{
	return npTestWaitUntil([] { return npLoadRunning() == 0; }, seconds);
}

std::string npTestReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

int npTestThreadsNamed(const char* name)
{
	int count = 0;
	DIR* tasks = opendir("/proc/self/task");
	if (!tasks) return -1;
	while (struct dirent* e = readdir(tasks)) {
		if (e->d_name[0] == '.') continue;
		std::string comm = npTestReadFile(std::string("/proc/self/task/") + e->d_name + "/comm");
		if (!comm.empty() && comm.back() == '\n') comm.pop_back();
		if (comm == name) count++;
	}
	closedir(tasks);
	return count;
}

bool npTestThreadsGone(const char* name)
{
	return npTestWaitUntil([name] { return npTestThreadsNamed(name) == 0; }, 1.0);
}

int npTestCount(const std::string& text, const std::string& what)
{
	int n = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
	return n;
}

static int npTestRemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
	return remove(path) == 0 ? 0 : -1;
}

static bool npTestRemoveQuietly(const std::string& dir)
{
	return nftw(dir.c_str(), npTestRemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0 || errno == ENOENT;
}

// Folders made by this process, removed when it exits.
static std::vector<std::string>* sTestDirs = nullptr;

static void npTestRemoveMadeDirs()
{
	if (!sTestDirs) return;
	for (const std::string& dir : *sTestDirs) npTestRemoveQuietly(dir);
}

std::string npTestTempDir()
{
	char dir[] = "/tmp/zorq-test-XXXXXX";
	if (!mkdtemp(dir)) {
		// a shared folder in its place would have tests writing and removing files there
		ADD_FAILURE() << "mkdtemp failed: " << strerror(errno);
		fflush(nullptr);
		abort();
	}
	if (!sTestDirs) {
		sTestDirs = new std::vector<std::string>;
		atexit(npTestRemoveMadeDirs);
	}
	sTestDirs->push_back(dir);
	return dir;
}

void npTestRemoveTree(const std::string& dir)
{
	// only folders this suite made: a wrong argument must not empty anything else
	if (dir.compare(0, 15, "/tmp/zorq-test-") != 0) {
		ADD_FAILURE() << "not a test folder: " << dir;
		return;
	}
	if (!npTestRemoveQuietly(dir))
		ADD_FAILURE() << "could not remove " << dir << ": " << strerror(errno);
}

std::string npTestArgsStep(NPdata* data, void (*step)(NPdata*, int, char**), std::vector<std::string> args)
{
	args.insert(args.begin(), "zorq");
	std::vector<char*> argv;
	for (auto& a : args) argv.push_back((char*)a.c_str());
	argv.push_back(nullptr);
	NPstdoutCapture out;
	out.start();
	step(data, (int)args.size(), argv.data());
	npTestWaitLoads();
	return out.stop();
}

std::string npTestFlagPass(NPdata* data, std::vector<std::string> args)
{
	return npTestArgsStep(data, npFlagPass, args);
}

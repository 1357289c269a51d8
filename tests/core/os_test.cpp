// The platform layer on Linux: the function table, app path, time-stamp names, clock,
// threads, run-time libraries and directory listing.
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <fstream>
#include <string>
#include <vector>
#include "tests/support.h"
#include "core/os/os.h"

TEST(Os, FunctionTableHasSeventeenSlotsInOrder)
{
	NPosFuncTable* table = nposCreateFuncTable();
	ASSERT_NE(table, nullptr);
	nposFillFuncTable(table);
	EXPECT_EQ(kNPosFuncCount, 17);
	EXPECT_EQ(table->slot[0], (void*)nposGetAppPath);
	EXPECT_EQ(table->slot[7], (void*)nposGetTime);
	// Slot 10 stays null even after filling, so code that calls through the table must not assume
	// every slot is usable.
	EXPECT_EQ(table->slot[10], nullptr);
	EXPECT_EQ(table->slot[11], (void*)nposTimeStampName);
	EXPECT_EQ(table->slot[15], (void*)nposLoadLibrary);
	EXPECT_EQ(table->slot[16], (void*)nposGetProcAddress);
	// The table is released with plain free, so it has to come from the malloc family.
	free(table);
}

TEST(Os, AppPathIsTheExecutableFolderWithTrailingSlash)
{
	char path[4096];
	int length = 0;
	NPstdoutCapture out;
	out.start();
	nposFindAppPath(path, &length);
	std::string log = out.stop();
	char exe[4096];
	// readlink adds no terminator, so one byte is held back for the zero written below.
	ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
	ASSERT_GT(n, 0);
	exe[n] = '\0';
	std::string folder(exe);
	// Adding 1 to the slash position keeps the slash: "/opt/x/app" becomes "/opt/x/".
	folder = folder.substr(0, folder.rfind('/') + 1);
	EXPECT_EQ(std::string(path), folder);
	EXPECT_EQ(length, (int)folder.size());
	EXPECT_EQ(log, "CWD Path: " + folder + "\n");
}

TEST(Os, TimeStampNames)
{
	// Year and month count as in struct tm, from 1900 and from 0: 117 and 2 become "1703", March
	// 2017.
	struct Case { int year, mon, day, hour, min, sec; const char* name; };
	const Case cases[] = {
		{117, 2, 14, 9, 26, 53, "zorq170314092653"},
		{109, 0, 2, 3, 4, 5, "zorq090102030405"},
		{126, 11, 31, 23, 59, 59, "zorq261231235959"},
	};
	for (const Case& c : cases) {
		char buffer[64];
		nposTimeStampNameOf(buffer, c.year, c.mon, c.day, c.hour, c.min, c.sec);
		EXPECT_STREQ(buffer, c.name);
	}
	char now[64];
	nposTimeStampName(now);
	// Four letters and six two-digit fields make 16 characters; the digits themselves depend on
	// the moment of the call.
	EXPECT_EQ(strlen(now), 16u);
	EXPECT_EQ(strncmp(now, "zorq", 4), 0);
}

TEST(Os, FrameClockFirstReadingThenDeltas)
{
	NPdata* data = npTestData();
	// A zero start makes the next update take the first reading, which sets start and last to the
	// same value. Later updates leave the start alone.
	data->io.timeStart = 0.0;
	nposUpdateTime(data);
	double first = data->io.timeStart;
	EXPECT_GT(first, 0.0);
	EXPECT_EQ(data->io.timeLast, first);
	// Sleeping 10.5 ms and asking for at least 10 leaves half a millisecond of slack.
	nposSleep(0.0105);
	nposUpdateTime(data);
	EXPECT_EQ(data->io.timeStart, first);
	EXPECT_GE(data->io.timeDelta, 0.010);
	npTestFree(data);
}

static void npTestThreadProc(void* argument)
{
	((std::atomic<int>*)argument)->fetch_add(1);
}

TEST(Os, DetachedThreadsRun)
{
	std::atomic<int> ran(0);
	for (int i = 0; i < 4; i++) ASSERT_EQ(nposBeginThread(npTestThreadProc, &ran), 1);
	// Detached threads cannot be joined, so the counter is the only sign that they ran. It lives
	// on this stack and must outlast them.
	npTestWaitUntil([&] { return ran.load() >= 4; });
	EXPECT_EQ(ran.load(), 4);
	EXPECT_EQ(nposThreadsReady(), 1);
}

// A thread that holds until told to go, so its name can be read while it lives.
struct NPosTestHeld {
	std::atomic<int> go{0};
	int ran = 0;	// plain: the join is what makes it visible
};

static void npTestHeldProc(void* argument)
{
	NPosTestHeld* held = (NPosTestHeld*)argument;
	while (!held->go.load()) nposYield();
	held->ran++;
}

TEST(Os, JoinableThreadIsNamedAndJoined)
{
	NPosTestHeld named, unnamed;
	NPosThread a, b;
	ASSERT_EQ(nposBeginJoinableThread(&a, npTestHeldProc, &named, "zorq-test"), 1);
	ASSERT_EQ(nposBeginJoinableThread(&b, npTestHeldProc, &unnamed, nullptr), 1);
	char name[16] = {0};
	// The name is read as soon as the start call has returned, so it must be in place by then and
	// not set later at the thread's leisure.
	ASSERT_EQ(pthread_getname_np(a.thread, name, sizeof name), 0);
	EXPECT_STREQ(name, "zorq-test");
	char process[16] = {0}, other[16] = {0};
	// On Linux a new thread inherits the name of the thread that created it, so the unnamed one
	// must match this one.
	pthread_getname_np(pthread_self(), process, sizeof process);
	pthread_getname_np(b.thread, other, sizeof other);
	EXPECT_STREQ(other, process);	// no name given: it keeps the one it was born with
	// Both threads spin until their flag is set, so joining before these stores would never
	// return.
	named.go.store(1);
	unnamed.go.store(1);
	nposJoinThread(&a);
	nposJoinThread(&b);
	EXPECT_EQ(named.ran, 1);
	EXPECT_EQ(unnamed.ran, 1);
}

struct NPosTestCounted {
	NPosLock lock;
	bool recursive;
	int64_t count = 0;
};

static void npTestCountProc(void* argument)
{
	NPosTestCounted* counted = (NPosTestCounted*)argument;
	for (int i = 0; i < 20000; i++) {
		nposLock(&counted->lock);
		// The second lock by the same thread would block for good on a plain lock, so it is taken
		// only when the record was set up as recursive.
		if (counted->recursive) nposLock(&counted->lock);
		// A plain, non-atomic increment: if two threads were ever inside together, updates could
		// be lost and the total would fall short of 80000.
		counted->count++;
		if (counted->recursive) nposUnlock(&counted->lock);
		nposUnlock(&counted->lock);
	}
}

TEST(Os, RecordLockKeepsThreadsApartAndRecursesWhenAsked)
{
	for (bool recursive : {false, true}) {
		// set up on the heap as the records that carry one are
		NPosTestCounted* counted = (NPosTestCounted*)calloc(1, sizeof(NPosTestCounted));
		ASSERT_NE(counted, nullptr);
		// calloc runs no constructors, so the count is zero from the cleared memory and not from
		// its initialiser. The flag and the lock must both be set before the first thread starts.
		counted->recursive = recursive;
		nposLockInit(&counted->lock, recursive);
		NPosThread threads[4];
		for (NPosThread& t : threads) ASSERT_EQ(nposBeginJoinableThread(&t, npTestCountProc, counted, nullptr), 1);
		for (NPosThread& t : threads) nposJoinThread(&t);
		EXPECT_EQ(counted->count, 4 * 20000) << "recursive " << recursive;
		nposLockDestroy(&counted->lock);
		free(counted);
	}
}

struct NPosTestSignal {
	NPosLock lock;
	NPosWake wake;
	bool set = false;
};

static void npTestSignalProc(void* argument)
{
	NPosTestSignal* signal = (NPosTestSignal*)argument;
	nposLock(&signal->lock);
	// The flag changes under the lock, so the waiter cannot miss it between testing the flag and
	// going to sleep.
	signal->set = true;
	nposWakeOne(&signal->wake);
	nposUnlock(&signal->lock);
}

TEST(Os, TimedWaitEndsAtItsTimeOnTheFrameClockOrOnAWakeUp)
{
	NPosTestSignal signal;
	nposLockInit(&signal.lock, false);
	nposWakeInit(&signal.wake);
	// Held from here through all the waits. The wait has to give the lock up while it sleeps, or
	// the waker could never set the flag.
	nposLock(&signal.lock);

	// a time already past ends the wait at once
	EXPECT_FALSE(nposWaitUntil(&signal.wake, &signal.lock, nposGetTime() - 1.0));

	// nobody wakes it: it ends only once the frame clock has reached the time
	double until = nposGetTime() + 0.02;
	// A true result means woken, not timed out, and may come without any wake-up, so the wait is
	// repeated until it returns false.
	while (nposWaitUntil(&signal.wake, &signal.lock, until)) {}
	EXPECT_GE(nposGetTime(), until);

	// a wake-up ends it long before its time
	NPosThread waker;
	// The lock is still held here, so the waker cannot set the flag until the wait below has
	// begun.
	ASSERT_EQ(nposBeginJoinableThread(&waker, npTestSignalProc, &signal, nullptr), 1);
	bool timedOut = false;
	// The flag decides, not the wake-up itself, so a stray return just goes round again with a new
	// limit of 600 seconds.
	while (!signal.set && !timedOut)
		timedOut = !nposWaitUntil(&signal.wake, &signal.lock, nposGetTime() + 600.0);
	EXPECT_TRUE(signal.set);
	EXPECT_FALSE(timedOut);
	nposUnlock(&signal.lock);
	// The waker may still be inside nposUnlock when this thread wakes, so it is joined before the
	// wake and the lock are destroyed.
	nposJoinThread(&waker);
	nposWakeDestroy(&signal.wake);
	nposLockDestroy(&signal.lock);
}

TEST(Os, MissingLibraryReportsAndReturnsNull)
{
	NPstdoutCapture out;
	out.start();
	void* lib = nposLoadLibrary("libzorq-does-not-exist.so.9");
	std::string log = out.stop();
	EXPECT_EQ(lib, nullptr);
	EXPECT_EQ(log, "err 9933 - failed to load library: libzorq-does-not-exist.so.9\n");
	void* libc = nposLoadLibrary("libc.so.6");
	ASSERT_NE(libc, nullptr);
	EXPECT_NE(nposGetProcAddress(libc, "strlen"), nullptr);
	EXPECT_EQ(nposGetProcAddress(libc, "zorq_no_such_symbol"), nullptr);
	// With glibc, dlsym takes a null handle as a search of everything loaded and would find
	// strlen, so a null library needs its own refusal.
	EXPECT_EQ(nposGetProcAddress(nullptr, "strlen"), nullptr);
}

static int sNPtestMissingCalls = 0;
static bool npTestMissingGoOn(const char*) { sNPtestMissingCalls++; return true; }
static bool npTestMissingStop(const char*) { sNPtestMissingCalls++; return false; }

TEST(Os, SymbolTableIsFilledInOrderAndMissingNamesAreHandedOn)
{
	void* libc = nposLoadLibrary("libc.so.6");
	ASSERT_NE(libc, nullptr);
	struct Case {
		const char* name;
		bool (*missing)(const char*);
		int lacking, calls;
		bool lastFilled;	// the entry after the missing one
	} cases[] = {
		{"no handler: every slot is looked up", nullptr, 1, 0, true},
		{"going on: the slots after a missing one are filled", npTestMissingGoOn, 1, 1, true},
		{"stopping: the walk ends at the missing one", npTestMissingStop, 1, 1, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		void* first = nullptr;
		void* gone = (void*)1;
		void* last = nullptr;
		const NPosSymbol symbols[] = {{"strlen", &first}, {"zorq_no_such_symbol", &gone},
			{"memcpy", &last}};
		sNPtestMissingCalls = 0;
		EXPECT_EQ(nposResolveSymbols(libc, symbols, 3, c.missing), c.lacking);
		EXPECT_EQ(sNPtestMissingCalls, c.calls);
		EXPECT_EQ(first, nposGetProcAddress(libc, "strlen"));
		EXPECT_EQ(gone, nullptr) << "a missing name leaves its slot null";
		EXPECT_EQ(last != nullptr, c.lastFilled);
	}
}

TEST(Os, RunCaptureTakesTheWholeOutputAndTheStatus)
{
	std::string big(100000, 'x');
	struct Case {
		std::vector<std::string> args;
		bool searchPath;
		bool started;
		std::string output;
		int status;
	} cases[] = {
		{{"printf", "%s", "a b\n"}, true, true, "a b\n", 0},
		{{"/bin/sh", "-c", "printf partial; exit 3"}, false, true, "partial", 3},
		{{"printf", "%s", big}, true, true, big, 0},	// far beyond one read
		{{"zorq-no-such-program"}, true, false, "", 0},
		{{"printf"}, false, false, "", 0},	// not a path, and PATH is not searched
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.args[0]);
		std::vector<const char*> argv;
		for (const std::string& a : c.args) argv.push_back(a.c_str());
		argv.push_back(nullptr);
		char* text = nullptr;
		size_t length = 0;
		int status = -7;
		bool started = nposRunCapture(argv.data(), c.searchPath, &text, &length, &status);
		EXPECT_EQ(started, c.started);
		if (!started) continue;
		ASSERT_NE(text, nullptr);
		EXPECT_EQ(std::string(text, length), c.output);
		EXPECT_EQ(text[length], '\0');
		EXPECT_EQ(status, c.status);
		free(text);
	}
}

// A child that reads what the caller writes: its input arrives whole, it runs in a group of
// its own (a Ctrl+C at the terminal is not its), it holds no descriptor of the caller's
// beyond its three streams, and a program that is not there is refused with ENOENT.
TEST(Os, SpawnWritingFeedsTheChildsInput)
{
	std::string dir = npTestTempDir();
	std::string out = dir + "/got", fds = dir + "/fds";
	std::string script = "cat > '" + out + "'; ls /proc/self/fd > '" + fds + "'";
	const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
	int held = open("/dev/null", O_RDONLY);	// not to close on exec
	ASSERT_GE(held, 0);
	NPosChild child;
	int input = -1;
	ASSERT_TRUE(nposSpawnWriting(&child, argv, false, &input));
	close(held);
	EXPECT_EQ(child.output, -1);
	EXPECT_EQ(getpgid(child.pid), child.pid);
	std::string text(300000, 'z');	// more than a pipe holds
	EXPECT_EQ(write(input, text.data(), text.size()), (ssize_t)text.size());
	close(input);
	EXPECT_EQ(nposChildWait(&child), 0);
	EXPECT_EQ(npTestReadFile(out), text);
	// ls itself opens one for the folder it lists: 0, 1, 2 and that one
	std::string listed = npTestReadFile(fds);
	EXPECT_EQ(npTestCount(listed, "\n"), 4) << listed;

	const char* missing[] = {"/no/such/zorq-encoder", nullptr};
	errno = 0;
	EXPECT_FALSE(nposSpawnWriting(&child, missing, false, &input));
	EXPECT_EQ(errno, ENOENT);
}

TEST(Os, DirectoryListing)
{
	NPdata* data = npTestData();
	std::string dir = npTestTempDir();
	NPosDirList* list = nposNewDirList(data);
	ASSERT_NE(list, nullptr);
	NPstdoutCapture out;

	// an empty folder: nothing follows ".."
	EXPECT_EQ(nposFindFirstFile(list, dir.c_str(), nullptr), 0);

	// a missing folder cannot start a search
	out.start();
	EXPECT_EQ(nposFindFirstFile(list, (dir + "/missing").c_str(), nullptr), -1);
	EXPECT_EQ(out.stop(), "err 7357 - INVALID_HANDLE_VALUE path: " + dir + "/missing\n");

	// Each temporary stream closes at once, so the sizes of 5 and 1 bytes are on disk before the
	// listing starts.
	std::ofstream(dir + "/a.csv") << "12345";
	std::ofstream(dir + "/b.jpg") << "x";
	mkdir((dir + "/sub").c_str(), 0755);
	int files = 0, dirs = 0;
	long bytes = 0;
	// Both calls return 1 for an entry and 0 at the end; a folder that cannot be opened gives -1,
	// which also ends the loop.
	for (int rc = nposFindFirstFile(list, dir.c_str(), nullptr); rc > 0; rc = nposFindNextFile(list)) {
		EXPECT_STRNE(list->name, ".");
		EXPECT_STRNE(list->name, "..");
		if (list->isDirectory) dirs++; else files++;
		// The folder is added in too, so the total of 6 holds only if its size is given as 0.
		bytes += list->sizeLow;
	}
	EXPECT_EQ(files, 2);
	EXPECT_EQ(dirs, 1);
	EXPECT_EQ(bytes, 6);

	// a name pattern selects entries
	ASSERT_EQ(nposFindFirstFile(list, dir.c_str(), "*.csv"), 1);
	EXPECT_STREQ(list->name, "a.csv");
	EXPECT_EQ(nposFindNextFile(list), 0);

	nposFreeDirList(list);
	npTestRemoveTree(dir);
	npTestFree(data);
}

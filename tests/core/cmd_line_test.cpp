// The version and help check (run as the real program with keys from a pipe) and the
// flag pass over the rest of the command line.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "tests/support.h"
#include "core/cmd_line.h"
#include "data/file_load.h"
#include "data/csv_node_table.h"
#include "core/frame.h"
#include "core/os/os.h"

// Checks the command line in two ways. The version, help and display tests spawn the real program
// with a file of keys as its input and read back its exit status and printed text, while one help
// test calls the check in this process with a pipe on descriptor 0. The fixture tests run the flag
// pass, or the frame update that starts it, on their own data and compare the log with the node
// map. Descriptor 0, DISPLAY and the load hooks belong to the whole process, so the tests that
// change them put them back or reset them.
extern char** environ;

namespace {

// Builds the path from the running test binary, so the working directory does not matter: a test
// at /build/tests gives /build/zorq. The bare name is the fallback when the link can't be read.
std::string npProgramPath()
{
	char self[4096];
	// readlink writes no terminator; asking for one byte less than the buffer leaves room for the
	// one added below.
	ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
	if (n <= 0) return "zorq";
	self[n] = '\0';
	std::string path(self);
	// Without a slash rfind gives npos, and adding 1 wraps to 0, so the prefix is empty rather
	// than out of range.
	return path.substr(0, path.rfind('/') + 1) + "zorq";
}

// Runs the program with `keys` on standard input; returns its standard output.
std::string npRunProgram(const std::vector<std::string>& args, const std::string& keys, int* status)
{
	std::string dir = npTestTempDir();
	std::string in = dir + "/keys", out = dir + "/out";
	// The temporary stream closes at the end of this statement, so the keys are on disk before the
	// child opens the file.
	std::ofstream(in, std::ios::binary) << keys;
	std::string program = npProgramPath();
	std::vector<char*> argv;
	// argv only borrows these pointers; program and args must outlive the spawn call.
	argv.push_back((char*)program.c_str());
	for (auto& a : args) argv.push_back((char*)a.c_str());
	argv.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	pid_t pid;
	// Passing environ hands the child this process's current variables, which is how a changed
	// DISPLAY reaches it.
	int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	// A negative status can't be mistaken for an exit code: -1 means the program was not started,
	// -2 that it did not exit normally, for example through a signal.
	if (rc != 0) {
		*status = -1;
		return "";
	}
	int wstatus = 0;
	// The output file is complete only once the child has ended, so the wait has to come before
	// the read.
	waitpid(pid, &wstatus, 0);
	*status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -2;
	std::string text = npTestReadFile(out);
	unlink(in.c_str());
	unlink(out.c_str());
	// rmdir removes only an empty directory, hence after both files.
	rmdir(dir.c_str());
	return text;
}

TEST(Startup, WithoutADisplayTheProgramSaysSoAndShutsDown)
{
	const char* saved = getenv("DISPLAY");
	// Copied because setenv may invalidate the pointer that getenv returned.
	std::string keep = saved ? saved : "";
	setenv("DISPLAY", ":4097", 1);	// no server listens there
	int status = 0;
	std::string out = npRunProgram({}, "", &status);
	unsetenv("DISPLAY");
	int statusUnset = 0;
	std::string outUnset = npRunProgram({}, "", &statusUnset);
	if (saved) setenv("DISPLAY", keep.c_str(), 1);
	EXPECT_EQ(status, 1);
	EXPECT_NE(out.find("Init GitHub\n"), std::string::npos) << out;
	EXPECT_NE(out.find("err 5901 - cannot open the display: :4097\n"), std::string::npos) << out;
	EXPECT_EQ(statusUnset, 1);
	EXPECT_NE(outUnset.find("err 5901 - cannot open the display: DISPLAY is not set\n"),
		std::string::npos) << outUnset;
}

// Each help page prints this line at its top and bottom, so the tests get the number of pages by
// halving its count.
const char* kBorder = "+------------------------------------------------------------+\n";

TEST(HelpCheck, VersionPrintsOnlyTheVersion)
{
	int status = 0;
	std::string out = npRunProgram({"-v"}, "", &status);
	EXPECT_EQ(status, 0);
	char want[64];
	snprintf(want, sizeof(want), "Zorq v%d.%d.%d\n", kNPversionMajor, kNPversionMinor, kNPversionPatch);
	EXPECT_EQ(out, want);
	out = npRunProgram({"-version", "-f", "x.csv"}, "", &status);
	EXPECT_EQ(out, want) << "only the leading characters count";
}

TEST(HelpCheck, PagesAndKeys)
{
	// On the first three pages a key other than Esc turns to the next page: with "ab" and Esc, a
	// shows page 2, b shows page 3 and Esc ends there, so 3 pages and 6 borders.
	struct Case { std::vector<std::string> args; std::string keys; int pages; } cases[] = {
		{{"help"}, "\x1b", 1},
		{{"?"}, "", 1},	// the end of input is Esc
		{{"/?"}, " \x1b", 2},
		{{"-?"}, "ab\x1b", 3},
		{{"helpme"}, "   \x1b", 4},
		{{"help"}, "   xyz", 4},	// the last page ignores other keys until input ends
	};
	for (auto& c : cases) {
		int status = -1;
		std::string out = npRunProgram(c.args, c.keys, &status);
		EXPECT_EQ(status, 0) << c.args[0];
		EXPECT_EQ(npTestCount(out, kBorder), 2 * c.pages) << c.args[0] << "\n" << out;
		// Searching backwards from position 0 can match only at 0, so this is a starts-with test.
		EXPECT_EQ(out.rfind("Zorq v", 0), 0u);
		EXPECT_EQ(npTestCount(out, "Zorq v"), 1) << "the program never starts";
		bool end = c.pages == 4;
		EXPECT_EQ(out.find(" - END HELP -\n\n'Esc' exits or 'Enter' to Startup... ") != std::string::npos, end);
	}
	int status;
	std::string out = npRunProgram({"help"}, "   \x1b", &status);
	for (const char* line : {
			 "|              Zorq Console Help... DON'T PANIC!             |\n",
			 "|------------------------------------------------------------|\n",
			 "| -o  OSC IP & ports: -o 192.168.0.11 9000 192.168.0.11 8000 |\n",
			 "|                                                            |\n",
			 "+\n\n 'Esc' exits or 'space' continues... \n\n+",
			 "+\n\n'Esc' exits or 'space' continues... \n\n+",
			 "| ex: zorq -u \"https://zorq.dev/docs/id.html?id=\"            |\n",
			 "| Autodetects Tx and Rx IP by listeing on Rx port = 8000     |\n",
			 "| zorqosc.csv for mapping data and commands to OSC Schema.   |\n"})
		EXPECT_NE(out.find(line), std::string::npos) << line;
	std::istringstream lines(out);
	int boxed = 0;
	for (std::string line; std::getline(lines, line);) {
		// Prompts and blank lines lie outside the box and have no fixed width.
		if (line.empty() || (line[0] != '|' && line[0] != '+')) continue;
		EXPECT_EQ(line.size(), 62u) << line;
		boxed++;
	}
	// Two borders on each of the four pages plus 75 text rows make 83 lines.
	EXPECT_EQ(boxed, 4 * 2 + 17 + 20 + 20 + 18);
}

// Enter on every page returns to start the program; run here with keys on a pipe.
TEST(HelpCheck, EnterOnEveryPageStartsTheProgram)
{
	int pipes[2];
	ASSERT_EQ(pipe(pipes), 0);
	// Four bytes for four pages: the carriage return counts as an Enter of its own.
	ASSERT_EQ(write(pipes[1], "\n\n\r\n", 4), 4);
	// With the write end closed, a read past the four keys meets the end of input instead of
	// blocking.
	close(pipes[1]);
	// npHelpCheck reads this process's own standard input, so the original is kept and put back
	// for later tests.
	int savedIn = dup(0);
	dup2(pipes[0], 0);
	close(pipes[0]);
	NPstdoutCapture out;
	out.start();
	char arg0[] = "zorq", arg1[] = "help";
	char* argv[] = {arg0, arg1, nullptr};
	npHelpCheck(2, argv);
	std::string log = out.stop();
	dup2(savedIn, 0);
	close(savedIn);
	EXPECT_EQ(npTestCount(log, kBorder), 8);
}

class FlagPassTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		data = npTestData(false);
		// The hooks are global; resetting them keeps one test's hooks out of the next.
		gNPloadHooks = {};
	}
	void TearDown() override { npTestFree(data); }
	std::string pass(std::vector<std::string> args) { return npTestFlagPass(data, args); }
	NPdata* data = nullptr;
};

TEST_F(FlagPassTest, ClassesAndErrors)
{
	// The number after "c:" counts the program name too. Parameters a flag has consumed must not
	// be listed as flags: -p takes two, so -o is found at argv[4]; -o takes four, so -v is at
	// argv[9]. In the last case the newline right after the shorter run of z shows that a long
	// word is cut.
	struct Case { std::vector<std::string> args; std::vector<const char*> present, absent; } cases[] = {
		{{"-?", "help"}, {" c: 3  argv[1]: -?\n  type 0\n", "err 1010 - unknown console flag: -?\n",
			" c: 3  argv[2]: help\n  type 7\n"}, {"err 1010 - unknown console flag: help"}},
		{{"-n", "np_gl", "1", "fullscreen", "i"}, {"err 3231 - flag '-n' expects 5 parameters\n"}, {}},
		{{"-n", "np_gl", "1", "fullscreen", "i", "0"}, {" c: 7  argv[1]: -n\n  type 1\n"},
			{"err 3231", "argv[2]", "err 1010"}},
		{{"-n", "a", "b", "c", "d", "e", "extra"}, {"err 1010 - unknown console flag: extra\n"}, {}},
		{{"-f"}, {"err 3238 - flag '-f' expects a file-path name\n"}, {}},
		{{"-u"}, {"err 3238 - flag '-u' expects a URL parameter\n"}, {}},
		{{"-p", "9000", "8000", "-o", "0", "9000", "0", "8000", "-v"},
			{" c: 10  argv[1]: -p\n  type 5\n", "argv[4]: -o\n  type 6\n", "argv[9]: -v\n  type 8\n"},
			{"err", "argv[2]", "argv[5]"}},
		{{"-c", "1", "2", "x"}, {"argv[1]: -c\n  type 2\n", "unknown console flag: x\n"}, {"err 3231"}},
		{{std::string(40, 'z')}, {"err 1010 - unknown console flag: " "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz\n"}, {}},
	};
	for (auto& c : cases) {
		std::string log = pass(c.args);
		for (const char* p : c.present) EXPECT_NE(log.find(p), std::string::npos) << p << "\n" << log;
		for (const char* a : c.absent) EXPECT_EQ(log.find(a), std::string::npos) << a << "\n" << log;
	}
}

TEST_F(FlagPassTest, FileAndURL)
{
	std::string dir = npTestTempDir();
	std::string path = dir + "/zorq0001.csv";
	FILE* f = fopen(path.c_str(), "w");
	fputs("np_tag_id,record_id,table_id,title,description\n1,7,0,\"seven\",\"\"\n", f);
	fclose(f);
	std::string log = pass({"-f", path, "-u", "x"});
	EXPECT_NE(log.find("File Open: " + path), std::string::npos) << log;
	EXPECT_NE(log.find("Total Tags: 0"), std::string::npos) << log;
	EXPECT_STREQ(data->io.url, "x");

	std::string longURL(5000, 'u');
	pass({"-u", longURL});
	// The URL is cut to leave room for its terminator.
	EXPECT_EQ(strlen(data->io.url), (size_t)kNPurlMax - 1);

	// a bare name is also looked for in the CSV folder
	snprintf(data->io.file.csvPath, sizeof(data->io.file.csvPath), "%s/", dir.c_str());
	log = pass({"-f", "zorq0001.csv"});
	EXPECT_NE(log.find("File Open: " + path), std::string::npos) << log;
}

// Two "-f" tables load in the order given, though the flag pass only starts them: a large
// first table is in, trees and links, before the second one's rows are read. A folder
// given to "-f" fails to open like a missing file.
TEST_F(FlagPassTest, FilesLoadInTheOrderGivenAndFoldersFailToOpen)
{
	std::string dir = npTestTempDir();
	std::string first = dir + "/first.csv", second = dir + "/second.csv", folder = dir + "/folder.csv";
	{
		NPdata* scratch = npTestData(false);
		NPstdoutCapture out;
		out.start();
		for (int i = 0; i < 2000; i++) {
			NPnode* root = npNodeNew(scratch, nullptr, kNPnodePin);
			// The record id marks which table a root came from, 1 or 2, and is checked after
			// loading.
			root->record_id = 1;
			for (int k = 0; k < 9; k++) npNodeNew(scratch, root, kNPnodePin)->record_id = 1;
		}
		npWriteNodeFile(first.c_str(), scratch);
		npTestFree(scratch);
		scratch = npTestData(false);
		for (int i = 0; i < 5; i++) npNodeNew(scratch, nullptr, kNPnodePin)->record_id = 2;
		npWriteNodeFile(second.c_str(), scratch);
		out.stop();
		npTestFree(scratch);
	}
	ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
	int roots = data->map.nodeRootCount;
	std::string log = pass({"-f", first, "-f", folder, "-f", second});
	unlink(first.c_str());
	unlink(second.c_str());
	rmdir(folder.c_str());
	rmdir(dir.c_str());

	// The map is read as soon as the pass returns, so both loads must be finished by then: 2000
	// roots plus 5.
	ASSERT_EQ(data->map.nodeRootCount, roots + 2005) << log.substr(0, 2000);
	int order = 1, changes = 0;
	// Counts the switches of origin along the roots. In order, 1 turns to 2 once; interleaved
	// tables would switch more often, and a reversed order would end on 1.
	for (int i = roots; i < data->map.nodeRootCount; i++) {
		int from = data->map.nodeRoot[i]->record_id;
		changes += from != order;
		order = from;
	}
	EXPECT_EQ(order, 2);
	EXPECT_EQ(changes, 1) << "all roots of the first table, then all of the second";
	// the summaries come in the same order (each table also holds the fixed roots' rows)
	size_t firstTotal = log.find("Total Nodes: ");
	ASSERT_NE(firstTotal, std::string::npos) << log.substr(0, 2000);
	size_t secondTotal = log.find("Total Nodes: ", firstTotal + 1);
	ASSERT_NE(secondTotal, std::string::npos);
	// 13 is the length of "Total Nodes: ", so atoi starts at the number. The first table has 2000
	// roots with 9 children each, 20000 nodes before the fixed rows.
	EXPECT_GT(atoi(log.c_str() + firstTotal + 13), 20000);
	EXPECT_LT(atoi(log.c_str() + secondTotal + 13), 20);
	EXPECT_NE(log.find("warn 7888 - could not open file: " + folder + "\nerr 4988 - cannot open file\n"),
		std::string::npos) << log.substr(0, 2000);
	// The folder has to fail at opening, not pass as a file without content.
	EXPECT_EQ(log.find(" warn 7218 - empty file"), std::string::npos);
}

TEST_F(FlagPassTest, FlagCWithoutParametersEndsTheProgram)
{
	char arg0[] = "zorq", arg1[] = "-c", arg2[] = "1";
	char* argv[] = {arg0, arg1, arg2, nullptr};
	// EXPECT_EXIT runs the call in a child process, so the exit doesn't end the test run.
	EXPECT_EXIT(npFlagPass(data, 3, argv), ::testing::ExitedWithCode(0), "");
}

// The first frame starts the "-f" load; the frames go on while the worker builds the trees,
// and the user trees keep still until the load is done, so every loaded root has turned by
// the same amount afterwards.
TEST_F(FlagPassTest, UserTreesStayStillWhileTheFileLoads)
{
	std::string dir = npTestTempDir();
	std::string path = dir + "/spinning.csv";
	{
		NPdata* scratch = npTestData(false);
		NPstdoutCapture out;
		out.start();
		for (int i = 0; i < 3000; i++) {
			NPnode* root = npNodeNew(scratch, nullptr, kNPnodePin);
			root->rotate_rate.z = 0.5f;
			for (int k = 0; k < 4; k++) npNodeNew(scratch, root, kNPnodePin);
		}
		npWriteNodeFile(path.c_str(), scratch);
		out.stop();
		npTestFree(scratch);
	}
	// Replaces the data made by SetUp; TearDown then frees the new one.
	npTestFree(data);
	data = npTestData(true);
	std::string f = "-f", u = "-u", x = "x", zorq = "zorq";
	char* argv[] = {(char*)zorq.c_str(), (char*)f.c_str(), (char*)path.c_str(), (char*)u.c_str(),
		(char*)x.c_str(), nullptr};
	data->io.argc = 5;
	data->io.argv = argv;
	int roots = data->map.nodeRootCount;

	NPstdoutCapture out;
	out.start();
	npFrameFirstReset();
	// bounded by time, not frames: frames are quick while the trees are left alone, and a
	// busy machine can stretch the load far beyond any fixed number of them
	double giveUp = nposGetTime() + 300.0;
	// The body must run before the condition is tested, since the load counts as running only
	// after the first frame has started it.
	do {
		npFrameUpdate(data);
	} while (npLoadRunning() > 0 && nposGetTime() < giveUp);
	// A few frames after the load give the roots time to turn, so the angle checked below is above
	// zero.
	for (int i = 0; i < 3; i++) npFrameUpdate(data);
	std::string log = out.stop();
	unlink(path.c_str());
	rmdir(dir.c_str());

	EXPECT_STREQ(data->io.url, "x");
	ASSERT_EQ(data->map.nodeRootCount, roots + 3000) << log.substr(0, 2000);
	float first = data->map.nodeRoot[roots]->rotate.z;
	EXPECT_GT(first, 0.0f);
	int differing = 0;
	// Exact comparison is intended: equal starts, rates and numbers of steps give identical
	// floats, so a root that turned during the load would stand out.
	for (int i = roots; i < data->map.nodeRootCount; i++)
		differing += data->map.nodeRoot[i]->rotate.z != first;
	EXPECT_EQ(differing, 0) << "roots moved while the table was loading";
	EXPECT_EQ(npFileLoading(&data->io.file), 0);
	// argv is a local array, so the pointer is cleared before TearDown handles data.
	data->io.argv = nullptr;
	data->io.argc = 0;
}

}	// namespace

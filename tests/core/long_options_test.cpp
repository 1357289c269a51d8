// Long options: the program's answers to --help, --version and options it does not know,
// and the flag pass stepping over the options of the table.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "tests/support.h"
#include "core/cmd_line.h"
#include "core/long_options.h"
#include "render/batch_render.h"
#include "data/file_load.h"

// Checks the command line from two sides. The first three tests start the built program as a child
// through npRun, which collects its exit status and both output streams, and compare these with
// the expected answers. The last two call the option functions directly on hand-made argument
// arrays, so they share this process's global batch settings and must leave them as found.
extern char** environ;

namespace {

// The status is the child's exit code, -1 when it could not be started, or -2 when it did not exit
// by itself, for instance when a signal ended it.
struct NPrun {
	int status = -1;
	std::string out, err;
};

// A file that cannot be opened gives the same empty text as an empty one, so only the status tells
// a failed start from a silent run.
std::string npSlurp(const std::string& path)
{
	std::string text;
	FILE* f = fopen(path.c_str(), "rb");
	if (!f) return text;
	char buffer[4096];
	size_t n;
	while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
	fclose(f);
	return text;
}

// The program beside the tests, run without a display: whatever it answers, it must do
// so before it would open a window.
NPrun npRun(std::vector<std::string> args)
{
	NPrun run;
	std::string dir = npTestTempDir();
	std::string out = dir + "/out", err = dir + "/err";
	std::string program = std::string(ZORQ_BINARY_DIR) + "/zorq";
	// These pointers reach into program and args, so both strings must stay alive and unchanged
	// until the spawn.
	std::vector<char*> argv = {&program[0]};
	for (std::string& a : args) argv.push_back(&a[0]);
	argv.push_back(nullptr);
	std::vector<std::string> vars = {"DISPLAY=:4097"};
	for (char** e = environ; *e; e++)
		if (strncmp(*e, "DISPLAY=", 8) != 0) vars.push_back(*e);
	// Collected only once vars is complete: a push_back that grows the vector can move its strings
	// and leave earlier pointers dangling.
	std::vector<char*> envp;
	for (std::string& v : vars) envp.push_back(&v[0]);
	envp.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// Reading standard input meets end of file at once, so a child that asks for something cannot
	// hang the test on a terminal.
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	// Files rather than pipes: the child can write any amount while the parent sits in waitpid
	// without reading.
	posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	pid_t pid;
	if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
		int status = 0;
		waitpid(pid, &status, 0);
		run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
	}
	posix_spawn_file_actions_destroy(&actions);
	// Both files live in the temporary folder, so they are read before it is removed.
	run.out = npSlurp(out);
	run.err = npSlurp(err);
	npTestRemoveTree(dir);
	return run;
}

std::string npVersionLine()
{
	char line[64];
	snprintf(line, sizeof(line), "Zorq v%d.%d.%d\n", kNPversionMajor, kNPversionMinor, kNPversionPatch);
	return line;
}

TEST(LongOptions, HelpShowsTheUsageAndExits)
{
	for (std::vector<std::string> args : {std::vector<std::string>{"--help"},
			 {"-f", "zorqdemo.csv", "--help"}, {"--help", "--bogus-later"}}) {
		NPrun run = npRun(args);
		// an unknown option after --help is still unknown
		if (args.back() == "--bogus-later") {
			EXPECT_EQ(run.status, 2);
			continue;
		}
		EXPECT_EQ(run.status, 0) << run.err;
		// Searching backwards from position 0 can match only at the very start, so nothing may be
		// printed ahead of the usage.
		EXPECT_EQ(run.out.rfind("Usage: zorq", 0), 0u) << run.out;
		for (const char* part : {"--render OUT.png", "--size WxH", "--frames N", "--hud-level N", "--version",
				 "--fileviz DIR", "--full-detail", "-f FILE", "Keys:", "usr/csv/",
				 "--columns ROLE=COLUMN,...", "own table: a .csv, .tsv or .txt"})
			EXPECT_NE(run.out.find(part), std::string::npos) << part;
		EXPECT_EQ(run.out.find("err 5901"), std::string::npos) << "no window was tried";
		EXPECT_EQ(run.err, "");
	}
}

TEST(LongOptions, VersionIsTheLineOfMinusV)
{
	NPrun version = npRun({"--version"});
	NPrun v = npRun({"-v"});
	EXPECT_EQ(version.status, 0);
	EXPECT_EQ(version.out, npVersionLine());
	EXPECT_EQ(version.out, v.out);
}

TEST(LongOptions, UnknownOrIncompleteOptionsExitWithTwo)
{
	// Each text is looked for anywhere in standard error, so it may be just the start of a
	// message. A following word that begins with a dash counts as missing: "--orbit -" gives 5931,
	// whereas "--orbit a" has its word and fails as a value with 5938. The rates 0 and 61 lie just
	// outside the accepted 1 to 60.
	struct Case { std::vector<std::string> args; const char* says; } cases[] = {
		{{"--bogus"}, "err 5930 - unknown option: --bogus"},
		{{"-f", "x.csv", "--Help"}, "err 5930 - unknown option: --Help"},
		{{"--render"}, "err 5931 - option --render expects OUT.png"},
		{{"--render", "-f", "x.csv"}, "err 5931 - option --render expects OUT.png"},
		{{"--render", "out.gif"}, "err 5936 - a frame is written as .png or .jpg, a movie as .mp4, "
			".webm or a folder of PNG frames (a name ending in /), not out.gif"},
		{{"--render", "a.mp4", "--fps", "0"}, "err 5938 - --fps expects frames a second from 1 to 60"},
		{{"--render", "a.mp4", "--fps", "61"}, "err 5938 - --fps expects frames a second from 1 to 60"},
		{{"--render", "a.mp4", "--orbit", "a"}, "err 5938 - --orbit expects degrees"},
		{{"--render", "a.mp4", "--orbit", "-"}, "err 5931 - option --orbit expects DEGREES"},
		{{"--render", "a.png", "--size", "640"}, "err 5938 - --size expects WxH"},
		{{"--render", "a.png", "--size", "640x0"}, "err 5938 - --size expects WxH"},
		{{"--render", "a.png", "--size", "9000x10"}, "err 5938 - --size expects WxH"},
		{{"--render", "a.png", "--frames", "0"}, "err 5938 - --frames expects a number"},
		{{"--render", "a.png", "--frames", "3x"}, "err 5938 - --frames expects a number"},
		{{"--fileviz"}, "err 5931 - option --fileviz expects DIR"},
		{{"--columns"}, "err 5931 - option --columns expects ROLE=COLUMN,..."},
		{{"--columns", "x=lon,hue=species"}, "err 4961 - unknown role \"hue\""},
		{{"-f", "a.csv", "--columns", "x"}, "err 4960 - --columns wants role=column, not \"x\""},
	};
	for (const Case& c : cases) {
		NPrun run = npRun(c.args);
		EXPECT_EQ(run.status, kNPlongOptionUsageExit) << c.says;
		EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
		EXPECT_EQ(run.out.find("Starting..."), std::string::npos) << "nothing started";
	}
}

TEST(LongOptions, TheFlagPassStepsOverTableOptionsWithTheirWords)
{
	char* argv[] = {(char*)"zorq", (char*)"--frames", (char*)"3", (char*)"--size",
		(char*)"20x10", (char*)"-u", (char*)"http://example.org/?id=", (char*)"--frames", nullptr};
	NPdata* data = npTestData(true);
	// The result is how many entries to step over: 2 for an option with its word, 1 for the option
	// alone, 0 for anything else.
	EXPECT_EQ(npLongOptionPass(data, 8, argv, 1), 2);
	EXPECT_EQ(npLongOptionPass(data, 8, argv, 3), 2);
	EXPECT_EQ(npLongOptionPass(data, 8, argv, 5), 0) << "-u is not a long option";
	EXPECT_EQ(npLongOptionPass(data, 8, argv, 7), 1) << "a missing word at the end";
	NPstdoutCapture out;
	out.start();
	// A count of 7 leaves out the last --frames at index 7, so this pass meets only complete
	// options.
	npFlagPass(data, 7, argv);
	std::string text = out.stop();
	EXPECT_EQ(text.find("unknown console flag"), std::string::npos) << text;
	EXPECT_STREQ(data->io.url, "http://example.org/?id=") << "the words after still count";
	npTestFree(data);
}

TEST(LongOptions, ScanKeepsTheBatchSettings)
{
	NPbatch saved = gNPbatch;
	char* argv[] = {(char*)"zorq", (char*)"--render", (char*)"t.jpeg", (char*)"--size",
		(char*)"320x200", (char*)"--frames", (char*)"4", nullptr};
	// Zero means nothing was refused; the .jpeg ending passes too, though the 5936 message names
	// only .jpg.
	EXPECT_EQ(npLongOptionScan(7, argv), 0);
	EXPECT_TRUE(npBatchActive());
	EXPECT_STREQ(gNPbatch.out, "t.jpeg");
	EXPECT_EQ(gNPbatch.width, 320);
	EXPECT_EQ(gNPbatch.height, 200);
	EXPECT_EQ(gNPbatch.frames, 4);
	// The checks above do not end the test when they fail, so the restore is still reached.
	gNPbatch = saved;
}

}  // namespace

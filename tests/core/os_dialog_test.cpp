// The open and save dialogs: a chooser program found on PATH is spawned and its answer
// read back; without a display the path is asked for on the console.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <string>
#include "tests/support.h"
#include "core/os/os.h"

namespace {

// Replaces PATH, DISPLAY and standard input for one test and puts them back afterwards.
class DialogTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		data = npTestData();
		const char* p = getenv("PATH");
		const char* d = getenv("DISPLAY");
		// The values are copied into strings because a later setenv may change or free the storage
		// getenv pointed to.
		savedPath = p ? p : "";
		// Kept apart from the text so that TearDown can tell an unset DISPLAY from one set to
		// nothing.
		hadDisplay = d != nullptr;
		if (d) savedDisplay = d;
		savedStdin = dup(0);
		dir = npTestTempDir();
	}
	void TearDown() override
	{
		setenv("PATH", savedPath.c_str(), 1);
		if (hadDisplay) setenv("DISPLAY", savedDisplay.c_str(), 1);
		else unsetenv("DISPLAY");
		dup2(savedStdin, 0);
		close(savedStdin);
		// The end-of-input flag belongs to the stdio stream, not to the descriptor, so dup2 alone
		// would leave it set for the next reader.
		clearerr(stdin);
		npTestFree(data);
	}
	// A stand-in chooser that records its arguments and answers with `script`.
	void fakeChooser(const std::string& script)
	{
		std::string path = dir + "/zenity";
		// The temporary stream closes at the end of this statement, so the script is complete on
		// disk before it is run. The arguments are recorded ahead of `script`, so they are kept
		// even when it exits with 1.
		std::ofstream(path) << "#!/bin/sh\necho \"$@\" > " << dir << "/args\n" << script;
		chmod(path.c_str(), 0755);
		// The test folder comes first so that this zenity is found before an installed one.
		setenv("PATH", (dir + ":/usr/bin:/bin").c_str(), 1);
		setenv("DISPLAY", ":999", 1);
	}
	void feedStdin(const char* text)
	{
		int fds[2];
		ASSERT_EQ(pipe(fds), 0);
		// The text is written before anyone reads, so it has to fit in the pipe's own buffer or
		// this call would block.
		ASSERT_EQ(write(fds[1], text, strlen(text)), (ssize_t)strlen(text));
		// With the last write end closed, a reader gets end of input after the text instead of
		// waiting for more.
		close(fds[1]);
		dup2(fds[0], 0);
		close(fds[0]);
		clearerr(stdin);
	}
	std::string readArgs()
	{
		std::ifstream in(dir + "/args");
		std::string line;
		std::getline(in, line);
		return line;
	}

	NPdata* data = nullptr;
	std::string savedPath, savedDisplay, dir;
	bool hadDisplay = false;
	int savedStdin = -1;
};

TEST_F(DialogTest, ChooserAnswerIsTheChosenPath)
{
	fakeChooser("echo '/tmp/with space/table.csv'\n");
	char buffer[4096] = {0};
	NPstdoutCapture out;
	out.start();
	int rc = nposFileDialog(buffer, "/start/here/", 1, data);
	std::string log = out.stop();
	EXPECT_EQ(rc, 1);
	EXPECT_STREQ(buffer, "/tmp/with space/table.csv");
	EXPECT_NE(log.find("Open: /tmp/with space/table.csv"), std::string::npos);
	EXPECT_EQ(readArgs(), "--file-selection --filename=/start/here/");

	// The script overwrites the args file on each run, so the next check sees this call alone. A
	// null start path must add no --filename argument.
	rc = nposFileDialog(buffer, nullptr, 7, data);
	EXPECT_EQ(rc, 1);
	EXPECT_EQ(readArgs(), "--file-selection --save");
}

TEST_F(DialogTest, CancelledChooserGivesZero)
{
	fakeChooser("exit 1\n");
	char buffer[4096] = "untouched";
	NPstdoutCapture out;
	out.start();
	EXPECT_EQ(nposFileDialog(buffer, nullptr, 1, data), 0);
	EXPECT_EQ(nposFileDialog(buffer, nullptr, 3, data), 0);
	std::string log = out.stop();
	EXPECT_STREQ(buffer, "untouched");
	EXPECT_NE(log.find("Save Returned False"), std::string::npos);
}

TEST_F(DialogTest, WithoutDisplayThePathIsAskedOnTheConsole)
{
	unsetenv("DISPLAY");
	char buffer[4096] = {0};
	NPstdoutCapture out;
	out.start();
	// The first line answers the first call, the empty line the second, and the third call finds
	// nothing left.
	feedStdin("usr/csv/scene.csv\n\n");
	int first = nposFileDialog(buffer, nullptr, 2, data);
	std::string chosen = buffer;
	int second = nposFileDialog(buffer, nullptr, 2, data);
	int third = nposFileDialog(buffer, nullptr, 2, data);	// end of input
	out.stop();
	EXPECT_EQ(first, 1);
	EXPECT_EQ(chosen, "usr/csv/scene.csv");
	EXPECT_EQ(second, 0);
	EXPECT_EQ(third, 0);
}

// The chooser beside the frame loop: starting it returns at once, polling says it is still
// open until it has answered, and the answer is the chosen path, or 0 when cancelled.
TEST_F(DialogTest, AChooserBesideTheCallerIsPolledUntilItAnswers)
{
	std::string go = dir + "/go";
	fakeChooser("while [ ! -e " + go + " ]; do sleep 0.02; done\necho /tmp/picked.csv\n");
	NPosDialog dialog = {};
	ASSERT_EQ(nposDialogStart(&dialog, "/start/", 1), 1);
	EXPECT_EQ(nposDialogStart(&dialog, "/start/", 1), 0) << "one chooser at a time";
	char buffer[4096] = {0};
	NPstdoutCapture out;
	out.start();
	EXPECT_EQ(nposDialogPoll(&dialog, buffer, sizeof(buffer), data), -1) << "still open";
	std::ofstream(go) << "";
	int answer = -1;
	npTestWaitUntil([&] {
		answer = nposDialogPoll(&dialog, buffer, sizeof(buffer), data);
		return answer != -1;
	});
	std::string log = out.stop();
	EXPECT_EQ(answer, 1);
	EXPECT_STREQ(buffer, "/tmp/picked.csv");
	EXPECT_NE(log.find("Open: /tmp/picked.csv"), std::string::npos) << log;
	EXPECT_EQ(dialog.pid, 0);

	fakeChooser("exit 1\n");
	ASSERT_EQ(nposDialogStart(&dialog, nullptr, 3), 1);
	out.start();
	answer = -1;
	npTestWaitUntil([&] {
		answer = nposDialogPoll(&dialog, buffer, sizeof(buffer), data);
		return answer != -1;
	});
	log = out.stop();
	EXPECT_EQ(answer, 0);
	EXPECT_NE(log.find("Save Returned False"), std::string::npos) << log;
	EXPECT_EQ(readArgs(), "--file-selection --save");

	// a chooser left open at shut-down is ended and reaped
	fakeChooser("sleep 600\n");
	ASSERT_EQ(nposDialogStart(&dialog, nullptr, 1), 1);
	int pid = dialog.pid;
	nposDialogStop(&dialog);
	EXPECT_EQ(dialog.pid, 0);
	EXPECT_NE(kill(pid, 0), 0) << "the chooser is gone";
	// without a display there is no chooser to start: the caller asks on the console
	unsetenv("DISPLAY");
	EXPECT_EQ(nposDialogStart(&dialog, nullptr, 1), 0);
}

TEST_F(DialogTest, UnknownKindIsRefused)
{
	// This chooser would succeed, so a zero below can only come from the arguments being turned
	// down.
	fakeChooser("echo /tmp/x\n");
	char buffer[64] = {0};
	EXPECT_EQ(nposFileDialog(buffer, nullptr, 0, data), 0);
	EXPECT_EQ(nposFileDialog(buffer, nullptr, 99, data), 0);
	EXPECT_EQ(nposFileDialog(nullptr, nullptr, 1, data), 0);
}

}	// namespace

// The open-file command: a chosen path goes to the loader, a cancelled dialog says so.
// Without a display the platform asks on the console, so the test answers on a pipe.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <string>
#include "tests/support.h"
#include "data/file_load.h"

namespace {

class OpenDialogTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		data = npTestData(false);
		gNPloadHooks = {};
		const char* display = getenv("DISPLAY");
		if (display) savedDisplay = display;
		hadDisplay = display != nullptr;
		setenv("DISPLAY", "", 1);
	}
	void TearDown() override
	{
		if (hadDisplay) setenv("DISPLAY", savedDisplay.c_str(), 1);
		else unsetenv("DISPLAY");
		npTestFree(data);
	}
	// Runs the command with `answer` typed on standard input; returns the log.
	std::string choose(const std::string& answer)
	{
		int pipes[2];
		EXPECT_EQ(pipe(pipes), 0);
		EXPECT_EQ(write(pipes[1], answer.data(), answer.size()), (ssize_t)answer.size());
		close(pipes[1]);
		int savedIn = dup(0);
		dup2(pipes[0], 0);
		close(pipes[0]);
		clearerr(stdin);
		NPstdoutCapture out;
		out.start();
		npOpenFileDialog(data);
		npTestWaitLoads();
		std::string log = out.stop();
		dup2(savedIn, 0);
		close(savedIn);
		clearerr(stdin);
		return log;
	}
	NPdata* data = nullptr;
	std::string savedDisplay;
	bool hadDisplay = false;
};

TEST_F(OpenDialogTest, ChosenPathLoadsAndCancelSaysSo)
{
	std::string path = npTestTempDir() + "/chosen.csv";
	FILE* f = fopen(path.c_str(), "w");
	fputs("np_tag_id,record_id,table_id,title,description\n1,7,0,\"seven\",\"\"\n", f);
	fclose(f);
	std::string log = choose(path + "\n");
	EXPECT_NE(log.find("Open: " + path), std::string::npos) << log;
	EXPECT_NE(log.find("File Open: " + path), std::string::npos) << log;
	EXPECT_NE(log.find("CSV Tag File Ver: 1"), std::string::npos) << log;

	log = choose("\n");
	EXPECT_NE(log.find("File Dialog Cancelled"), std::string::npos) << log;
	log = choose("");
	EXPECT_NE(log.find("File Dialog Cancelled"), std::string::npos) << "end of input cancels";
}

}	// namespace

// Load progress for the window, and loads told to stop at shut-down.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <string>
#include "tests/support.h"
#include "data/file_load.h"
#include "data/map_file.h"
#include "core/os/os.h"

namespace {

// A node table of several read blocks: `roots` pin trees of four nodes.
std::string npWriteBigTable(const std::string& folder, int roots)
{
	NPdata* data = npTestDataIn(folder, true);
	NPstdoutCapture out;
	out.start();
	// Each pass adds one root and three children, so the 12000 roots of SetUp give 48000 rows. The
	// tests expect 48006: six rows of the saved table do not come from this loop.
	for (int r = 0; r < roots; r++) {
		NPnode* root = npNodeNew(data, nullptr, kNPnodePin);
		for (int c = 0; c < 3; c++) npNodeNew(data, root, kNPnodePin);
	}
	npSaveMapFile("big", kNPmapNode, data);
	out.stop();
	npTestFree(data);
	return folder + "bignode.csv";
}

void npWaitLoads()
{
	ASSERT_TRUE(npTestWaitLoads()) << "a load did not finish";
}

class NPloadProgressTest : public ::testing::Test {
protected:
	std::string dir, table;
	long long size = 0;
	void SetUp() override
	{
		dir = npTestTempDir() + "/";
		table = npWriteBigTable(dir, 12000);
		struct stat st;
		ASSERT_EQ(stat(table.c_str(), &st), 0);
		size = (long long)st.st_size;
		// The file must be longer than two read blocks, or a load could be over before there is
		// progress to report or anything left to stop.
		ASSERT_GT(size, 2 * kNPfileBlockSize);
	}
	void TearDown() override { npTestRemoveTree(dir); }
};

TEST_F(NPloadProgressTest, ALongLoadReportsBytesAndRowsPerSecond)
{
	NPdata* data = npTestData(true);
	NPstdoutCapture out;
	out.start();
	npLoadFile(table.c_str(), data);
	npWaitLoads();
	std::string text = out.stop();
	NPloadProgress progress;
	npLoadProgressRead(&data->io.file, &progress);
	EXPECT_EQ(progress.active, 0);
	EXPECT_EQ(progress.bytesRead, size);
	EXPECT_EQ(progress.bytesTotal, size);
	EXPECT_EQ(progress.rows, 48006);
	EXPECT_GT(progress.rowsPerSecond, 0);
	char total[64];
	// The shift by 20 divides by 1048576 and drops the remainder, so the expected total is in
	// whole megabytes.
	snprintf(total, sizeof(total), "of %lld MB read (", size >> 20);
	EXPECT_GE(npTestCount(text, total), 1) << text.substr(0, 2000);
	EXPECT_NE(text.find("Loaded 48006 rows, " + std::to_string(size) + " bytes in "),
		std::string::npos);
	EXPECT_NE(text.find(" rows per second"), std::string::npos);
	// the lines reach the console too, not only standard output
	npMsgDrain(data);
	bool inConsole = false;
	for (const auto& line : data->io.hud.console.line)
		if (strstr(line, "rows per second")) inConsole = true;
	EXPECT_TRUE(inConsole);
	npTestFree(data);
}

TEST_F(NPloadProgressTest, StopAllEndsRunningAndWaitingLoadsAndLaterLoadsRun)
{
	NPdata* data = npTestData(true);
	NPstdoutCapture out;
	out.start();
	for (int i = 0; i < 4; i++) npLoadFile(table.c_str(), data);
	EXPECT_GE(npTestThreadsNamed("zorq-load"), 1) << "the workers are named";
	npLoadStopAll();
	// joined: none is left the moment the stop returns
	EXPECT_EQ(npLoadRunning(), 0);
	EXPECT_TRUE(npTestThreadsGone("zorq-load"));
	std::string text = out.stop();
	EXPECT_LT(npTestCount(text, "Loaded 48006 rows"), 4) << "the loads were stopped";
	EXPECT_LT(data->map.nodeCount, 4 * 48006);
	out.start();
	npLoadFile(table.c_str(), data);
	npWaitLoads();
	text = out.stop();
	EXPECT_NE(text.find("Loaded 48006 rows"), std::string::npos) << "a later load reads everything";
	npTestFree(data);
}

}  // namespace

// The record is freed while loads run and wait: the shut-down list stops and joins every
// thread that uses it first (the sanitizer builds see any touch of the freed record).
TEST_F(NPloadProgressTest, FreeingTheRecordStopsAndJoinsItsThreadsFirst)
{
	NPdata* data = npTestData(true);
	NPstdoutCapture out;
	out.start();
	for (int i = 0; i < 3; i++) npLoadFile(table.c_str(), data);
	EXPECT_GE(npTestThreadsNamed("zorq-load"), 1);
	EXPECT_GE(npTestThreadsNamed("zorq-osc"), 1) << "the listener of the default endpoint";
	npFreeData(data);
	out.stop();
	EXPECT_EQ(npLoadRunning(), 0);
	for (const char* name : {"zorq-load", "zorq-chload", "zorq-osc", "zorq-dbping"})
		EXPECT_TRUE(npTestThreadsGone(name)) << name;
}

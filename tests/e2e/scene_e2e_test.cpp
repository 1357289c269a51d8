// A scene saved with Shift+1 in the real program and loaded with 1 after a restart: the same
// nodes and the same labels. The program runs from a copy in a test folder, since it keeps
// its files beside its executable.
#include <string.h>
#include <sys/stat.h>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "tests/data/csv_test_support.h"
#include "data/map.h"
#include "data/map_file.h"
#include "scene/tag.h"
#include "core/os/os.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support.h"

namespace {

class NPsceneEndToEnd : public NPprogramTest {
protected:
	std::string program, csv;

	void SetUp() override
	{
		NPprogramTest::SetUp();
		if (IsSkipped()) return;
		program = dir + "/zorq";
		csv = dir + "/usr/csv/";
		ASSERT_TRUE(npProgramFolderMake(dir)) << program;
	}
	// A node table and a tag table of three trees whose nodes mostly carry records, with
	// titles that need quoting.
	void writeTables()
	{
		NPdata* data = npTestDataIn(csv, true);
		NPstdoutCapture out;
		out.start();
		int record = 300;
		for (int r = 0; r < 3; r++) {
			NPnode* root = npNodeNew(data, nullptr, kNPnodePin);
			root->record_id = record++;
			npSetTagTitle(root->tag, ("tree " + std::to_string(r) + ", \"root\"").c_str());
			for (int c = 0; c < 4; c++) {
				NPnode* child = npNodeNew(data, root, kNPnodePin);
				child->translate.z = 1.5f * c;
				if (c == 3) continue;	// no record: labelled by its id
				child->record_id = record++;
				npSetTagTitle(child->tag, ("child " + std::to_string(c)).c_str());
			}
		}
		npSaveMapFile("e2e", kNPmapNode, data);
		npSaveMapFile("e2e", kNPmapTag, data);
		out.stop();
		npTestFree(data);
	}
	// Waits until the file is there, renamed into place by a save.
	static int rowsOf(const std::string& path)
	{
		return (int)npTestRows(npTestReadFile(path)).size();
	}
};

}  // namespace

TEST_F(NPsceneEndToEnd, ShiftOneSavesAndOneLoadsTheSceneAfterARestart)
{
	writeTables();
	start(program, {"-f", csv + "e2enode.csv", "-f", csv + "e2etag.csv"});
	ASSERT_TRUE(waitFor("Sync Done!", 60.0)) << npReadFile(logPath);
	ASSERT_TRUE(findWindow());
	keys({"shift+1"});
	ASSERT_TRUE(waitForFile(csv + "zorq0001tag.csv", 60.0)) << npReadFile(logPath);
	ASSERT_TRUE(waitFor("Done writing CSV", 60.0, 2)) << npReadFile(logPath);
	std::string saveLog = npReadFile(logPath);
	std::string firstTags = npTestReadFile(csv + "zorq0001tag.csv");
	int firstRows = rowsOf(csv + "zorq0001node.csv");
	// the three trees (15 nodes) and the null, camera and grid roots with the cameras
	EXPECT_EQ(firstRows, 15 + 6) << saveLog;
	EXPECT_EQ(npTestRows(firstTags).size(), 12u) << firstTags;
	EXPECT_NE(firstTags.find(",\"tree 1, \"\"root\"\"\","), std::string::npos) << firstTags;
	EXPECT_NE(npReadFile(csv + "zorq0001globals.csv").find("\"window_size_xy\""), std::string::npos);
	stop();

	start(program);
	ASSERT_TRUE(waitFor("System Ready...", 60.0)) << npReadFile(logPath);
	ASSERT_TRUE(findWindow());
	keys({"1"});
	ASSERT_TRUE(waitFor("Sync Done!", 60.0)) << npReadFile(logPath);
	std::string loadLog = npReadFile(logPath);
	EXPECT_NE(loadLog.find("Total Nodes: " + std::to_string(firstRows) + "\n"), std::string::npos) << loadLog;
	EXPECT_NE(loadLog.find("Total Tags: 12\n"), std::string::npos) << loadLog;
	// what the scene now holds, saved again under the second name, is what was saved
	keys({"shift+2"});
	ASSERT_TRUE(waitForFile(csv + "zorq0002tag.csv", 60.0)) << npReadFile(logPath);
	ASSERT_TRUE(waitFor("Done writing CSV", 60.0, 2)) << npReadFile(logPath);
	EXPECT_EQ(rowsOf(csv + "zorq0002node.csv"), firstRows);
	EXPECT_EQ(npTestReadFile(csv + "zorq0002tag.csv"), firstTags);
}

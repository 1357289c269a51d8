// A user's own table in the real program: started with -f on a plain CSV, the rows appear
// in their colours, in the order of their positions, framed by the camera, and Shift+1 saves
// them as a scene of the program's own tables; the console's load and columns words do the
// same without the command line. The program runs from a copy in a test folder, since it
// keeps its files beside its executable.
#include <sys/stat.h>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "tests/data/csv_test_support.h"
#include "core/os/os.h"
#include "tests/e2e/e2e_support.h"

namespace {

class NPplainEndToEnd : public NPprogramTest {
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
	// Pixels of each kind right of the HUD panel and above the console, with their mean x.
	struct Hue { int count = 0; double x = 0; };
	enum { kYellow, kMagenta, kCyan, kHues };
	bool hues(Hue out[kHues])
	{
		NPwindowShot s;
		if (!shot(&s)) return false;
		for (int y = 0; y < s.height * 3 / 4; y++) {
			for (int x = 160; x < s.width; x++) {
				uint32_t p = s.at(x, y);
				int r = (int)(p >> 16) & 0xff, g = (int)(p >> 8) & 0xff, b = (int)p & 0xff;
				int kind = r > 110 && g > 110 && b < 60 ? kYellow
					: r > 110 && b > 110 && g < 60 ? kMagenta
					: g > 110 && b > 110 && r < 60 ? kCyan : -1;
				if (kind < 0) continue;
				out[kind].count++;
				out[kind].x += x;
			}
		}
		for (int k = 0; k < kHues; k++) if (out[k].count) out[k].x /= out[k].count;
		return true;
	}
};

const char* kNPplainTable =
	"name,x,y,color,note\r\n"
	"west,-40,0,#ffff00,\"first, of three\"\r\n"
	"middle,0,3,#ff00ff,\r\n"
	"east,40,-3,#00ffff,last\r\n";

}  // namespace

TEST_F(NPplainEndToEnd, DashFOnAPlainTableShowsItsRowsAndSavesThemAsAScene)
{
	ASSERT_TRUE(npWriteFile(csv + "points.csv", kNPplainTable));
	start(program, {"-f", csv + "points.csv"});
	ASSERT_TRUE(waitFor("sync time: ", 60.0)) << log();
	ASSERT_TRUE(findWindow());
	std::string loadLog = log();
	EXPECT_NE(loadLog.find("Placed to fit the grid (place=raw keeps the values): x = (x - 0) * 4.05;"),
		std::string::npos) << loadLog;
	EXPECT_NE(loadLog.find("Total Nodes: 3\n"), std::string::npos) << loadLog;

	// the three glyphs show in their colours, west to east as their x says
	Hue seen[kHues];
	bool shown = false;
	double until = nposGetTime() + 60.0;
	while (!shown && nposGetTime() < until) {
		for (Hue& h : seen) h = Hue();
		// the window may be between two states (going full screen): look again
		shown = hues(seen) && seen[kYellow].count > 50 && seen[kMagenta].count > 50
			&& seen[kCyan].count > 50;
		if (!shown) nposSleep(0.1);
	}
	ASSERT_TRUE(shown) << seen[kYellow].count << " " << seen[kMagenta].count << " "
		<< seen[kCyan].count << "\n" << log();
	EXPECT_LT(seen[kYellow].x, seen[kMagenta].x);
	EXPECT_LT(seen[kMagenta].x, seen[kCyan].x);

	keys({"shift+1"});
	ASSERT_TRUE(waitForFile(csv + "zorq0001tag.csv", 60.0)) << log();
	ASSERT_TRUE(waitFor("Done writing CSV", 60.0, 2)) << log();
	std::string nodes = npTestReadFile(csv + "zorq0001node.csv");
	std::string tags = npTestReadFile(csv + "zorq0001tag.csv");
	// the three rows and the null, camera and grid roots with the cameras
	EXPECT_EQ(npTestRows(nodes).size(), 3u + 6u) << nodes;
	EXPECT_EQ(npTestRows(tags).size(), 3u) << tags;
	EXPECT_NE(tags.find("\"west  note: first, of three\""), std::string::npos) << tags;
	EXPECT_NE(tags.find("\"east  note: last\""), std::string::npos) << tags;
}

TEST_F(NPplainEndToEnd, TheConsoleLoadsATableAndGivesItNewColumns)
{
	ASSERT_TRUE(npWriteFile(csv + "points.csv", kNPplainTable));
	start(program);
	ASSERT_TRUE(waitFor("System Ready...", 60.0)) << log();
	ASSERT_TRUE(findWindow());
	keys({"Return"});
	ASSERT_TRUE(waitFor("COMMAND CONSOLE", 60.0)) << log();
	// a bare name is looked for in the CSV folder
	text("load points.csv");
	keys({"Return"});
	ASSERT_TRUE(waitFor("sync time: ", 60.0)) << log();
	size_t mark = log().size();
	text("columns label=note,x=y,y=x");
	keys({"Return"});
	ASSERT_TRUE(waitFor("Columns applied: 3 nodes made again (3 roots replaced)", 60.0, 1, mark))
		<< log().substr(mark);
	EXPECT_NE(log().find("note -> label", mark), std::string::npos) << log().substr(mark);
	EXPECT_NE(log().find("x = (y - 0) * ", mark), std::string::npos) << log().substr(mark);
}

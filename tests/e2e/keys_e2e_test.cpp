// The real program under the test display, driven by real key events through xdotool: the
// lines it writes to standard output and the colour of its window.
#include <string.h>
#include <sys/stat.h>
#include <string>
#include "core/os/os.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support.h"

namespace {

class NPkeysEndToEnd : public NPprogramTest {};

}  // namespace

TEST_F(NPkeysEndToEnd, KeysCreateStepTheAxesAndTurnTheBackgroundWhite)
{
	start();
	ASSERT_TRUE(waitFor("System Ready...", 60.0)) << npReadFile(logPath);
	ASSERT_TRUE(findWindow());
	// the first frames drawn show the black background
	double black = 1.0;
	EXPECT_TRUE(npTestWaitUntil([&] {
		black = whiteShare();
		return black >= 0.0 && black < 0.1;
	})) << "the background starts black; white share " << black;

	keys({"n"});
	ASSERT_TRUE(waitFor("New pin id: 34      level: 1\n", 60.0)) << npReadFile(logPath);
	keys({"x", "x", "x", "x", "x"});
	ASSERT_TRUE(waitFor("axes: XYZ\n", 60.0)) << npReadFile(logPath);
	std::string log = npReadFile(logPath);
	size_t at = log.find("New pin id: 34");
	for (const char* line : {"axes: XY\n", "axes: X\n", "axes: Y\n", "axes: Z\n", "axes: XYZ\n"}) {
		size_t next = log.find(line, at);
		ASSERT_NE(next, std::string::npos) << line << " in order after the new pin:\n" << log;
		at = next + strlen(line);
	}

	keys({"b"});
	ASSERT_TRUE(waitFor("Background White\n", 60.0)) << npReadFile(logPath);
	double share = 0.0;
	npTestWaitUntil([&] {
		nposSleep(0.1);
		share = whiteShare();
		return share >= 0.9;
	});
	EXPECT_GE(share, 0.9) << "the window shows the white background";
	EXPECT_EQ(npTestCount(npReadFile(logPath), "Background"), 1);
}

namespace {

// The program copied into the test's folder, so that what it reads and writes beside itself
// (its globals file) is the test's own.
std::string npTestProgramCopy(const std::string& dir)
{
	std::string folder = dir + "/app";
	mkdir(folder.c_str(), 0755);
	for (const char* sub : {"/usr", "/usr/csv"}) mkdir((folder + sub).c_str(), 0755);
	std::string program = folder + "/zorq";
	return npCopyProgramTo(program) ? program : "";
}

}  // namespace

// Shift+Tab, which X sends as ISO_Left_Tab, steps back through the pins as Tab steps on.
TEST_F(NPkeysEndToEnd, ShiftTabSelectsThePreviousPin)
{
	start();
	ASSERT_TRUE(waitFor("System Ready...", 60.0)) << log();
	ASSERT_TRUE(findWindow());
	keys({"n", "n", "n"});
	ASSERT_TRUE(waitFor("New pin id: 38", 60.0)) << log();
	size_t from = log().size();
	keys({"Tab", "Tab"});	// from 38 on to 34, then 36
	ASSERT_TRUE(waitFor("root    pin  level: 1   id: 36", 60.0, 1, from)) << log().substr(from);
	from = log().size();
	keys({"shift+Tab"});
	EXPECT_TRUE(waitFor("root    pin  level: 1   id: 34", 60.0, 1, from)) << log().substr(from);
	from = log().size();
	keys({"shift+Tab"});
	EXPECT_TRUE(waitFor("root    pin  level: 1   id: 38", 60.0, 1, from)) << log().substr(from);
}

// The tool and selection mode of a globals file do not outlast a start: the program begins
// with the Combo tool in Pin mode, which is what the heads-up display shows.
TEST_F(NPkeysEndToEnd, EveryStartBeginsWithTheComboTool)
{
	std::string program = npTestProgramCopy(dir);
	ASSERT_FALSE(program.empty());
	// the globals file as a run with the Size tool in Grid mode left it
	ASSERT_TRUE(npWriteFile(dir + "/app/usr/csv/zorqglobals.csv",
		"np_globals_id,map_path,item_id,element,type,permisions,name,desc,value\n"
		"8,\"np_mouse\",1,\"tool\",\"i\",0,\"\",\"\",\"7\"\n"
		"10,\"np_mouse\",1,\"pick_mode\",\"i\",0,\"\",\"\",\"2\"\n"));
	start(program);
	ASSERT_TRUE(waitFor("System Ready...", 60.0)) << log();
	ASSERT_TRUE(findWindow());
	size_t from = log().size();
	keys({"t"});	// the next tool after Combo
	EXPECT_TRUE(waitFor("tool: Move     \n", 60.0, 1, from)) << log().substr(from);
	EXPECT_EQ(log().find("tool: Size"), std::string::npos) << log();
}

// The load dialog runs beside the frame loop: while it is open the window goes on taking
// keys, and the file chosen loads once the dialog answers.
TEST_F(NPkeysEndToEnd, TheLoadDialogLeavesTheWindowRunning)
{
	std::string fake = dir + "/bin", go = dir + "/go", opened = dir + "/opened";
	std::string table = dir + "/tags.csv";
	mkdir(fake.c_str(), 0755);
	ASSERT_TRUE(npWriteFile(table, "np_tag_id,record_id,table_id,title,description\n"
		"1,7,0,\"seven\",\"\"\n"));
	// a chooser that answers once the test lets it
	ASSERT_TRUE(npWriteFile(fake + "/zenity", "#!/bin/sh\ntouch " + opened + "\nwhile [ ! -e " + go
		+ " ]; do sleep 0.05; done\necho " + table + "\n"));
	chmod((fake + "/zenity").c_str(), 0755);
	const char* path = getenv("PATH");
	std::string savedPath = path ? path : "";
	setenv("PATH", (fake + ":" + savedPath).c_str(), 1);
	start();
	setenv("PATH", savedPath.c_str(), 1);
	ASSERT_TRUE(waitFor("System Ready...", 60.0)) << log();
	ASSERT_TRUE(findWindow());
	keys({"l"});
	struct stat st;
	ASSERT_TRUE(npTestWaitUntil([&] { return stat(opened.c_str(), &st) == 0; })) << log();
	ASSERT_TRUE(findWindow());	// full screen was left for the dialog
	size_t from = log().size();
	keys({"n"});
	EXPECT_TRUE(waitFor("New pin id: 34", 30.0, 1, from)) << "the window took no key:\n"
		<< log().substr(from);
	EXPECT_EQ(log().find("Tag Count"), std::string::npos) << "nothing loaded yet";
	npWriteFile(go, "");
	EXPECT_TRUE(waitFor("Open: " + table + "\n", 60.0)) << log();
	EXPECT_TRUE(waitFor("Tag Count: 1\n", 60.0)) << log();
}

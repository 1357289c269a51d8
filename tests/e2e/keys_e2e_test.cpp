// The real program under the test display, driven by real key events through xdotool: the
// lines it writes to standard output and the colour of its window.
#include <string.h>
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

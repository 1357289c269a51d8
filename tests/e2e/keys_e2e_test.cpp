// The real program under the test display, driven by real key events through xdotool: the
// lines it writes to standard output and the colour of its window.
#include <string.h>
#include "tests/e2e/program_under_test.h"

namespace {

class NPkeysEndToEnd : public NPprogramTest {
protected:
	// Share of sampled pixels of the window's upper right quarter (away from the HUD panel,
	// the console and the pins at the origin) that are white.
	double whiteShare()
	{
		XWindowAttributes attributes;
		if (!XGetWindowAttributes(display, (Window)window, &attributes)) return -1.0;
		int w = attributes.width, h = attributes.height;
		XImage* image = XGetImage(display, (Window)window, w / 2, 0, (unsigned)(w / 2),
			(unsigned)(h / 4), AllPlanes, ZPixmap);
		if (!image) return -1.0;
		int white = 0, total = 0;
		for (int y = 4; y < h / 4; y += 8) {
			for (int x = 4; x < w / 2; x += 8) {
				unsigned long p = XGetPixel(image, x, y);
				total++;
				if ((p & 0xff) > 240 && ((p >> 8) & 0xff) > 240 && ((p >> 16) & 0xff) > 240) white++;
			}
		}
		XDestroyImage(image);
		return total ? (double)white / total : -1.0;
	}
};

}  // namespace

TEST_F(NPkeysEndToEnd, KeysCreateStepTheAxesAndTurnTheBackgroundWhite)
{
	start();
	ASSERT_TRUE(waitFor("System Ready...", 60.0)) << npReadFile(logPath);
	ASSERT_TRUE(findWindow());
	nposSleep(0.5);	// a few frames: full screen settled
	EXPECT_LT(whiteShare(), 0.1) << "the background starts black";

	keys({"n"});
	ASSERT_TRUE(waitFor("New pin id: 34      level: 1\n", 20.0)) << npReadFile(logPath);
	keys({"x", "x", "x", "x", "x"});
	ASSERT_TRUE(waitFor("axes: XYZ\n", 20.0)) << npReadFile(logPath);
	std::string log = npReadFile(logPath);
	size_t at = log.find("New pin id: 34");
	for (const char* line : {"axes: XY\n", "axes: X\n", "axes: Y\n", "axes: Z\n", "axes: XYZ\n"}) {
		size_t next = log.find(line, at);
		ASSERT_NE(next, std::string::npos) << line << " in order after the new pin:\n" << log;
		at = next + strlen(line);
	}

	keys({"b"});
	ASSERT_TRUE(waitFor("Background White\n", 20.0)) << npReadFile(logPath);
	double share = 0.0;
	for (int tries = 0; tries < 100 && share < 0.9; tries++) {
		nposSleep(0.1);
		share = whiteShare();
	}
	EXPECT_GE(share, 0.9) << "the window shows the white background";
	EXPECT_EQ(npTestCount(npReadFile(logPath), "Background"), 1);
}

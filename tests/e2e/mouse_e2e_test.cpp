// The real program driven by real pointer events through xdotool: the wheel steps the tool,
// a drag on the background turns the camera without creating anything, and a click on the
// background with the Create tool makes a new pin.
#include <string>
#include "core/os/os.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support.h"

namespace {

class NPmouseEndToEnd : public NPprogramTest {
protected:
	// The scene's part of a shot: right of the heads-up panel's column (x 5 to 149), below
	// the frame rate box at the top right (the rate changes every frame) and above the
	// console's lines at the bottom left (three lines at the default HUD level).
	static constexpr int kNPsceneLeft = 152, kNPsceneTop = 40, kNPsceneBottom = 80;

	// Of the sampled scene pixels that show something (are not black) in either of two
	// shots, the share that differ: the grid's lines are thin, so most of a shot is the
	// background.
	static double changed(const NPwindowShot& a, const NPwindowShot& b)
	{
		if (a.width != b.width || a.height != b.height || a.rgb.empty()) return -1.0;
		int differ = 0, lit = 0;
		for (int y = kNPsceneTop; y < a.height - kNPsceneBottom; y += 2)
			for (int x = kNPsceneLeft; x < a.width; x += 2) {
				uint32_t p = a.at(x, y), q = b.at(x, y);
				if (!p && !q) continue;
				lit++;
				differ += p != q;
			}
		return lit ? (double)differ / lit : 0.0;
	}
	// A shot once two in a row agree: full screen and the first frames have settled. While
	// the window goes full screen a shot may fail; it is taken again.
	bool steadyShot(NPwindowShot* out)
	{
		NPwindowShot last;
		bool haveLast = false;
		// a generous deadline: a busy machine draws slowly
		double until = nposGetTime() + 60.0;
		while (nposGetTime() < until) {
			nposSleep(0.2);
			if (!shot(out)) {
				haveLast = false;
				continue;
			}
			if (haveLast && changed(last, *out) == 0.0) return true;
			last = *out;
			haveLast = true;
		}
		return false;
	}
	void pointerTo(int x, int y)
	{
		xdo({"mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y)});
	}
};

}  // namespace

TEST_F(NPmouseEndToEnd, TheWheelDragAndClickOfTheCreateTool)
{
	start();
	ASSERT_TRUE(waitFor("System Ready...", 60.0)) << log();
	ASSERT_TRUE(findWindow());
	NPwindowShot before;
	ASSERT_TRUE(steadyShot(&before));
	// the background, right of the HUD column and away from the console
	int x = before.width * 2 / 3, y = before.height / 2;
	pointerTo(x, y);

	// two forward turns: Combo, Link, Create
	xdo({"click", "--repeat", "2", "--delay", "150", "4"});
	ASSERT_TRUE(waitFor("tool: Create   \n", 60.0)) << log();
	EXPECT_NE(log().find("tool: Link     \n"), std::string::npos);

	// a left drag on the background turns the camera
	// The smoothed movement is applied over the next frames, and only while the button is
	// held: a busy machine may draw no frame during a short drag, so the drag goes on,
	// as a person's would, until the grid is seen to move.
	xdo({"mousedown", "1"});
	double until = nposGetTime() + 60.0;
	NPwindowShot moving;
	// strokes right and back, so the pointer stays in the window; it is looked at after
	// each stroke to the right, when the pointer is a stroke right of where it started
	for (int stroke = 0; nposGetTime() < until; stroke++) {
		for (int step = 0; step < 10; step++) {
			xdo({"mousemove_relative", "--", stroke % 2 ? "-15" : "15", stroke % 2 ? "-3" : "3"});
			nposSleep(0.03);
		}
		if (stroke % 2) continue;
		nposSleep(0.4);
		if (shot(&moving) && changed(before, moving) > 0.5) break;
	}
	xdo({"mouseup", "1"});
	NPwindowShot after;
	ASSERT_TRUE(steadyShot(&after));
	EXPECT_GT(changed(before, after), 0.5) << "the grid moved";
	EXPECT_EQ(log().find("New pin"), std::string::npos) << "a drag creates nothing\n" << log();

	// a click on the background creates a pin tree
	pointerTo(x, y);
	xdo({"click", "1"});
	ASSERT_TRUE(waitFor("New pin id:     34 level: 1\n", 60.0)) << log();
	ASSERT_TRUE(waitFor("Mouse IF\n", 60.0)) << log();
	EXPECT_EQ(npTestCount(log(), "New pin"), 1) << log();
}

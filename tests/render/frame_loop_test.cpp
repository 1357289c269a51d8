// The frame loop in the real window: a still scene neither draws nor swaps nor walks its
// nodes, and each source of change (a moving node, a playing channel, an OSC message, a key,
// a resize) brings the frames back; frames are paced one period apart, swap to swap.
#include <gtest/gtest.h>
#include <stdio.h>
#include <functional>
#include <string>
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include "channel/ch_internal.h"
#include "core/frame.h"
#include "core/os/os.h"
#include "render/window.h"
#include "scene/node_motion.h"
#include "tests/gl_support.h"
#include "tests/osc/osc_test_support.h"
#include "tests/support.h"

namespace {

void npNoDisplay() {}

class NPframeLoopTest : public ::testing::Test {
protected:
	NPdata* data = nullptr;
	std::string dir;
	NPstdoutCapture out;
	void SetUp() override
	{
		if (!npTestGlReady()) GTEST_SKIP() << "no X display for GL tests";
		data = npTestGlData();
		data->io.gl.fullscreen = 0;
		dir = npTestTempDir();
		snprintf(data->io.file.csvPath, sizeof(data->io.file.csvPath), "%s/", dir.c_str());
		out.start();
		npFrameFirstReset();
		npGlutCallbacks();
	}
	void TearDown() override
	{
		if (!data) return;
		out.stop();
		glutDisplayFunc(npNoDisplay);
		glutKeyboardFunc(nullptr);
		glutKeyboardUpFunc(nullptr);
		glutSpecialFunc(nullptr);
		glutSpecialUpFunc(nullptr);
		glutMouseFunc(nullptr);
		glutMotionFunc(nullptr);
		glutPassiveMotionFunc(nullptr);
		glutMouseWheelFunc(nullptr);
		glutReshapeFunc(nullptr);
		glutPositionFunc(nullptr);
		glutReshapeWindow(kNPtestGlWidth, kNPtestGlHeight);
		npTestGlFree(data);
		npTestRemoveTree(dir);
	}
	const NPframeLoop* loop() { return npFrameLoopState(); }
	// A round of the main loop as GLUT runs it: events, timers, asked-for frames.
	static void pump(int rounds)
	{
		for (int i = 0; i < rounds; i++) {
			glutMainLoopEvent();
			nposSleep(0.01);
		}
	}
	bool waitUntil(const std::function<bool()>& done)
	{
		return npTestWaitUntil([&] {
			pump(1);
			return done();
		});
	}
	// Runs the loop until a frame finds nothing to show.
	void settle()
	{
		ASSERT_TRUE(waitUntil([&] { return loop()->lastStill; })) << "the loop never went still";
	}
	// Over `rounds` rounds of the loop nothing is drawn and no motion walk runs.
	void expectStill(int rounds, const char* what)
	{
		int64_t drawn = loop()->drawn, walks = loop()->walks, swaps = loop()->swaps;
		pump(rounds);
		EXPECT_EQ(loop()->drawn, drawn) << what;
		EXPECT_EQ(loop()->swaps, swaps) << what;
		EXPECT_EQ(loop()->walks, walks) << what;
	}
	bool drawsAgain()
	{
		int64_t drawn = loop()->drawn;
		return waitUntil([&] { return loop()->drawn > drawn; });
	}
	void sendKey(KeySym sym)
	{
		Display* display = glXGetCurrentDisplay();
		Window window = (Window)glXGetCurrentDrawable();
		ASSERT_TRUE(display && window);
		XKeyEvent key = {};
		key.type = KeyPress;
		key.display = display;
		key.window = window;
		key.root = DefaultRootWindow(display);
		key.same_screen = True;
		key.keycode = XKeysymToKeycode(display, sym);
		XSendEvent(display, window, True, KeyPressMask, (XEvent*)&key);
		key.type = KeyRelease;
		XSendEvent(display, window, True, KeyReleaseMask, (XEvent*)&key);
		XFlush(display);
	}
	void writeFile(const std::string& name, const std::string& text)
	{
		FILE* f = fopen((dir + "/" + name).c_str(), "wb");
		ASSERT_TRUE(f);
		fwrite(text.data(), 1, text.size(), f);
		fclose(f);
	}
	// A track of 100 rows bound to the translate x of a new pin, loaded and playing.
	void playChannel()
	{
		std::string track = "t0\n";
		for (int r = 0; r < 100; r++) track += std::to_string(r) + "\n";
		writeFile("zorqch0001.csv", track);
		writeFile("zorqchmap0001.csv",
			"id,channel_id,track,attribute,track_table_id,ch_map_table_id,record_id\n1,1,0,translate_x,0,0,1\n");
		NPnode* node = npNodeNew(data, nullptr, kNPnodePin);
		node->ch_input_id = 1;
		data->io.ch.setNumber = 1;
		npChLoadSet(data);
		npTestWaitUntil([&] { return npChLoaderAlive(data->io.ch.loader) <= 0; });
	}
};

}  // namespace

TEST_F(NPframeLoopTest, StillSceneDrawsNothingUntilASourceOfChangeComes)
{
	for (int i = 0; i < 200; i++) npNodeNew(data, nullptr, kNPnodePin);
	NPnode* mover = npNodeNew(data, nullptr, kNPnodePin);
	int port = npOscListenPort(data, 0);
	struct Case {
		const char* what;
		std::function<void()> change;
		bool keepsComing;	// frames go on coming while it lasts
		std::function<void()> end;
	};
	const Case cases[] = {
		{"a node set turning", [&] { mover->rotate_rate.y = 1.0f; npFrameWake(); }, true,
			[&] { mover->rotate_rate.y = 0.0f; npFrameWake(); }},
		{"a channel playing", [&] { playChannel(); }, true, [&] { npChTogglePause(data); }},
		{"an OSC message", [&] { ASSERT_TRUE(npTestOscSend(port, NPtestOsc("/1/fader1").f(0.5f).bytes())); },
			false, nullptr},
		{"a key", [&] { sendKey(XK_F12); }, false, nullptr},
		{"a resize", [&] { glutReshapeWindow(kNPtestGlWidth + 20, kNPtestGlHeight); }, false, nullptr},
	};
	ASSERT_TRUE(drawsAgain()) << "the first frame is drawn";
	for (const Case& c : cases) {
		settle();
		expectStill(20, c.what);
		c.change();
		EXPECT_TRUE(drawsAgain()) << c.what;
		if (c.keepsComing) {
			int64_t drawn = loop()->drawn;
			EXPECT_TRUE(waitUntil([&] { return loop()->drawn >= drawn + 10; })) << c.what;
			c.end();
		}
	}
	settle();
	expectStill(20, "after the last change");
	EXPECT_FLOAT_EQ(data->io.background_rgba[0], 0.5f);	// the OSC message was applied
}

TEST_F(NPframeLoopTest, FramesComeOnePeriodApartFromSwapToSwap)
{
	data->io.framePeriod = 0.05;
	NPnode* cam = data->map.currentCam;
	cam->rotate_rate.z = 0.5f;
	npFrameWake();
	ASSERT_TRUE(waitUntil([&] { return loop()->swaps >= 12; }));
	cam->rotate_rate.z = 0.0f;
	const NPframeLoop* l = loop();
	int64_t last = l->swaps - 1;
	for (int64_t k = last - 9; k <= last; k++) {
		double interval = l->swapAt[k % kNPframeSwapLog] - l->swapAt[(k - 1) % kNPframeSwapLog];
		// never sooner than a period after the last swap, less what the pace takes off for
		// sleeps that end late; later only when the machine is busy
		EXPECT_GE(interval, data->io.framePeriod - kNPframePaceSlack - 1e-4) << "swap " << k;
	}
	double lastInterval = l->swapAt[last % kNPframeSwapLog] - l->swapAt[(last - 1) % kNPframeSwapLog];
	EXPECT_DOUBLE_EQ(data->io.timeDelta, lastInterval);	// the FPS box reads the same interval
}

TEST_F(NPframeLoopTest, AfterAStillSpellTheFrameRateShownIsTheLastOne)
{
	data->io.framePeriod = 0.05;
	ASSERT_TRUE(drawsAgain());
	settle();
	npFrameWake();
	ASSERT_TRUE(drawsAgain());
	double rate = data->io.timeDelta;
	settle();
	pump(40);	// a still spell far longer than a frame
	sendKey(XK_F12);
	ASSERT_TRUE(drawsAgain());
	EXPECT_EQ(data->io.timeDelta, rate);
	EXPECT_LT(data->io.timeDelta, 0.3);
}

// The frame update: counters, pointer smoothing, the message drain and node motion, in order.
#include <gtest/gtest.h>
#include <string.h>
#include "core/data.h"
#include "core/frame.h"
#include "tests/support.h"

namespace {

class NPframeTest : public ::testing::Test {
protected:
	NPdata* data = nullptr;
	void SetUp() override
	{
		data = npTestData(true);
		npFrameFirstReset();
	}
	void TearDown() override { npTestFree(data); }
	bool consoleHas(const char* text)
	{
		for (int i = 0; i < kNPconsoleLineMax; i++)
			if (strcmp(data->io.hud.console.line[i], text) == 0) return true;
		return false;
	}
};

}  // namespace

TEST_F(NPframeTest, CountsTheFrameAndResetsThePerFrameLimits)
{
	data->io.frameCount = 41;
	data->io.warnLimitCount = 9;
	data->io.msgLimitCount = 9;
	npFrameUpdate(data);
	EXPECT_EQ(data->io.frameCount, 42);
	EXPECT_EQ(data->io.warnLimitCount, 0);
	EXPECT_EQ(data->io.msgLimitCount, 0);
}

TEST_F(NPframeTest, BlinkFollowsTheFirstHalfOfEachSecond)
{
	struct Case { double timeLast; int blink; } cases[] = {{10.25, 1}, {10.75, 0}, {3.0, 1}, {3.5, 0}};
	for (const Case& c : cases) {
		data->io.timeLast = c.timeLast;
		npFrameUpdate(data);
		EXPECT_EQ(data->io.blink, c.blink) << c.timeLast;
	}
}

TEST_F(NPframeTest, QueuedMessagesReachTheConsoleInTheSameFrame)
{
	NPstdoutCapture out;
	out.start();
	npPostMsg(data, "a line for the console", 7);
	out.stop();
	EXPECT_FALSE(consoleHas("a line for the console"));
	npFrameUpdate(data);
	EXPECT_TRUE(consoleHas("a line for the console"));
	EXPECT_EQ(data->io.message.queIndex, 0);
}

TEST_F(NPframeTest, DragIsSmoothedOverTenFramesAndAppliedOnce)
{
	NPmouse* mouse = &data->io.mouse;
	NPnode* cam = data->map.nodeRoot[kNPnodeRootCamera];
	npSelectNode(cam, data);
	cam->proximity.x = 0.0f;
	cam->rotate = {75.0f, 30.0f, 0.0f};
	mouse->cam_mode = 5;	// examine: heading follows the horizontal drag
	mouse->dragX = 50.0f;
	npFrameUpdate(data);
	// one tenth of the drag this frame, and the smoothed value is spent by the frame's end
	EXPECT_NEAR(cam->rotate.y, 30.0f + 0.2f * 5.0f, 1e-4f);
	EXPECT_EQ(mouse->smoothX, 0.0f);
	EXPECT_EQ(mouse->dragX, 0.0f);
	npFrameUpdate(data);
	EXPECT_NEAR(cam->rotate.y, 32.0f, 1e-4f);	// the drag stays in the ring for ten frames
	for (int i = 0; i < 8; i++) npFrameUpdate(data);
	EXPECT_NEAR(cam->rotate.y, 40.0f, 1e-3f);
	npFrameUpdate(data);
	EXPECT_NEAR(cam->rotate.y, 40.0f, 1e-3f);

	mouse->cam_mode = 2;	// fly mode keeps the sideways offset of the whole drag
	mouse->dragX = 10.0f;
	npFrameUpdate(data);
	EXPECT_EQ(mouse->dragX, 10.0f);
	mouse->cam_mode = 0;
}

TEST_F(NPframeTest, NodesMoveOncePerFrame)
{
	NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
	pin->translate = {0.0f, 0.0f, 0.0f};
	pin->translate_rate.x = 0.5f;
	for (int i = 0; i < 4; i++) npFrameUpdate(data);
	EXPECT_FLOAT_EQ(pin->translate.x, 2.0f);
}

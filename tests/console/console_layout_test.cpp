// The layout words as a person types them: "layout" lays out the graph the current node
// belongs to, "layout all" the whole scene, "layout stop" stops it where it is; Space
// pauses a running layout with the channels and goes on with them.
#include <math.h>
#include "tests/console/console_support.h"
#include "scene/layout.h"
#include "scene/select.h"

namespace {

class NPlayoutWordsTest : public NPconsoleTest {
protected:
	void SetUp() override
	{
		NPconsoleTest::SetUp();
		npLayoutFree();
	}
	void TearDown() override
	{
		npLayoutFree();
		NPconsoleTest::TearDown();
	}
	// A ring of `count` root pins; returns its first.
	NPnode* ring(int count)
	{
		NPstdoutCapture out;
		out.start();
		std::vector<NPnode*> pins;
		for (int i = 0; i < count; i++) pins.push_back(npNodeNew(data, nullptr, kNPnodePin));
		for (int i = 0; i < count; i++) npNodeNewLink(pins[(size_t)(i + 1) % pins.size()], data, pins[(size_t)i]);
		out.stop();
		return pins[0];
	}
	std::string frame()
	{
		NPstdoutCapture out;
		out.start();
		npLayoutUpdate(data);
		return out.stop();
	}
};

TEST_F(NPlayoutWordsTest, LayoutTakesTheCurrentGraphOrTheWholeScene)
{
	NPnode* first = ring(6);
	ring(4);
	tree(0);	// a pin on its own
	npSelectNode(first, data);
	open();
	struct Case { const char* input; const char* posted; bool running; } cases[] = {
		{"layout", "layout: 6 nodes, 6 links", true},
		{"layout stop", "layout stopped: step", false},
		{"layout stop", "layout: none running", false},
		{"layout all", "layout: 11 nodes, 10 links", true},
		{"layout sideways", "Unknown Command: sideways", true},
	};
	for (const Case& c : cases) {
		std::string log = entry(c.input);
		EXPECT_NE(log.find(c.posted), std::string::npos) << c.input << ":\n" << log;
		EXPECT_EQ(npLayoutRunning(nullptr, nullptr), c.running) << c.input;
	}
	// a pin linked to nothing has no graph to lay out
	npSelectNode(data->map.nodeRoot[data->map.nodeRootCount - 1], data);
	std::string log = entry("layout");
	EXPECT_NE(log.find("warn 4931 - layout: the current node is not linked"), std::string::npos) << log;
}

TEST_F(NPlayoutWordsTest, SpacePausesTheLayoutAndGoesOnWithIt)
{
	// big enough that one frame's budget does not settle it
	NPnode* first = ring(3000);
	npSelectNode(first, data);
	open();
	entry("layout");
	type("\x1b");	// the console closes; keys are commands again
	ASSERT_TRUE(npLayoutRunning(nullptr, nullptr));
	frame();
	NPfloatXYZ moved = first->translate;
	frame();
	EXPECT_TRUE(moved.x != first->translate.x || moved.y != first->translate.y
		|| moved.z != first->translate.z) << "each frame moves the nodes";

	std::string log = type(" ");
	EXPECT_NE(log.find("layout paused: step"), std::string::npos) << log;
	int steps = 0, after = 0;
	npLayoutRunning(&steps, nullptr);
	NPfloatXYZ held = first->translate;
	for (int i = 0; i < 5; i++) frame();
	npLayoutRunning(&after, nullptr);
	EXPECT_EQ(after, steps);
	EXPECT_EQ(held.x, first->translate.x);
	EXPECT_EQ(held.y, first->translate.y);

	log = type(" ");
	EXPECT_NE(log.find("layout resumed: step"), std::string::npos) << log;
	frame();
	npLayoutRunning(&after, nullptr);
	EXPECT_GT(after, steps);
	// the progress line comes about once a second while it runs
	std::string progress;
	EXPECT_TRUE(npTestWaitUntil([&] {
		progress += frame();
		return progress.find("layout running: step") != std::string::npos
			|| !npLayoutRunning(nullptr, nullptr);
	}));
	EXPECT_TRUE(progress.find("layout running: step") != std::string::npos
		|| progress.find("layout done: 3000 nodes") != std::string::npos) << progress;
}

}	// namespace

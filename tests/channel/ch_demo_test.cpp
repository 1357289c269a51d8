// The demonstration channel set animates the demonstration table: loaded through the
// loading pipeline, bound by the post-load step, then played.
#include <map>
#include "tests/channel/ch_test_support.h"
#include "data/file_load.h"

namespace {

class NPchDemoTest : public NPchTest {
protected:
	void SetUp() override
	{
		NPchTest::SetUp();
		snprintf(data->io.file.csvPath, sizeof(data->io.file.csvPath), "%s/usr/csv/",
			ZORQ_SOURCE_DIR);
	}
	std::string loadTable(const std::function<void()>& whileLoading = nullptr)
	{
		NPstdoutCapture out;
		out.start();
		npLoadFile((std::string(ZORQ_SOURCE_DIR) + "/usr/csv/zorqdemo.csv").c_str(), data);
		npTestWaitUntil([&] {
			if (whileLoading) whileLoading();
			return npLoadRunning() == 0;
		}, 300.0);
		EXPECT_EQ(npLoadRunning(), 0);
		return out.stop();
	}
	// the loaded nodes that name a channel, by channel
	std::map<int, std::vector<NPnode*>> channelNodes()
	{
		std::map<int, std::vector<NPnode*>> out;
		for (int id = 1; id < kNPnodeMax; id++) {
			NPnode* node = data->map.nodeID[id];
			if (node && node->ch_input_id) out[node->ch_input_id].push_back(node);
		}
		return out;
	}
};

TEST_F(NPchDemoTest, TheDemonstrationSceneAnimates)
{
	std::string log = loadSet(1);
	EXPECT_EQ(log.find("warn"), std::string::npos) << log;
	EXPECT_EQ(log.find("err"), std::string::npos) << log;
	EXPECT_EQ(npChMapCount(data), 11);
	log = loadTable();
	EXPECT_NE(log.find("Sync Channel Map..."), std::string::npos);
	std::map<int, std::vector<NPnode*>> nodes = channelNodes();
	ASSERT_EQ(nodes.size(), 7u);
	EXPECT_EQ(nodes[4].size(), 12u);
	EXPECT_EQ(bindings(), 0) << "bound before the next tick";

	// the tick after the load binds every node of a channel, then plays
	quiet([&] { npChTickAt(data, clock); });
	int expected = 0;
	for (auto& [channel, list] : nodes) {
		int first, end;
		npChMapFind(data->io.ch.map, channel, &first, &end);
		expected += (end - first) * (int)list.size();
	}
	EXPECT_EQ(bindings(), expected);
	startClock();
	int row = tick();
	EXPECT_EQ(row, 65535 % 400);
	NPnode* spinner = nodes[1][0];
	NPnode* cube = nodes[4][0];
	NPnode* sphere = nodes[5][0];
	EXPECT_FLOAT_EQ(spinner->rotate.z, 360.0f * row / 400);
	EXPECT_EQ(cube->geometry, (row / 20) % 20);
	std::vector<float> spins;
	int reds = 0, lastRed = sphere->color.r;
	for (int i = 0; i < 100; i++) {
		tick();
		spins.push_back(spinner->rotate.z);
		if (sphere->color.r != lastRed) reds++;
		lastRed = sphere->color.r;
	}
	for (size_t i = 1; i < spins.size(); i++)
		if (spins[i] != 0.0f) {	// row 0 starts the turn again
			EXPECT_GT(spins[i], spins[i - 1]);
		}
	EXPECT_GT(reds, 10);
}

// The player runs every frame while a node table loads; the rebinding waits for the end of
// the load, so it never walks trees a loader is still linking.
TEST_F(NPchDemoTest, PlayingWhileATableLoads)
{
	loadSet(1);
	NPnode* own = pin(1);
	quiet([&] { npChSubscribeNode(own, data); });
	startClock();
	std::string log = loadTable([&] { tick(); });
	quiet([&] { tick(); });
	std::map<int, std::vector<NPnode*>> nodes = channelNodes();
	EXPECT_EQ(nodes[1].size(), 2u);	// the demonstration root and this test's pin
	int row = tick();
	for (NPnode* node : nodes[1]) EXPECT_FLOAT_EQ(node->rotate.z, 360.0f * row / 400);
}

}	// namespace

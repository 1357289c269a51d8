// The tag synchronisation: the first matching tag labels each node, HUD items keep their
// panel texts, a sync on a worker leaves the writing to the frame, and the node and tag
// halves of a load meet in exactly one sync whichever comes first.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>
#include "tests/support.h"
#include "scene/tag.h"
#include "scene/node_pool.h"
#include "data/file_load.h"
#include "data/map.h"
#include "data/map_file.h"

namespace {

class TagSync : public NPdataTest {
protected:
	void tags(const std::string& rows)
	{
		NPstdoutCapture out;
		out.start();
		npLoadTagChunk(rows.data(), (int64_t)rows.size(), data);
		out.stop();
	}
	NPnode* pin(int record, int table = 0, NPnode* parent = nullptr)
	{
		NPnode* node = npNodeNew(data, parent, kNPnodePin);
		node->record_id = record;
		node->table_id = table;
		return node;
	}
	std::string sync()
	{
		NPstdoutCapture out;
		out.start();
		npSyncTags(data);
		return out.stop();
	}
	static std::string title(const NPnode* node) { return node->tag ? node->tag->title : "(none)"; }
	static std::string idLabel(const NPnode* node) { return "id: " + std::to_string(node->id); }
};

}  // namespace

TEST_F(TagSync, EveryNodeGetsItsLabelAndTheHudKeepsItsTexts)
{
	tags("1,10,0,\"ten\",\"\"\n2,11,5,\"eleven in 5\",\"\"\n3,10,0,\"ten again\",\"\"\n"
		"4,12,0,\"twelve\",\"\"\n");
	// the second copy of a table appends; the first tag still wins
	tags("1,10,0,\"ten, second load\",\"\"\n");
	NPnode* a = pin(10);
	NPnode* b = pin(11, 5, a);
	NPnode* c = pin(11, 0, b);
	NPnode* d = pin(99, 0, a);
	NPnode* e = pin(0, 0, d);
	NPnode* hud = npNodeChild(data->map.nodeRoot[kNPnodeRootHUD], 11);
	ASSERT_NE(hud, nullptr);
	hud->record_id = 12;	// a panel item never takes a record's label
	std::string hudTitle = title(hud);
	NPnode* camera = data->map.nodeRoot[kNPnodeRootCamera];
	npSetTagTitle(camera->tag, "stale");
	npPoolFree(e->tag);
	e->tag = nullptr;	// a node without a label gets one
	data->map.syncNodesReady = data->map.syncTagsReady = 1;

	std::string log = sync();
	EXPECT_EQ(title(a), "ten");
	EXPECT_EQ(title(b), "eleven in 5");
	EXPECT_EQ(title(c), "record: 11");
	EXPECT_EQ(title(d), "record: 99");
	EXPECT_EQ(title(e), idLabel(e));
	EXPECT_EQ(title(camera), idLabel(camera));
	EXPECT_EQ(title(hud), hudTitle);
	EXPECT_EQ(data->map.syncNodesReady, 0);
	EXPECT_EQ(data->map.syncTagsReady, 0);
	// null root, camera root and its three cameras, grid root and the five pins
	EXPECT_NE(log.find("tag count J: 11\n"), std::string::npos) << log;
	EXPECT_EQ(npTagPendingCount(data), 0);
}

// The frame draws the labels: a worker's sync writes none of them, the frame does.
TEST_F(TagSync, AWorkersLabelsAreWrittenByTheFrame)
{
	tags("1,1,0,\"one\",\"\"\n2,2,0,\"two\",\"\"\n");
	NPnode* one = pin(1);
	NPnode* two = pin(2);
	NPnode* gone = pin(2, 0, one);
	NPstdoutCapture out;
	out.start();
	std::thread worker([&] { npSyncTags(data); });
	worker.join();
	out.stop();
	EXPECT_EQ(title(one), idLabel(one));
	EXPECT_GT(npTagPendingCount(data), 0);
	// a node deleted before the frame gets to its label is left alone
	out.start();
	npNodeDelete(data, gone);
	out.stop();
	npTagUpdate(data);
	EXPECT_EQ(title(one), "one");
	EXPECT_EQ(title(two), "two");
	EXPECT_EQ(npTagPendingCount(data), 0);
}

TEST_F(TagSync, ManyLabelsSpreadOverFrames)
{
	const int kPins = 140000;
	for (int i = 0; i < kPins; i++) pin(i + 1);
	NPstdoutCapture out;
	out.start();
	std::thread worker([&] { npSyncTags(data); });
	worker.join();
	out.stop();
	int64_t pending = npTagPendingCount(data);
	EXPECT_GE(pending, kPins);
	int frames = 0;
	while (npTagPendingCount(data) > 0 && frames < 100) {
		int64_t before = npTagPendingCount(data);
		npTagUpdate(data);
		frames++;
		int64_t share = before < kNPtagApplyPerFrame ? before : kNPtagApplyPerFrame;
		EXPECT_EQ(npTagPendingCount(data), before - share) << "frame " << frames;
	}
	EXPECT_EQ(frames, (int)((pending + kNPtagApplyPerFrame - 1) / kNPtagApplyPerFrame));
	NPnode* last = data->map.nodeRoot[data->map.nodeRootCount - 1];
	EXPECT_EQ(title(last), "record: " + std::to_string(kPins));
}

// Files through the loading pipeline, in both orders; each pair syncs once.
TEST(TagSyncLoads, TagTableBeforeOrAfterItsNodeTable)
{
	std::string dir = npTestTempDir() + "/";
	NPdata* source = npTestDataIn(dir);
	for (int i = 0; i < 20; i++) {
		NPnode* root = npNodeNew(source, nullptr, kNPnodePin);
		root->record_id = 500 + i;
		npSetTagTitle(root->tag, ("root, " + std::to_string(i)).c_str());
		NPnode* child = npNodeNew(source, root, kNPnodePin);
		child->record_id = 700 + i;
		npSetTagTitle(child->tag, ("child \"" + std::to_string(i) + "\"").c_str());
	}
	NPstdoutCapture out;
	out.start();
	ASSERT_GT(npSaveMapFile("pair", kNPmapNode, source), 0);
	ASSERT_GT(npSaveMapFile("pair", kNPmapTag, source), 0);
	out.stop();
	npTestFree(source);

	for (bool tagsFirst : {true, false}) {
		NPdata* data = npTestDataIn(dir);
		std::string node = dir + "pairnode.csv", tag = dir + "pairtag.csv";
		out.start();
		npLoadFile((tagsFirst ? tag : node).c_str(), data);
		npLoadFile((tagsFirst ? node : tag).c_str(), data);
		npTestWaitLoads();
		std::string log = out.stop();
		ASSERT_EQ(npLoadRunning(), 0);
		EXPECT_EQ(npTestCount(log, "Sync Tags...\n"), 1) << log;
		EXPECT_EQ(npTestCount(log, "Tags are READY before nodes...\n"), tagsFirst ? 1 : 0) << log;
		npTagApplyPending(data);
		int labelled = 0;
		for (int id = 1; id < kNPnodeMax; id++) {
			NPnode* n = data->map.nodeID[id];
			if (!n || n->record_id < 500) continue;
			int i = n->record_id % 100;
			std::string want = n->record_id < 700 ? "root, " + std::to_string(i)
				: "child \"" + std::to_string(i) + "\"";
			EXPECT_EQ(std::string(n->tag->title), want) << n->record_id;
			labelled++;
		}
		EXPECT_EQ(labelled, 40) << (tagsFirst ? "tags first" : "nodes first");
		npTestFree(data);
	}
}

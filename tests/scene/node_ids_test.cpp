// Node ids over a long session: handed out in order while the counter lasts, then the ids
// of deleted nodes again, never one id for two living nodes, and a refusal that says so
// once every id is taken.
#include <gtest/gtest.h>
#include <unistd.h>
#include <map>
#include <set>
#include <string>
#include "tests/support.h"
#include "tests/data/csv_test_support.h"
#include "data/csv_node_table.h"

namespace {

class NodeIdTest : public NPdataTest {
protected:
	NPnode* pinTree(int children)
	{
		NPnode* root = npNodeNew(data, nullptr, kNPnodePin);
		for (int i = 0; root && i < children; i++) npNodeNew(data, root, kNPnodePin);
		return root;
	}
};

// A session that never runs out numbers its nodes as it always did: a deleted node's id is
// not taken while the counter still has ids.
TEST_F(NodeIdTest, AFreshSessionKeepsItsOrder)
{
	NPnode* a = npNodeNew(data, nullptr, kNPnodePin);
	NPnode* b = npNodeNew(data, nullptr, kNPnodePin);
	ASSERT_NE(b, nullptr);
	int bId = b->id;
	EXPECT_EQ(a->id, 34);
	EXPECT_EQ(bId, 35);
	logOf([&] { npNodeDelete(data, a); });
	NPnode* c = npNodeNew(data, nullptr, kNPnodePin);
	EXPECT_EQ(c->id, bId + 1);
}

// With the counter at its end, deleted nodes' ids come back; a saved scene has one row per
// id and every parent it names is the right one.
TEST_F(NodeIdTest, DeletedIdsAreTakenAgainOnceTheCounterRunsOut)
{
	npNodeIdReset(kNPnodeMax - 4);	// three ids left: kNPnodeMax - 3 to kNPnodeMax - 1
	NPnode* a = pinTree(2);
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(a->id, kNPnodeMax - 3);
	EXPECT_EQ(npNodeIdFreeCount(), 0);

	NPnode* none = nullptr;
	std::string log = logOf([&] {
		none = npNodeNew(data, nullptr, kNPnodePin);
		npMsgDrain(data);
	});
	EXPECT_EQ(none, nullptr);
	EXPECT_NE(log.find("err 4491 - no free node id: all " + std::to_string(kNPnodeMax - 1) +
		" ids are in use"), std::string::npos) << log;
	int count = data->map.nodeCount;

	logOf([&] { npNodeDelete(data, a); });
	EXPECT_EQ(npNodeIdFreeCount(), 3);
	NPnode* b = pinTree(2);
	ASSERT_NE(b, nullptr);
	ASSERT_EQ(npNodeChildCount(b), 2);
	std::set<int> ids = {b->id, npNodeChild(b, 0)->id, npNodeChild(b, 1)->id};
	EXPECT_EQ(ids, (std::set<int>{kNPnodeMax - 3, kNPnodeMax - 2, kNPnodeMax - 1}));
	for (int id : ids) EXPECT_NE(data->map.nodeID[id], nullptr);
	EXPECT_EQ(data->map.nodeCount, count);

	std::string path = npTestTempDir() + "/ids.csv";
	logOf([&] { npWriteNodeFile(path.c_str(), data); });
	std::map<int, int> parentOf;
	for (const std::string& row : npTestRows(npTestReadFile(path))) {
		std::vector<std::string> f = npTestSplit(row, ',');
		ASSERT_GT(f.size(), 5u);
		int id = std::stoi(f[0]);
		EXPECT_TRUE(parentOf.emplace(id, std::stoi(f[4])).second) << "two rows of id " << id;
	}
	unlink(path.c_str());
	EXPECT_EQ(parentOf[npNodeChild(b, 0)->id], b->id);
	EXPECT_EQ(parentOf[npNodeChild(b, 1)->id], b->id);
	EXPECT_EQ(parentOf[b->id], 0);
}

}	// namespace

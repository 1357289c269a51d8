// Load linking: rows in any order make the same trees, references that never come are
// removed with their warning, duplicates and out-of-range ids, the first table format's
// reuse rules, and moving subtrees.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <algorithm>
#include <atomic>
#include <thread>
#include <unordered_set>
#include "tests/support.h"
#include "scene/node_id_map.h"

namespace {

// One loaded row: what the node-table reader hands to the linker. `far` is the far end's
// loaded id of a link, which the reader leaves in child_index.
struct Row { int level, id, type, parent, far; };

class MapLinkTest : public ::testing::Test {
protected:
	void SetUp() override { data = npTestData(false); }
	void TearDown() override { npTestFree(data); }

	// Loads the rows as one table and returns what the load printed.
	std::string load(const std::vector<Row>& rows, int version = 36)
	{
		NPstdoutCapture out;
		out.start();
		npMapSortReset(data);
		for (const Row& r : rows) {
			NPnode* node = npMapNodeAdd(data, r.level, r.id, r.type, r.parent, version);
			if (node && node->type == kNPnodeLink) node->child_index = r.far;
			if (node && (node->type == kNPnodePin || node->type == kNPnodeLink))
				node->record_id = r.id;	// to recognise it
			npMapNodePublish(data, node);
		}
		npMapSortLink(data);
		return out.stop();
	}
	// The user trees as text: record ids nested by child lists; links show their far end.
	std::string shape()
	{
		std::vector<std::string> roots;
		for (int i = kNPnodeRootUser; i < data->map.nodeRootCount; i++) {
			std::string tree;
			describe(data->map.nodeRoot[i], nullptr, &tree);
			roots.push_back(tree);
		}
		std::sort(roots.begin(), roots.end());
		std::string text;
		for (auto& r : roots) text += r + ";";
		return text;
	}
	void describe(NPnode* node, NPnode* from, std::string* text)
	{
		if (node->type == kNPnodeLink) {
			NPnode* far = npNodeChild(node, 0);
			*text += "L" + std::to_string(node->record_id) + ">" +
				std::to_string(far ? far->record_id : -1);
			if (node->parent != from) *text += "(far)";
			return;
		}
		*text += std::to_string(node->record_id) + "@" + std::to_string(node->branch_level);
		int count = npNodeChildCount(node);
		if (count == 0) return;
		// child order depends on row order; the tree does not
		std::vector<std::string> kids;
		for (int i = 0; i < count; i++) {
			std::string kid;
			describe(npNodeChild(node, i), node, &kid);
			kids.push_back(kid);
		}
		std::sort(kids.begin(), kids.end());
		*text += "{";
		for (auto& k : kids) *text += k + ",";
		*text += "}";
	}
	NPnode* root(int i) { return data->map.nodeRoot[i]; }

	// What no table may leave behind: a node pointing at one that is gone, a fixed root
	// below another node or listed twice, a node that no root reaches (never drawn, saved
	// or freed), a level that is not its parent's + 1. Pointers are compared, never
	// followed, until they are known to be live.
	std::string problems()
	{
		std::unordered_set<NPnode*> live;
		for (int id = 1; id < kNPnodeMax; id++)
			if (data->map.nodeID[id]) live.insert(data->map.nodeID[id]);
		std::string out;
		auto note = [&](const std::string& what, NPnode* node) {
			if (out.size() < 2000) out += what + " id " + std::to_string(node->id) + "; ";
		};
		std::unordered_set<NPnode*> reached;
		std::vector<NPnode*> stack;
		for (int r = 0; r < data->map.nodeRootCount; r++) {
			NPnode* top = root(r);
			if (!live.count(top)) {
				out += "root " + std::to_string(r) + " gone; ";
				continue;
			}
			if (top->parent || top->branch_level != 0) note("root with a parent", top);
			stack.push_back(top);
		}
		while (!stack.empty()) {
			NPnode* node = stack.back();
			stack.pop_back();
			if (!reached.insert(node).second) {
				note("reached twice", node);
				continue;
			}
			if (node->type == kNPnodeLink) {
				if (!live.count(npNodeChild(node, 0))) note("link to a gone node", node);
				continue;
			}
			for (int i = 0; i < npNodeChildCount(node); i++) {
				NPnode* child = npNodeChild(node, i);
				if (!live.count(child)) {
					note("lists a gone child", node);
					continue;
				}
				if (child->parent == node) {
					if (child->branch_level != node->branch_level + 1) note("wrong level", child);
					stack.push_back(child);
				} else if (child->type != kNPnodeLink || npNodeChild(child, 0) != node) {
					note("lists a child of another node", node);
				}
			}
		}
		for (NPnode* node : live) {
			if (node->parent && !live.count(node->parent)) note("parent gone", node);
			else if (!reached.count(node)) note("unreachable", node);
		}
		if ((int)live.size() != data->map.nodeCount)
			out += "nodeCount " + std::to_string(data->map.nodeCount) + " for " +
				std::to_string(live.size()) + " nodes; ";
		return out;
	}
	NPdata* data = nullptr;
};

// Two trees with a link between them; root rows have level 0.
const std::vector<Row> kForest = {
	{0, 10, kNPnodePin, 0, 0},
	{1, 11, kNPnodePin, 10, 0},
	{1, 12, kNPnodePin, 10, 0},
	{2, 13, kNPnodePin, 11, 0},
	{2, 14, kNPnodePin, 11, 0},
	{3, 15, kNPnodePin, 14, 0},
	{0, 20, kNPnodePin, 0, 0},
	{1, 21, kNPnodePin, 20, 0},
	{2, 22, kNPnodePin, 21, 0},
	{2, 30, kNPnodeLink, 13, 22},
};

TEST_F(MapLinkTest, ChildRowsFirstGiveTheSameTree)
{
	std::string log = load(kForest);
	std::string forward = shape();
	EXPECT_EQ(npTestCount(log, "orphan node id:"), 0);
	EXPECT_NE(forward.find("L30>22"), std::string::npos) << forward;
	int nodes = data->map.nodeCount;

	npTestFree(data);
	data = npTestData(false);
	std::vector<Row> reversed(kForest.rbegin(), kForest.rend());
	log = load(reversed);
	EXPECT_EQ(shape(), forward);
	EXPECT_EQ(data->map.nodeCount, nodes);
	// the queue prints its first five entries only; the link is one of them
	EXPECT_EQ(npTestCount(log, "orphan node id: "), 4) << log;
	EXPECT_EQ(npTestCount(log, "link id: 30   parent_id: 13\n"), 1) << log;
	EXPECT_NE(log.find("orphan node id: 22   parent_id: 21\n"), std::string::npos);
	EXPECT_NE(log.find("orphan id: 22 attached to parent_id: 21"), std::string::npos);
	EXPECT_EQ(data->map.orphanCount, 8);
}

TEST_F(MapLinkTest, LinkHangsAtBothEnds)
{
	load(kForest);
	NPnode* link = data->map.sortID[30];
	NPnode* a = data->map.sortID[13];
	NPnode* b = data->map.sortID[22];
	ASSERT_TRUE(link && a && b);
	EXPECT_EQ(link->parent, a);
	EXPECT_EQ(npNodeChild(link, 0), b);
	EXPECT_EQ(link->child_index, 0);
	EXPECT_EQ(link->branch_level, 3);
	auto lists = [](NPnode* owner, NPnode* child) {
		for (int i = 0; i < npNodeChildCount(owner); i++)
			if (npNodeChild(owner, i) == child) return true;
		return false;
	};
	EXPECT_TRUE(lists(a, link));
	EXPECT_TRUE(lists(b, link));
}

TEST_F(MapLinkTest, ReferencesThatNeverComeAreRemoved)
{
	struct Case {
		const char* name;
		std::vector<Row> rows;
		const char* warning;
		int survivors;	// user nodes left
	} cases[] = {
		{"missing parent", {{0, 10, kNPnodePin, 0, 0}, {1, 11, kNPnodePin, 99, 0}},
			"warn 4836 - orphan id: 11  missing parent_id: 99", 1},
		{"missing parent takes the subtree", {{1, 11, kNPnodePin, 99, 0}, {2, 12, kNPnodePin, 11, 0},
			{3, 13, kNPnodePin, 12, 0}}, "warn 4836 - orphan id: 11  missing parent_id: 99", 0},
		{"missing far end", {{0, 10, kNPnodePin, 0, 0}, {1, 30, kNPnodeLink, 10, 77}},
			"warn 4837 - link id: 30  missing child_id: 77", 1},
		{"link without either end", {{1, 30, kNPnodeLink, 5, 6}},
			"warn 4836 - orphan id: 30  missing parent_id: 5", 0},
		{"parent out of range", {{1, 11, kNPnodePin, 2000000, 0}},
			"warn 4836 - orphan id: 11  missing parent_id: 2000000", 0},
		{"negative parent", {{1, 11, kNPnodePin, -4, 0}},
			"warn 4836 - orphan id: 11  missing parent_id: -4", 0},
		{"own parent", {{1, 11, kNPnodePin, 11, 0}},
			"warn 4839 - del orphan id: 11   parent_id: 11", 0},
		{"two rows each other's parent", {{1, 11, kNPnodePin, 12, 0}, {1, 12, kNPnodePin, 11, 0}},
			"warn 4839 - del orphan id: 11   parent_id: 12", 0},
	};
	for (auto& c : cases) {
		npTestFree(data);
		data = npTestData(false);
		int before = data->map.nodeCount;
		std::string log = load(c.rows);
		EXPECT_NE(log.find(c.warning), std::string::npos) << c.name << "\n" << log;
		EXPECT_EQ(data->map.nodeCount - before, c.survivors) << c.name;
		for (int id = 1; id < 100; id++) {
			NPnode* node = data->map.sortID[id];
			if (node) {
				EXPECT_EQ(data->map.nodeID[node->id], node) << c.name << " stale entry " << id;
			}
		}
	}
}

TEST_F(MapLinkTest, ReferencesIntoADeletedSubtreeAreMissing)
{
	// 12 is deleted with its parent 11; the link and the child that name it come later
	std::string log = load({
		{1, 11, kNPnodePin, 99, 0},
		{2, 12, kNPnodePin, 11, 0},
		{0, 10, kNPnodePin, 0, 0},
		{1, 30, kNPnodeLink, 10, 12},
		{3, 40, kNPnodePin, 12, 0},
	});
	EXPECT_NE(log.find("warn 4836 - orphan id: 11  missing parent_id: 99"), std::string::npos);
	EXPECT_NE(log.find("warn 4837 - link id: 30  missing child_id: 12"), std::string::npos) << log;
	EXPECT_EQ(data->map.sortID[12], nullptr);
	EXPECT_EQ(shape(), "10@0;");
}

TEST_F(MapLinkTest, DuplicateIdsResolveToTheLaterRow)
{
	std::string log = load({
		{0, 10, kNPnodePin, 0, 0},
		{0, 10, kNPnodePin, 0, 0},
		{1, 11, kNPnodePin, 10, 0},
	});
	EXPECT_EQ(npTestCount(log, "warning 4834 - id: 10 previously used in table, overwriting\n"), 1);
	ASSERT_EQ(data->map.nodeRootCount, kNPnodeRootUser + 2);
	EXPECT_EQ(npNodeChildCount(root(kNPnodeRootUser)), 0);
	EXPECT_EQ(npNodeChildCount(root(kNPnodeRootUser + 1)), 1);
	EXPECT_EQ(data->map.sortID[10], root(kNPnodeRootUser + 1));
}

TEST_F(MapLinkTest, DuplicateQueuedLinkKeepsItsFarEnd)
{
	std::string log = load({
		{1, 30, kNPnodeLink, 10, 11},
		{1, 30, kNPnodeLink, 10, 11},
		{0, 10, kNPnodePin, 0, 0},
		{1, 11, kNPnodePin, 10, 0},
	});
	NPnode* link = data->map.sortID[30];
	ASSERT_NE(link, nullptr) << log;
	EXPECT_EQ(npNodeChild(link, 0), data->map.sortID[11]);
	EXPECT_EQ(npTestCount(log, "warn 4837"), 0) << log;
}

TEST_F(MapLinkTest, IdsOutOfRange)
{
	for (int id : {0, kNPnodeMax, -1}) {
		int before = data->map.nodeCount;
		std::string log = load({{0, id, kNPnodePin, 0, 0}});
		std::string want = "err 4833 - id: " + std::to_string(id) + " out of range, npMapSortAdd()\n";
		EXPECT_NE(log.find(want), std::string::npos) << log;
		EXPECT_EQ(data->map.nodeCount, before + 1) << "the node exists, unreferenced";
	}
	std::string log = load({{1, 11, kNPnodePin, kNPnodeMax, 0}});
	EXPECT_NE(log.find("err 4834 - id: " + std::to_string(kNPnodeMax) + " out of range, npMapSortAdd()\n"),
		std::string::npos)
		<< log;
}

TEST_F(MapLinkTest, RootRowsReuseCameraAndGrid)
{
	std::vector<Row> rows = {
		{0, 1, kNPnodeNull, 0, 0},
		{0, 2, kNPnodeCamera, 0, 0},
		{1, 3, kNPnodeCamera, 2, 0},
		{1, 6, kNPnodeCamera, 2, 0},
		{1, 7, kNPnodeCamera, 2, 0},
		{0, 8, kNPnodeGrid, 0, 0},
		{0, 10, kNPnodePin, 0, 0},
		{1, 11, kNPnodePin, 10, 0},
	};
	int cams = npNodeChildCount(root(kNPnodeRootCamera));
	int nodes = data->map.nodeCount;
	load(rows);
	EXPECT_EQ(data->map.sortID[1], root(kNPnodeRootNull));
	EXPECT_EQ(data->map.sortID[2], root(kNPnodeRootCamera));
	EXPECT_EQ(data->map.sortID[3], npNodeChild(root(kNPnodeRootCamera), 0));
	EXPECT_EQ(data->map.sortID[6], npNodeChild(root(kNPnodeRootCamera), 3)) << "a new fourth camera";
	EXPECT_EQ(data->map.sortID[7], npNodeChild(root(kNPnodeRootCamera), 4));
	EXPECT_EQ(data->map.sortID[8], root(kNPnodeRootGrid));
	EXPECT_EQ(data->map.nodeCount, nodes + 4);
	load(rows);
	// a second load adds another pin tree and one more camera (id 7), nothing else
	EXPECT_EQ(data->map.nodeRootCount, kNPnodeRootUser + 2);
	EXPECT_EQ(data->map.nodeCount, nodes + 7);
	EXPECT_EQ(npNodeChildCount(root(kNPnodeRootCamera)), cams + 3);

	std::string log = load({{0, 50, kNPnodeLink, 0, 0}});
	EXPECT_NE(log.find("err 4840 - id: 50 type: 7 unknown\n"), std::string::npos);
}

TEST_F(MapLinkTest, FirstFormatPairsRootPinWithItsChild)
{
	int nodes = data->map.nodeCount;
	load({
		{0, 10, kNPnodePin, 0, 0},
		{1, 11, kNPnodePin, 10, 0},
		{1, 12, kNPnodePin, 10, 0},
		{1, 13, kNPnodeGrid, 10, 0},
	}, '0');
	NPnode* pin = data->map.sortID[10];
	ASSERT_NE(pin, nullptr);
	EXPECT_EQ(npNodeChildCount(pin), 1) << "the first child row reuses the child made with the root";
	EXPECT_EQ(data->map.sortID[11], npNodeChild(pin, 0));
	EXPECT_EQ(data->map.sortID[12], npNodeChild(pin, 0)) << "so does every later one";
	EXPECT_EQ(data->map.sortID[13]->parent, root(kNPnodeRootGrid));
	EXPECT_EQ(data->map.nodeCount, nodes + 3);
}

TEST_F(MapLinkTest, NewNodeIsReachableOnlyWhenPublished)
{
	load({{0, 10, kNPnodePin, 0, 0}});
	NPnode* parent = data->map.sortID[10];
	int roots = data->map.nodeRootCount;
	NPstdoutCapture out;
	out.start();
	NPnode* child = npMapNodeAdd(data, 1, 11, kNPnodePin, 10, 36);
	EXPECT_EQ(npNodeChildCount(parent), 0);
	NPnode* second = npMapNodeAdd(data, 0, 12, kNPnodePin, 0, 36);
	EXPECT_EQ(npNodeChildCount(parent), 1) << "the next row publishes the previous one";
	EXPECT_EQ(npNodeChild(parent, 0), child);
	EXPECT_EQ(data->map.nodeRootCount, roots);
	npMapNodePublish(data, second);
	npMapNodePublish(data, second);
	EXPECT_EQ(data->map.nodeRootCount, roots + 1);
	out.stop();
}

TEST_F(MapLinkTest, ReparentMovesTheSubtree)
{
	load({
		{0, 10, kNPnodePin, 0, 0},
		{1, 11, kNPnodePin, 10, 0},
		{2, 12, kNPnodePin, 11, 0},
		{0, 20, kNPnodePin, 0, 0},
		{1, 21, kNPnodePin, 20, 0},
		{2, 22, kNPnodePin, 21, 0},
		{3, 30, kNPnodeLink, 22, 12},
	});
	NPnode* n11 = data->map.sortID[11];
	NPnode* n22 = data->map.sortID[22];
	NPnode* n12 = data->map.sortID[12];
	NPstdoutCapture out;
	out.start();
	npNodeReparent(data, n11, n22);
	npNodeReparent(data, nullptr, n22);
	npNodeReparent(data, data->map.sortID[20], n12);	// would close a loop
	std::string log = out.stop();
	EXPECT_EQ(n11->parent, n22);
	EXPECT_EQ(npNodeChildCount(data->map.sortID[10]), 0);
	EXPECT_EQ(n11->branch_level, 3);
	EXPECT_EQ(n12->branch_level, 4);
	EXPECT_EQ(data->map.sortID[30]->branch_level, 3) << "the link hanging at 12 keeps its own level";
	EXPECT_NE(log.find("err 4835 - node or nodeParent is NULL\n"), std::string::npos);
	EXPECT_NE(log.find("err 4841"), std::string::npos);
	EXPECT_EQ(data->map.sortID[20]->branch_level, 0);
}

TEST_F(MapLinkTest, ReparentRefusesAFullParent)
{
	NPnode* full = npNodeNew(data, nullptr, kNPnodePin);
	NPnode* other = npNodeNew(data, nullptr, kNPnodePin);
	NPnode* node = npNodeNew(data, other, kNPnodePin);
	NPstdoutCapture out;
	out.start();
	for (int i = 0; i < kNPnodeChildMax; i++) npNodeNew(data, full, kNPnodePin);
	npNodeReparent(data, node, full);
	std::string log = out.stop();
	EXPECT_NE(log.find("err 4836 - kNPnodeChildMax hit: " + std::to_string(kNPnodeChildMax) + " max"),
		std::string::npos);
	EXPECT_EQ(node->parent, other);
	EXPECT_EQ(npNodeChildCount(other), 1);
}

// A loader thread must not write the cameras the frame is moving: its rows for them fill
// copies, and the main thread applies them at the start of a frame.
TEST_F(MapLinkTest, RowsForNodesInUseWaitForTheMainThread)
{
	NPnode* camRoot = root(kNPnodeRootCamera);
	NPnode* spare = npNodeChild(camRoot, 1);
	NPfloatXYZ before = camRoot->translate;
	NPnode* filled[3] = {};
	NPstdoutCapture out;
	out.start();
	std::thread loader([&] {
		npMapSortReset(data);
		filled[0] = npMapNodeAdd(data, 0, 2, kNPnodeCamera, 0, 36);
		filled[0]->translate = {1.0f, 2.0f, 3.0f};
		filled[0]->record_id = 77;
		filled[1] = npMapNodeAdd(data, 1, 4, kNPnodeCamera, 2, 36);	// the child at 1
		filled[1]->translate = {9.0f, 9.0f, 9.0f};
		filled[2] = npMapNodeAdd(data, 0, 8, kNPnodeGrid, 0, 36);
		filled[2]->color_index = 5;
		npMapSortLink(data);
	});
	loader.join();
	out.stop();
	EXPECT_NE(filled[0], camRoot) << "the row filled a copy";
	EXPECT_EQ(data->map.sortID[2], camRoot) << "references still resolve to the camera";
	EXPECT_EQ(data->map.sortID[4], spare);
	EXPECT_EQ(camRoot->translate.x, before.x);
	EXPECT_EQ(camRoot->record_id, 0);

	out.start();
	npNodeDelete(data, spare);	// gone before the frame applies its row
	out.stop();
	npMapApplyStaged(data);
	EXPECT_FLOAT_EQ(camRoot->translate.x, 1.0f);
	EXPECT_FLOAT_EQ(camRoot->translate.z, 3.0f);
	EXPECT_EQ(camRoot->record_id, 77);
	EXPECT_EQ(root(kNPnodeRootGrid)->color_index, 5);
	EXPECT_EQ(npNodeChildCount(camRoot), 2);
	npMapApplyStaged(data);	// nothing left to apply
	EXPECT_FLOAT_EQ(camRoot->translate.x, 1.0f);
}

// A row that takes over the loaded id of a fixed node (by a duplicate id or a reused
// camera) must not drag that node along with the entry of the row it replaced: the camera
// root once moved under a pin that was deleted next, kept a pointer to it, and the load
// read freed memory.
TEST_F(MapLinkTest, TablesNeverMoveOrDeleteTheFixedNodes)
{
	struct Case {
		const char* name;
		std::vector<Row> rows;
		std::vector<const char*> lines;
		std::string shape;
	} cases[] = {
		{"duplicate id on the camera root, its parent deleted",
			{{0, 10, kNPnodePin, 0, 0}, {1, 50, kNPnodePin, 60, 0}, {0, 50, kNPnodeCamera, 0, 0},
				{1, 60, kNPnodePin, 999, 0}, {0, 11, kNPnodePin, 0, 0}},
			{"warning 4834 - id: 50 previously used in table, overwriting\n",
				"warn 4836 - orphan id: 60  missing parent_id: 999"},
			"10@0;11@0;"},
		{"duplicate id on the camera root, its parent a pin",
			{{1, 50, kNPnodePin, 10, 0}, {0, 50, kNPnodeCamera, 0, 0}, {0, 10, kNPnodePin, 0, 0}},
			{"orphan id: 50 attached to parent_id: 10"}, "10@0{50@1,};"},
		{"duplicate id on the grid root",
			{{1, 50, kNPnodePin, 60, 0}, {0, 50, kNPnodeGrid, 0, 0}, {1, 60, kNPnodePin, 999, 0}},
			{"warn 4836 - orphan id: 60  missing parent_id: 999"}, ""},
		{"duplicate id on the null root",
			{{1, 1, kNPnodePin, 60, 0}, {0, 1, kNPnodeNull, 0, 0}, {1, 60, kNPnodePin, 999, 0}},
			{"warn 4836 - orphan id: 60  missing parent_id: 999"}, ""},
		{"a preset camera takes the id of an orphan without parent",
			{{1, 5, kNPnodePin, 99, 0}, {1, 5, kNPnodeCamera, 2, 0}},
			{"warn 4836 - orphan id: 5  missing parent_id: 99"}, ""},
		{"a preset camera takes the id of an orphan with a parent",
			{{1, 4, kNPnodePin, 10, 0}, {1, 4, kNPnodeCamera, 2, 0}, {0, 10, kNPnodePin, 0, 0}},
			{"orphan id: 4 attached to parent_id: 10"}, "10@0{4@1,};"},
		{"HUD rows are refused, also where their tree is deleted",
			{{0, 10, kNPnodePin, 0, 0}, {1, 11, kNPnodeHUD, 10, 0}, {1, 12, kNPnodePin, 99, 0},
				{2, 13, kNPnodeHUD, 12, 0}},
			{"err 4840 - id: 11 type: 8 unknown\n", "err 4840 - id: 13 type: 8 unknown\n"}, "10@0;"},
	};
	for (auto& c : cases) {
		npTestFree(data);
		data = npTestData(false);
		ASSERT_EQ(problems(), "");
		NPnode* fixed[kNPnodeRootUser];
		for (int r = 0; r < kNPnodeRootUser; r++) fixed[r] = root(r);
		std::vector<NPnode*> cameras;
		for (int i = 0; i < npNodeChildCount(root(kNPnodeRootCamera)); i++)
			cameras.push_back(npNodeChild(root(kNPnodeRootCamera), i));
		std::string log = load(c.rows);
		for (const char* line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << c.name << "\n" << log;
		for (int r = 0; r < kNPnodeRootUser; r++) EXPECT_EQ(root(r), fixed[r]) << c.name;
		ASSERT_EQ(problems(), "") << c.name;
		ASSERT_EQ(npNodeChildCount(root(kNPnodeRootCamera)), (int)cameras.size()) << c.name;
		for (size_t i = 0; i < cameras.size(); i++)
			EXPECT_EQ(npNodeChild(root(kNPnodeRootCamera), (int)i), cameras[i]) << c.name;
		EXPECT_EQ(shape(), c.shape) << c.name;
	}
}

// A link lists its far end first; a row under it would take that place (and its
// child_index holds the far end's id until linking), so the link would end elsewhere.
TEST_F(MapLinkTest, LinksTakeNoChildren)
{
	const std::vector<Row> rows = {
		{0, 10, kNPnodePin, 0, 0},
		{0, 20, kNPnodePin, 0, 0},
		{1, 30, kNPnodeLink, 10, 20},
		{2, 31, kNPnodePin, 30, 0},
		{3, 32, kNPnodePin, 31, 0},
		{2, 33, kNPnodeLink, 10, 30},	// a far end that is a link
		{1, 34, kNPnodeLink, 10, 1},	// the null root is no far end
		{0, 1, kNPnodeNull, 0, 0},
	};
	std::vector<Row> reversed(rows.rbegin(), rows.rend());
	for (const auto& order : {rows, reversed}) {
		npTestFree(data);
		data = npTestData(false);
		std::string log = load(order);
		EXPECT_NE(log.find("warn 4861 - orphan id: 31  parent_id: 30 is a link, links take no children"),
			std::string::npos) << log;
		EXPECT_NE(log.find("warn 4838 - cant attach link id: 33"), std::string::npos) << log;
		EXPECT_NE(log.find("warn 4837 - link id: 34  missing child_id: 1"), std::string::npos) << log;
		EXPECT_EQ(shape(), "10@0{L30>20,};20@0{L30>20(far),};") << log;
		EXPECT_EQ(problems(), "");
		EXPECT_EQ(data->map.loadNodeDropped, 2);
		EXPECT_EQ(data->map.loadLinkDropped, 2);
	}
}

// Children listed before their parent used to stay as unlisted nodes under root 0 when the
// parent was full: never drawn, saved or freed, yet counted against the node limit.
TEST_F(MapLinkTest, OrphansOverTheChildLimitAreDropped)
{
	const int extra = 8;
	std::vector<Row> rows;
	for (int k = 0; k < kNPnodeChildMax + extra; k++) rows.push_back({1, 100 + k, kNPnodePin, 10, 0});
	rows.push_back({2, 50, kNPnodePin, 100 + kNPnodeChildMax, 0});	// under the first refused
	rows.push_back({0, 10, kNPnodePin, 0, 0});
	int before = data->map.nodeCount;
	std::string log = load(rows);
	std::string limit = "err 4836 - kNPnodeChildMax hit: " + std::to_string(kNPnodeChildMax) + " max  ";
	EXPECT_NE(log.find(limit + "orphan id: " + std::to_string(100 + kNPnodeChildMax) + "  parent_id: 10"),
		std::string::npos) << log.substr(0, 3000);
	EXPECT_EQ(npTestCount(log, limit), 6) << "the first few only";
	EXPECT_EQ(npNodeChildCount(data->map.sortID[10]), kNPnodeChildMax);
	EXPECT_EQ(data->map.loadNodeDropped, extra + 1);
	EXPECT_EQ(data->map.nodeCount - before, kNPnodeChildMax + 1);
	EXPECT_EQ(problems(), "");
	EXPECT_EQ(data->map.sortID[50], nullptr);

	// a link to a full far end is dropped and counted the same way
	rows = {{0, 20, kNPnodePin, 0, 0}, {0, 21, kNPnodePin, 0, 0}};
	for (int k = 0; k < kNPnodeChildMax; k++) rows.push_back({1, 300 + k, kNPnodePin, 20, 0});
	for (int k = 0; k < 3; k++) rows.push_back({1, 200 + k, kNPnodeLink, 21, 20});
	log = load(rows);
	EXPECT_EQ(npTestCount(log, "warn 4838 - cant attach link id: 20"), 3) << log.substr(0, 3000);
	EXPECT_EQ(data->map.loadLinkDropped, 3);
	EXPECT_EQ(data->map.loadNodeDropped, 0) << "counts start again with each load";
	EXPECT_EQ(problems(), "");
}

// Loops close through waiting trees of any shape and are cut where they close.
TEST_F(MapLinkTest, LoopsAreCutWhereTheyClose)
{
	struct Case {
		const char* name;
		std::vector<Row> rows;
		const char* warning;
		std::string shape;
	} cases[] = {
		{"three rows in a ring", {{1, 11, kNPnodePin, 12, 0}, {1, 12, kNPnodePin, 13, 0},
			{1, 13, kNPnodePin, 11, 0}}, "warn 4839 - del orphan id: 12   parent_id: 13", ""},
		{"a ring closed through rows that found their parent",
			{{1, 11, kNPnodePin, 14, 0}, {2, 12, kNPnodePin, 11, 0}, {3, 13, kNPnodePin, 12, 0},
				{4, 14, kNPnodePin, 13, 0}, {0, 10, kNPnodePin, 0, 0}},
			"warn 4839 - del orphan id: 11   parent_id: 14", "10@0;"},
		{"a ring beside a tree that a root reaches",
			{{1, 11, kNPnodePin, 12, 0}, {1, 12, kNPnodePin, 11, 0}, {2, 13, kNPnodePin, 10, 0},
				{0, 10, kNPnodePin, 0, 0}, {2, 14, kNPnodePin, 13, 0}},
			"warn 4839 - del orphan id: 11   parent_id: 12", "10@0{13@1{14@2,},};"},
	};
	for (auto& c : cases) {
		npTestFree(data);
		data = npTestData(false);
		std::string log = load(c.rows);
		EXPECT_NE(log.find(c.warning), std::string::npos) << c.name << "\n" << log;
		EXPECT_EQ(shape(), c.shape) << c.name;
		EXPECT_EQ(problems(), "") << c.name;
	}
}

// Linking costs one step per row whatever the order: a long chain listed child first, and
// leaves listed before the chain that holds them, end with every level right.
TEST_F(MapLinkTest, LongChainsLinkInAnyOrder)
{
	// the second table numbers its leaves past the chain: both must fit the id table
	const int depth = std::min(100000, (kNPnodeMax - 100) / 2 - 10);
	std::vector<Row> chain;
	for (int k = 0; k < depth; k++) chain.push_back({k, 10 + k, kNPnodePin, k ? 9 + k : 0, 0});
	std::vector<Row> childFirst(chain.rbegin(), chain.rend());
	load(childFirst);
	EXPECT_EQ(problems(), "");
	NPnode* bottom = data->map.sortID[9 + depth];
	ASSERT_NE(bottom, nullptr);
	EXPECT_EQ(bottom->branch_level, depth - 1);
	EXPECT_EQ(bottom->parent, data->map.sortID[8 + depth]);
	EXPECT_EQ(data->map.loadNodeDropped, 0);

	npTestFree(data);
	data = npTestData(false);
	std::vector<Row> leavesFirst;
	for (int k = 1; k < depth; k += 2) leavesFirst.push_back({k + 1, 10 + depth + k, kNPnodePin, 10 + k, 0});
	leavesFirst.insert(leavesFirst.end(), chain.begin(), chain.end());
	load(leavesFirst);
	EXPECT_EQ(problems(), "");
	EXPECT_EQ(data->map.sortID[10 + depth + depth - 1]->branch_level, depth);
}

// The main thread draws while a loader links: every node it reaches already has its final
// level and parent, however late its parent row came.
TEST_F(MapLinkTest, ReaderSeesFinalLevelsWhileALoaderLinks)
{
	std::vector<Row> rows;
	int id = 10;
	for (int r = 0; r < 200; r++) {
		int parent = 0;
		for (int level = 0; level < 50; level++) {
			rows.push_back({level, id, kNPnodePin, parent, 0});
			parent = id++;
		}
	}
	std::reverse(rows.begin(), rows.end());
	std::atomic<bool> done{false};
	std::atomic<long> seen{0}, bad{0};
	NPdata* d = data;
	NPstdoutCapture out;
	out.start();
	std::thread loader([&] {
		npMapSortReset(d);
		for (const Row& r : rows) npMapNodePublish(d, npMapNodeAdd(d, r.level, r.id, r.type, r.parent, 36));
		npMapSortLink(d);
		done = true;
	});
	std::vector<NPnode*> stack;
	// one more pass after the loader ends, so the walk always sees the finished trees too
	for (bool finished = false; !finished;) {
		finished = done.load();
		int roots = __atomic_load_n(&d->map.nodeRootCount, __ATOMIC_ACQUIRE);
		for (int r = kNPnodeRootUser; r < roots; r++) {
			stack.push_back(__atomic_load_n(&d->map.nodeRoot[r], __ATOMIC_RELAXED));
			while (!stack.empty()) {
				NPnode* node = stack.back();
				stack.pop_back();
				for (int k = 0; k < npNodeChildCount(node); k++) {
					NPnode* child = npNodeChild(node, k);
					seen++;
					if (child->parent != node || child->branch_level != node->branch_level + 1) bad++;
					else stack.push_back(child);
				}
			}
		}
	}
	loader.join();
	out.stop();
	EXPECT_EQ(bad.load(), 0);
	EXPECT_GT(seen.load(), 0);
	EXPECT_EQ(problems(), "");
}

}	// namespace

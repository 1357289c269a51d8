// The node table file: what the writer leaves out, selection-only saves, chunking and a
// subtree larger than the write buffer, and a write -> load -> write round trip.
#include <string.h>
#include <unistd.h>
#include <map>
#include <string>
#include <gtest/gtest.h>
#include "data/csv_node_table.h"
#include "scene/node_id_map.h"
#include "tests/support.h"
#include "tests/data/csv_test_support.h"

class CsvFile : public ::testing::Test {
protected:
	void SetUp() override
	{
		data = npTestData(true);
		dir = npTestTempDir();
	}
	void TearDown() override
	{
		if (data) npTestFree(data);
		std::string cmd = "rm -rf '" + dir + "'";
		if (system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
	}
	int write(const std::string& path, std::string* log = nullptr)
	{
		NPstdoutCapture out;
		out.start();
		int result = npWriteNodeFile(path.c_str(), data);
		std::string text = out.stop();
		if (log) *log = text;
		return result;
	}
	// A small scene: two trees, a link between them, and values in many columns.
	void buildScene()
	{
		a = npNodeNew(data, nullptr, kNPnodePin);
		a1 = npNodeNew(data, a, kNPnodePin);
		a2 = npNodeNew(data, a, kNPnodePin);
		a11 = npNodeNew(data, a1, kNPnodePin);
		b = npNodeNew(data, nullptr, kNPnodePin);
		b1 = npNodeNew(data, b, kNPnodePin);
		link = npNodeNewLink(b1, data, a2);
		ASSERT_TRUE(a && a1 && a2 && a11 && b && b1 && link);
		int k = 1;
		for (NPnode* n : {a, a1, a2, a11, b, b1, link}) {
			n->translate = {k * 1.25f, -k * 7.5f, k * 1e-3f};
			n->rotate_vec = {1, 2, 3, 4};
			n->scale_rate = {0.01f * k, 0, 123456.78f};
			n->color_index = k;
			n->color = {(uint8_t)(k * 30), 2, 3, 200};
			n->record_id = 1000 + k;
			n->table_id = 7;
			n->segments = {k, 2 * k, 0};
			n->proximity_mode = {0, k, 0};
			n->hide = k & 1;
			k++;
		}
	}
	NPdata* data = nullptr;
	std::string dir;
	NPnode *a, *a1, *a2, *a11, *b, *b1, *link;
};

static int npColumnInt(const std::string& row, int column)
{
	return atoi(npTestSplit(row, ',')[(size_t)column - 1].c_str());
}

TEST_F(CsvFile, WritesTheSceneWithoutHudAndReportsIt)
{
	buildScene();
	std::string path = dir + "/scene.csv";
	std::string log;
	ASSERT_EQ(write(path, &log), 1);
	std::string file = npTestReadFile(path);
	char header[4096];
	npCSVheader(header);
	ASSERT_EQ(file.compare(0, strlen(header), header), 0);
	std::vector<std::string> rows = npTestRows(file);
	// null root, camera root and its three cameras, grid root, then the two user trees
	std::vector<int> types;
	for (const std::string& r : rows) types.push_back(npColumnInt(r, 2));
	EXPECT_EQ(types, (std::vector<int>{0, 1, 1, 1, 1, 6, 5, 5, 5, 5, 7, 5, 5}));
	std::vector<int> ids;
	for (size_t i = 6; i < rows.size(); i++) ids.push_back(npColumnInt(rows[i], 1));
	// depth first in child order; the link once, under its own parent, not under b1
	EXPECT_EQ(ids, (std::vector<int>{a->id, a1->id, a11->id, a2->id, link->id, b->id, b1->id}));
	for (size_t i = 6; i < rows.size(); i++) {
		const NPnode* n = data->map.nodeID[ids[i - 6]];
		EXPECT_EQ(rows[i] + "\n", npTestReferenceRow(n));
	}
	EXPECT_NE(log.find("Save File: " + path + "\n"), std::string::npos);
	EXPECT_NE(log.find("Writing....\n"), std::string::npos);	// one chunk
	EXPECT_NE(log.find("Bytes Written: " + std::to_string(file.size()) + "\n"), std::string::npos);
	EXPECT_NE(log.find("File Contents:\n" + file.substr(0, 79) + "\n"), std::string::npos);
	EXPECT_NE(log.find("Done\n"), std::string::npos);
}

TEST_F(CsvFile, AltSavesOnlySelectedNodesUnderSelectedAncestors)
{
	buildScene();
	for (int i = 0; i < data->map.nodeRootCount; i++) data->map.nodeRoot[i]->selected = 0;
	for (int id = 1; id < 200; id++)
		if (data->map.nodeID[id]) data->map.nodeID[id]->selected = 0;
	a->selected = a1->selected = a2->selected = 1;	// a11 is not
	b1->selected = 1;	// b is not: b1 stays out too
	link->selected = 1;
	data->io.key.alt = 1;
	std::string path = dir + "/selected.csv";
	ASSERT_EQ(write(path), 1);
	data->io.key.alt = 0;
	std::vector<int> ids;
	for (const std::string& r : npTestRows(npTestReadFile(path))) ids.push_back(npColumnInt(r, 1));
	EXPECT_EQ(ids, (std::vector<int>{a->id, a1->id, a2->id, link->id}));

	// without Alt the same scene is written whole
	ASSERT_EQ(write(path), 1);
	EXPECT_EQ(npTestRows(npTestReadFile(path)).size(), 13u);
}

TEST_F(CsvFile, RoundTripGivesTheSameRowsApartFromFreshIds)
{
	buildScene();
	std::string first = dir + "/first.csv", second = dir + "/second.csv";
	ASSERT_EQ(write(first), 1);
	npTestFree(data);
	data = npTestData(true);
	// some nodes first, so the loaded ones get ids of their own
	for (int k = 0; k < 5; k++) npNodeNew(data, nullptr, kNPnodePin);
	std::string text = npTestReadFile(first);
	size_t body = text.find('\n') + 1;
	{
		NPstdoutCapture out;
		out.start();
		npMapSortReset(data);
		EXPECT_EQ(npLoadMapFile(text.data() + body, (int64_t)(text.size() - body), data), 13);
		npMapSortLink(data);
		out.stop();
	}
	for (int k = 0; k < 5; k++) {	// the extra roots are not part of the comparison
		data->map.nodeRootIndex = kNPnodeRootUser;
		NPstdoutCapture out;
		out.start();
		npNodeDelete(data, data->map.nodeRoot[kNPnodeRootUser]);
		out.stop();
	}
	ASSERT_EQ(write(second), 1);
	std::vector<std::string> r1 = npTestRows(text), r2 = npTestRows(npTestReadFile(second));
	ASSERT_EQ(r1.size(), r2.size());
	std::map<int, int> fresh = {{0, 0}};
	for (size_t i = 0; i < r1.size(); i++) fresh[npColumnInt(r1[i], 1)] = npColumnInt(r2[i], 1);
	int renamed = 0;
	for (size_t i = 0; i < r1.size(); i++) {
		std::vector<std::string> c1 = npTestSplit(r1[i], ','), c2 = npTestSplit(r2[i], ',');
		ASSERT_EQ(c2.size(), 94u);
		for (int col : {1, 3, 5, 7}) {	// id, data, parent_id, child_id: through the id map
			EXPECT_EQ(fresh.at(atoi(c1[(size_t)col - 1].c_str())), atoi(c2[(size_t)col - 1].c_str()))
				<< "row " << i << " column " << col;
			c1[(size_t)col - 1] = c2[(size_t)col - 1] = "";
		}
		if (fresh[npColumnInt(r1[i], 1)] != npColumnInt(r1[i], 1)) renamed++;
		EXPECT_EQ(c1, c2) << "row " << i;
	}
	EXPECT_EQ(renamed, 7);	// the user nodes; the fixed roots and cameras keep theirs
}

TEST_F(CsvFile, ChunksEndAtRootsAndTheTextIsWhole)
{
	// about 20 MB: three chunks
	int made = 0;
	for (int t = 0; t < 4000; t++) {
		NPnode* root = npNodeNew(data, nullptr, kNPnodePin);
		made++;
		for (int c = 0; c < 8; c++) made += npNodeNew(data, root, kNPnodePin) ? 1 : 0;
	}
	std::string path = dir + "/chunks.csv";
	std::string log;
	data->io.bytesWritten = 0;
	ASSERT_EQ(write(path, &log), 1);
	std::string file = npTestReadFile(path);
	ASSERT_GT(file.size(), 16u * 1024 * 1024);
	size_t at = log.find("Writing...");
	ASSERT_NE(at, std::string::npos);
	std::string marks = log.substr(at + 10, log.find('\n', at) - at - 10);
	EXPECT_EQ(marks, ".-.-.");
	std::vector<std::string> rows = npTestRows(file);
	EXPECT_EQ(rows.size(), (size_t)made + 6);
	for (const std::string& r : rows) ASSERT_EQ(npTestSplit(r, ',').size(), 94u);
	char header[4096];
	EXPECT_EQ(data->io.bytesWritten + npCSVheader(header), (int)file.size());
}

// One root whose subtree is larger than the 64 MB buffer: written whole, nothing overrun.
TEST_F(CsvFile, ASubtreeLargerThanTheBuffer)
{
	NPnode* root = npNodeNew(data, nullptr, kNPnodePin);
	ASSERT_NE(root, nullptr);
	int made = 1;
	for (int c = 0; c < 250; c++) {
		NPnode* child = npNodeNew(data, root, kNPnodePin);
		made++;
		for (int g = 0; g < 500; g++) made += npNodeNew(data, child, kNPnodePin) ? 1 : 0;
	}
	std::string path = dir + "/big.csv";
	std::string log;
	ASSERT_EQ(write(path, &log), 1);
	std::string file = npTestReadFile(path);
	ASSERT_GT(file.size(), 67108864u);
	std::vector<std::string> rows = npTestRows(file);
	ASSERT_EQ(rows.size(), (size_t)made + 6);
	EXPECT_EQ(npColumnInt(rows[6], 1), root->id);
	for (const std::string& r : rows) ASSERT_EQ(r.substr(r.size() - 4), ",420");
	EXPECT_NE(log.find("Bytes Written: " + std::to_string(file.size()) + "\n"), std::string::npos);
}

TEST_F(CsvFile, UnopenableFile)
{
	std::string log;
	EXPECT_EQ(write(dir + "/no/such/folder/x.csv", &log), 0);
	EXPECT_NE(log.find("err 4215 - file open failed, cannot write file\n"), std::string::npos);
	EXPECT_EQ(log.find("Done"), std::string::npos);
}

// A chain deeper than the walk's first stack: every level written, parent before child.
TEST_F(CsvFile, DeepChainIsWrittenInOrder)
{
	std::vector<int> ids;
	NPnode* node = npNodeNew(data, nullptr, kNPnodePin);
	ids.push_back(node->id);
	for (int level = 1; level < 300; level++) {
		node = npNodeNew(data, node, kNPnodePin);
		ASSERT_NE(node, nullptr);
		ids.push_back(node->id);
	}
	std::string path = dir + "/deep.csv";
	ASSERT_EQ(write(path), 1);
	std::vector<std::string> rows = npTestRows(npTestReadFile(path));
	ASSERT_EQ(rows.size(), 6u + 300u);
	for (size_t i = 0; i < 300; i++) {
		EXPECT_EQ(npColumnInt(rows[6 + i], 1), ids[i]);
		EXPECT_EQ(npColumnInt(rows[6 + i], 6), (int)i);	// branch_level
	}
}

// A device that takes no bytes: the failure is reported, not a byte count.
TEST_F(CsvFile, NothingWrittenIsReported)
{
	if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
	std::string log;
	write("/dev/full", &log);
	EXPECT_NE(log.find("err 4216 - file write failure, zero bytes written\n"), std::string::npos) << log;
	EXPECT_EQ(log.find("Bytes Written:"), std::string::npos);
	EXPECT_NE(log.find("Done\n"), std::string::npos);
}

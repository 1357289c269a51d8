// The loading worker end to end: node tables in any row order, block boundaries, bad
// input of every kind, the globals and tag hand-offs, and a reader walking the trees
// while a table loads.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "tests/support.h"
#include "data/file_load.h"
#include "data/csv_node_table.h"
#include "scene/node_id_map.h"

namespace {

struct Row { int level, id, type, parent, far; };

class FileLoadTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		data = npTestData(false);
		dir = npTestTempDir();
		gNPloadHooks = {};
		// every field after child_id comes from a real pin's row, so rows are what the
		// writer makes; the record id marks each row's node
		NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
		char buffer[8192];
		int n = npNodeToCSVrow(pin, buffer, data);
		std::string row(buffer, (size_t)n);
		size_t at = 0;
		for (int i = 0; i < 7; i++) at = row.find(',', at) + 1;
		size_t last = row.rfind(',', row.find_last_not_of("\r\n") - 0);
		size_t beforeRecord = row.rfind(',', last - 1);
		middle = row.substr(at, beforeRecord + 1 - at);
		NPstdoutCapture out;
		out.start();
		npNodeDelete(data, pin);
		out.stop();
		n = npCSVheader(buffer);
		header.assign(buffer, (size_t)n);
	}
	void TearDown() override
	{
		gNPloadHooks = {};
		npTestFree(data);
		// the block tests write tens of megabytes; leave nothing behind
		for (const std::string& path : written) unlink(path.c_str());
		rmdir(dir.c_str());
	}
	std::string rowText(const Row& r)
	{
		char head[128];
		snprintf(head, sizeof(head), "%d,%d,%d,0,%d,%d,%d,", r.id, r.type, r.id, r.parent,
			r.level, r.far);
		return head + middle + std::to_string(r.id + 100000) + ",420\n";
	}
	std::string table(const std::vector<Row>& rows)
	{
		std::string text = header;
		for (const Row& r : rows) text += rowText(r);
		return text;
	}
	std::string write(const std::string& name, const std::string& text)
	{
		std::string path = dir + "/" + name;
		FILE* f = fopen(path.c_str(), "wb");
		fwrite(text.data(), 1, text.size(), f);
		fclose(f);
		written.push_back(path);
		return path;
	}
	// Loads through npLoadFile and waits for the worker; returns the log.
	std::string load(const std::string& path)
	{
		NPstdoutCapture out;
		out.start();
		npLoadFile(path.c_str(), data);
		waitForWorkers();
		return out.stop();
	}
	static void waitForWorkers()
	{
		npTestWaitLoads();
		ASSERT_EQ(npLoadRunning(), 0) << "worker did not finish";
	}
	// record id (row id) of every loaded node -> record id of its parent, 0 for a root
	std::map<int, int> parents()
	{
		std::map<int, int> out;
		for (int id = 1; id < kNPnodeMax; id++) {
			NPnode* node = data->map.nodeID[id];
			if (!node || node->record_id < 100000) continue;
			out[node->record_id - 100000] = node->parent ? node->parent->record_id - 100000 : 0;
		}
		return out;
	}
	void refuseRowsPastTheLimit(int refused);
	int userNodes()
	{
		int n = 0;
		for (int id = 1; id < kNPnodeMax; id++)
			if (data->map.nodeID[id] && data->map.nodeID[id]->record_id >= 100000) n++;
		return n;
	}
	// Rows for `roots` trees of one root and `kids` children each.
	static std::vector<Row> forest(int roots, int kids)
	{
		std::vector<Row> rows;
		int id = 10;
		for (int r = 0; r < roots; r++) {
			int root = id++;
			rows.push_back({0, root, kNPnodePin, 0, 0});
			for (int k = 0; k < kids; k++) rows.push_back({1, id++, kNPnodePin, root, 0});
		}
		return rows;
	}
	NPdata* data = nullptr;
	std::string dir, header, middle;
	std::vector<std::string> written;
};

const std::vector<Row> kTrees = {
	{0, 10, kNPnodePin, 0, 0},
	{1, 11, kNPnodePin, 10, 0},
	{2, 12, kNPnodePin, 11, 0},
	{2, 13, kNPnodePin, 11, 0},
	{0, 20, kNPnodePin, 0, 0},
	{1, 21, kNPnodePin, 20, 0},
	{2, 30, kNPnodeLink, 21, 12},
};

TEST_F(FileLoadTest, NodeTableInEitherOrderGivesTheSameScene)
{
	std::string log = load(write("forward.csv", table(kTrees)));
	std::map<int, int> forward = parents();
	EXPECT_EQ(forward.size(), kTrees.size()) << log;
	EXPECT_EQ(forward[12], 11);
	EXPECT_EQ(forward[30], 21);
	for (const char* line : {"CSV node table\n", "Total Nodes: 7\n", "Map Sort...\n",
			 "Sync Channel Map...\n", "load time: ", "sync time: "})
		EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
	EXPECT_EQ(npFileLoading(&data->io.file), 0);
	EXPECT_NE(data->map.currentNode, data->map.nodeRoot[kNPnodeRootUser]) << "the frame selects";
	npMapApplyStaged(data);	// what the next frame does
	EXPECT_EQ(data->map.currentNode, data->map.nodeRoot[kNPnodeRootUser]);
	EXPECT_EQ(data->map.syncNodesReady, 1);

	npTestFree(data);
	data = npTestData(false);
	std::vector<Row> reversed(kTrees.rbegin(), kTrees.rend());
	log = load(write("reversed.CSV", table(reversed)));
	EXPECT_EQ(parents(), forward) << log;
	EXPECT_NE(log.find("orphan node id: 12   parent_id: 11\n"), std::string::npos) << log;
	NPnode* link = nullptr;
	for (int id = 1; id < kNPnodeMax && !link; id++)
		if (data->map.nodeID[id] && data->map.nodeID[id]->type == kNPnodeLink) link = data->map.nodeID[id];
	ASSERT_NE(link, nullptr);
	ASSERT_NE(npNodeChild(link, 0), nullptr);
	EXPECT_EQ(npNodeChild(link, 0)->record_id, 100012);
	EXPECT_EQ(link->child_index, 0);
}

TEST_F(FileLoadTest, ExtensionsDecideWhatHappens)
{
	std::string text = table(kTrees);
	struct Case { const char* name; const char* message; int nodes; } cases[] = {
		{"scene.tar.csv", "Total Nodes: 7", 7},
		{"SCENE.CSV", "Total Nodes: 7", 7},
		{"scene", "err 4989 - File type not supported", 0},
		{"scene.dat", "err 4989 - File type not supported", 0},
		{"scene.obj", "", 0},
	};
	for (auto& c : cases) {
		npTestFree(data);
		data = npTestData(false);
		std::string log = load(write(c.name, text));
		EXPECT_NE(log.find(c.message), std::string::npos) << c.name << "\n" << log;
		EXPECT_EQ(userNodes(), c.nodes) << c.name;
		if (!c.nodes) {
			EXPECT_EQ(log.find("File Open:"), std::string::npos) << c.name;
		}
	}
}

TEST_F(FileLoadTest, BadInputIsReportedAndTheLoadGoesOn)
{
	std::string good = rowText({0, 10, kNPnodePin, 0, 0});
	std::string row11 = rowText({1, 11, kNPnodePin, 10, 0});
	std::string binary;
	for (int i = 0; i < 5000; i++) binary += (char)((i * 7919) & 0xff);
	std::string letters = row11;
	letters.replace(letters.find(",0,10,1,"), 8, ",zz,1x,q,");
	struct Case {
		const char* name;
		std::string text;
		std::vector<const char*> messages;
		int nodes;
	} cases[] = {
		{"header only", header, {"CSV node table", "Total Nodes: 0", "Map Sort..."}, 0},
		{"empty", "", {" warn 7218 - empty file", "Total Bytes: 0"}, 0},
		// ("id,type\n1,5\n" is a user's own table of two named columns: see plain_load_test)
		{"short", "1,5\n2,6\n", {"err 3459 - unknown file type", "err 4977 - unknown data type"}, 0},
		{"binary", binary, {"err 4977 - unknown data type", "Total Rows: 0"}, 0},
		{"header then binary", header + binary, {"Total Nodes:", "warn 4258 - rows skipped: "}, 0},
		{"last row without a break", header + good + row11.substr(0, row11.size() - 1),
			{"Total Nodes: 2"}, 2},
		{"truncated last row", header + good + row11.substr(0, row11.size() / 2),
			{"Total Nodes: 1\nwarn 4258 - rows skipped: 1\n", "err 4257 - unexpected end line size"}, 1},
		{"last row cut in its end marker", header + good + row11.substr(0, row11.size() - 2),
			{"Total Nodes: 1\nwarn 4258 - rows skipped: 1\n"}, 1},
		{"letters in numbers", header + letters + good, {"Total Nodes: 1\nwarn 4258 - rows skipped: 1\n"}, 1},
		{"duplicate ids", header + good + good,
			{"warning 4834 - id: 10 previously used in table, overwriting"}, 2},
		{"missing parent", header + good + rowText({1, 11, kNPnodePin, 77, 0}),
			{"warn 4836 - orphan id: 11  missing parent_id: 77"}, 1},
		{"missing link end", header + good + rowText({1, 30, kNPnodeLink, 10, 55}),
			{"warn 4837 - link id: 30  missing child_id: 55"}, 1},
		{"id out of range", header + rowText({0, 1048576, kNPnodePin, 0, 0}),
			{"err 4833 - id: 1048576 out of range, npMapSortAdd()"}, 1},
		{"crlf rows", header + good.substr(0, good.size() - 1) + "\r\n" +
			row11.substr(0, row11.size() - 1) + "\r\n", {"Total Nodes: 2"}, 2},
	};
	for (auto& c : cases) {
		npTestFree(data);
		data = npTestData(false);
		std::string log = load(write("bad.csv", c.text));
		bool skips = false;
		for (const char* m : c.messages) skips = skips || strstr(m, "warn 4258");
		if (!skips) {
			EXPECT_EQ(log.find("warn 4258"), std::string::npos) << c.name << "\n" << log;
		}
		for (const char* m : c.messages)
			EXPECT_NE(log.find(m), std::string::npos) << c.name << ": " << m << "\n" << log.substr(0, 3000);
		if (c.nodes >= 0) {
			EXPECT_EQ(userNodes(), c.nodes) << c.name;
		}
		EXPECT_EQ(npFileLoading(&data->io.file), 0) << c.name;
	}
	std::string log = load(dir + "/absent.csv");
	EXPECT_NE(log.find("File Open: " + dir + "/absent.csv"), std::string::npos);
	EXPECT_NE(log.find("err 4988 - cannot open file"), std::string::npos) << log;

	// a folder fails to open like a missing file, whatever its name says; it is no
	// empty table and no unsupported file
	for (const char* name : {"/tables.csv", "/tables", "/image.png"}) {
		std::string folder = dir + name;
		ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
		log = load(folder);
		rmdir(folder.c_str());
		EXPECT_NE(log.find("warn 7888 - could not open file: " + folder + "\n"), std::string::npos) << log;
		EXPECT_NE(log.find("err 4988 - cannot open file\n"), std::string::npos) << log;
		for (const char* absent : {"warn 7218", "err 4989", "Total"})
			EXPECT_EQ(log.find(absent), std::string::npos) << name << ": " << absent << "\n" << log;
	}
}

// One bad row costs that row alone, wherever it lies: at the start of a block, inside the
// row that straddles two blocks, or near the end; the summary counts every one.
TEST_F(FileLoadTest, BadRowsAreSkippedAloneInEveryBlock)
{
	std::vector<Row> rows = forest(4000, 8);	// 36,000 rows: three blocks
	std::string text = header;
	std::vector<size_t> starts;
	for (const Row& r : rows) {
		starts.push_back(text.size());
		text += rowText(r);
	}
	ASSERT_GT((int64_t)text.size(), 2 * kNPfileBlockSize);
	// the rows that hold each block boundary, and the third row
	std::vector<size_t> bad = {2};
	for (int64_t edge : {kNPfileBlockSize, 2 * kNPfileBlockSize}) {
		size_t r = 0;
		while (r + 1 < starts.size() && (int64_t)starts[r + 1] <= edge) r++;
		bad.push_back(r);
	}
	bad.push_back(rows.size() - 5);
	std::set<int> lost;
	// replace each bad row's end marker, keeping every offset where it is
	for (size_t r : bad) {
		ASSERT_EQ(rows[r].level, 1) << "a child, so no tree is lost with it";
		size_t end = text.find('\n', starts[r]);
		ASSERT_EQ(text.compare(end - 4, 4, ",420"), 0);
		text.replace(end - 3, 3, "421");
		lost.insert(rows[r].id);
	}
	std::string log = load(write("bad-rows.csv", text));
	std::map<int, int> got = parents();
	EXPECT_EQ(got.size(), rows.size() - lost.size());
	for (const Row& r : rows)
		EXPECT_EQ(got.count(r.id), lost.count(r.id) ? 0u : 1u) << "row id " << r.id;
	EXPECT_NE(log.find("Total Nodes: " + std::to_string(rows.size() - lost.size())
		+ "\nwarn 4258 - rows skipped: " + std::to_string(lost.size()) + "\n"), std::string::npos)
		<< log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
	EXPECT_EQ(npTestCount(log, "err 4257 - unexpected end line size: "), (int)lost.size());
}

// Tables load in the order they were asked for, though each has its own worker: a large
// table asked for first is in before a small one asked for next starts.
TEST_F(FileLoadTest, TablesLoadInTheOrderAsked)
{
	std::string big = write("first.csv", table(forest(2000, 9)));	// over a block
	std::vector<Row> small;
	for (int r = 0; r < 20; r++) small.push_back({0, 40000 + r, kNPnodePin, 0, 0});
	std::string little = write("second.csv", table(small));
	struct stat st;
	ASSERT_EQ(stat(big.c_str(), &st), 0);
	ASSERT_GT((int64_t)st.st_size, kNPfileBlockSize);
	for (int round = 0; round < 3; round++) {
		npTestFree(data);
		data = npTestData(false);
		NPstdoutCapture out;
		out.start();
		npLoadFile(big.c_str(), data);
		npLoadFile(little.c_str(), data);
		waitForWorkers();
		std::string log = out.stop();
		ASSERT_EQ(data->map.nodeRootCount, kNPnodeRootUser + 2020) << log.substr(0, 2000);
		int firstSmall = -1, lastBig = -1;
		for (int i = kNPnodeRootUser; i < data->map.nodeRootCount; i++) {
			if (data->map.nodeRoot[i]->record_id >= 100000 + 40000) {
				if (firstSmall < 0) firstSmall = i;
			} else {
				lastBig = i;
			}
		}
		EXPECT_LT(lastBig, firstSmall) << "round " << round;
		size_t bigTotal = log.find("Total Nodes: 20000\n");
		size_t smallTotal = log.find("Total Nodes: 20\n");
		ASSERT_NE(bigTotal, std::string::npos);
		ASSERT_NE(smallTotal, std::string::npos);
		EXPECT_LT(bigTotal, smallTotal) << "round " << round;
		EXPECT_LT(log.find("Sync Channel Map...\n"), smallTotal) << "the first is linked first";
	}
}

TEST_F(FileLoadTest, BlockBoundaries)
{
	// rows go on until the table is exactly one block; blank lines make up the rest
	std::string text = header;
	int rows = 0;
	std::string next;
	for (int root = 10;; root += 10) {
		next = rowText({0, root, kNPnodePin, 0, 0});
		for (int k = 1; k < 10; k++) next += rowText({1, root + k, kNPnodePin, root, 0});
		if ((int64_t)(text.size() + next.size()) > kNPfileBlockSize) break;
		text += next;
		rows += 10;
	}
	std::string exact = text + std::string((size_t)(kNPfileBlockSize - (int64_t)text.size()), '\n');
	ASSERT_EQ((int64_t)exact.size(), kNPfileBlockSize);
	std::string log = load(write("exact.csv", exact));
	EXPECT_NE(log.find(" warn 7218 - empty file"), std::string::npos);
	EXPECT_NE(log.find("Total Nodes: " + std::to_string(rows) + "\n"), std::string::npos)
		<< log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
	EXPECT_EQ(userNodes(), rows);

	// two and a bit blocks: rows straddle both boundaries; one overlong row is dropped
	npTestFree(data);
	data = npTestData(false);
	std::string big = text + text.substr(header.size()) + text.substr(header.size(), 100000);
	// the copies repeat ids; give the second and third parts their own
	std::string renumbered = header;
	int id = 10;
	size_t at = header.size();
	int total = 0;
	while (at < big.size()) {
		size_t end = big.find('\n', at);
		if (end == std::string::npos) break;
		int level = (total % 10) ? 1 : 0;
		int root = id - (total % 10);
		renumbered += rowText({level, id, kNPnodePin, level ? root : 0, 0});
		id++;
		total++;
		at = end + 1;
	}
	std::string overlong = "5," + std::string((size_t)kNPfileBlockSize + 1000, '7') + "\n";
	size_t cut = renumbered.size() / 2;
	cut = renumbered.find('\n', cut) + 1;
	renumbered.insert(cut, overlong);
	ASSERT_GT((int64_t)renumbered.size(), 2 * kNPfileBlockSize);
	log = load(write("big.csv", renumbered));
	EXPECT_NE(log.find("err 4986 - row size "), std::string::npos);
	EXPECT_EQ(npTestCount(log, "err 4986 - row size "), 1);
	EXPECT_NE(log.find("\nwarn 4258 - rows skipped: 1\n"), std::string::npos) << "the summary counts it";
	EXPECT_EQ(userNodes(), total) << "only the long row is lost";
	EXPECT_NE(log.find("Total Bytes: " + std::to_string(renumbered.size())), std::string::npos);
}

TEST_F(FileLoadTest, GlobalsFileGoesToTheMapReader)
{
	static std::string seen;
	seen.clear();
	gNPloadHooks.readMapFile = [](const char* path, NPdata*) {
		seen = path;
		return 1;
	};
	std::string path = write("zorqglobals.csv",
		"np_globals_id,map_path,item_id,element,type,value,permissions,desc\n1,np_gl,1,fullscreen,i,0\n");
	std::string log = load(path);
	EXPECT_EQ(seen, path);
	EXPECT_NE(log.find("CSV Globals File Ver: 1"), std::string::npos);
	EXPECT_EQ(log.find("Total"), std::string::npos) << log;
	EXPECT_EQ(log.find("Map Sort"), std::string::npos);
}

// A scene load reads its node and tag tables on two workers; the tag synchronisation must
// run once, after both are in, whichever finishes first.
static std::atomic<int> sTagSyncs{0};
static std::atomic<int> sTagRows{0};

TEST_F(FileLoadTest, TagsAndNodesMeetOnce)
{
	sTagSyncs = 0;
	sTagRows = 0;
	gNPloadHooks.loadTagChunk = [](const char* text, int64_t length, NPdata*) {
		int64_t n = 0;
		for (int64_t i = 0; i < length; i++) n += text[i] == '\n';
		sTagRows += (int)n;
		return n;
	};
	gNPloadHooks.syncTags = [](NPdata* d) {
		sTagSyncs++;
		d->map.syncNodesReady = 0;
		d->map.syncTagsReady = 0;
	};
	std::string nodes = write("scene1node.csv", table(forest(40, 20)));
	std::string tags = write("scene1tag.csv",
		"np_tag_id,record_id,table_id,title,description\n1,100010,0,\"ten\",\"\"\n2,100011,0,\"x\",\"\"\n");

	std::string log = load(tags);
	EXPECT_NE(log.find("Total Tags: 2"), std::string::npos) << log;
	EXPECT_EQ(sTagSyncs, 0);
	log = load(nodes);
	EXPECT_NE(log.find("Tags are READY before nodes..."), std::string::npos) << log;
	EXPECT_NE(log.find("Sync Done!"), std::string::npos);
	EXPECT_EQ(sTagSyncs, 1);

	log = load(nodes);
	EXPECT_EQ(sTagSyncs, 1) << "nodes alone wait for their tags";
	log = load(tags);
	EXPECT_NE(log.find("Sort Tags... "), std::string::npos);
	EXPECT_EQ(sTagSyncs, 2);

	for (int round = 0; round < 4; round++) {
		NPstdoutCapture out;
		out.start();
		npLoadFile(nodes.c_str(), data);
		npLoadFile(tags.c_str(), data);
		waitForWorkers();
		out.stop();
		EXPECT_EQ(sTagSyncs, 3 + round) << "round " << round;
		EXPECT_EQ(data->map.syncNodesReady, 0);
		EXPECT_EQ(data->map.syncTagsReady, 0);
	}
}

TEST_F(FileLoadTest, TwoNodeTablesAtOnceBothLoad)
{
	std::string a = write("a.csv", table(forest(30, 30)));
	std::string b = write("b.csv", table(forest(30, 30)));
	NPstdoutCapture out;
	out.start();
	npLoadFile(a.c_str(), data);
	npLoadFile(b.c_str(), data);
	waitForWorkers();
	std::string log = out.stop();
	EXPECT_EQ(userNodes(), 2 * 30 * 31);
	EXPECT_EQ(npTestCount(log, "warning 4834"), 0) << "each table links against its own ids";
	EXPECT_EQ(data->map.nodeRootCount, kNPnodeRootUser + 60);
}

// The main thread draws while a worker loads: everything it can reach must be complete.
TEST_F(FileLoadTest, ReaderNeverSeesAHalfBuiltNode)
{
	std::vector<Row> rows = forest(300, 60);
	// children first, so most nodes wait under root 0 and are moved at the end
	std::vector<Row> shuffled;
	for (size_t i = 0; i < rows.size(); i++)
		if (rows[i].level) shuffled.push_back(rows[i]);
	for (size_t i = 0; i < rows.size(); i++)
		if (!rows[i].level) shuffled.push_back(rows[i]);
	std::string path = write("walk.csv", table(shuffled));

	std::atomic<bool> stop{false};
	std::atomic<long> seen{0}, bad{0};
	NPdata* d = data;
	std::thread reader([&] {
		// one more pass once the load is over, so the finished trees are always seen too
		for (bool finished = false; !finished;) {
			finished = stop.load();
			int roots = __atomic_load_n(&d->map.nodeRootCount, __ATOMIC_ACQUIRE);
			for (int r = kNPnodeRootUser; r < roots; r++) {
				NPnode* root = __atomic_load_n(&d->map.nodeRoot[r], __ATOMIC_RELAXED);
				if (!root) continue;
				if (root->record_id < 100000 || root->type != kNPnodePin) bad++;
				int kids = npNodeChildCount(root);
				for (int k = 0; k < kids; k++) {
					NPnode* child = npNodeChild(root, k);
					if (!child) continue;
					seen++;
					if (child->record_id < 100000 || child->parent != root || !child->tag) bad++;
				}
			}
			(void)npFileLoading(&d->io.file);
		}
	});
	std::string log = load(path);
	stop = true;
	reader.join();
	EXPECT_EQ(bad.load(), 0);
	EXPECT_GT(seen.load(), 0);
	EXPECT_EQ(userNodes(), (int)rows.size()) << log.substr(0, 2000);
}

// The demonstration table that ships in usr/csv loads whole: four trees and three links.
TEST_F(FileLoadTest, DemonstrationTableLoads)
{
	int before = data->map.nodeCount;
	int cameras = npNodeChildCount(data->map.nodeRoot[kNPnodeRootCamera]);
	std::string log = load(std::string(ZORQ_SOURCE_DIR) + "/usr/csv/zorqdemo.csv");
	EXPECT_EQ(data->map.nodeRootCount, kNPnodeRootUser + 4) << log;
	EXPECT_EQ(npNodeChildCount(data->map.nodeRoot[kNPnodeRootCamera]), cameras);
	int links = 0, pins = 0;
	for (int id = 1; id < kNPnodeMax; id++) {
		NPnode* node = data->map.nodeID[id];
		if (!node || node->id <= 33) continue;
		if (node->type == kNPnodePin) pins++;
		if (node->type != kNPnodeLink) continue;
		links++;
		EXPECT_NE(node->parent, nullptr);
		EXPECT_NE(npNodeChild(node, 0), nullptr);
	}
	EXPECT_EQ(links, 3);
	EXPECT_EQ(data->map.nodeCount - before, pins + links);
	EXPECT_EQ(log.find("warn"), std::string::npos) << log;
	EXPECT_EQ(log.find("err"), std::string::npos) << log;
}

// A table loaded by the worker, as the program loads it: a row that takes over the camera
// root's id must not move it below a node that linking deletes next (the camera root then
// pointed at freed memory), and what linking drops is summed up after the per-row lines.
TEST_F(FileLoadTest, LinkingKeepsTheCameraRootAndSumsUpItsLosses)
{
	NPnode* camRoot = data->map.nodeRoot[kNPnodeRootCamera];
	int cameras = npNodeChildCount(camRoot);
	std::vector<Row> rows = {
		{0, 10, kNPnodePin, 0, 0},
		{1, 50, kNPnodePin, 60, 0},
		{0, 50, kNPnodeCamera, 0, 0},
		{1, 60, kNPnodePin, 999, 0},
	};
	// more children than a node may have, all before their parent, with ids clear of the
	// missing ones above
	for (int k = 0; k < kNPnodeChildMax + 3; k++) rows.push_back({1, 20000 + k, kNPnodePin, 11, 0});
	rows.push_back({0, 11, kNPnodePin, 0, 0});
	rows.push_back({1, 70, kNPnodeLink, 10, 777});
	std::string log = load(write("takeover.csv", table(rows)));
	EXPECT_NE(log.find("warn 4836 - orphan id: 60  missing parent_id: 999"), std::string::npos) << log;
	EXPECT_NE(log.find("err 4836 - kNPnodeChildMax hit: " + std::to_string(kNPnodeChildMax) +
		" max  orphan id: " + std::to_string(20000 + kNPnodeChildMax) + "  parent_id: 11"), std::string::npos);
	size_t total = log.find("Total Nodes: " + std::to_string(rows.size()) + "\n");
	size_t summary = log.find("warn 4862 - linking dropped nodes: 5  links: 1\n");
	EXPECT_NE(total, std::string::npos) << log.substr(0, 3000);
	EXPECT_NE(summary, std::string::npos) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
	EXPECT_LT(total, summary);
	EXPECT_EQ(camRoot->parent, nullptr);
	EXPECT_EQ(camRoot->branch_level, 0);
	EXPECT_EQ(npNodeChildCount(camRoot), cameras);
	EXPECT_EQ(data->map.nodeRoot[kNPnodeRootCamera], camRoot);
	EXPECT_EQ(userNodes(), 2 + kNPnodeChildMax);
	npMapApplyStaged(data);	// the next frame
	npNodeFreeRetired(data);
	EXPECT_EQ(camRoot->parent, nullptr);
}

// What the user does while a table loads: new roots and deletes of the trees the loader is
// still filling. Nothing is lost (every node is reachable from a root and counted once),
// nothing freed is touched (ASan), and the trees the user did not delete load whole.
TEST_F(FileLoadTest, EditsDuringALoadLoseNothing)
{
	std::vector<Row> rows = forest(400, 100);	// parents first: the newest root is filling
	std::vector<Row> early;	// and some children before their parents
	for (int k = 0; k < 2000; k++) early.push_back({1, 900000 + k, kNPnodePin, 10 + 101 * (k % 400), 0});
	rows.insert(rows.begin(), early.begin(), early.end());
	std::string path = write("edits.csv", table(rows));
	std::set<NPnode*> made;
	std::set<int> deletedRecords;
	NPstdoutCapture out;
	out.start();
	npLoadFile(path.c_str(), data);
	int rounds = 0;
	while (npLoadRunning() > 0 || rounds < 50) {
		rounds++;
		NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
		if (pin) made.insert(pin);
		int roots = __atomic_load_n(&data->map.nodeRootCount, __ATOMIC_ACQUIRE);
		NPnode* last = nullptr;	// the newest loaded root, the one the loader fills
		for (int r = roots - 1; r >= kNPnodeRootUser && !last; r--)
			if (!made.count(data->map.nodeRoot[r])) last = data->map.nodeRoot[r];
		if (last && npLoadRunning() > 0 && rounds % 7 == 0 && deletedRecords.size() < 200) {
			deletedRecords.insert(last->record_id);
			npNodeDelete(data, last);
		}
		npNodeFreeRetired(data);	// as each frame does
		npMsgDrain(data);
		if (rounds % 64 == 0) usleep(200);
	}
	std::string log = out.stop();
	npMapApplyStaged(data);
	npNodeFreeRetired(data);

	// everything the id table holds is reachable from a root, once
	std::set<NPnode*> reached;
	std::vector<NPnode*> stack;
	for (int r = 0; r < data->map.nodeRootCount; r++) stack.push_back(data->map.nodeRoot[r]);
	while (!stack.empty()) {
		NPnode* node = stack.back();
		stack.pop_back();
		if (!reached.insert(node).second) continue;
		if (node->type == kNPnodeLink) continue;
		for (int k = 0; k < npNodeChildCount(node); k++) stack.push_back(npNodeChild(node, k));
	}
	int inTable = 0;
	for (int id = 1; id < kNPnodeMax; id++) {
		NPnode* node = data->map.nodeID[id];
		if (!node) continue;
		inTable++;
		EXPECT_TRUE(reached.count(node)) << "id " << id << " record " << node->record_id;
		EXPECT_FALSE(npNodeRemoved(node));
	}
	EXPECT_EQ(inTable, data->map.nodeCount);
	EXPECT_EQ((int)reached.size(), data->map.nodeCount);
	for (NPnode* pin : made) EXPECT_TRUE(reached.count(pin)) << "a new root was lost";
	// a tree the user did not delete came in whole
	std::map<int, int> kids;
	for (NPnode* node : reached)
		if (node->record_id >= 100000 && node->parent && node->parent->record_id >= 100000)
			kids[node->parent->record_id]++;
	int whole = 0;
	for (int r = 0; r < 400; r++) {
		int record = 100000 + 10 + 101 * r;
		if (deletedRecords.count(record)) continue;
		EXPECT_EQ(kids[record], 105) << "tree of row " << 10 + 101 * r;
		whole++;
	}
	EXPECT_GT(whole, 0);
	EXPECT_GT(deletedRecords.size(), 0u) << log.substr(0, 2000);
}

// A table past the node limit: the rows that fit load, the rest are counted in one line
// that names the limit, and nothing is left behind unfreed (LeakSanitizer). A small table
// is read on the loading thread; one of thousands of rows on the loaders' crew, which makes
// the refused rows' nodes ahead and must give them back.
TEST_F(FileLoadTest, TheNodeLimitIsNamedWithTheRowsNotLoaded)
{
	for (int refused : {25, 3000}) {
		SCOPED_TRACE(refused);
		refuseRowsPastTheLimit(refused);
	}
}

void FileLoadTest::refuseRowsPastTheLimit(int refused)
{
	const int kRoom = 10;
	int before = userNodes();
	NPstdoutCapture fill;
	fill.start();
	// every id but a few taken by plain roots, the cheapest nodes there are
	while (npNodeIdFreeCount() > kRoom)
		ASSERT_NE(npNodeNew(data, nullptr, kNPnodeNull), nullptr);
	fill.stop();
	std::vector<Row> rows;
	for (int r = 0; r < kRoom + refused; r++) rows.push_back({0, 10 + r, kNPnodePin, 0, 0});
	std::string log = load(write("limit.csv", table(rows)));
	NPstdoutCapture drain;
	drain.start();
	npMsgDrain(data);
	log += drain.stop();
	std::string count = std::to_string(refused);
	EXPECT_NE(log.find("err 2442 - the limit of " + std::to_string(kNPnodeMax) +
		" nodes was reached: " + count + " rows not loaded"), std::string::npos) << log.substr(0, 3000);
	EXPECT_EQ(log.find("err 2441"), std::string::npos) << log.substr(0, 3000);
	EXPECT_NE(log.find("warn 4258 - rows skipped: " + count), std::string::npos) << log.substr(0, 3000);
	EXPECT_EQ(userNodes() - before, kRoom);
	// the rows' nodes go again, and their ids are the room of the next table
	NPstdoutCapture quiet;
	quiet.start();
	for (int id = 1; id < kNPnodeMax; id++) {
		NPnode* node = data->map.nodeID[id];
		if (node && node->record_id >= 100000) npNodeDelete(data, node);
	}
	npNodeFreeRetired(data);
	quiet.stop();
}

}	// namespace

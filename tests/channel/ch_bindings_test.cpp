// Bindings: which nodes and fields a map binds, the value forms each field receives,
// removal with the node, the chains that make removal cheap, and the table limit.
#include <random>
#include <set>
#include "tests/channel/ch_test_support.h"

namespace {

using NPchBindTest = NPchTest;

// Runs each text through the parser once and checks its float, integer and byte results together.
// The integer is cut towards zero (-3.5 gives -3) and held at the int32 limits; the byte is held
// to 0..255, so -3.5 gives 0.
TEST_F(NPchBindTest, ParsedValueForms)
{
	struct Case {
		const char* text;
		float f;
		int32_t i;
		uint8_t b;
	};
	const Case cases[] = {
		{"7.9", 7.9f, 7, 7},
		{"-3.5", -3.5f, -3, 0},
		{"300", 300.0f, 300, 255},	// a byte field holds its top, not 300 mod 256
		{"256", 256.0f, 256, 255},
		{"99999999999", 99999999999.0f, INT32_MAX, 255},
		{"-99999999999", -99999999999.0f, INT32_MIN, 0},
		{" 12", 12.0f, 12, 12},
		{"1e3", 1000.0f, 1, 1},	// the integer conversion stops at the letter
		{"", 0.0f, 0, 0},
		{"abc", 0.0f, 0, 0},
	};
	for (const Case& c : cases) {
		float f;
		int32_t i;
		uint8_t b;
		// The text is passed as a start and an end pointer, the end being one past the last
		// character; for the empty text the two are equal.
		npChParseValue(c.text, c.text + strlen(c.text), &f, &i, &b);
		EXPECT_FLOAT_EQ(f, c.f) << c.text;
		EXPECT_EQ(i, c.i) << c.text;
		EXPECT_EQ(b, c.b) << c.text;
	}
}

// Each property picks the form its field needs from the same row, so one column can feed two
// forms: track 0 holds 7.9, which reaches geometry as 7 and ratio as 7.9.
TEST_F(NPchBindTest, IntAndByteFormsReachIntAndByteFields)
{
	// one row, five tracks; one property of each kind
	write("zorqch0001.csv", "a,b,c,d,e\n7.9,300,-4,250,99999999999\n");
	// Each entry is channel, track, attribute, with tracks counted from 0. Track 1 (300) feeds
	// both color_r and hide, which stop at 255; track 2 (-4) gives color_g 0; track 4 is past the
	// int range, so interval, held in node->samples, gets INT32_MAX.
	writeMap(1, {{1, 0, "geometry"}, {1, 0, "ratio"}, {1, 1, "color_r"}, {1, 2, "color_g"},
		{1, 3, "color_a"}, {1, 1, "hide"}, {1, 4, "interval"}, {1, 3, "color_index"}});
	NPnode* node = pin(1);
	loadSet(1);
	startClock();
	// The file has a single row, so the tick can only play row 0.
	EXPECT_EQ(tick(), 0);
	EXPECT_EQ(node->geometry, 7);
	EXPECT_FLOAT_EQ(node->ratio, 7.9f);
	EXPECT_EQ(node->color.r, 255);
	EXPECT_EQ(node->color.g, 0);
	EXPECT_EQ(node->color.a, 250);
	EXPECT_EQ(node->hide, 255);
	EXPECT_EQ(node->samples, INT32_MAX);
	EXPECT_EQ(node->color_index, 250);
}

TEST_F(NPchBindTest, RotateXFollowsTheThirdColumnAndChannelZeroIsNeverBound)
{
	// Every value is column * 1000 + row, so a reading of 2003 names column 2, row 3, and a wrong
	// column shows at once.
	writeTrack(1, 20, 3, [](int r, int k) { return std::to_string(k * 1000 + r); });
	// The map has a line for channel 0 on purpose: the node without a channel must keep its 5.0
	// even though a line matches its number.
	writeMap(1, {{1, 2, "rotate_x"}, {0, 1, "rotate_y"}});
	NPnode* bound = pin(1);
	NPnode* child = pin(1, bound);
	NPnode* none = pin(0);
	none->rotate.y = 5.0f;
	loadSet(1);
	startClock();
	for (int i = 0; i < 5; i++) {
		int row = tick();
		EXPECT_EQ(bound->rotate.x, 2000.0f + row);
		EXPECT_EQ(child->rotate.x, 2000.0f + row);
	}
	EXPECT_EQ(none->rotate.y, 5.0f);
	// One rotate_x binding for each of the two nodes on channel 1, parent and child; the channel 0
	// node adds none.
	EXPECT_EQ(bindings(), 2);
}

TEST_F(NPchBindTest, LinksAreBoundOnceThoughTheyHangAtBothEnds)
{
	writeTrack(1, 5, 1, [](int r, int) { return std::to_string(r); });
	writeMap(1, {{1, 0, "lineWidth"}});
	NPnode* a = pin(0);
	NPnode* b = pin(0);
	NPnode* link = nullptr;
	quiet([&] { link = npNodeNewLink(b, data, a); });
	ASSERT_TRUE(link);
	// Only the link gets a channel, as both end nodes are pinned with 0. With one map line the
	// right count is 1; 2 would mean the link was bound once from each end.
	link->ch_input_id = 1;
	loadSet(1);
	EXPECT_EQ(bindings(), 1);
}

TEST_F(NPchBindTest, ADeletedNodeLeavesNoBindingAndIsNeverWritten)
{
	writeTrack(1, 50, 2, [](int r, int k) { return std::to_string(k * 100 + r); });
	writeMap(1, {{1, 0, "translate_x"}, {1, 1, "color_index"}, {1, 1, "color_b"},
		{2, 0, "scale_x"}});
	NPnode* root = pin(1);
	NPnode* child = pin(2, root);
	pin(1, child);
	NPnode* keep = pin(1);
	loadSet(1);
	// Channel 1 has three map lines and channel 2 has one: root 3, child 1, grandchild 3 and keep
	// 3 make 10. Deleting root takes its whole subtree, 7 bindings, and leaves the 3 of keep.
	EXPECT_EQ(bindings(), 10);
	quiet([&] { npNodeDelete(data, root); });	// the root, its child and grandchild
	EXPECT_EQ(bindings(), 3);
	startClock();
	// a binding left behind would write into freed nodes here (the address checker sees it)
	for (int i = 0; i < 5; i++) {
		int row = tick();
		EXPECT_EQ(keep->translate.x, (float)row);
		EXPECT_EQ(keep->color_index, 100 + row);
	}
	quiet([&] { npNodeDelete(data, keep); });
	EXPECT_EQ(bindings(), 0);
}

// Random binding and removal against a model: every node's chain holds exactly its own
// bindings after any order of swap-removals.
TEST_F(NPchBindTest, ChainsStayExactThroughRandomRemovals)
{
	// Channel n gets the first n attributes, so a fully bound node has exactly ch_input_id
	// bindings. The checks below use that number as the model.
	std::string attributes[] = {"translate_x", "rotate_y", "geometry", "hide", "color_r", "ratio"};
	std::vector<NPchTest::MapLine> lines;
	for (int channel = 1; channel <= 6; channel++)
		for (int k = 0; k < channel; k++) lines.push_back({channel, k, attributes[k].c_str()});
	std::string path = writeMap(1, lines);
	quiet([&] { npLoadChMap(path.c_str(), data); });
	std::vector<NPnode*> nodes;
	for (int i = 0; i < 60; i++) nodes.push_back(pin(1 + i % 6));
	// A fixed seed, so a failure at a given step can be repeated.
	std::mt19937 random(7);
	std::set<NPnode*> bound;
	NPchBindings* b = data->io.ch.bindings;
	for (int step = 0; step < 2000; step++) {
		NPnode* node = nodes[random() % nodes.size()];
		// Each step toggles one node, so no node is subscribed twice in a row and the bound set
		// mirrors what the tables should hold.
		if (bound.count(node)) {
			npChUnsubscribeNode(node, data);
			bound.erase(node);
		} else {
			quiet([&] { npChSubscribeNode(node, data); });
			bound.insert(node);
		}
		// Walking every chain is costly, so it is done at step 0 and then every 97th step.
		if (step % 97 != 0) continue;
		int expected = 0;
		for (NPnode* n : bound) expected += n->ch_input_id;
		ASSERT_EQ(bindings(), expected) << "step " << step;
		for (NPnode* n : nodes) {
			int chained = 0;
			// A chain link is a one-based handle, 0 ending the chain: h - 1 is table *
			// kNPchBindMax + index. Handle 1 is slot 0 of the first table, and kNPchBindMax + 1 is
			// slot 0 of the second.
			for (int32_t h = b->nodeFirst[n->id]; h; chained++) {
				const NPchBindTable* t = &b->table[(h - 1) / kNPchBindMax];
				int index = (h - 1) % kNPchBindMax;
				ASSERT_LT(index, t->count);
				ASSERT_EQ(t->link[index].node, n->id);
				// The bound address must lie inside the node that the chain belongs to; a
				// swap-removal that moved a link without its binding would fail here.
				char* field = (char*)t->bind[index].field;
				ASSERT_TRUE(field >= (char*)n && field < (char*)n + sizeof(NPnode));
				h = t->link[index].next;
			}
			ASSERT_EQ(chained, bound.count(n) ? n->ch_input_id : 0) << "step " << step;
		}
	}
}

TEST_F(NPchBindTest, SubscribingOneNodePrintsWholeAddresses)
{
	writeMap(1, {{4, 1, "rotate_x"}, {4, 0, "hide"}});
	quiet([&] { npLoadChMap((dir + "/zorqchmap0001.csv").c_str(), data); });
	NPnode* node = pin(4);
	std::string log = quiet([&] { npChSubscribeNode(node, data); });
	char expect[128];
	snprintf(expect, sizeof(expect), "mapping float trackOffset 1 to memory address %p",
		(void*)&node->rotate.x);
	EXPECT_NE(log.find(expect), std::string::npos) << log;
	snprintf(expect, sizeof(expect), "mapping uchar trackOffset 0 to memory address %p",
		(void*)&node->hide);
	EXPECT_NE(log.find(expect), std::string::npos) << log;
	// The reported range starts at hide although the map lists rotate_x first.
	snprintf(expect, sizeof(expect), "goes from %p to %p", (void*)&node->hide,
		(void*)&node->rotate.x);
	EXPECT_NE(log.find(expect), std::string::npos) << log;
	// the whole scene bound again prints nothing a node
	log = quiet([&] { npChSyncMap(data); });
	EXPECT_EQ(log, "");
}

TEST_F(NPchBindTest, AFieldBoundTwiceTakesTheLaterTrack)
{
	writeTrack(1, 10, 3, [](int r, int k) { return std::to_string(k * 100 + r); });
	writeMap(1, {{1, 0, "translate_x"}, {1, 2, "translate_x"}, {1, 1, "translate_y"}});
	NPnode* node = pin(1);
	loadSet(1);
	// Three map lines but two bindings: the second translate_x line takes the place of the first,
	// so the field follows track 2 and reads 200 + row.
	EXPECT_EQ(bindings(), 2);
	startClock();
	int row = tick();
	EXPECT_EQ(node->translate.x, (float)(200 + row));
	EXPECT_EQ(node->translate.y, (float)(100 + row));
	// Binding a field that is already bound moves it to the new track, here from 1 to 0, so the
	// count stays at 2.
	quiet([&] { EXPECT_TRUE(npChMapAttribute(node, "translate_y", 0, data)); });
	EXPECT_EQ(bindings(), 2);
	row = tick();
	EXPECT_EQ(node->translate.y, (float)row);
}

// Attribute names that bind to float fields, 25 in all. The tests below count on that number:
// changing the list changes the 550,025 bindings and the 25 freed by one node in the full-table
// test.
static const char* const kFloatNames[] = {"translate_x", "translate_y", "translate_z", "rotate_x", "rotate_y",
		"rotate_z", "scale_x", "scale_y", "scale_z", "tag_offset_x", "tag_offset_y",
		"tag_offset_z", "translate_rate_x", "translate_rate_y", "translate_rate_z",
		"rotate_rate_x", "rotate_rate_y", "rotate_rate_z", "scale_rate_x", "scale_rate_y",
		"scale_rate_z", "ratio", "color_shift", "lineWidth", "pointSize"};

// Enough bindings that the pass is shared out: every field of every node gets its row,
// whatever slice it falls in, with the int and byte tables of other lengths.
TEST_F(NPchBindTest, ALargeSceneIsPlayedWhole)
{
	writeTrack(1, 20, 3, [](int r, int k) { return std::to_string(k * 100 + r); });
	std::vector<NPchTest::MapLine> lines;
	for (const char* name : kFloatNames) lines.push_back({1, 0, name});
	lines.push_back({1, 1, "geometry"});
	lines.push_back({2, 2, "color_b"});
	writeMap(1, lines);
	std::vector<NPnode*> nodes;
	quiet([&] {
		for (int i = 0; i < 4500; i++) {
			NPnode* node = npNodeNew(data, nullptr, kNPnodePin);
			// Every third node goes to channel 2. The 3000 nodes on channel 1 get 25 float and one
			// int binding each, the 1500 others one byte binding: 78,000 + 1,500 = 79,500, above
			// the 65,536 asserted below.
			node->ch_input_id = i % 3 == 2 ? 2 : 1;
			nodes.push_back(node);
		}
	});
	loadSet(1);
	ASSERT_GT(bindings(), 65536);
	startClock();
	for (int pass = 0; pass < 3; pass++) {
		int row = tick();
		// Mismatches are summed and checked once a pass, so a failure prints one line instead of
		// thousands.
		int wrong = 0;
		for (NPnode* node : nodes) {
			if (node->ch_input_id == 2) {
				// Track 2 holds 200 + row with row below 20, so the value peaks at 219 and fits a
				// byte unclamped.
				wrong += node->color.b != 200 + row;
				continue;
			}
			wrong += node->translate.x != (float)row || node->point_size != (float)row
				|| node->scale_rate.y != (float)row || node->geometry != 100 + row;
		}
		EXPECT_EQ(wrong, 0) << "pass " << pass;
	}
}

TEST_F(NPchBindTest, FullTablesAreReportedOnceWithTheCount)
{
	// every float property of channel 1 on enough nodes to pass the limit by 50,025
	std::vector<NPchTest::MapLine> lines;
	for (const char* name : kFloatNames) lines.push_back({1, 0, name});
	std::string path = writeMap(1, lines);
	quiet([&] { npLoadChMap(path.c_str(), data); });
	const int nodes = 22001;	// 25 bindings each: 550,025
	std::vector<NPnode*> list;
	quiet([&] {
		for (int i = 0; i < nodes; i++) {
			NPnode* node = npNodeNew(data, nullptr, kNPnodePin);
			node->ch_input_id = 1;
			list.push_back(node);
		}
	});
	std::string log = quiet([&] { npChSyncMap(data); });
	EXPECT_EQ(bindings(), kNPchBindMax);
	EXPECT_EQ(npTestCount(log, "warn 7663"), 1) << log;
	// 22,001 nodes at 25 bindings ask for 550,025; with 50,025 dropped, the table holds 500,000.
	EXPECT_NE(log.find("50025 dropped"), std::string::npos) << log;
	// still full: a node bound on its own adds to the count without a second report
	log = quiet([&] { npChSubscribeNode(pin(1), data); });
	EXPECT_EQ(npTestCount(log, "warn 7663"), 0);
	// The first node must have been bound in full for this to free 25 slots. The bindings dropped
	// earlier are not brought back to fill them.
	npChUnsubscribeNode(list[0], data);
	EXPECT_EQ(bindings(), kNPchBindMax - 25);
}

}	// namespace

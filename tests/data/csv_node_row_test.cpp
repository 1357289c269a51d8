// Node table rows: the writer against a printf reference, the reader's field rules inside a
// row, the end-marker check, the defaults after a good row, and bad input that must give
// its message and let the load go on.
#include <float.h>
#include <math.h>
#include <string.h>
#include <random>
#include <string>
#include <gtest/gtest.h>
#include "data/csv_node_table.h"
#include "scene/node_id_map.h"
#include "tests/support.h"
#include "tests/data/csv_test_support.h"

class CsvRow : public ::testing::Test {
protected:
	void SetUp() override { data = npTestData(true); }
	void TearDown() override { npTestFree(data); }

	// Loads one chunk the way the file pipeline does: reset, rows, linking.
	int load(const std::string& chunk, std::string* log = nullptr, bool link = true)
	{
		NPstdoutCapture out;
		out.start();
		npMapSortReset(data);
		int made = npLoadMapFile(chunk.data(), (int64_t)chunk.size(), data);
		if (link) npMapSortLink(data);
		std::string text = out.stop();
		if (log) *log = text;
		return made;
	}
	NPnode* lastRoot() { return data->map.nodeRoot[data->map.nodeRootCount - 1]; }

	// A row with every column at a given value, then chosen columns replaced (1-based).
	static std::string row(std::vector<std::pair<int, std::string>> set, const char* fill = "0")
	{
		std::vector<std::string> cols(94, fill);
		cols[0] = "100"; cols[1] = "5"; cols[2] = "100";
		cols[93] = "420";
		for (auto& s : set) cols[(size_t)s.first - 1] = s.second;
		std::string text;
		for (size_t i = 0; i < cols.size(); i++) text += (i ? "," : "") + cols[i];
		return text + "\n";
	}
	NPdata* data = nullptr;
};

static void npFillNode(NPnode* n, std::mt19937& rng)
{
	std::uniform_real_distribution<float> f(-5000.0f, 5000.0f);
	auto i = [&]() { return (int32_t)(rng() % 100000); };
	n->selected = 1;
	n->child_index = i();
	n->ch_input_id = i(); n->ch_output_id = i(); n->ch_last_updated = i();
	n->average = i(); n->samples = i();
	n->aux_a = {f(rng), f(rng), f(rng)};
	n->aux_b = {f(rng), f(rng), f(rng)};
	n->color_shift = f(rng);
	n->rotate_vec = {1.0f, 2.0f, 3.0f, 4.0f};
	n->scale = {f(rng), f(rng), f(rng)};
	n->translate = {f(rng), f(rng), 1e-7f};
	n->tag_offset = {f(rng), 3.4e38f, f(rng)};
	n->rotate_rate = {f(rng), f(rng), f(rng)};
	n->rotate = {f(rng), f(rng), f(rng)};
	n->scale_rate = {f(rng), f(rng), f(rng)};
	n->translate_rate = {f(rng), f(rng), f(rng)};
	n->translate_vec = {f(rng), f(rng), f(rng)};
	n->shader = i(); n->geometry = i();
	n->line_width = f(rng); n->point_size = f(rng); n->ratio = f(rng);
	n->color_index = i();
	n->color = {(uint8_t)rng(), (uint8_t)rng(), (uint8_t)rng(), 255};
	n->color_fade = i(); n->texture_id = i(); n->hide = 1; n->freeze = 1;
	n->topo = 1 + (int)(rng() % 16); n->facet = i();
	n->auto_zoom = {i(), i(), i()}; n->trigger_hi = {i(), i(), i()}; n->trigger_lo = {i(), i(), i()};
	n->set_hi = {f(rng), f(rng), f(rng)}; n->set_lo = {f(rng), f(rng), f(rng)};
	n->proximity = {f(rng), f(rng), f(rng)};
	n->proximity_mode = {i(), i(), i()}; n->segments = {i(), i(), i()};
	n->tag_mode = i(); n->format_id = i(); n->table_id = i(); n->record_id = i();
}

TEST_F(CsvRow, WriterMatchesPrintfAndCountsBytes)
{
	std::mt19937 rng(11);
	NPnode* root = npNodeNew(data, nullptr, kNPnodePin);
	NPnode* child = npNodeNew(data, root, kNPnodePin);
	NPnode* link = npNodeNewLink(child, data, root);
	ASSERT_TRUE(root && child && link);
	char buffer[8192];
	data->io.bytesWritten = 0;
	int total = 0;
	for (NPnode* n : {root, child, link}) {
		int len = npNodeToCSVrow(n, buffer, data);
		EXPECT_EQ(std::string(buffer, (size_t)len), npTestReferenceRow(n));
		total += len;
		for (int k = 0; k < 20; k++) {
			npFillNode(n, rng);
			len = npNodeToCSVrow(n, buffer, data);
			ASSERT_EQ(std::string(buffer, (size_t)len), npTestReferenceRow(n));
			total += len;
		}
	}
	EXPECT_EQ(data->io.bytesWritten, total);
	// the link names its far end; the rotation vector is written x, y, z, s
	int len = npNodeToCSVrow(link, buffer, data);
	std::vector<std::string> cols = npTestSplit(std::string(buffer, (size_t)len - 1), ',');
	ASSERT_EQ(cols.size(), 94u);
	EXPECT_EQ(cols[6], std::to_string(child->id));
	EXPECT_EQ(cols[21] + cols[22] + cols[23] + cols[24], "1.0000002.0000003.0000004.000000");
	EXPECT_EQ(cols[93], "420");
}

TEST_F(CsvRow, ReadRestoresEveryColumn)
{
	std::mt19937 rng(5);
	NPnode* source = npNodeNew(data, nullptr, kNPnodePin);
	npFillNode(source, rng);
	char buffer[8192];
	int len = npNodeToCSVrow(source, buffer, data);
	std::string text(buffer, (size_t)len);
	ASSERT_EQ(load(text), 1);
	NPnode* got = lastRoot();
	ASSERT_NE(got, source);
	// the loaded node has its own id; everything the row carries besides ids matches
	char again[8192];
	int len2 = npNodeToCSVrow(got, again, data);
	std::vector<std::string> a = npTestSplit(text.substr(0, text.size() - 1), ',');
	std::vector<std::string> b = npTestSplit(std::string(again, (size_t)len2 - 1), ',');
	ASSERT_EQ(b.size(), 94u);
	for (size_t c = 0; c < 94; c++) {
		if (c == 0 || c == 2 || c == 8) continue;	// id, data, child_count
		EXPECT_EQ(a[c], b[c]) << "column " << c + 1;
	}
	EXPECT_EQ(got->rotate_vec.x, 1.0f);
	EXPECT_EQ(got->rotate_vec.s, 4.0f);
	EXPECT_EQ(data->map.loadRowCount, 1);
}

TEST_F(CsvRow, MinusFiveAndFloatClamps)
{
	// ch_input_id -5, ch_output_id 7; translate -5, then 1e40, 5e40; scale 5e-40
	std::string text = row({{10, "-5"}, {11, "7"}, {29, "-5"}, {30, "1e40"}, {31, "5e40"},
		{26, "5e-40"}, {27, "-5e40"}, {84, "-5"}, {85, "12.9"}, {86, "-3.7"}, {90, "-5"},
		{91, "9"}});
	ASSERT_EQ(load(text), 1);
	NPnode* n = lastRoot();
	EXPECT_EQ(n->ch_input_id, 0);
	EXPECT_EQ(n->ch_output_id, 7);	// the next column keeps its value
	EXPECT_EQ(n->translate.x, -5.0f);
	EXPECT_EQ(n->translate.y, 1e38f);
	EXPECT_EQ(n->translate.z, 3.4028234e38f);
	EXPECT_EQ(n->scale.x, 1.1754944e-38f);
	EXPECT_EQ(n->scale.y, -3.4028234e38f);
	EXPECT_EQ(n->proximity_mode.x, -5);	// float rule, truncated toward zero
	EXPECT_EQ(n->proximity_mode.y, 12);
	EXPECT_EQ(n->proximity_mode.z, -3);
	EXPECT_EQ(n->tag_mode, 0);
	EXPECT_EQ(n->format_id, 9);
}

// A row that cannot be read is skipped to its own line break: it makes no node, says so,
// and every row after it in the chunk still loads.
TEST_F(CsvRow, ABadRowIsSkippedAloneAndCounted)
{
	std::string shortRow = "13,5,13,0,0,0,0,0,0,1,2,3\n";	// runs out of fields on its line
	std::string chunk = row({{1, "10"}}) + row({{1, "11"}, {94, "421"}}) + row({{1, "12"}})
		+ shortRow + row({{1, "14"}});
	int roots = data->map.nodeRootCount;
	data->map.loadRowSkipped = 0;
	std::string log;
	int made = load(chunk, &log, false);
	EXPECT_EQ(made, 3);
	EXPECT_EQ(data->map.nodeRootCount, roots + 3);
	EXPECT_EQ(npTestCount(log, "err 4257 - unexpected end line size: " + std::to_string(chunk.size()) + "\n"), 2)
		<< log;
	EXPECT_EQ(data->map.loadRowCount, 3);
	EXPECT_EQ(data->map.loadRowSkipped, 2);
	EXPECT_EQ(data->map.sortID[11], nullptr) << "a bad row leaves no node";
	EXPECT_EQ(data->map.sortID[13], nullptr);
	for (int id : {10, 12, 14}) EXPECT_NE(data->map.sortID[id], nullptr) << id;
	EXPECT_EQ(log.find("err 2350"), std::string::npos) << "the last row made its node";

	// many bad rows: a few messages, every row counted, the good rows all in
	chunk.clear();
	for (int id = 100; id < 160; id++) chunk += row({{1, std::to_string(id)}, {94, id % 3 ? "420" : "7"}});
	data->map.loadRowSkipped = 0;
	EXPECT_EQ(load(chunk, &log, false), 40);
	EXPECT_EQ(data->map.loadRowSkipped, 20);
	EXPECT_EQ(npTestCount(log, "err 4257 - unexpected end line size: "), 3);
}

// A chunk's last row needs no line break, but it counts only when it is whole: a file cut
// anywhere inside its last row loses that row, with its message, and nothing else.
TEST_F(CsvRow, LastRowCountsOnlyWhenComplete)
{
	std::mt19937 rng(8);
	NPnode* source = npNodeNew(data, nullptr, kNPnodePin);
	npFillNode(source, rng);
	char buffer[8192];
	std::string full(buffer, (size_t)npNodeToCSVrow(source, buffer, data));
	full.pop_back();	// the row as the end of a file may hold it, without its break
	std::string first = row({{1, "20"}});
	for (size_t cut = 1; cut <= full.size(); cut++) {
		std::string log;
		data->map.loadRowSkipped = 0;
		npMsgDrain(data);	// what a frame does with the posted messages
		int roots = data->map.nodeRootCount;
		int made = load(first + full.substr(0, cut), &log, false);
		bool whole = cut == full.size();
		ASSERT_EQ(made, whole ? 2 : 1) << "cut after " << cut << " bytes: " << full.substr(0, cut);
		ASSERT_EQ(data->map.nodeRootCount, roots + made) << cut;
		ASSERT_EQ(data->map.loadRowSkipped, whole ? 0 : 1) << cut;
		if (!whole) {
			ASSERT_NE(log.find("err 4257 - unexpected end line size: "), std::string::npos) << cut;
			ASSERT_NE(log.find("err 2350 - last node loaded from file is NULL"), std::string::npos) << cut;
		}
	}
	EXPECT_EQ(lastRoot()->record_id, source->record_id);
}

// The writer prints "inf" and "nan" for values a node should never hold but may (a motion
// that ran away). Such a row reads back whole, finite, with every other column in place.
TEST_F(CsvRow, RowsWithInfiniteValuesReadBack)
{
	std::mt19937 rng(21);
	NPnode* source = npNodeNew(data, nullptr, kNPnodePin);
	npFillNode(source, rng);
	source->translate.x = INFINITY;
	source->scale.y = -INFINITY;
	source->rotate.z = NAN;
	source->ratio = INFINITY;
	char buffer[8192];
	std::string text(buffer, (size_t)npNodeToCSVrow(source, buffer, data));
	// and values that only overflow once they are read
	std::vector<std::string> cols = npTestSplit(text.substr(0, text.size() - 1), ',');
	ASSERT_EQ(cols.size(), 94u);
	cols[37] = "40e37";	// rotate_x
	cols[38] = std::string(39, '9');	// rotate_y
	std::string edited;
	for (size_t c = 0; c < cols.size(); c++) edited += (c ? "," : "") + cols[c];
	edited += "\n";
	ASSERT_EQ(load(text + edited), 2);
	NPnode* got = lastRoot();
	EXPECT_EQ(got->rotate.x, FLT_MAX);
	EXPECT_EQ(got->rotate.y, FLT_MAX);
	got = data->map.nodeRoot[data->map.nodeRootCount - 2];
	EXPECT_EQ(got->translate.x, FLT_MAX);
	EXPECT_EQ(got->scale.y, -FLT_MAX);
	EXPECT_EQ(got->rotate.z, 0.0f);
	EXPECT_EQ(got->ratio, FLT_MAX);
	EXPECT_EQ(got->record_id, source->record_id);
	// written again, the row holds only numbers, and they read back as they are
	source->translate.x = FLT_MAX;
	source->scale.y = -FLT_MAX;
	source->rotate.z = 0.0f;
	source->ratio = FLT_MAX;
	std::string expected(buffer, (size_t)npNodeToCSVrow(source, buffer, data));
	std::string again(buffer, (size_t)npNodeToCSVrow(got, buffer, data));
	std::vector<std::string> a = npTestSplit(expected, ','), b = npTestSplit(again, ',');
	ASSERT_EQ(a.size(), b.size());
	for (size_t c = 0; c < a.size(); c++) {
		if (c == 0 || c == 2 || c == 8) continue;	// id, data, child_count
		EXPECT_EQ(a[c], b[c]) << "column " << c + 1;
	}
}

TEST_F(CsvRow, DefaultsAfterAGoodRow)
{
	std::string chunk =
		row({{1, "20"}, {64, "0"}}) +	// root pin without topo
		row({{1, "21"}, {5, "20"}, {6, "1"}, {64, "0"}}) +	// under a parent with topo 5
		row({{1, "22"}, {64, "1"}}) +	// a cube root
		row({{1, "23"}, {5, "22"}, {6, "1"}, {64, "0"}}) +	// under a cube
		row({{1, "24"}, {5, "21"}, {6, "2"}, {64, "0"}}) +	// under a torus (21 got 3)
		row({{1, "25"}, {2, "7"}, {5, "20"}, {6, "1"}, {7, "22"}, {8, "0"}}) +	// link 20 -> 22
		row({{1, "26"}, {2, "6"}, {6, "0"}, {15, "0"}, {16, "12.5"}, {17, "0"}});	// grid root
	ASSERT_EQ(load(chunk, nullptr, false), 7);
	NPnode** s = data->map.sortID;
	EXPECT_EQ(s[20]->topo, kNPtopoPin);
	EXPECT_EQ(s[21]->topo, kNPtopoTorus);
	EXPECT_EQ(s[22]->topo, kNPtopoCube);
	EXPECT_EQ(s[23]->topo, kNPtopoPin);
	EXPECT_EQ(s[24]->topo, kNPtopoTorus);
	EXPECT_EQ(s[25]->child_index, 22);	// far end's file id, waiting for the linking pass
	NPnode* grid = s[26];
	EXPECT_EQ(grid, data->map.nodeRoot[kNPnodeRootGrid]);	// the main grid takes the row
	EXPECT_EQ(grid->aux_a.x, 30.0f);
	EXPECT_EQ(grid->aux_a.y, 12.5f);
	EXPECT_EQ(grid->aux_a.z, 30.0f);
	npMapSortLink(data);
	EXPECT_EQ(npNodeChild(s[25], 0), s[22]);
	EXPECT_EQ(s[25]->child_index, 0);
}

TEST_F(CsvRow, ProgressLines)
{
	std::string chunk = "\r\n";	// a chunk may begin with the break of the row before it
	for (int id = 1000; id < 3500; id++) chunk += row({{1, std::to_string(id)}, {93, "77"}});
	std::string log;
	ASSERT_EQ(load(chunk, &log, false), 2500);
	EXPECT_NE(log.find("File Version 36 Contents: " + chunk.substr(2, 40) + "\n"), std::string::npos);
	EXPECT_NE(log.find("Processing Nodes...\n"), std::string::npos);
	EXPECT_EQ(npTestCount(log, "  level: 0  color_id: 0  record_id: 77\n"), 4);	// 3 + the last
	EXPECT_NE(log.find("... 1000 2000 \n"), std::string::npos);

	// rows that make no node: three messages at most, and the last one is posted
	std::string bad;
	for (int k = 0; k < 5; k++) bad += row({{2, "9"}});	// a root of an unknown type
	ASSERT_EQ(load(bad, &log, false), 0);
	EXPECT_EQ(npTestCount(log, "err 4840 - id: 100 type: 9 unknown\n"), 5);
	EXPECT_EQ(npTestCount(log, "err 2441 - npLoadMapFile node is null\n"), 3);
	EXPECT_NE(log.find("err 2350 - last node loaded from file is NULL\n"), std::string::npos);
}

TEST_F(CsvRow, LineBreaksAndBlankLines)
{
	std::string a = row({{1, "30"}}), b = row({{1, "31"}}), c = row({{1, "32"}});
	a.back() = '\r';
	b.back() = '\r';
	b += "\n";
	std::string chunk = a + b + "\n\n" + c + "\r\n";
	int roots = data->map.nodeRootCount;
	ASSERT_EQ(load(chunk, nullptr, false), 3);
	EXPECT_EQ(data->map.nodeRootCount, roots + 3);	// no node for the blank lines
}

// Input a damaged or foreign file may hold. Each case gives its message, never crashes, and
// a good chunk after it still loads.
TEST_F(CsvRow, BadInputGivesItsMessageAndTheLoadGoesOn)
{
	std::string longRow = row({{1, "40"}});
	longRow.pop_back();
	for (int k = 0; k < 20000; k++) longRow += ",1.5";
	longRow += "\n";
	std::string digits(200000, '7');
	const struct { const char* name; std::string chunk; int made; const char* message; } cases[] = {
		{"truncated row", "41,5,41,0,0,0,0,0,0,1,2,3\n" + row({{1, "42"}}), 1,
			"err 4257 - unexpected end line size"},
		{"letters in numbers", row({{1, "43"}, {12, "abc"}}), 0, "err 4257 - unexpected end line size"},
		{"letters in floats", row({{1, "44"}, {30, "x1.5"}}), 0, "err 4257"},
		{"fields beyond the 94th", longRow + row({{1, "45"}}), 2, "Processing Nodes..."},
		{"id zero", row({{1, "0"}}), 1, "err 4833 - id: 0 out of range, npMapSortAdd()"},
		{"id past the table", row({{1, "1048576"}}), 1, "err 4833 - id: 1048576 out of range"},
		{"parent past the table", row({{1, "46"}, {5, "99999999"}, {6, "1"}}), 1,
			"err 4834 - id: 99999999 out of range"},
		{"unknown root type", row({{1, "47"}, {2, "3"}}), 0, "err 4840 - id: 47 type: 3 unknown"},
		{"huge number", row({{1, "48"}, {11, digits}, {30, digits}}), 1, "Processing Nodes..."},
		{"only garbage", std::string("\x01\xff,,;;\"\"\x7f"), 0, "err 4257"},
		{"only a header", std::string("id,type,data,selected,parent_id"), 0, "err 4257"},
		{"cr-only rows", row({{1, "51"}}).replace(row({{1, "51"}}).size() - 1, 1, "\r")
			+ row({{1, "52"}}).replace(row({{1, "52"}}).size() - 1, 1, "\r"), 2, "Processing Nodes..."},
	};
	for (const auto& c : cases) {
		std::string log;
		EXPECT_EQ(load(c.chunk, &log), c.made) << c.name;
		EXPECT_NE(log.find(c.message), std::string::npos) << c.name << "\n" << log.substr(0, 2000);
		EXPECT_EQ(load(row({{1, "50"}}), &log), 1) << c.name;
	}
}

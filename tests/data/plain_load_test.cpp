// Plain tables through the loading worker: what each role does to the nodes, synonyms and
// separators end to end, bad numbers, category colours, a header with no role, trees by id
// and parent, the user's columns before a load and after it without the file, and edge lists
// handed to the graph loader.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "tests/support.h"
#include "tests/data/csv_test_support.h"
#include "data/csv_node_table.h"
#include "data/file_load.h"
#include "data/plain_load.h"
#include "data/plain_table.h"
#include "data/scene_file.h"
#include "scene/node_id_map.h"
#include "scene/tag.h"
#include "core/work_crew.h"

namespace {

class PlainLoadTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		data = npTestData(false);
		dir = npTestTempDir();
		npPlainSetPendingColumns("", data);
	}
	void TearDown() override
	{
		npPlainSetPendingColumns("", data);
		npPlainLoadFree();
		gNPplainEdgeLoader = nullptr;
		npTestFree(data);
		npTestRemoveTree(dir);
	}
	std::string write(const std::string& name, const std::string& text)
	{
		std::string path = dir + "/" + name;
		FILE* f = fopen(path.c_str(), "wb");
		fwrite(text.data(), 1, text.size(), f);
		fclose(f);
		return path;
	}
	// Loads through npLoadFile, waits for the worker and runs the frame's hand-over steps.
	std::string load(const std::string& path)
	{
		NPstdoutCapture out;
		out.start();
		npLoadFile(path.c_str(), data);
		EXPECT_TRUE(npTestWaitUntil([] { return npLoadRunning() == 0; }));
		npMapApplyStaged(data);
		npTagApplyPending(data);
		return out.stop();
	}
	// The nodes a plain table made, in row order.
	std::vector<NPnode*> rows()
	{
		std::vector<NPnode*> out;
		for (int id = 1; id < kNPnodeMax; id++) {
			NPnode* n = data->map.nodeID[id];
			if (n && n->type == kNPnodePin && n->table_id == kNPplainTagTable) out.push_back(n);
		}
		return out;
	}
	static std::string title(NPnode* n) { return n->tag ? n->tag->title : "(no tag)"; }
	NPdata* data = nullptr;
	std::string dir;
};

TEST_F(PlainLoadTest, EachRoleShapesItsNodes)
{
	std::string log = load(write("points.csv",
		"name,x,y,size,color,shape,note\n"
		"a,0,0,1,#ff8000,cube,first\n"
		"b,100,10,3,5,cone wire,\"with, comma\"\n"
		"c,50,5,2,,torus,\n"));
	std::vector<NPnode*> n = rows();
	ASSERT_EQ(n.size(), 3u) << log;
	// x spans 100 and y 10: the x span takes 90 % of the grid's 360, so the scale is 3.24
	EXPECT_NE(log.find("x = (x - 50) * 3.24; y = (y - 5) * 3.24;"), std::string::npos) << log;
	struct Want { float x, y; int geometry; NPubyteRGBA color; const char* title; } want[] = {
		{-162.0f, -16.2f, kNPgeoCube, {255, 128, 0, 255}, "a  note: first"},
		{162.0f, 16.2f, kNPgeoConeWire, kNPpalette[5], "b  note: with, comma"},
		{0.0f, 0.0f, kNPgeoTorus, n[2]->color, "c  note: "},
	};
	for (size_t i = 0; i < 3; i++) {
		EXPECT_NEAR(n[i]->translate.x, want[i].x, 1e-3) << i;
		EXPECT_NEAR(n[i]->translate.y, want[i].y, 1e-3) << i;
		EXPECT_EQ(n[i]->geometry, want[i].geometry) << i;
		EXPECT_EQ(n[i]->color.r, want[i].color.r) << i;
		EXPECT_EQ(n[i]->color.g, want[i].color.g) << i;
		EXPECT_EQ(n[i]->color.b, want[i].color.b) << i;
		EXPECT_EQ(title(n[i]), want[i].title) << i;
		EXPECT_EQ(n[i]->parent, nullptr) << i;
	}
	EXPECT_EQ(n[1]->color_index, 5);
	// sizes run from half to two and a half times the glyph size the rows' room gives
	EXPECT_NEAR(n[1]->scale.x / n[0]->scale.x, 5.0f, 1e-4);
	EXPECT_NEAR(n[2]->scale.x / n[0]->scale.x, 3.0f, 1e-4);
	EXPECT_EQ(log.find("warn 4963"), std::string::npos) << "an empty colour is no error: " << log;
	// the camera looks straight down on the data from above
	NPnode* camera = data->map.nodeRoot[kNPnodeRootCamera];
	EXPECT_NEAR(camera->translate.x, 0.0f, 1e-3);
	EXPECT_NEAR(camera->translate.y, 0.0f, 1e-3);
	EXPECT_GT(camera->translate.z, 300.0f);
	EXPECT_EQ(camera->rotate.x, 0.0f);
}

// The synonyms and the separators give the same scene as the plain names with commas.
TEST_F(PlainLoadTest, SynonymsAndSeparatorsEndToEnd)
{
	struct Case { const char* file; std::string text; } cases[] = {
		{"a.csv", "name,x,y,z,size,category\np,1,2,3,4,u\nq,5,6,7,8,v\n"},
		{"b.tsv", "Title\tLongitude\tLatitude\tElevation\tRadius\tGroup\r\np\t1\t2\t3\t4\tu\r\nq\t5\t6\t7\t8\tv\r\n"},
		{"c.txt", "\xEF\xBB\xBFlabel;lon;lat;alt;weight;class\rp;1;2;3;4;u\rq;5;6;7;8;v"},
		{"d.csv", "\"Label\"|Lng|LAT|Height|Value|Type\n\"p\"|1|2|3|4|u\n\n\"q\"|5|6|7|8|v\n"},
		{"e.csv", "name , X , Y , Depth , Size , category\np,\"1\",2,3,4,u\nq,5,6,7,8,\"v\"\n"},
	};
	std::string first;
	for (const Case& c : cases) {
		NPdata* fresh = data;
		std::string log = load(write(c.file, c.text));
		std::string scene;
		for (NPnode* n : rows()) {
			char line[256];
			snprintf(line, sizeof(line), "%.3f %.3f %.3f %.3f %d %s\n", n->translate.x,
				n->translate.y, n->translate.z, n->scale.x, n->color_index, title(n).c_str());
			scene += line;
		}
		EXPECT_EQ(npTestCount(scene, "\n"), 2) << c.file << "\n" << log;
		if (first.empty()) first = scene;
		else EXPECT_EQ(scene, first) << c.file << "\n" << log;
		// the next case starts from an empty scene
		for (NPnode* n : rows()) npNodeDelete(fresh, n);
	}
}

TEST_F(PlainLoadTest, BadNumbersAreReportedAndTheirRowsStillLoad)
{
	std::string text = "name,x,y\n";
	for (int i = 0; i < 9; i++) text += "n" + std::to_string(i) + "," + (i % 2 ? "oops" : "1") + ",2\n";
	std::string log = load(write("bad.csv", text));
	EXPECT_EQ(rows().size(), 9u) << log;
	EXPECT_NE(log.find("warn 4963 - row 2, column \"x\": \"oops\" is not a number"), std::string::npos)
		<< log;
	EXPECT_NE(log.find("row 8, column \"x\""), std::string::npos) << log;
	// the first five are shown, then one line counts them all
	EXPECT_EQ(npTestCount(log, "warn 4963"), 4) << log;
	EXPECT_EQ(log.find("warn 4964"), std::string::npos) << log;
	text += "z,a,b\nw,c,d\n";
	log = load(write("worse.csv", text));
	EXPECT_EQ(npTestCount(log, "warn 4963"), 5) << log;
	EXPECT_NE(log.find("warn 4964 - 8 values in all were not read, 3 more than shown"),
		std::string::npos) << log;
}

// Colours and shapes that cannot be read are reported like bad numbers; the rows load.
TEST_F(PlainLoadTest, UnreadableColoursAndShapes)
{
	std::string log = load(write("looks.csv",
		"name,color,shape\na,#12,blob\nb,#00ff00,sphere\nc,3,Cube Wire\n"));
	std::vector<NPnode*> n = rows();
	ASSERT_EQ(n.size(), 3u) << log;
	EXPECT_NE(log.find("warn 4963 - row 1, column \"color\": \"#12\" is not a colour"),
		std::string::npos) << log;
	EXPECT_NE(log.find("warn 4967 - row 1: shape \"blob\" is not one of sphere"), std::string::npos)
		<< log;
	EXPECT_EQ(n[1]->geometry, kNPgeoSphere);
	EXPECT_EQ(n[1]->color.g, 255);
	EXPECT_EQ(n[2]->geometry, kNPgeoCubeWire);
	EXPECT_EQ(n[2]->color_index, 3);
}

TEST_F(PlainLoadTest, CategoriesTakeOnePaletteColourEach)
{
	std::string log = load(write("cat.csv",
		"name,category\na,oak\nb,pine\nc,oak\nd,birch\ne,\nf,pine\n"));
	std::vector<NPnode*> n = rows();
	ASSERT_EQ(n.size(), 6u) << log;
	// the bright colours in order of first appearance: red, green, blue
	int want[] = {2, 1, 2, 3, -1, 1};
	for (size_t i = 0; i < 6; i++) {
		if (want[i] < 0) continue;
		EXPECT_EQ(n[i]->color_index, want[i]) << i;
		EXPECT_EQ(n[i]->color.r, kNPpalette[want[i]].r) << i;
		EXPECT_EQ(n[i]->color.g, kNPpalette[want[i]].g) << i;
	}
	EXPECT_NE(log.find("Legend of \"category\": 3 values"), std::string::npos) << log;
	EXPECT_NE(log.find("  oak: colour 2 (#ff0000), 2 rows"), std::string::npos) << log;
	EXPECT_NE(log.find("  birch: colour 3 (#0000ff), 1 rows"), std::string::npos) << log;
	// without positions the rows are placed as new roots are: all apart
	EXPECT_NE(n[0]->translate.x * 1000 + n[0]->translate.y, n[1]->translate.x * 1000 + n[1]->translate.y);
}

TEST_F(PlainLoadTest, AHeaderWithNoRoleSaysWhatItSawAndWhatItKnows)
{
	std::string log = load(write("odd.csv", "alpha,beta\n1,2\n3,4\n"));
	std::vector<NPnode*> n = rows();
	ASSERT_EQ(n.size(), 2u) << log;
	EXPECT_NE(log.find("warn 4965 - no column has a role; the names seen: alpha, beta. The names "
		"understood: x/lon"), std::string::npos) << log;
	EXPECT_EQ(title(n[1]), "alpha: 3  beta: 4");
}

TEST_F(PlainLoadTest, TreesFromIdAndParent)
{
	std::string log = load(write("tree.csv",
		"id,parent,name\nk7,,root\nk9,k7,child\nk11,k9,grandchild\nk12,k5,lost\nk13,k8,early\nk8,k7,late\n"));
	std::vector<NPnode*> n = rows();
	ASSERT_EQ(n.size(), 6u) << log;
	EXPECT_EQ(n[0]->parent, nullptr);
	EXPECT_EQ(n[1]->parent, n[0]) << log;
	EXPECT_EQ(n[2]->parent, n[1]) << log;
	EXPECT_EQ(n[2]->branch_level, 2) << log;
	EXPECT_EQ(n[3]->parent, nullptr) << "an unknown parent makes a root";
	EXPECT_EQ(n[4]->parent, n[5]) << "a parent further down the table: " << log;
	EXPECT_NE(log.find("warn 4968 - 1 rows name a parent no row has as its id"), std::string::npos)
		<< log;
}

TEST_F(PlainLoadTest, TheUsersColumnsBeforeAndAfterTheLoad)
{
	ASSERT_TRUE(npPlainSetPendingColumns("x=lon , y=lat,category=species,place=raw", data));
	std::string path = write("geo.csv", "site,lon,lat,species\nA,12.5,47.25,fox\nB,-3,40,owl\n");
	std::string log = load(path);
	std::vector<NPnode*> n = rows();
	ASSERT_EQ(n.size(), 2u) << log;
	EXPECT_FLOAT_EQ(n[0]->translate.x, 12.5f) << "place=raw keeps the values: " << log;
	EXPECT_FLOAT_EQ(n[1]->translate.y, 40.0f);
	EXPECT_EQ(n[0]->color_index, 2);
	EXPECT_EQ(title(n[0]), "site: A");

	// with the file gone, the console's columns remake the nodes from the kept cells
	unlink(path.c_str());
	NPstdoutCapture out;
	out.start();
	int64_t made = npPlainApplyColumns("label=site,x=lat,y=lon,category=,place=fit", data);
	npTagApplyPending(data);
	log = out.stop();
	EXPECT_EQ(made, 2) << log;
	n = rows();
	ASSERT_EQ(n.size(), 2u) << "the old nodes went: " << log;
	EXPECT_EQ(title(n[0]), "A  species: fox") << log;
	EXPECT_NE(log.find("x = (lat - 43.625) * "), std::string::npos) << log;
	// lon's span of 15.5 takes 90 % of the grid's 180 in y: that scale holds for x too
	EXPECT_NEAR(n[0]->translate.x, (47.25 - 43.625) * 162.0 / 15.5, 1e-3) << log;
	EXPECT_EQ(n[0]->color_index, n[1]->color_index) << "no category any more";

	// a wrong role changes nothing
	out.start();
	EXPECT_EQ(npPlainApplyColumns("x=lat,hue=species", data), -1);
	log = out.stop();
	EXPECT_NE(log.find("err 4961 - unknown role \"hue\""), std::string::npos) << log;
	EXPECT_EQ(rows().size(), 2u);
	EXPECT_FALSE(npPlainSetPendingColumns("wobble=x", data));
}

int64_t npTestEdgeLoader(NPplainTable* table, NPdata*)
{
	return table->rows == 2 ? 7 : -1;
}

// A large table says how far the making of its nodes has got, at each tenth, and ends with
// the summary lines of any table.
TEST_F(PlainLoadTest, LargeTablesReportTheirProgress)
{
	std::string text = "name,value\n";
	for (int i = 0; i < 100000; i++) text += "n" + std::to_string(i) + "," + std::to_string(i % 7) + "\n";
	std::string log = load(write("large.csv", text));
	EXPECT_EQ(rows().size(), 100000u);
	for (int tenth = 1; tenth < 10; tenth++) {
		std::string line = "Loading: " + std::to_string(tenth * 10000) + " of 100000 rows made into "
			"nodes (" + std::to_string(tenth * 10) + "%)";
		EXPECT_NE(log.find(line), std::string::npos) << line;
	}
	EXPECT_NE(log.find("Total Nodes: 100000\n"), std::string::npos);
	EXPECT_NE(log.find("Loaded 100000 rows, " + std::to_string(text.size()) + " bytes in "),
		std::string::npos);
	EXPECT_EQ(rows()[99999]->tag_mode, 0) << "labels of so many rows show on selection";
	EXPECT_EQ(title(rows()[99999]), "n99999");
}

TEST_F(PlainLoadTest, EdgeListsGoToTheGraphLoader)
{
	std::string edges = "source,target,weight\na,b,1\nb,c,2\n";
	NPplainEdgeProc started = gNPplainEdgeLoader;	// the program's graph loader, set at start-up
	gNPplainEdgeLoader = nullptr;
	std::string log = load(write("e1.csv", edges));
	ASSERT_EQ(rows().size(), 2u) << "no graph loader: the rows are points\n" << log;
	EXPECT_EQ(title(rows()[1]), "source: b  target: c") << log;
	for (NPnode* n : rows()) npNodeDelete(data, n);
	gNPplainEdgeLoader = npTestEdgeLoader;
	log = load(write("e2.csv", edges));
	EXPECT_EQ(rows().size(), 0u) << log;
	EXPECT_NE(log.find("Total Nodes: 7"), std::string::npos) << log;
	// a graph's nodes are not the points the columns remake: the columns wait for a table
	NPstdoutCapture out;
	out.start();
	EXPECT_EQ(npPlainApplyColumns("label=source", data), 0);
	log = out.stop();
	EXPECT_NE(log.find("Columns kept for the next plain table loaded"), std::string::npos) << log;
	gNPplainEdgeLoader = started;
}

TEST_F(PlainLoadTest, OwnTablesAndTextThatIsNoTable)
{
	struct Case { const char* name; const char* text; bool plain; } cases[] = {
		{"n.csv", "id,type,data,selected,parent,branch_level\n", false},
		{"t.csv", "id,record_id,table_id,title,description\n", false},
		{"g.csv", "np_globals_id,x\n", false},
		{"p.csv", "id,type,name\n", true},
		{"r.txt", "1,2,3\n4,5,6\n", false},
		{"s.txt", "name\nfirst\n", true},
	};
	for (const Case& c : cases)
		EXPECT_EQ(npPlainIsTable(c.text, (int64_t)strlen(c.text), c.name), c.plain) << c.name;
	std::string log = load(write("notes.txt", "12 34\n56 78\n"));
	EXPECT_NE(log.find("err 4977 - unknown data type"), std::string::npos) << log;
	EXPECT_EQ(rows().size(), 0u);
}

}	// namespace

// The loaders' crew works the rows out and the loading thread makes the nodes in row order:
// on one thread, two or every one, the same table gives the same console, the same nodes and
// the same scene saved, byte for byte. The tables run over several of the crew's items.
TEST(PlainLoadThreadsTest, EveryThreadCountGivesTheOneThreadLoad)
{
	struct Seen {
		std::string log, nodeFile, tagFile;
		std::vector<std::string> nodes;	// id, parent, place, size, colour, shape, label
	};
	auto loadOn = [](const std::string& path, int threads) {
		npLoadThreadsSet(threads);
		std::string folder = npTestTempDir() + "/";
		NPdata* data = npTestDataIn(folder, false);
		npPlainSetPendingColumns("", data);
		NPstdoutCapture out;
		out.start();
		npLoadFile(path.c_str(), data);
		EXPECT_TRUE(npTestWaitUntil([] { return npLoadRunning() == 0; }, 300.0));
		npMsgDrain(data);
		npMapApplyStaged(data);
		npTagApplyPending(data);
		Seen seen;
		for (int id = 1; id < kNPnodeMax; id++) {
			NPnode* n = data->map.nodeID[id];
			if (!n || n->table_id != kNPplainTagTable) continue;
			char line[512];
			snprintf(line, sizeof(line), "%d %d %.5f %.5f %.5f %.5f %d %d,%d,%d %d %d %s", n->id,
				n->parent && n->parent->type == kNPnodePin ? n->parent->id : 0, n->translate.x,
				n->translate.y, n->translate.z, n->scale.x, n->color_index, n->color.r, n->color.g,
				n->color.b, n->geometry, n->tag_mode, n->tag ? n->tag->title : "(no tag)");
			seen.nodes.push_back(line);
		}
		EXPECT_GT(npSaveScene(data, "threads"), 0);
		std::string log = out.stop();
		for (const std::string& line : npTestSplit(log, '\n'))
			if (line.find("time:") == std::string::npos && line.find("rows per second") == std::string::npos
					&& line.find(" bytes in ") == std::string::npos && line.find("threads") == std::string::npos)
				seen.log += line + "\n";
		seen.nodeFile = npTestReadFile(folder + "threadsnode.csv");
		seen.tagFile = npTestReadFile(folder + "threadstag.csv");
		npPlainLoadFree();
		npTestFree(data);
		npTestRemoveTree(folder);
		return seen;
	};
	const char* kinds[] = {"oak", "pine", "", "birch", "elm"};
	const char* shapes[] = {"cube", "sphere", "blob", "torus wire", ""};
	const char* colours[] = {"#ff0000", "3", "", "#12", "red"};
	std::string points = "x,y,z,value,category,name,shape,note\n";
	std::string coloured = "id,parent,lon,lat,colour,label,extra\n";
	for (int i = 0; i < 20000; i++) {
		std::string n = std::to_string(i);
		points += std::to_string(i % 97 * 1.5) + "," + (i % 301 == 5 ? "x" : std::to_string(-i % 53))
			+ "," + std::to_string(i % 7) + "," + std::to_string(i % 11 * 0.25) + "," + kinds[i % 5]
			+ ",\"tree " + n + (i % 1000 == 3 ? "\nsecond line" : "") + "\"," + shapes[i % 5] + ","
			+ (i % 3 ? "\"a, b\"" : "") + "\n";
		coloured += "k" + n + "," + (i % 10 ? "k" + std::to_string(i / 10) : i % 7 ? "nobody" : "") + ","
			+ std::to_string(i % 89) + "," + std::to_string(i % 61) + "," + colours[i % 5] + ",row " + n
			+ "," + std::to_string(i * 3) + "\n";
	}
	std::string dir = npTestTempDir();
	struct Case { const char* name; std::string text; } cases[] = {
		{"points", points},
		{"tree with colours", coloured},
	};
	for (const Case& c : cases) {
		std::string path = dir + "/" + std::to_string(&c - cases) + ".csv";
		FILE* f = fopen(path.c_str(), "wb");
		fwrite(c.text.data(), 1, c.text.size(), f);
		fclose(f);
		Seen one = loadOn(path, 1);
		EXPECT_EQ(one.nodes.size(), 20000u) << c.name;
		EXPECT_NE(one.log.find("warn 496"), std::string::npos) << c.name << one.log;
		EXPECT_GT(one.tagFile.size(), 20000u * 6) << c.name;
		for (int threads : {2, npLoadCrewSize()}) {
			Seen many = loadOn(path, threads);
			EXPECT_EQ(many.log, one.log) << c.name << " on " << threads;
			EXPECT_TRUE(many.nodes == one.nodes) << c.name << " on " << threads;
			EXPECT_EQ(many.nodeFile, one.nodeFile) << c.name << " on " << threads;
			EXPECT_EQ(many.tagFile, one.tagFile) << c.name << " on " << threads;
		}
	}
	npLoadThreadsSet(0);
	npTestRemoveTree(dir);
}

// A table large enough to report its progress: a line at each tenth of the rows made, the
// same on one thread as on all; and every row's label is in the tag index, found by its
// node's record, as the labels of a one-row-at-a-time load are.
TEST(PlainLoadThreadsTest, ProgressLinesAndEveryLabelIndexed)
{
	constexpr int kRows = 100003;
	std::string text = "x,y,name\n";
	for (int i = 0; i < kRows; i++)
		text += std::to_string(i % 501) + "," + std::to_string(i / 501) + ",p" + std::to_string(i) + "\n";
	std::string dir = npTestTempDir();
	std::string path = dir + "/big.csv";
	FILE* f = fopen(path.c_str(), "wb");
	fwrite(text.data(), 1, text.size(), f);
	fclose(f);
	std::string first;
	for (int threads : {1, npLoadCrewSize()}) {
		npLoadThreadsSet(threads);
		NPdata* data = npTestDataIn(dir + "/", false);
		npPlainSetPendingColumns("", data);
		NPstdoutCapture out;
		out.start();
		npLoadFile(path.c_str(), data);
		EXPECT_TRUE(npTestWaitUntil([] { return npLoadRunning() == 0; }, 300.0));
		npMsgDrain(data);
		std::string log = out.stop();
		std::string progress;
		for (const std::string& line : npTestSplit(log, '\n'))
			if (line.find("rows made into nodes") != std::string::npos) progress += line + "\n";
		std::string want;
		for (int tenth = 1; tenth < 10; tenth++)
			want += "Loading: " + std::to_string((tenth * kRows + 9) / 10) + " of " + std::to_string(kRows)
				+ " rows made into nodes (" + std::to_string(tenth * 10) + "%)\n";
		EXPECT_NE(progress.find(want), std::string::npos) << threads << "\n" << progress;
		int labelled = 0, found = 0;
		for (int id = 1; id < kNPnodeMax; id++) {
			NPnode* n = data->map.nodeID[id];
			if (!n || n->table_id != kNPplainTagTable) continue;
			labelled++;
			const NPtagRecord* tag = npTagFind(data, n->record_id, kNPplainTagTable);
			if (tag && n->record_id == id && n->tag && strcmp(tag->title, n->tag->title) == 0
					&& tag->title[0] == 'p')
				found++;
		}
		EXPECT_EQ(labelled, kRows) << threads;
		EXPECT_EQ(found, kRows) << threads;
		if (first.empty()) first = progress;
		EXPECT_EQ(progress, first) << threads;
		npPlainLoadFree();
		npTestFree(data);
	}
	npLoadThreadsSet(0);
	npTestRemoveTree(dir);
}

// Graph files end to end through the loader: edge lists (column names, missing ends,
// weights, colours, repeats and self-loops, a hub past the child limit, a node table with
// an edge table) and GraphML (labels, positions, weights, nested graphs, malformed XML);
// a graph without positions is laid out, and a laid-out graph saves as a scene and reads
// back where it was.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <unistd.h>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "tests/support.h"
#include "data/file_load.h"
#include "data/scene_file.h"
#include "scene/layout.h"
#include "scene/node.h"
#include "scene/node_id_map.h"
#include "scene/tag.h"
#include "core/data.h"

namespace {

// Writes graph text into a temporary folder, runs it through npLoadFile and compares the node map
// that results with expected labels and links. Each load ends on the test's own thread: once no
// load is running, npMapApplyStaged and then npTagApplyPending are called, and the map is read
// after that. The helpers rebuild the graph from the root pins and know a node by its label, so
// the expected values stay readable. Layout is a separate step: npLayoutUpdate starts one if the
// load left a graph without positions, and npLayoutFinish runs it to its end. Several tests free
// and replace the record midway, which leaves node pointers taken earlier invalid.
class GraphLoadTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The closing slash matters, since write() joins the folder and the file name with nothing
		// between them.
		dir = npTestTempDir() + "/";
		data = npTestDataIn(dir, false);
		// The layout calls that free or query take no record, so a layout left by an earlier test
		// would still be there when this one asks whether any is running.
		npLayoutFree();
	}
	void TearDown() override
	{
		npLayoutFree();
		if (data) npTestFree(data);
		npTestRemoveTree(dir);
	}
	// Binary mode and the explicit length put the text on disk byte for byte, so the line and
	// column numbers that the tests expect can be counted from the string literals.
	std::string write(const std::string& name, const std::string& text)
	{
		std::string path = dir + name;
		FILE* f = fopen(path.c_str(), "wb");
		fwrite(text.data(), 1, text.size(), f);
		fclose(f);
		return path;
	}
	// Returns all that was printed from the start of the load until tags are applied, so a warning
	// is found whether the worker or the applying step gave it. A second call on the same record
	// adds to the graph already there, which is how a node table and an edge table are joined.
	std::string load(const std::string& name, const std::string& text)
	{
		std::string path = write(name, text);
		NPstdoutCapture out;
		out.start();
		npLoadFile(path.c_str(), data);
		// A fatal ASSERT cannot be used here, because it needs a function that returns void; a
		// load that times out is recorded as a failure and the test goes on.
		EXPECT_TRUE(npTestWaitUntil([] { return npLoadRunning() == 0; })) << "the load did not end";
		npMapApplyStaged(data);
		npTagApplyPending(data);
		return out.stop();
	}
	// A missing node and a node without a tag both give "?", so a label that was lost shows up in
	// the compared sets instead of crashing the test.
	static std::string label(NPnode* n)
	{
		return n && n->tag ? std::string(n->tag->title) : std::string("?");
	}
	// label -> root pin
	std::map<std::string, NPnode*> nodes()
	{
		std::map<std::string, NPnode*> out;
		// Roots below kNPnodeRootUser are passed over and do not count as graph nodes. Two nodes
		// with one label share a key and the later root wins, so the size of the map equals the
		// node count only where labels are distinct.
		for (int r = kNPnodeRootUser; r < data->map.nodeRootCount; r++)
			out[label(data->map.nodeRoot[r])] = data->map.nodeRoot[r];
		return out;
	}
	// every link once, as "a-b" with its ends' labels in order
	std::set<std::string> links()
	{
		std::set<std::string> out;
		for (int r = kNPnodeRootUser; r < data->map.nodeRootCount; r++) {
			NPnode* root = data->map.nodeRoot[r];
			for (int c = 0; c < npNodeChildCount(root); c++) {
				NPnode* link = npNodeChild(root, c);
				// A link is met twice in this walk, once at each end. Only the meeting at its
				// parent counts, where child 0 of the link is the node at the other end.
				if (link->type != kNPnodeLink || link->parent != root) continue;
				std::string a = label(root), b = label(npNodeChild(link, 0));
				// The smaller label goes first in byte order, so the rows "a,b" and "b,a" both
				// give "a-b", and capitals come before small letters. As a set it cannot show that
				// a link was made twice; the counts in the log have to tell that.
				out.insert(a < b ? a + "-" + b : b + "-" + a);
			}
		}
		return out;
	}
	// Takes the two labels in either order and returns the first link that joins them, or null. No
	// check of the parent is needed here, as both meetings lead to the same link.
	NPnode* linkBetween(const std::string& a, const std::string& b)
	{
		for (int r = kNPnodeRootUser; r < data->map.nodeRootCount; r++) {
			NPnode* root = data->map.nodeRoot[r];
			for (int c = 0; c < npNodeChildCount(root); c++) {
				NPnode* link = npNodeChild(root, c);
				if (link->type != kNPnodeLink) continue;
				std::string x = label(link->parent), y = label(npNodeChild(link, 0));
				if ((x == a && y == b) || (x == b && y == a)) return link;
			}
		}
		return nullptr;
	}
	std::string dir;
	NPdata* data = nullptr;
};

struct EdgeCase {
	const char* name;
	const char* file;
	const char* text;
	// The links must be written as links() gives them, smaller label first: the row "New York,
	// NY",Boston is expected as "Boston-New York, NY".
	std::set<std::string> nodes, links;
	const char* message;	// a line the load must print, or ""
};

TEST_F(GraphLoadTest, EdgeListsBecomeNodesAndLinks)
{
	// In the repeats case, a,b is kept, then b,a and the second a,b are repeats. The first c,c and
	// the b,b are self-loops and the second c,c is one more repeat, which makes 3 repeats and 2
	// self-loops. In the missing ends case the lone a and b do not become nodes either, and rows
	// are counted from 1 after the header.
	const EdgeCase cases[] = {
		{"plain", "e.csv", "source,target\na,b\nb,c\n", {"a", "b", "c"}, {"a-b", "b-c"}, "Graph: 3 nodes (3 new), 2 links"},
		{"from/to, any case", "e.csv", "From,TO,note\nx,y,1\ny,z,2\n", {"x", "y", "z"}, {"x-y", "y-z"}, ""},
		{"src/dst with semicolons", "e.csv", "SRC;dst\np;q\n", {"p", "q"}, {"p-q"}, ""},
		{"tabs", "e.tsv", "source\ttarget\nm\tn\n", {"m", "n"}, {"m-n"}, ""},
		{"missing ends", "e.csv", "source,target\na,\n,b\nc,d\n", {"c", "d"}, {"c-d"},
			"warn 4922 - 2 edges without a source or a target (the first at row 1): left out"},
		{"repeats and self-loops", "e.csv", "source,target\na,b\nb,a\na,b\nc,c\nc,c\nb,b\n", {"a", "b", "c"},
			{"a-b"}, "warn 4921 - each edge is kept once: 3 repeated edges left out; 2 self-loops (a node "
			"linked to itself) counted, not drawn"},
		{"quoted ids", "e.csv", "source,target\n\"New York, NY\",Boston\n", {"New York, NY", "Boston"},
			{"Boston-New York, NY"}, ""},
	};
	for (const EdgeCase& c : cases) {
		SCOPED_TRACE(c.name);
		// Loads add to a record, so each case needs an empty one; otherwise the nodes of the case
		// before would appear in the compared sets.
		npTestFree(data);
		data = npTestDataIn(dir, false);
		std::string log = load(c.file, c.text);
		std::set<std::string> names;
		for (auto& n : nodes()) names.insert(n.first);
		EXPECT_EQ(names, c.nodes) << log;
		EXPECT_EQ(links(), c.links) << log;
		// An empty message is skipped, since searching for an empty string succeeds in any log and
		// would check nothing.
		if (*c.message) {
			EXPECT_NE(log.find(c.message), std::string::npos) << log;
		}
	}
}

TEST_F(GraphLoadTest, WeightsSetThicknessAndCategoriesColourLinks)
{
	// The weights 1 to 3 are spread evenly over the widths 0.5 to 4. Weight 2 is halfway, so it
	// gets 0.5 + 3.5 / 2 = 2.25. Links of one type share a colour: a-b and c-a are both road, b-c
	// is rail.
	std::string log = load("w.csv", "source,target,weight,type\na,b,1,road\nb,c,3,rail\nc,a,2,road\n");
	NPnode* thin = linkBetween("a", "b");
	NPnode* thick = linkBetween("b", "c");
	NPnode* middle = linkBetween("a", "c");
	// The pointers are read below, so a link that was not made has to end the test here.
	ASSERT_TRUE(thin && thick && middle) << log;
	EXPECT_FLOAT_EQ(thin->line_width, 0.5f);
	EXPECT_FLOAT_EQ(thick->line_width, 4.0f);
	EXPECT_FLOAT_EQ(middle->line_width, 2.25f);
	EXPECT_LT(thin->ratio, thick->ratio);
	EXPECT_EQ(thin->color_index, middle->color_index);
	EXPECT_NE(thin->color_index, thick->color_index);
}

// Each link takes a child slot at both ends: a hub keeps as many links as it has slots, and
// the rest are counted once.
TEST_F(GraphLoadTest, AHubPastTheChildLimitKeepsWhatFitsAndCountsTheRest)
{
	// The 40 leaves beyond the limit are the 40 edges that the warning must count. Leaf labels are
	// all different, so links() counts each kept edge once.
	int leaves = kNPnodeChildMax + 40;
	std::string text = "source,target\n";
	for (int i = 0; i < leaves; i++) text += "hub,leaf" + std::to_string(i) + "\n";
	std::string log = load("hub.csv", text);
	// The map is a temporary, but the node belongs to the record and outlives it. A missing label
	// would insert a null pointer, which the next check catches.
	NPnode* hub = nodes()["hub"];
	ASSERT_NE(hub, nullptr) << log;
	EXPECT_EQ(npNodeChildCount(hub), kNPnodeChildMax);
	EXPECT_EQ((int)links().size(), kNPnodeChildMax);
	char line[160];
	snprintf(line, sizeof(line), "warn 4920 - 40 edges left out: an end already holds %d", kNPnodeChildMax);
	// Exactly one such line is wanted: the edges left out are summed up in one warning, not
	// reported one by one.
	EXPECT_EQ(npTestCount(log, line), 1) << log;
	// deleting the hub takes its links and leaves every leaf without a dangling link
	NPstdoutCapture out;
	out.start();
	npNodeDelete(data, hub);
	out.stop();
	EXPECT_TRUE(links().empty());
}

TEST_F(GraphLoadTest, ANodeTableThenAnEdgeTableJoinByTheIdColumn)
{
	load("nodes.csv", "id,name,x,y\n1,alpha,0,0\n2,beta,10,0\n3,gamma,0,10\n");
	// Taken between the two loads. The edges may only join the three nodes there are, so the count
	// must not move, even though the last edge names an id 9 that no node has.
	int roots = data->map.nodeRootCount;
	std::string log = load("edges.csv", "from,to\n1,2\n2,3\n3,9\n");
	EXPECT_EQ(data->map.nodeRootCount, roots) << "no node is made for the edges: " << log;
	std::set<std::string> got;
	for (const std::string& l : links()) got.insert(l);
	// the point tables label a node with its name and the columns without a role
	EXPECT_EQ(got.size(), 2u) << log;
	EXPECT_NE(log.find("warn 4923 - 1 edges name a node the graph does not have (the first at row 3)"),
		std::string::npos) << log;
	// the node table gave positions: no layout is asked for
	npLayoutUpdate(data);
	// The update would have started a layout if the load had asked for one, so the check means
	// something only after it.
	EXPECT_FALSE(npLayoutRunning(nullptr, nullptr));
}

TEST_F(GraphLoadTest, GraphmlWithAndWithoutPositions)
{
	const char* placed =
		"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
		"<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
		"  <key id=\"d0\" for=\"node\" attr.name=\"label\" attr.type=\"string\"/>\n"
		"  <key id=\"d1\" for=\"node\" attr.name=\"x\" attr.type=\"double\"/>\n"
		"  <key id=\"d2\" for=\"node\" attr.name=\"y\" attr.type=\"double\"/>\n"
		"  <key id=\"d3\" for=\"node\" attr.name=\"z\" attr.type=\"double\"/>\n"
		"  <key id=\"w\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\"/>\n"
		"  <graph id=\"G\" edgedefault=\"undirected\">\n"
		"    <node id=\"n0\"><data key=\"d0\">Alpha</data><data key=\"d1\">1.5</data>"
		"<data key=\"d2\">-2</data><data key=\"d3\">3</data></node>\n"
		"    <node id=\"n1\"><data key=\"d0\">Beta</data><data key=\"d1\">4</data>"
		"<data key=\"d2\">5</data><data key=\"d3\">6</data></node>\n"
		"    <edge source=\"n0\" target=\"n1\"><data key=\"w\">2.5</data></edge>\n"
		"    <edge source=\"n0\" target=\"n7\"/>\n"
		"  </graph>\n"
		"</graphml>\n";
	std::string log = load("placed.graphml", placed);
	auto got = nodes();
	// Indexing a map with a missing label would add a null node, so both labels are confirmed
	// before any position is read.
	ASSERT_TRUE(got.count("Alpha") && got.count("Beta")) << log;
	EXPECT_FLOAT_EQ(got["Alpha"]->translate.x, 1.5f);
	EXPECT_FLOAT_EQ(got["Alpha"]->translate.y, -2.0f);
	EXPECT_FLOAT_EQ(got["Beta"]->translate.z, 6.0f);
	EXPECT_EQ(links(), std::set<std::string>({"Alpha-Beta"}));
	EXPECT_NE(log.find("warn 4923 - 1 edges name a node the graph does not have (the first at line 12)"),
		std::string::npos) << log;
	npLayoutUpdate(data);
	EXPECT_FALSE(npLayoutRunning(nullptr, nullptr)) << "given positions stay";

	npTestFree(data);
	data = npTestDataIn(dir, false);
	// Node d and the edge c-d sit in a graph inside node c. Flattened, they join the outer graph
	// and make the chain a-b-c-d, which gives the 4 nodes and 3 links that the layout reports.
	// These nodes have no label, so their ids serve as labels.
	const char* unplaced =
		"<graphml><graph edgedefault=\"directed\">\n"
		"<node id=\"a\"/><node id=\"b\"/><node id=\"c\">\n"
		"  <graph id=\"inner\"><node id=\"d\"/><edge source=\"c\" target=\"d\"/></graph>\n"
		"</node>\n"
		"<edge source=\"a\" target=\"b\"/><edge source=\"b\" target=\"c\"/>\n"
		"</graph></graphml>\n";
	log = load("plain.graphml", unplaced);
	EXPECT_EQ(links(), std::set<std::string>({"a-b", "b-c", "c-d"})) << log;
	EXPECT_NE(log.find("warn 4927 - GraphML: graphs inside nodes are flattened"), std::string::npos) << log;
	// a graph without positions is laid out, from the first frame that finds the load over
	NPstdoutCapture out;
	out.start();
	// The update only starts the layout; npLayoutFinish then runs it to the end within the call,
	// so the test need not step through frames. Both print, hence one capture around the two.
	npLayoutUpdate(data);
	npLayoutFinish(data);
	std::string finished = out.stop();
	EXPECT_FALSE(npLayoutRunning(nullptr, nullptr));
	EXPECT_NE(finished.find("layout: 4 nodes, 3 links"), std::string::npos) << finished;
	EXPECT_NE(finished.find("layout done: 4 nodes, 3 links"), std::string::npos) << finished;
	// The map is read again because the pointers it held belonged to the record freed above.
	got = nodes();
	double ab = sqrt(pow(got["a"]->translate.x - got["b"]->translate.x, 2)
		+ pow(got["a"]->translate.y - got["b"]->translate.y, 2)
		+ pow(got["a"]->translate.z - got["b"]->translate.z, 2));
	double ad = sqrt(pow(got["a"]->translate.x - got["d"]->translate.x, 2)
		+ pow(got["a"]->translate.y - got["d"]->translate.y, 2)
		+ pow(got["a"]->translate.z - got["d"]->translate.z, 2));
	EXPECT_LT(ab, ad) << "a chain lies out straight: its ends are farthest apart";
}

// yEd keeps labels and places in its graphics data, Gephi in elements of its own.
TEST_F(GraphLoadTest, GraphmlFromYedAndGephiKeepsLabelsPlacesAndColours)
{
	// The key has no attr.name here; the place comes from the Geometry element and the label from
	// NodeLabel, both inside the node's data. The spaces around End must be trimmed off, or the
	// lookup by label would fail.
	const char* yed =
		"<?xml version=\"1.0\"?>\n"
		"<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\" xmlns:y=\"http://www.yworks.com/xml/graphml\">\n"
		"<key for=\"node\" id=\"d6\" yfiles.type=\"nodegraphics\"/>\n"
		"<graph edgedefault=\"directed\" id=\"G\">\n"
		"<node id=\"n0\"><data key=\"d6\"><y:ShapeNode><y:Geometry height=\"30\" width=\"30\" x=\"10\" y=\"20\"/>"
		"<y:NodeLabel>Start</y:NodeLabel></y:ShapeNode></data></node>\n"
		"<node id=\"n1\"><data key=\"d6\"><y:ShapeNode><y:Geometry x=\"110\" y=\"20\"/>"
		"<y:NodeLabel> End </y:NodeLabel></y:ShapeNode></data></node>\n"
		"<edge id=\"e0\" source=\"n0\" target=\"n1\"/>\n"
		"</graph></graphml>\n";
	std::string log = load("yed.graphml", yed);
	auto got = nodes();
	ASSERT_TRUE(got.count("Start") && got.count("End")) << log;
	EXPECT_FLOAT_EQ(got["Start"]->translate.x, 10.0f);
	EXPECT_FLOAT_EQ(got["End"]->translate.x, 110.0f);
	EXPECT_FLOAT_EQ(got["End"]->translate.y, 20.0f);
	EXPECT_EQ(links(), std::set<std::string>({"End-Start"}));

	npTestFree(data);
	data = npTestDataIn(dir, false);
	// The position and colour elements stand directly in the node, beside its data and not inside
	// it. The label still comes through a declared key.
	const char* gephi =
		"<graphml xmlns:viz=\"http://www.gexf.net/1.1draft/viz\">\n"
		"<key id=\"label\" for=\"node\" attr.name=\"label\" attr.type=\"string\"/>\n"
		"<graph edgedefault=\"undirected\">\n"
		"<node id=\"1\"><data key=\"label\">One</data><viz:position x=\"1\" y=\"2\" z=\"3\"/>"
		"<viz:color r=\"255\" g=\"10\" b=\"0\"/></node>\n"
		"<node id=\"2\"><data key=\"label\">Two</data><viz:position x=\"-4\" y=\"5\" z=\"6\"/></node>\n"
		"<edge source=\"1\" target=\"2\"/>\n"
		"</graph></graphml>\n";
	log = load("gephi.graphml", gephi);
	got = nodes();
	ASSERT_TRUE(got.count("One") && got.count("Two")) << log;
	EXPECT_FLOAT_EQ(got["One"]->translate.z, 3.0f);
	EXPECT_FLOAT_EQ(got["Two"]->translate.x, -4.0f);
	EXPECT_EQ(got["One"]->color.r, 255);
	EXPECT_EQ(got["One"]->color.g, 10);
	EXPECT_EQ(links(), std::set<std::string>({"One-Two"}));
}

TEST_F(GraphLoadTest, MalformedGraphmlIsReportedWithItsLine)
{
	// what came before the fault is kept
	struct Bad { const char* text; const char* message; std::set<std::string> links; };
	const Bad cases[] = {
		{"<graphml>\n<graph>\n<node id=\"a\">\n</graph>\n</graphml>\n",
			"err 4926 - GraphML is not well-formed at line 4, column 3: mismatched tag", {}},
		{"<graphml>\n<graph>\n<node id=\"a\"/>\n<node id=\"b\"/>\n<edge source=\"a\" target=\"b\"/>\n",
			"err 4926 - GraphML is not well-formed at line 6, column 1: no element found", {"a-b"}},
		{"<graphml><graph><node id=\"a\" id=\"b\"/></graph></graphml>",
			"err 4926 - GraphML is not well-formed at line 1, column 30: duplicate attribute", {}},
		{"<graphml><graph><node id=\"a\"/><node id=\"b\"/><edge source=\"a\" target=\"b\"/>\n&bogus;",
			"err 4926 - GraphML is not well-formed at line 2, column 1: undefined entity", {"a-b"}},
	};
	for (const Bad& c : cases) {
		SCOPED_TRACE(c.message);
		npTestFree(data);
		data = npTestDataIn(dir, false);
		std::string log = load("bad.graphml", c.text);
		EXPECT_NE(log.find(c.message), std::string::npos) << log;
		EXPECT_EQ(links(), c.links) << log;
	}
}

TEST_F(GraphLoadTest, ALaidOutGraphSavesAsASceneAndReadsBackInPlace)
{
	std::string text = "source,target\n";
	// Thirty nodes in a ring, where i = 29 links back to n0. The added chord from n0 to n15 makes
	// 31 links.
	for (int i = 0; i < 30; i++) text += "n" + std::to_string(i) + ",n" + std::to_string((i + 1) % 30) + "\n";
	text += "n0,n15\n";
	load("ring.csv", text);
	npLayoutUpdate(data);
	NPstdoutCapture out;
	out.start();
	npLayoutFinish(data);
	// Positions are copied by value, because the record that holds the nodes is freed before the
	// comparison.
	std::map<std::string, NPfloatXYZ> before;
	for (auto& n : nodes()) before[n.first] = n.second->translate;
	std::set<std::string> linksBefore = links();
	ASSERT_GT(npSaveScene(data, "graph"), 0);
	out.stop();
	npTestFree(data);

	data = npTestDataIn(dir, false);
	out.start();
	npLoadScene(data, "graph");
	EXPECT_TRUE(npTestWaitUntil([] { return npLoadRunning() == 0; }));
	// A scene comes in through loading workers as a graph file does, so the same wait and the same
	// two applying steps are needed before the map is read.
	npMapApplyStaged(data);
	npTagApplyPending(data);
	std::string log = out.stop();
	auto after = nodes();
	ASSERT_EQ(after.size(), before.size()) << log;
	for (auto& n : before) {
		ASSERT_TRUE(after.count(n.first)) << n.first;
		EXPECT_NEAR(after[n.first]->translate.x, n.second.x, 1e-3) << n.first;
		EXPECT_NEAR(after[n.first]->translate.y, n.second.y, 1e-3) << n.first;
		EXPECT_NEAR(after[n.first]->translate.z, n.second.z, 1e-3) << n.first;
	}
	EXPECT_EQ(links(), linksBefore);
	// the spread of the nodes says they were laid out, not left on the spiral of new roots
	float lowZ = 1e9f, highZ = -1e9f;
	for (auto& n : after) {
		lowZ = fminf(lowZ, n.second->translate.z);
		highZ = fmaxf(highZ, n.second->translate.z);
	}
	EXPECT_GT(highZ - lowZ, 5.0f);
}

// The scale of a laid-out graph's nodes: the side of the room each has in its ball, half of
// it for a pin's height, within scale 1 and the floor.
TEST(GraphLayoutLook, NodesAreScaledToTheRoomTheLayoutGivesThem)
{
	// The expected scale is a tenth of the side of a cube with one node's share of the ball:
	// 4.18879 is 4/3 of pi, so the side is radius * cbrt(4.18879 / count). For radius 50 and
	// 100000 nodes the side is about 1.74 and the scale 0.17. For radius 100 and 8 nodes it would
	// be about 8.1, which is held to 1. Radius 0 gives 1 and not the floor.
	struct Case {
		float radius;
		int count;
		float scale;
	} cases[] = {
		{100.0f, 8, 1.0f},	// plenty of room: the look the nodes were made with
		{50.0f, 100000, 50.0f * cbrtf(4.18879f / 100000.0f) * 0.1f},
		{25.0f, 10000, 25.0f * cbrtf(4.18879f / 10000.0f) * 0.1f},
		{1.0f, 1000000, kNPlayoutScaleMin},	// never below the floor
		{0.0f, 1000, 1.0f},	// not yet spread out
		{10.0f, 1, 1.0f},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.radius) + " " + std::to_string(c.count));
		EXPECT_NEAR(npLayoutFittedScale(c.radius, c.count), c.scale, 1e-5f);
	}
}

// A big graph's nodes shrink to the room the layout gives them and its links thin with
// them, so that its cylinders become lines and its pins sprites; a small graph keeps its
// look; both save and read back as they are.
TEST_F(GraphLoadTest, ABigGraphsNodesAndLinksFitItsLayoutAndSaveSo)
{
	struct Case {
		const char* name;
		int count;
		bool fitted;
	} cases[] = {{"ring", 30, false}, {"dense", 3000, true}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		npTestFree(data);
		// The layout of the case before is dropped along with its record, so the second case
		// starts without one.
		npLayoutFree();
		data = npTestDataIn(dir, false);
		std::string text = "source,target,weight\n";
		for (int i = 0; i < c.count; i++) {
			int n = c.count;
			text += "n" + std::to_string(i) + ",n" + std::to_string((i + 1) % n) + ",1\n";
			if (!c.fitted) continue;
			// The dense graph adds two edges per node: n0 links to n1, n3 and n5, and n1 to n2,
			// n10 and n18. A pair can come up from both sides, as n62 to n437 and back, and is
			// then kept once, so the link count is not simply three times the node count.
			text += "n" + std::to_string(i) + ",n" + std::to_string((i * 7 + 3) % n) + ",2\n";
			text += "n" + std::to_string(i) + ",n" + std::to_string((i * 13 + 5) % n) + ",3\n";
		}
		std::string log = load(std::string(c.name) + ".csv", text);
		npLayoutUpdate(data);
		NPstdoutCapture out;
		out.start();
		npLayoutFinish(data);
		log += out.stop();
		auto before = nodes();
		ASSERT_EQ((int)before.size(), c.count) << log;
		// One node's scale is the measure for all: the layout gives the whole graph a single
		// scale, so the others are compared with it exactly.
		float scale = before.begin()->second->scale.x;
		if (c.fitted) {
			EXPECT_LT(scale, 0.5f) << log;
			EXPECT_GE(scale, kNPlayoutScaleMin) << log;
		} else {
			EXPECT_EQ(scale, 1.0f) << log;
		}
		std::map<std::string, std::pair<float, float>> linkLook;	// "a-b" -> ratio, width
		for (auto& n : before) {
			EXPECT_EQ(n.second->scale.x, scale) << n.first;
			EXPECT_EQ(n.second->scale.z, scale) << n.first;
			for (int k = 0; k < npNodeChildCount(n.second); k++) {
				NPnode* link = npNodeChild(n.second, k);
				if (link->type != kNPnodeLink || link->parent != n.second) continue;
				// a link's cylinder as it was made (0.1 times its weight's thickness), scaled too
				EXPECT_NEAR(link->ratio, 0.1f * link->line_width * scale, 1e-4f * link->ratio);
				// The key keeps the direction, parent first, unlike links(). A link that came back
				// from the scene with its ends swapped would not be found. The values are copies,
				// as the record is freed before they are used again.
				linkLook[n.first + "-" + label(npNodeChild(link, 0))] = {link->ratio, link->line_width};
			}
		}
		// Without a single link the checks in the loop above would all have passed unrun.
		ASSERT_FALSE(linkLook.empty());
		out.start();
		ASSERT_GT(npSaveScene(data, c.name), 0);
		out.stop();
		npTestFree(data);
		data = npTestDataIn(dir, false);
		out.start();
		npLoadScene(data, c.name);
		EXPECT_TRUE(npTestWaitUntil([] { return npLoadRunning() == 0; }));
		npMapApplyStaged(data);
		npTagApplyPending(data);
		out.stop();
		auto after = nodes();
		ASSERT_EQ(after.size(), before.size());
		size_t linksBack = 0;
		for (auto& n : after) {
			// the scene file keeps six figures
			EXPECT_NEAR(n.second->scale.x, scale, 1e-5f * scale) << n.first;
			for (int k = 0; k < npNodeChildCount(n.second); k++) {
				NPnode* link = npNodeChild(n.second, k);
				if (link->type != kNPnodeLink || link->parent != n.second) continue;
				auto look = linkLook.find(n.first + "-" + label(npNodeChild(link, 0)));
				// A link that is not known is passed over here and shows up in the final count,
				// which must equal the number of links noted before the save.
				if (look == linkLook.end()) continue;
				linksBack++;
				EXPECT_NEAR(link->ratio, look->second.first, 1e-5f * look->second.first);
				EXPECT_FLOAT_EQ(link->line_width, look->second.second);
			}
		}
		EXPECT_EQ(linksBack, linkLook.size());
	}
}

}	// namespace

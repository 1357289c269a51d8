// The directory-tree view on real folders: styles, the shared entry budget, depth, links,
// long paths and labels.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <gtest/gtest.h>
#include "tests/support.h"
#include "tests/web/github_fixture.h"
#include "web/fileviz.h"
#include "core/os/os.h"
#include "scene/tag.h"

namespace {

// Each test builds a real folder, lets npFileVizDir walk it, and inspects the pins the walk added
// to the scene. A fresh record already has root nodes, so the root count is noted before the walk,
// and made() and byName() look only at what lies beyond it. The system gives directory entries in
// no fixed order, so where several pins stand at the top level they are found by the name they
// show, not by index.
class NPfileVizTest : public ::testing::Test {
protected:
	NPdata* data = nullptr;
	std::string dir;
	int before = 0;

	void SetUp() override
	{
		data = npTestData();
		dir = npTestTempDir();
		before = data->map.nodeRootCount;
	}
	void TearDown() override
	{
		npTestFree(data);
		npTestRemoveTree(dir);
	}

	void file(const std::string& name, off_t size = 10)
	{
		std::string path = dir + "/" + name;
		ASSERT_TRUE(npFixtureWrite(path, ""));
		// truncate gives the file its length without writing that much data; the styles look at
		// the size, not the content.
		ASSERT_EQ(truncate(path.c_str(), size), 0);
	}
	void folder(const std::string& name) { ASSERT_EQ(mkdir((dir + "/" + name).c_str(), 0755), 0); }

	// A null parent puts the pins at the top level, and count is the number of entries already
	// used from the budget. The return value is the printed text, so the walk's own result goes
	// out through the pointer.
	std::string walk(const std::string& path, NPnode* parent = nullptr, int count = 0, int* result = nullptr)
	{
		NPstdoutCapture capture;
		capture.start();
		int r = npFileVizDir(path.c_str(), parent, count, data);
		if (result) *result = r;
		return capture.stop();
	}

	int made() const { return data->map.nodeRootCount - before; }
	// the top-level pins by the name they show
	std::map<std::string, NPnode*> byName() const
	{
		std::map<std::string, NPnode*> pins;
		for (int i = before; i < data->map.nodeRootCount; i++) pins[shown(data->map.nodeRoot[i])] = data->map.nodeRoot[i];
		return pins;
	}
	static std::string shown(const NPnode* node)
	{
		const NPtag* t = node->tag;
		if (strncmp(t->title, "<a href=\"", 9) != 0) return t->title;
		// linkTextEnd is the index of the last visible character, hence the + 1. In <a
		// href="/t/a.c">a.c</a> the text runs from 17 to 19, which gives 3 characters.
		return std::string(t->title + t->linkTextStart, (size_t)(t->linkTextEnd - t->linkTextStart + 1));
	}
};

void npExpectRGBA(const NPnode* n, NPubyteRGBA c)
{
	EXPECT_EQ(n->color.r, c.r);
	EXPECT_EQ(n->color.g, c.g);
	EXPECT_EQ(n->color.b, c.b);
	EXPECT_EQ(n->color.a, c.a);
}

}	// namespace

TEST_F(NPfileVizTest, ThreeFilesOfDifferentKinds)
{
	file("a.c", 250000);
	file("b.h");
	ASSERT_TRUE(npFixturePNG(dir + "/c.png", 4, 1, 2, 3));
	// Set to a value other than 0 so that the check below proves the walk cleared it.
	data->map.nodeRoot[kNPnodeRootGrid]->texture_id = 1;
	int result = 0;
	std::string log = walk(dir, nullptr, 0, &result);
	EXPECT_EQ(result, 1);
	EXPECT_EQ(data->map.nodeRoot[kNPnodeRootGrid]->texture_id, 0);
	ASSERT_EQ(made(), 3);
	EXPECT_EQ(npTestCount(log, "id: "), 3);
	EXPECT_NE(log.find(" level:  0 name: a.c\n"), std::string::npos);
	auto pins = byName();
	// Looking up a name that is missing from the map adds a null pointer, so the pins are checked
	// together before they are used.
	NPnode* a = pins["a.c"];
	NPnode* b = pins["b.h"];
	NPnode* c = pins["c.png"];
	ASSERT_TRUE(a && b && c);

	EXPECT_EQ(a->geometry, kNPgeoDodecahedron);
	EXPECT_FLOAT_EQ(a->scale.x, 2.8f);
	EXPECT_FLOAT_EQ(a->scale.y, 2.8f);
	EXPECT_FLOAT_EQ(a->scale.z, -2.8f);
	EXPECT_EQ(a->color_index, 1);
	npExpectRGBA(a, {0, 255, 0, 180});

	EXPECT_EQ(b->geometry, kNPgeoTetrahedronWire);
	EXPECT_EQ(b->color_index, 2);
	npExpectRGBA(b, {255, 0, 0, 180});
	EXPECT_FLOAT_EQ(b->scale.z, 1.0f);

	EXPECT_EQ(c->geometry, kNPgeoCube);
	EXPECT_EQ(c->topo, kNPtopoCube);
	EXPECT_FLOAT_EQ(c->scale.x, 1.0f);
	EXPECT_FLOAT_EQ(c->rotate_rate.z, 0.0f);	// a top-level image is not set turning
	npExpectRGBA(c, {50, 101, 101, 180});

	// the link label and the identifiers
	EXPECT_STREQ(a->tag->title, ("<a href=\"" + dir + "/a.c\">a.c</a>").c_str());
	EXPECT_EQ(a->record_id, a->id);
	EXPECT_EQ(a->table_id, 0);
	EXPECT_EQ(a->tag->record_id, a->id);
	EXPECT_EQ(a->tag->shownLength, 3);
}

TEST_F(NPfileVizTest, StylesByTypeAndSize)
{
	struct Case {
		const char* name;
		off_t size;
		int geometry;
		int colorIndex;
		float scaleZ;
	};
	// The sizes of the C files fit a height of 0.3 plus 1 for every 100000 bytes: 50000 gives 0.8,
	// 90000 gives 1.2, and the 250000 of the test above gives 2.8. The 10-byte rows differ only in
	// their extension.
	const Case cases[] = {
		{"x.cpp", 10, kNPgeoOctahedron, 1, 1.0f},
		{"x.py", 10, kNPgeoOctahedronWire, 3, 1.0f},
		{"x.csv", 10, kNPgeoSphere, 0, 1.0f},
		{"x.txt", 10, kNPgeoCube, 0, 0.5f},
		{"x.json", 10, kNPgeoPin, 0, 1.0f},	// not restyled
		{"noext", 10, kNPgeoPin, 0, 1.0f},
		{"small.c", 50000, kNPgeoDodecahedron, 1, 0.8f},
		{"big.c", 90000, kNPgeoDodecahedron, 1, -1.2f},	// taller than 1.1 stands upside down
	};
	for (const Case& c : cases) file(c.name, c.size);
	walk(dir);
	auto pins = byName();
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		NPnode* pin = pins[c.name];
		ASSERT_NE(pin, nullptr);
		EXPECT_EQ(pin->geometry, c.geometry);
		EXPECT_EQ(pin->color_index, c.colorIndex);
		EXPECT_NEAR(pin->scale.z, c.scaleZ, 1e-5);
		EXPECT_EQ(pin->color.a, 180);
	}
}

TEST_F(NPfileVizTest, FoldersAreRodsAndTheirLaterSubfoldersAreTurned)
{
	folder("p");
	folder("p/one");
	folder("p/two");
	folder("p/three");
	file("p/img.png");
	file("p/notes.json");
	walk(dir);
	ASSERT_EQ(made(), 1);
	NPnode* p = data->map.nodeRoot[before];
	EXPECT_EQ(p->topo, kNPtopoRod);
	EXPECT_EQ(p->geometry, kNPgeoCylinder);
	EXPECT_EQ(p->tag_mode, 1);
	EXPECT_FLOAT_EQ(p->rotate.x, 0.0f);
	EXPECT_FLOAT_EQ(p->tag_offset.z, 10.0f);
	ASSERT_EQ(npNodeChildCount(p), 5);
	int folders = 0;
	for (int i = 0; i < 5; i++) {
		NPnode* child = npNodeChild(p, i);
		SCOPED_TRACE(shown(child));
		EXPECT_EQ(child->branch_level, 1);
		if (child->topo == kNPtopoRod) {
			npExpectRGBA(child, {0, 255, 0, 255});	// palette entry of level 1
			folders++;
		}
		// The turn depends on the place among all children, not among folders. A folder at index 0
		// stays straight; if a file is listed first, all three folders are turned. The y angle is
		// not wrapped, so id 10 gives 1400 degrees.
		if (child->topo == kNPtopoRod && i == 0) {
			EXPECT_FLOAT_EQ(child->rotate.x, 0.0f);
		} else if (child->topo == kNPtopoRod) {
			EXPECT_FLOAT_EQ(child->rotate.x, 35.0f);
			EXPECT_FLOAT_EQ(child->rotate.y, (float)child->id * 140.0f);
		}
		if (shown(child) == "img.png") {
			EXPECT_FLOAT_EQ(child->scale.x, 0.5f);
			// Below a folder an image is halved in size and set moving, unlike the top-level image
			// in the first test. Its turning direction follows the parity of its id, with even ids
			// positive.
			EXPECT_FLOAT_EQ(child->translate_rate.x, 0.1f);
			EXPECT_FLOAT_EQ(child->translate_rate.y, 0.05f);
			EXPECT_FLOAT_EQ(child->rotate_rate.z, child->id % 2 == 0 ? 0.125f : -0.125f);
		}
		if (shown(child) == "notes.json") {
			EXPECT_EQ(child->geometry, kNPgeoTorus);	// a pin under a rod keeps its torus
		}
	}
	// Makes sure the checks for rods really ran, once for each of the three folders.
	EXPECT_EQ(folders, 3);
}

TEST_F(NPfileVizTest, EntryBudgetIsSharedDownEachPath)
{
	for (int i = 0; i < 600; i++) file("f" + std::to_string(i) + ".txt");
	std::string log = walk(dir);
	EXPECT_EQ(made(), kNPfileVizBudget);
	// Only the first five entries are named in the log; after that a dot stands for each hundred.
	// With five names holding one dot each and five progress dots, ten dots are expected.
	EXPECT_EQ(npTestCount(log, "id: "), 5);
	EXPECT_EQ(npTestCount(log, "."), 5 * 1 + 5);	// five names end in ".txt", dots at 100 .. 500
}

TEST_F(NPfileVizTest, SubfolderListsWhatIsLeftOfItsBudget)
{
	folder("sub");
	for (int i = 0; i < 600; i++) file("sub/f" + std::to_string(i));
	walk(dir);
	ASSERT_EQ(made(), 1);
	// the folder was entry 1 of its parent
	EXPECT_EQ(npNodeChildCount(data->map.nodeRoot[before]), kNPfileVizBudget - 1);

	// a folder that is the 500th entry of its parent lists at most 12
	NPnode* rod = npNodeNew(data, nullptr, kNPnodePin);
	ASSERT_NE(rod, nullptr);
	// The walk is told that 500 entries are already used. Together with the 12 children expected
	// below, this puts the whole budget at 512.
	walk(dir + "/sub", rod, 500);
	EXPECT_EQ(npNodeChildCount(rod), 12);
}

TEST_F(NPfileVizTest, SymbolicLinksAreShownNotEntered)
{
	file("f.txt");
	folder("real");
	file("real/inside.txt");
	// Following this link or the next would lead back into the same folders again and again.
	ASSERT_EQ(symlink(".", (dir + "/self").c_str()), 0);
	ASSERT_EQ(symlink("..", (dir + "/up").c_str()), 0);
	ASSERT_EQ(symlink("real", (dir + "/alias").c_str()), 0);
	walk(dir);
	auto pins = byName();
	ASSERT_EQ(made(), 5);
	EXPECT_EQ(npNodeChildCount(pins["real"]), 1);
	for (const char* link : {"self", "up", "alias"}) {
		SCOPED_TRACE(link);
		ASSERT_NE(pins[link], nullptr);
		EXPECT_EQ(npNodeChildCount(pins[link]), 0);
	}
	// what the listing says of a link
	NPosDirList* list = nposNewDirList(data);
	ASSERT_NE(list, nullptr);
	int links = 0, folders = 0;
	// A positive result means that the list holds an entry, and anything else ends the loop. The
	// real folder and the three links make up the four folders counted, so "." and ".." are not
	// among the entries.
	for (int r = nposFindFirstFile(list, dir.c_str(), "*.*"); r > 0; r = nposFindNextFile(list)) {
		links += list->isLink;
		folders += list->isDirectory;
	}
	nposFreeDirList(list);
	EXPECT_EQ(links, 3);
	EXPECT_EQ(folders, 4);	// a link to a folder still says where it leads
}

TEST_F(NPfileVizTest, FoldersBelowTheDepthLimitAreNotEntered)
{
	std::string path;
	// Builds d, d/d, d/d/d and so on, 32 folders deep, which has to be more than the depth limit
	// for the test to mean anything.
	for (int i = 0; i < 32; i++) {
		path += (i ? "/" : "") + std::string("d");
		folder(path);
	}
	walk(dir);
	int deepest = 0, pins = 0;
	NPnode* n = data->map.nodeRoot[before];
	// Each folder holds at most one other, so following the first child visits the whole chain.
	// Level 0 counts as a pin too, hence one pin more than the deepest level.
	while (n) {
		pins++;
		deepest = n->branch_level;
		n = npNodeChildCount(n) ? npNodeChild(n, 0) : nullptr;
	}
	EXPECT_EQ(deepest, kNPfileVizDepth);
	EXPECT_EQ(pins, kNPfileVizDepth + 1);
}

TEST_F(NPfileVizTest, LongLinkLabelsFallBackAndWarn)
{
	// The name has 172 characters and a link label holds it twice, once in the path and once as
	// text. The fallback label needs it only once.
	std::string name = std::string(170, 'n') + ".c";
	file(name, 250000);
	std::string log;
	{
		NPstdoutCapture capture;
		capture.start();
		npFileVizDir(dir.c_str(), nullptr, 0, data);
		log = capture.stop();
	}
	ASSERT_EQ(made(), 1);
	NPnode* pin = data->map.nodeRoot[before];
	EXPECT_NE(log.find("warn 7502 - file tag exceeds kNPtagTitleMax\n"), std::string::npos);
	EXPECT_STREQ(pin->tag->title, ("id: " + std::to_string(pin->id) + name).c_str());
	// not a link: not styled as C source
	EXPECT_EQ(pin->geometry, kNPgeoPin);
	// A C file of 250000 bytes would be 2.8 high if it were styled, so a height of 1 shows that
	// the style was left out.
	EXPECT_FLOAT_EQ(pin->scale.z, 1.0f);
}

TEST_F(NPfileVizTest, PathsThatDoNotFitAreSkipped)
{
	// folders of 250-character names, nested until a joined path passes the path limit;
	// made and removed relative to each other, since the whole path is too long for the system
	std::string name(250, 'p');
	// Entry 0 is the test folder and entry i the folder at level i, which lets each folder be made
	// and removed through its parent.
	std::vector<int> fds = {open(dir.c_str(), O_RDONLY | O_DIRECTORY)};
	// Each level adds a slash and 250 characters. With a limit of 1024, say, and a test folder of
	// 21 characters, this gives 1003 / 251 + 1 = 4 levels: three reach 774 and fit, the fourth
	// reaches 1025.
	int levels = (kNPmaxPath - (int)dir.size()) / 251 + 1;
	for (int i = 0; i < levels; i++) {
		ASSERT_EQ(mkdirat(fds.back(), name.c_str(), 0755), 0);
		fds.push_back(openat(fds.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
		ASSERT_GE(fds.back(), 0);
	}
	std::string log = walk(dir);
	EXPECT_EQ(npTestCount(log, "warn 7503 - path too long, skipped"), 1);
	int rods = 0;
	for (NPnode* n = data->map.nodeRoot[before]; n; n = npNodeChildCount(n) ? npNodeChild(n, 0) : nullptr) rods++;
	EXPECT_EQ(rods, levels - 1);
	// Only an empty folder can be removed, so this goes from the deepest up. It must be done here
	// because the removal in TearDown works with whole paths.
	for (int i = levels; i > 0; i--) {
		close(fds[(size_t)i]);
		EXPECT_EQ(unlinkat(fds[(size_t)i - 1], name.c_str(), AT_REMOVEDIR), 0);
	}
	close(fds[0]);
}

TEST_F(NPfileVizTest, FoldersThatCannotBeListedAddNothing)
{
	// Starts at 1 so that the 0 expected below has to come from the walk.
	int result = 1;
	std::string log = walk(dir + "/missing", nullptr, 0, &result);
	EXPECT_EQ(result, 0);
	EXPECT_NE(log.find("err 7357 - INVALID_HANDLE_VALUE path: " + dir + "/missing\n"), std::string::npos);
	EXPECT_EQ(walk(dir, nullptr, 0, &result), "");
	EXPECT_EQ(result, 0);	// empty
	EXPECT_EQ(made(), 0);
}

TEST_F(NPfileVizTest, TheOptionShowsAnotherFolder)
{
	file("a.txt");
	file("b.txt");
	std::string word = "--fileviz";
	char* argv[] = {(char*)"zorq", (char*)word.c_str(), (char*)dir.c_str(), (char*)"-f"};
	NPstdoutCapture capture;
	capture.start();
	// The results fit a count of the words taken: 0 for a word that is not this flag, 2 for the
	// flag with its folder.
	EXPECT_EQ(npFileVizFlag(data, 4, argv, 0), 0);
	EXPECT_EQ(npFileVizFlag(data, 4, argv, 3), 0);
	EXPECT_EQ(npFileVizFlag(data, 4, argv, 1), 2);
	// A count of 2 ends the arguments right after the flag, so the folder is out of reach and the
	// error is printed.
	EXPECT_EQ(npFileVizFlag(data, 2, argv, 1), 1);
	std::string log = capture.stop();
	EXPECT_EQ(made(), 2);
	EXPECT_NE(log.find("Building FileViz Directory Tree\n"), std::string::npos);
	EXPECT_NE(log.find("FileViz Done!\n"), std::string::npos);
	EXPECT_NE(log.find("err 7509 - flag '--fileviz' expects a folder\n"), std::string::npos);
}

TEST_F(NPfileVizTest, WalkStopsAtTheNodeLimit)
{
	for (int i = 0; i < 10; i++) file("f" + std::to_string(i));
	// pretend the scene is three pins short of full
	int real = data->map.nodeCount;
	data->map.nodeCount = kNPnodeMax - 3;
	std::string log = walk(dir);
	int made = data->map.nodeCount - (kNPnodeMax - 3);
	// The true count is put back, with the new pins added, before anything else uses the record.
	data->map.nodeCount = real + made;
	EXPECT_EQ(made, 3);
	// The local variable hides the method of the same name, so this-> is needed to reach it.
	EXPECT_EQ(this->made(), 3);
	EXPECT_EQ(npTestCount(log, "err 4487"), 0);	// the walk stopped before asking for more
}

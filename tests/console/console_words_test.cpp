// The command console's words: new, del, pick, csv, gitviz, help and the unknown answers.
#include "tests/console/console_support.h"

// Runs entries through the command console key by key and judges each by two things: the text it
// posted and what it changed in the scene, the node table, the list of roots or the current node.
// Each test opens the console first, since with it closed the same letters act as commands. The
// root list starts with fixed roots, so kNPnodeRootUser is both the count left when no user tree
// remains and the index of the first user root. Refused entries are held to the exact words of
// their answer.
TEST_F(NPconsoleTest, NewMakesPinsGridsAndCamerasAndComparesTheWholeWord)
{
	open();
	struct Case { const char* input; int type; const char* posted; } cases[] = {
		{"new", kNPnodePin, "New pin id:"},
		{"new pin", kNPnodePin, "New pin id:"},
		{"new grid", kNPnodeGrid, "New grid id:"},
		{"new camera", kNPnodeCamera, "New camera id:"},
		{"new came", kNPnodeCamera, "New camera id:"},
		{"newpin", -1, "Unknown Parameter: newpin\n"},
		{"new pins", -1, "Unknown Parameter: new pins\n"},
	};
	for (const Case& c : cases) {
		// A type of -1 marks an entry that has to be refused: no node type belongs to it, so only
		// the posted answer is compared.
		int before = c.type >= 0 ? countType(c.type) : 0;
		std::string log = entry(c.input);
		EXPECT_NE(log.find(c.posted), std::string::npos) << c.input << ":\n" << log;
		if (c.type >= 0) {
			// Growth is enough here: while the fixed roots stand alone the new node comes as a pin
			// tree, which may add more than one pin.
			EXPECT_GT(countType(c.type), before) << c.input;
		}
		EXPECT_EQ(input(), "") << "the input is ready for the next entry";
	}
}

TEST_F(NPconsoleTest, NewGridIsAGridWhereverTheCaretIs)
{
	open();
	tree(0);	// with the fixed roots alone a new node is always a pin tree
	int grids = countType(kNPnodeGrid), pins = countType(kNPnodePin);
	type("new grid");
	// "new grid" is 8 characters long, so five steps left take the caret from 8 to 3. A command
	// cut off at the caret would read "new" and make a pin, which the two counts below would show.
	for (int i = 0; i < 5; i++) special(GLUT_KEY_LEFT);
	ASSERT_EQ(console().cursor, 3) << "the caret sits after new";
	std::string log = enter();
	EXPECT_EQ(countType(kNPnodeGrid), grids + 1) << log;
	EXPECT_EQ(countType(kNPnodePin), pins) << log;
}

TEST_F(NPconsoleTest, DelDeletesTheCurrentNodeAndDelAllEveryUserTree)
{
	open();
	NPnode* a = tree(2);
	NPnode* b = tree(2);
	select(b);
	entry("del");
	// Two trees less the current one leaves one user root, and the next line proves that it was b
	// that went.
	EXPECT_EQ(data->map.nodeRootCount, kNPnodeRootUser + 1);
	EXPECT_EQ(data->map.nodeRoot[kNPnodeRootUser], a);
	tree(1);
	select(a);
	// tree(1) was added and a is deleted, so the count is again one above the fixed roots.
	entry("delete");
	EXPECT_EQ(data->map.nodeRootCount, kNPnodeRootUser + 1) << "delete is del";
	for (const char* word : {"del all", "delete all", "del *"}) {
		tree(3);
		tree(0);
		entry(word);
		EXPECT_EQ(data->map.nodeRootCount, kNPnodeRootUser) << word;
	}
	// No user tree is left by now, so an attempt on a fixed root would give itself away by posting
	// "Locked".
	std::string log = entry("del all");
	EXPECT_EQ(data->map.nodeRootCount, kNPnodeRootUser) << "the fixed roots stay: " << log;
	EXPECT_EQ(log.find("Locked"), std::string::npos) << "nothing was even tried: " << log;
}

TEST_F(NPconsoleTest, DelAfterALongerEntryDeletesOneNode)
{
	// whatever an earlier entry left in the buffer, a short "del" reads only itself
	open();
	tree(0);
	tree(0);
	NPnode* last = tree(0);
	select(last);
	// Here " all" begins at offset 6, just where it stands in "delete all". A "del" that looked
	// past its own end could find it there and take all three trees instead of one.
	entry("xxxxxx all");
	entry("del");
	EXPECT_EQ(data->map.nodeRootCount, kNPnodeRootUser + 2);
	// Nothing is selected between the two entries, so this one works on whichever node the first
	// delete left current. It also shows that a letter after "del" does not stop the delete: two
	// user roots become one.
	entry("delx");
	EXPECT_EQ(data->map.nodeRootCount, kNPnodeRootUser + 1);
}

TEST_F(NPconsoleTest, DelAllStopsAtARootThatCannotGo)
{
	// a root no delete takes (a HUD item) at the end of the root list, the camera current:
	// each pass would ask to delete the fixed camera again and again
	open();
	NPnode* locked = npNodeNew(data, nullptr, kNPnodeHUD);
	ASSERT_NE(locked, nullptr);
	select(data->map.currentCam);
	std::string log = entry("del all");
	// The HUD root is the only user root and is still there after the entry, hence one above the
	// fixed count.
	EXPECT_EQ(data->map.nodeRootCount, kNPnodeRootUser + 1) << log;
	EXPECT_EQ(npTestCount(log, "Locked - Delete Disabled"), 1) << log;
	EXPECT_EQ(data->map.nodeRoot[kNPnodeRootUser], locked);
}

TEST_F(NPconsoleTest, DelAllOfManyRootsDeletesThemAllAndReportsOnlyTheFirst)
{
	open();
	for (int i = 0; i < 3000; i++) npNodeNew(data, nullptr, kNPnodePin);
	std::string log = entry("del all");
	EXPECT_EQ(data->map.nodeRootCount, kNPnodeRootUser);
	EXPECT_LE(npTestCount(log, "childCount:"), 6) << "a few lines, not one a root";
	// The typing helper zeroes this count before each key, so the value read here is what handling
	// Enter itself left behind. A count still raised would hold back later lines.
	EXPECT_EQ(data->io.msgLimitCount, 0) << "the next lines of the frame are posted";
}

TEST_F(NPconsoleTest, PickMakesANodeCurrentAndRefusesIdsPastTheTable)
{
	open();
	NPnode* root = tree(2);
	NPnode* child = npNodeChild(root, 1);
	entry("pick " + std::to_string(child->id));
	EXPECT_EQ(data->map.currentNode, child);
	EXPECT_EQ(child->selected, 0) << "pick does not select";
	// The first id past the table, a number too large for a signed 32-bit int, and a word that is
	// no number. All must be refused with the current node left as it was.
	for (std::string id : {std::to_string(kNPnodeMax), std::string("4000000000"), std::string("x")}) {
		std::string log = entry("pick " + id);
		// The answer quotes the first 20 characters of the entry: "pick " takes 5, which leaves 15
		// for the id.
		EXPECT_NE(log.find("Unknown: pick " + id.substr(0, 15)), std::string::npos) << log;
		EXPECT_EQ(data->map.currentNode, child);
	}
	// The last id inside the table is accepted although no node has it, unlike kNPnodeMax above,
	// and so the current node does change.
	entry("pick " + std::to_string(kNPnodeMax - 1));
	EXPECT_EQ(data->map.currentNode, data->map.currentCam) << "no such node: the camera";
}

TEST_F(NPconsoleTest, CsvGitvizAndUnknownWords)
{
	open();
	EXPECT_NE(entry("csv x").find("\n-----CSV-----\n\n"), std::string::npos);
	ASSERT_NE(data->io.github.issues, nullptr);
	// The flag has to be down beforehand, or the check after "gitviz" would prove nothing.
	ASSERT_EQ(data->io.github.issues->fetch, 0);
	entry("gitviz");
	EXPECT_EQ(data->io.github.issues->fetch, 1) << "the next frame fetches the issues";
	data->io.github.issues->fetch = 0;
	std::string log = entry("frobnicate the whole scene");
	// "frobnicate the whole" is exactly 20 characters, so the cut falls before " scene".
	EXPECT_NE(log.find("Unknown Command: frobnicate the whole\n"), std::string::npos) << log;
}

TEST_F(NPconsoleTest, HelpPostsTheBoxAtTheLargestSize)
{
	const char* box =
		"+---------------------- Command Console Help -----------------------+\n"
		"| Console commands can be used to create, select and modify, etc... |\n"
		"| Some commands have shortcuts and except multiple parameters.      |\n"
		"+-------------------------------------------------------------------+\n"
		"|                                                                   |\n"
		"| new           - create default pin node                           |\n"
		"| new grid      - create grid or can specify 'camera'               |\n"
		"| delete        - delete current item                               |\n"
		"| del all       - delete all (pin) nodes using shortcut 'del'       |\n"
		"|                                                                   |\n"
		"| pick 22       - pick a specific node without selecting it         |\n"
		"|                                                                   |\n"
		"| select all    - select all (pin) nodes                            |\n"
		"| sel all       - select all (pin) nodes using shortcut 'sel'       |\n"
		"| sel none      - clear selection                                   |\n"
		"| sel first     - first, last, next, prev, root, parent, or child   |\n"
		"| sel 42        - specify a node by id                              |\n"
		"| sel 42:99     - select a range of nodes by id                     |\n"
		"|                                                                   |\n"
		"| sel branch=1   - all nodes with branch_level = 1                  |\n"
		"| sel branch=1:3 - all nodes with branch_level = 1 to 3             |\n"
		"|                                                                   |\n"
		"| load my.csv   - load a table, or your own whose first line names  |\n"
		"|                 its columns (x, y, z, name, category, size, ...)  |\n"
		"| columns x=lon,y=lat,color=species - give the last one new roles   |\n"
		"|                                                                   |\n"
		"| gitviz        - visualize issues from github                      |\n"
		"|                                                                   |\n"
		"| record a.mp4  - record the window (.mp4, .webm, a folder/), as F5 |\n"
		"| record nohud  - the same without the HUD; record stop ends it     |\n"
		"|                                                                   |\n"
		"+-------------------------------------------------------------------+\n"
		">\n";
	open();
	for (const char* word : {"help", "?"}) {
		// Set back for each word, since otherwise the 3 left by "help" would let "?" pass without
		// doing anything.
		console().hud_level = 1;
		// The whole output is compared, closing prompt included, so a change to the help text has
		// to be made in the box above as well.
		EXPECT_EQ(entry(word), box) << word;
		EXPECT_EQ(console().hud_level, 3);
	}
	// the box is in the ring, whole lines, the prompt after it
	drain();
	// A box line is 69 characters, less than the 80 of a ring line, so none wraps and the bottom
	// border lies just one line behind the prompt.
	EXPECT_EQ(ringLine(1), "+-------------------------------------------------------------------+");
	EXPECT_EQ(ringLine(0), ">");
}

// The selection words of the command console: the named words, ids and id ranges, and
// branch levels, with their answers.
#include <set>
#include "tests/console/console_support.h"

namespace {

// Each test starts from the same small tree with the console open and no node flagged. The
// pointers are filled by SetUp, and g is made last, so its id lies outside the range from r to c2.
class NPconsoleSelectTest : public NPconsoleTest {
protected:
	NPnode* r = nullptr;	// level 0
	NPnode* c1 = nullptr;	// level 1, with the grandchild g at level 2
	NPnode* c2 = nullptr;
	NPnode* g = nullptr;
	void SetUp() override
	{
		NPconsoleTest::SetUp();
		r = tree(2);
		c1 = npNodeChild(r, 0);
		c2 = npNodeChild(r, 1);
		NPstdoutCapture out;
		out.start();
		g = npNodeNew(data, c1, kNPnodePin);
		out.stop();
		// Has to come before any entry: with the console closed, typed letters would act as key
		// commands.
		open();
		clear();
	}
	void clear()
	{
		// Resets only the selected flags, cameras included. The current node stays as it was,
		// which the tests use to see whether a command selects it again.
		for (int id = 0; id < kNPnodeMax; id++)
			if (data->map.nodeID[id]) data->map.nodeID[id]->selected = 0;
	}
	std::set<NPnode*> selected()
	{
		std::set<NPnode*> s;
		for (int id = 0; id < kNPnodeMax; id++)
			if (data->map.nodeID[id] && data->map.nodeID[id]->selected) s.insert(data->map.nodeID[id]);
		return s;
	}
	NPnode* current() { return data->map.currentNode; }
	NPnode* camera() { return data->map.currentCam; }
};

}  // namespace

TEST_F(NPconsoleSelectTest, WordsAnswerAndLeaveTheCurrentNodeSelected)
{
	// The posted text only has to occur somewhere in the log. An unknown entry is echoed up to 20
	// characters, which is why "sel everything but the cat" ends at "but t".
	struct Case { const char* input; const char* posted; } cases[] = {
		{"sel not this", "parsing under construction: err 'not'\n"},
		{"sel !this", "parsing under construction: err 'not'\n"},
		{"sel or", "parsing under construction: 'or'\n"},
		{"sel ||", "parsing under construction: 'or'\n"},
		{"sel and", "parsing under construction: 'and'\n"},
		{"sel &&", "parsing under construction: 'and'\n"},
		{"select &", "parsing under construction: 'and'\n"},
		{"sel everything but the cat", "Unknown: sel everything but t\n"},
		{"sel     7", "Unknown: sel     7\n"},	// at most three blanks before a number
		{"sel all", "Select ALL\n"},
	};
	for (const Case& c : cases) {
		// With every flag off beforehand, a current node found selected afterwards was selected by
		// the entry itself, even when the word was refused.
		clear();
		std::string log = entry(c.input);
		EXPECT_NE(log.find(c.posted), std::string::npos) << c.input << ":\n" << log;
		ASSERT_NE(current(), nullptr);
		EXPECT_EQ(current()->selected, 1) << c.input;
	}
	// Relies on "sel all" being the last case, as its selection is still standing after the loop.
	EXPECT_TRUE(r->selected && c1->selected && c2->selected && g->selected) << "sel all selects every pin";
	entry("sel none");
	EXPECT_EQ(selected(), std::set<NPnode*>{current()});
}

TEST_F(NPconsoleSelectTest, FirstLastParentAndChild)
{
	// A second root without children, made after r, so first and last have different answers.
	NPnode* other = tree(0);
	entry("sel first");
	EXPECT_EQ(current(), r);
	entry("sel last");
	EXPECT_EQ(current(), other);
	select(c1);
	entry("sel child");
	EXPECT_EQ(current(), g);
	entry("sel parent");
	EXPECT_EQ(current(), c1);
	// Nothing is cleared between the steps, so all four flags show that each word adds to the
	// selection instead of replacing it.
	EXPECT_TRUE(r->selected && other->selected && g->selected && c1->selected);
}

TEST_F(NPconsoleSelectTest, IdsAndRangesOfIds)
{
	std::string log = entry("sel " + std::to_string(c2->id));
	EXPECT_EQ(selected(), std::set<NPnode*>{c2});
	EXPECT_EQ(current(), c2);
	EXPECT_NE(log.find("str test: " + std::to_string(c2->id) + "\n"), std::string::npos) << log;

	for (const char* separator : {":", "-"}) {
		clear();
		// Three blanks are the most allowed before a number. Both separators must give the same
		// range, ends included.
		entry("sel   " + std::to_string(r->id) + separator + std::to_string(c2->id));
		EXPECT_EQ(selected(), (std::set<NPnode*>{r, c1, c2})) << separator;
		EXPECT_EQ(current(), c2);
	}

	clear();
	// c2 is still current from the range above. The refused entry keeps it current and sets its
	// flag again after clear().
	log = entry("sel 5:4");
	EXPECT_NE(log.find("Unknown Range: sel 5:4\n"), std::string::npos) << log;
	EXPECT_EQ(current(), c2);
	EXPECT_EQ(selected(), std::set<NPnode*>{c2});

	clear();
	log = entry("sel 5:3");
	EXPECT_EQ(log.find("Unknown"), std::string::npos) << log;
	EXPECT_EQ(current(), camera()) << "a range that ends before it starts: the camera";
	EXPECT_EQ(selected(), std::set<NPnode*>{camera()});
}

TEST_F(NPconsoleSelectTest, IdsAreHeldToTheIdTable)
{
	// The end lies past both the id table and a signed 32-bit integer, yet the entry must still
	// select the existing nodes from id 1 on.
	entry("sel 1:4000000000");
	int nodes = 0, chosen = 0;
	for (int id = 1; id < kNPnodeMax; id++) {
		if (!data->map.nodeID[id]) continue;
		nodes++;
		// Each flag adds 0 or 1, so the sum equals the node count only if every node is selected.
		chosen += data->map.nodeID[id]->selected;
	}
	EXPECT_EQ(chosen, nodes) << "every node from id 1 on";
	EXPECT_EQ(current(), camera()) << "no node has the last id";

	clear();
	// Makes c1 current first, so that the fall back to the camera is a visible change. The id
	// tried next is one past the table's last index.
	select(c1);
	entry("sel " + std::to_string(kNPnodeMax));
	EXPECT_EQ(selected(), std::set<NPnode*>{camera()});
	EXPECT_EQ(current(), camera());
}

TEST_F(NPconsoleSelectTest, BranchLevelsOverEveryIdOfTheTable)
{
	// a node whose id lies past half a million, as a large load hands out
	int last = npNodeIdLast();
	npNodeIdReset(600000);
	NPnode* far = npNodeNew(data, r, kNPnodePin);
	// Leaves the id counter at the higher of its old value and far's id, so that ids handed out
	// later do not run into far's.
	npNodeIdReset(last > far->id ? last : far->id);
	ASSERT_GT(far->id, 500000);
	clear();

	// A single level is taken as a range from 1 to 1, as the answer "1 1" shows.
	std::string log = entry("sel branch=1");
	EXPECT_NE(log.find("branch select test: 1 1\n"), std::string::npos) << log;
	// the child cameras and the HUD items are at level 1 too
	for (int id = 1; id < kNPnodeMax; id++) {
		NPnode* node = data->map.nodeID[id];
		// The camera is left out because it becomes the current node here, so its flag need not
		// follow its level.
		if (!node || node == camera()) continue;
		EXPECT_EQ(node->selected, node->branch_level == 1 ? 1 : 0) << "id " << id;
	}
	EXPECT_TRUE(c1->selected && c2->selected && far->selected);
	EXPECT_EQ(current(), camera());

	clear();
	// A blank after the equals sign is accepted. Both ends count: levels 1 and 2 are selected,
	// while r at level 0 is not.
	entry("sel branch= 1:2");
	EXPECT_TRUE(c1->selected && c2->selected && g->selected && far->selected);
	EXPECT_EQ(r->selected, 0);

	clear();
	log = entry("sel branch=2:1");
	EXPECT_NE(log.find("Unknown Range: sel branch=2:1\n"), std::string::npos) << log;
	// Without a level, or with one that is no number, the entry is unknown. Both inputs are under
	// 20 characters, so they are echoed whole.
	for (const char* input : {"sel branch", "sel branch=x"}) {
		log = entry(input);
		EXPECT_NE(log.find(std::string("Unknown: ") + input + "\n"), std::string::npos) << log;
	}
}

// The Link tool: A then B makes one link, refusals keep or drop the pending A, and a pending
// A that leaves the scene is forgotten.
#include "tests/input/input_support.h"

namespace {

class NPtoolLinkTest : public NPinputTest {
protected:
	void SetUp() override
	{
		NPinputTest::SetUp();
		mouse()->tool = kNPtoolLink;
	}
	// The links hanging under `node` as its children.
	int links(NPnode* node)
	{
		int n = 0;
		npNodeEachChild(node, [&](NPnode* child) { n += child->type == kNPnodeLink; });
		return n;
	}
};

}  // namespace

TEST_F(NPtoolLinkTest, PickingAThenBMakesOneLinkAndAThirdClickStartsANewPair)
{
	NPnode* a = tree(0);
	NPnode* b = tree(0);
	a->record_id = 42;
	std::string log = click(a);
	EXPECT_NE(log.find("Link node A selected id: " + std::to_string(a->id) + " record: 42 - now pick B"),
		std::string::npos) << log;
	EXPECT_EQ(mouse()->linkA, a);
	log = click(b);
	ASSERT_EQ(links(a), 1);
	NPnode* link = nullptr;
	npNodeEachChild(a, [&](NPnode* child) { if (child->type == kNPnodeLink) link = child; });
	EXPECT_EQ(npNodeChild(link, 0), b) << "from A to B";
	EXPECT_NE(log.find("New Link id: " + std::to_string(link->id) + " from id: " + std::to_string(a->id)
		+ " to id: " + std::to_string(b->id)), std::string::npos) << log;
	EXPECT_EQ(mouse()->linkA, nullptr);
	log = click(b);
	EXPECT_NE(log.find("Link node A selected id: " + std::to_string(b->id) + " - now pick B"),
		std::string::npos) << log;
	EXPECT_EQ(mouse()->linkA, b);
	EXPECT_EQ(links(a), 1);
}

TEST_F(NPtoolLinkTest, RefusalsKeepOrDropThePendingEnd)
{
	NPnode* a = tree(0);
	NPnode* b = tree(0);
	click(a);
	// a link to itself: refused, A stays pending
	std::string log = click(a);
	EXPECT_NE(log.find("warn 6311 - Link B id: " + std::to_string(a->id) + " is Link A"), std::string::npos) << log;
	EXPECT_EQ(links(a), 0);
	EXPECT_EQ(mouse()->linkA, a);
	// a link is no end: refused, A stays pending
	click(b);
	ASSERT_EQ(links(a), 1);
	NPnode* link = npNodeChild(a, 0);
	click(a);
	log = click(link);
	EXPECT_NE(log.find("Graph (edge) link ends must be nodes"), std::string::npos) << log;
	EXPECT_EQ(mouse()->linkA, a);
	EXPECT_EQ(links(a), 1);
	// another pair then works
	click(b);
	EXPECT_EQ(links(a), 2);
}

TEST_F(NPtoolLinkTest, NodesWithAFullChildListCannotBeEnds)
{
	NPnode* full = tree(0);
	NPnode* b = tree(0);
	NPstdoutCapture quiet;
	quiet.start();
	for (int i = 0; i < kNPnodeChildMax; i++) ASSERT_NE(npNodeNew(data, full, kNPnodePin), nullptr);
	quiet.stop();
	std::string log = click(full);
	EXPECT_NE(log.find("Cannot Link node A id: " + std::to_string(full->id) + " - exceeds child max"),
		std::string::npos) << log;
	EXPECT_NE(log.find("Pick new Link A"), std::string::npos);
	EXPECT_EQ(mouse()->linkA, nullptr);
	// as B: refused, A stays pending for another B
	click(b);
	log = click(full);
	EXPECT_NE(log.find("Cannot Link node B id: " + std::to_string(full->id) + " - exceeds child max"),
		std::string::npos) << log;
	EXPECT_NE(log.find("Pick different Link B - or R-click to Cancel"), std::string::npos);
	EXPECT_EQ(mouse()->linkA, b);
	// one below the limit is an end
	NPnode* almost = tree(0);
	quiet.start();
	for (int i = 0; i < kNPnodeChildMax - 1; i++) npNodeNew(data, almost, kNPnodePin);
	quiet.stop();
	click(almost);
	EXPECT_EQ(links(b), 1);
}

TEST_F(NPtoolLinkTest, APendingEndRemovedByALoaderIsForgotten)
{
	NPnode* a = tree(0);
	NPnode* b = tree(0);
	click(a);
	ASSERT_EQ(mouse()->linkA, a);
	// loaders take nodes out with npNodeRemove, never through the delete command
	NPstdoutCapture quiet;
	quiet.start();
	npNodeRemove(1, a, data);
	quiet.stop();
	EXPECT_EQ(mouse()->linkA, nullptr);
	click(b);
	EXPECT_EQ(mouse()->linkA, b) << "b becomes the new A instead of being linked to a freed node";
	EXPECT_EQ(links(b), 0);
}

TEST_F(NPtoolLinkTest, APendingEndNoLongerListedUnderItsIdIsForgotten)
{
	NPnode* a = tree(0);
	NPnode* b = tree(0);
	click(a);
	// the id table no longer names it (as after a load took its place)
	int id = a->id;
	data->map.nodeID[id] = nullptr;
	click(b);
	data->map.nodeID[id] = a;
	EXPECT_EQ(mouse()->linkA, b);
	EXPECT_EQ(links(a), 0);
}

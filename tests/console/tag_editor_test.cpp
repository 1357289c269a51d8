// The text tag editor: the current node's label in the input line, live while typing, tied to
// the node's record by Enter, and never written to another node than the one it started on.
#include "scene/tag.h"
#include "tests/console/console_support.h"

namespace {

class NPtagEditTest : public NPconsoleTest {
protected:
	NPnode* a = nullptr;
	NPnode* b = nullptr;
	void SetUp() override
	{
		NPconsoleTest::SetUp();
		a = tree(0);
		b = tree(0);
		select(a);
		data->io.mouse.tool = kNPtoolTag;
	}
	// The Return key with the Text Tag tool current.
	std::string edit()
	{
		std::string log = enter();
		EXPECT_EQ(console().mode, kNPconsoleModeTag) << log;
		return log;
	}
	std::string title(NPnode* node) { return node->tag ? node->tag->title : "(no tag)"; }
};

}  // namespace

TEST_F(NPtagEditTest, TheEditorOpensOnTheCurrentLabelMarked)
{
	std::string label = "id: " + std::to_string(a->id);
	ASSERT_EQ(title(a), label);
	std::string log = edit();
	EXPECT_NE(log.find("+------------------------- TEXT TAG EDIT ---------------------------+\n>\n"),
		std::string::npos) << log;
	EXPECT_EQ(input(), label);
	EXPECT_EQ(console().cursor, (int)label.size());
	EXPECT_EQ(console().inputSelected, 1);
	EXPECT_EQ(console().inputShown, 1);
	EXPECT_EQ(data->map.previousNode, a);
}

TEST_F(NPtagEditTest, TheToolStartsTheEditThroughTheConsole)
{
	// as the Text Tag tool's click does it
	console().mode = kNPconsoleModeTag;
	console().inputShown = 1;
	NPstdoutCapture out;
	out.start();
	npConsoleCmd(data, &console());
	npConsoleShowInput(data, &console());
	out.stop();
	EXPECT_EQ(console().mode, kNPconsoleModeTag);
	EXPECT_EQ(input(), title(a));
	type("tool");
	EXPECT_EQ(title(a), "tool");
}

TEST_F(NPtagEditTest, TypingShowsAtOnceAndEnterTiesTheLabelToTheRecord)
{
	edit();
	type("H");
	EXPECT_EQ(title(a), "H") << "the marked title is replaced at once";
	type("ello");
	EXPECT_EQ(title(a), "Hello");
	EXPECT_EQ(a->tag->titleLength, 5);
	EXPECT_EQ(npTagBoxWidth(a->tag), 5 * 9 + 10.0f);
	drain();
	frame();	// the next frame shows the input over the newest lines
	EXPECT_EQ(ringLine(0), ">Hello");
	EXPECT_EQ(ringLine(1), ">record_id: 0");
	ASSERT_EQ(a->record_id, 0);
	a->table_id = 7;
	a->tag_mode = 0;

	enter();
	EXPECT_EQ(console().mode, kNPconsoleModeTag) << "editing goes on";
	EXPECT_EQ(a->record_id, a->id);
	EXPECT_EQ(a->tag->record_id, a->id);
	EXPECT_EQ(a->tag->table_id, 7);
	EXPECT_EQ(a->tag_mode, 1) << "the label is shown";
	EXPECT_EQ(input(), "Hello");
	EXPECT_EQ(console().inputSelected, 1);
	EXPECT_EQ(b->record_id, 0);
	EXPECT_EQ(title(b), "id: " + std::to_string(b->id));

	special(GLUT_KEY_RIGHT);	// the mark goes, the caret stays at the end
	type(" world");
	EXPECT_EQ(title(a), "Hello world");
	EXPECT_EQ(type("\x1b"), "Leave Console\nKeyboard: Game Mode\n");
	EXPECT_EQ(title(a), "Hello world") << "Escape keeps what was typed";
}

TEST_F(NPtagEditTest, EscapeKeepsTheTextWithoutTyingItToTheRecord)
{
	edit();
	type("abc\x1b");
	EXPECT_EQ(title(a), "abc");
	EXPECT_EQ(a->record_id, 0);
	EXPECT_EQ(a->tag->record_id, 0);
	EXPECT_EQ(console().mode, kNPconsoleModeOff);
}

TEST_F(NPtagEditTest, TheLabelFollowsTheInputEveryFrameAndHoldsItsLimit)
{
	edit();
	type("kept");
	npSetTagTitle(a->tag, "changed behind the editor's back");
	frame();
	EXPECT_EQ(title(a), "kept");
	type(std::string(400, 'q'));
	EXPECT_EQ(title(a), "kept" + std::string(kNPtagTitleMax - 4, 'q'));
	EXPECT_EQ(input().size(), 404u);
}

TEST_F(NPtagEditTest, ANodeWithoutATagIsSaidOnceAndNoTitleIsTouched)
{
	NPtag* tag = a->tag;
	a->tag = nullptr;
	std::string log = edit();
	for (int i = 0; i < 5; i++) log += frame();
	log += type("x");
	log += enter();
	EXPECT_EQ(npTestCount(log, "err 7894 - no tag\n"), 1) << log;
	EXPECT_EQ(console().mode, kNPconsoleModeTag);
	EXPECT_EQ(a->record_id, 0) << "nothing to tie without a tag";
	a->tag = tag;
	type("\x1b");
}

TEST_F(NPtagEditTest, AnotherCurrentNodeEndsTheEditBeforeItsLabelChanges)
{
	edit();
	type("for a");
	std::string before = title(b);
	select(b);	// a click or an OSC command between two keys
	std::string log = type("z");
	EXPECT_EQ(title(b), before);
	EXPECT_EQ(title(a), "for a");
	EXPECT_EQ(console().mode, kNPconsoleModeOff);
	EXPECT_EQ(console().inputShown, 0);
	EXPECT_NE(log.find("warn 7895 - text tag edit ended"), std::string::npos) << log;
	log = type("n");
	EXPECT_NE(log.find("New pin id:"), std::string::npos) << "keys are commands again: " << log;
}

// A click on another node with the Text Tag tool commits the label being edited and moves
// the editor to the clicked node's label; the keys typed next are still label text.
TEST_F(NPtagEditTest, AClickOnAnotherNodeCommitsTheLabelAndEditsTheClickedOnesLabel)
{
	NPstdoutCapture out;
	out.start();
	data->io.mouse.buttonLeft = 1;
	npPickNode(data, a->id);
	data->io.mouse.buttonLeft = 0;
	out.stop();
	ASSERT_EQ(console().mode, kNPconsoleModeTag);
	type("for a");
	std::string before = title(b);
	out.start();
	data->io.mouse.buttonLeft = 1;
	npPickNode(data, b->id);
	data->io.mouse.buttonLeft = 0;
	std::string log = out.stop();
	EXPECT_EQ(log.find("warn 7895"), std::string::npos) << log;
	EXPECT_EQ(title(a), "for a");
	EXPECT_EQ(a->tag->record_id, a->id) << "the label was committed";
	EXPECT_EQ(console().mode, kNPconsoleModeTag) << log;
	EXPECT_EQ(console().tagNode, b);
	EXPECT_EQ(input(), before) << "the editor holds the clicked node's label";
	log = type("for b");
	EXPECT_EQ(title(b), "for b") << log;
	EXPECT_EQ(title(a), "for a");
	EXPECT_EQ(log.find("New pin"), std::string::npos) << "typed letters are no commands: " << log;
}

TEST_F(NPtagEditTest, DeletingTheEditedNodeEndsTheEdit)
{
	edit();
	type("doomed");
	NPstdoutCapture out;
	out.start();
	npNodeDelete(data, a);
	out.stop();
	std::string log = frame();
	EXPECT_EQ(console().mode, kNPconsoleModeOff) << log;
	EXPECT_EQ(npTestCount(log, "warn 7895"), 1) << log;
	EXPECT_EQ(frame(), "") << "said once";
}

TEST_F(NPtagEditTest, ANodeMadeWhereTheEditedOneWasIsAnotherNode)
{
	// between two keys, without a frame: the edited node goes, a new one takes its
	// record (the pool hands the slot out again) and becomes current
	edit();
	type("doomed");
	NPstdoutCapture out;
	out.start();
	npNodeDelete(data, a);
	NPnode* c = npNodeNew(data, nullptr, kNPnodePin);
	npSelectNode(c, data);
	out.stop();
	std::string label = title(c);
	type("y");
	EXPECT_EQ(title(c), label) << (c == a ? "same address" : "another address");
	EXPECT_EQ(console().mode, kNPconsoleModeOff);
}

// The console in the real program: a person opens it with Return, types words, reads the
// help, leaves with Escape, edits a label with the Text Tag tool and opens the database menu.
#include "tests/e2e/e2e_support.h"

class NPconsoleEndToEnd : public NPprogramTest {
protected:
	size_t mark = 0;	// what the log held before the last step
	// Runs a step and waits for its answer after everything earlier.
	::testing::AssertionResult answers(const std::string& expect, double seconds = 60.0)
	{
		if (waitFor(expect, seconds, 1, mark)) {
			mark = log().find(expect, mark) + expect.size();
			return ::testing::AssertionSuccess();
		}
		return ::testing::AssertionFailure() << "no \"" << expect << "\" after:\n" << log().substr(mark);
	}
};

TEST_F(NPconsoleEndToEnd, TypingWordsTheHelpEscapeATagEditAndTheDatabaseMenu)
{
	start();
	ASSERT_TRUE(waitFor("System Ready...", 60.0)) << log();
	ASSERT_TRUE(findWindow());
	mark = log().size();

	keys({"Return"});
	ASSERT_TRUE(answers("+------------------------ COMMAND CONSOLE --------------------------+\n"));
	text("new");
	keys({"Return"});
	ASSERT_TRUE(answers("New pin id: 34"));
	text("newpin");
	keys({"Return"});
	ASSERT_TRUE(answers("Unknown Parameter: newpin\n"));
	text("help");
	keys({"Return"});
	ASSERT_TRUE(answers("+---------------------- Command Console Help -----------------------+\n"));
	ASSERT_TRUE(answers("| gitviz        - visualize issues from github                      |\n"));
	// typing over a mistake: Backspace, then the caret moved into the word
	text("sel noen");
	keys({"BackSpace", "BackSpace", "BackSpace", "o", "n", "e", "Left", "Left", "Left", "Left",
		"Left", "BackSpace", "e", "Return"});
	ASSERT_TRUE(answers("Unknown Command: see none\n"));
	text("sel all");
	keys({"Return"});
	ASSERT_TRUE(answers("Select ALL\n"));
	keys({"Escape"});
	ASSERT_TRUE(answers("Leave Console\nKeyboard: Game Mode\n"));
	keys({"n"});
	ASSERT_TRUE(answers("New pin id: 36")) << "keys are commands again";

	// the Text Tag tool (from Combo, nine steps on) opens the editor on the new pin
	keys({"t", "t", "t", "t", "t", "t", "t", "t", "t"});
	ASSERT_TRUE(answers("tool: Text Tag \n"));
	keys({"Return"});
	ASSERT_TRUE(answers("+------------------------- TEXT TAG EDIT ---------------------------+\n"));
	text("Hello");
	keys({"Return", "Escape"});
	ASSERT_TRUE(answers("Leave Console\n"));
	keys({"Left", "Right"});
	ASSERT_TRUE(answers("id: 36     rec: 36     tag: Hello\n")) << "the label is the pin's own now";

	keys({"slash"});
	ASSERT_TRUE(answers("|                         Database Command Console                            |\n"));
	ASSERT_TRUE(answers("...Enter item # or command - Press 'down-arrow' for next page - 'Esc' to exit\n"));
	text("exit");
	keys({"Return"});
	ASSERT_TRUE(answers("Exit Console Mode\nKeyboard: Game Mode\n"));
	keys({"n"});
	ASSERT_TRUE(answers("New pin id:"));
}

// The message log: kinds, the start-up echo, the queue wrap, over-long lines, the database
// menu mode, the burst limit, the drain into the console ring, and concurrent posts.
#include <gtest/gtest.h>
#include <stdio.h>
#include <atomic>
#include <string.h>
#include <thread>
#include <vector>
#include "tests/support.h"

class MsgTest : public NPdataTest {
protected:
	NPstdoutCapture out;
};

TEST_F(MsgTest, KindThreeLeavesNoTrace)
{
	// Kind 3 is dropped completely: it is neither printed nor given a slot.
	out.start();
	npPostMsg(data, "hidden", 3);
	EXPECT_EQ(out.stop(), "");
	EXPECT_EQ(data->io.message.queIndex, 0);
}

TEST_F(MsgTest, DuringStartupLinesOnlyReachStandardOutput)
{
	// Startup mode still prints the line but leaves the queue empty, so a later drain would have
	// nothing to show.
	data->ctrl.startup = 1;
	out.start();
	npPostMsg(data, "early line", 7);
	EXPECT_EQ(out.stop(), "early line\n");
	EXPECT_EQ(data->io.message.queIndex, 0);
}

TEST_F(MsgTest, NullDataMeansTheGlobalRecord)
{
	out.start();
	npPostMsg(nullptr, "via gData", 7);
	EXPECT_EQ(out.stop(), "via gData\n");
	EXPECT_EQ(data->io.message.queIndex, 1);
	EXPECT_STREQ(data->io.message.que[1], "via gData");
}

TEST_F(MsgTest, QueueWrapsAtItsLastSlot)
{
	char text[32];
	out.start();
	// Slots 1 to 249 are filled exactly, so the next post is the first that has to wrap.
	for (int i = 1; i <= 249; i++) {
		snprintf(text, sizeof(text), "line %d", i);
		npPostMsg(data, text, 7);
	}
	EXPECT_EQ(data->io.message.queIndex, 249);
	EXPECT_STREQ(data->io.message.que[249], "line 249");
	npPostMsg(data, "line 250", 7);
	std::string log = out.stop();
	// The wrap goes to slot 1 and not to 0, because 0 stands for an empty queue.
	EXPECT_EQ(data->io.message.queIndex, 1);
	EXPECT_EQ(data->io.message.queOverflow, 1);
	EXPECT_STREQ(data->io.message.que[1], "line 250");
	EXPECT_NE(log.find("line 249\nWARNING 8888 - kNPmsgQueMax discarding messages\n"), std::string::npos);
	EXPECT_EQ(log.find("line 250\n"), std::string::npos) << "the wrapping line is not echoed";

	// The 249 earlier lines are discarded by the wrap, so the drain moves the console on by one
	// line only.
	int before = data->io.hud.console.lineIndex;
	npMsgDrain(data);
	EXPECT_EQ(data->io.hud.console.lineIndex, (before + 1) % kNPconsoleLineMax);
	EXPECT_STREQ(data->io.hud.console.line[data->io.hud.console.lineIndex], "line 250");
	EXPECT_EQ(data->io.message.queIndex, 0);
	EXPECT_EQ(data->io.message.queOverflow, 0);
}

TEST_F(MsgTest, OverLongLineIsCutForQueueAndConsole)
{
	std::string text(300, 'x');
	// A running alphabet in place of one repeated letter lets the comparisons notice text taken
	// from a wrong position.
	for (int i = 0; i < 300; i++) text[i] = (char)('a' + i % 26);
	out.start();
	npPostMsg(data, text.c_str(), 7);
	std::string log = out.stop();
	// The error quotes only the first 30 characters of the long line.
	EXPECT_NE(log.find("err 8889 - kNPmsgLengthMax exceeded: " + text.substr(0, 30) + "\n"),
		std::string::npos);
	// Two separate cuts apply: 255 characters in the queue slot, then 80 in the console line.
	EXPECT_EQ(strlen(data->io.message.que[1]), 255u);
	EXPECT_EQ(std::string(data->io.message.que[1]), text.substr(0, 255));
	npMsgDrain(data);
	const char* line = data->io.hud.console.line[data->io.hud.console.lineIndex];
	EXPECT_EQ(std::string(line), text.substr(0, 80));
}

TEST_F(MsgTest, DatabaseMenuQueuesOnlyConsoleText)
{
	data->io.hud.console.mode = kNPconsoleModeMenu;
	out.start();
	npPostMsg(data, "status", 7);
	npPostMsg(data, "console", 8);
	EXPECT_EQ(out.stop(), "status\nconsole\n");
	// the status line takes no slot, so the drain shows the console text alone
	EXPECT_EQ(data->io.message.queIndex, 1);
	EXPECT_STREQ(data->io.message.que[1], "console");
	int before = data->io.hud.console.lineIndex;
	npMsgDrain(data);
	EXPECT_EQ(data->io.hud.console.lineIndex, (before + 1) % kNPconsoleLineMax);
	EXPECT_STREQ(data->io.hud.console.line[data->io.hud.console.lineIndex], "console");
}

// A slot left over from an earlier frame must not come back when only echoed lines were
// posted while the menu was up.
TEST_F(MsgTest, DatabaseMenuNeverShowsAnOldLineAgain)
{
	out.start();
	npPostMsg(data, "old line", 7);
	// The drain empties the queue, yet the text may still lie in its slot, which is what the
	// second drain must not show.
	npMsgDrain(data);
	data->io.hud.console.mode = kNPconsoleModeMenu;
	int before = data->io.hud.console.lineIndex;
	npPostMsg(data, "menu status", 7);
	npMsgDrain(data);
	out.stop();
	EXPECT_EQ(data->io.hud.console.lineIndex, before);
}

TEST_F(MsgTest, BurstLimitSilencesTheRestOfTheFrame)
{
	// Starts the record at the limit, which saves the test from posting a burst first.
	data->io.msgLimitCount = 6;
	out.start();
	npPostMsg(data, "lost", 1);
	EXPECT_EQ(out.stop(), "");
	EXPECT_EQ(data->io.message.queIndex, 0);
	data->io.msgLimitCount = 0;	// the next frame resets it
	npPostMsg(data, "back", 1);
	EXPECT_EQ(data->io.message.queIndex, 1);
}

TEST_F(MsgTest, DrainAdvancesTheRingModuloForty)
{
	out.start();
	for (int i = 0; i < 45; i++) npPostMsg(data, "x", 7);
	out.stop();
	// The ring holds 40 lines, so 45 posts go round once and end five lines further on: from 0 to
	// 5.
	int before = data->io.hud.console.lineIndex;
	npMsgDrain(data);
	EXPECT_EQ(data->io.hud.console.lineIndex, (before + 45) % 40);
	npMsgDrain(data);	// an empty queue changes nothing
	EXPECT_EQ(data->io.hud.console.lineIndex, (before + 45) % 40);
}

TEST_F(MsgTest, ConcurrentPostsKeepIndicesAndSlotsSound)
{
	out.start();
	std::vector<std::thread> threads;
	// Eight threads with 2000 posts each make 16000, which sends the queue round its 249 slots
	// many times while others are writing.
	for (int t = 0; t < 8; t++) {
		threads.emplace_back([this, t] {
			char text[300];
			for (int i = 0; i < 2000; i++) {
				int len = snprintf(text, sizeof(text), "thread %d post %d ", t, i);
				// some posts are longer than a slot
				if (i % 7 == 0) {
					// Fills up to 280 characters, past the 255 that a slot can hold, so cutting is
					// tested under contention too.
					memset(text + len, 'z', 280 - len);
					text[280] = '\0';
				}
				npPostMsg(data, text, 7);
				// Other threads may be changing the index at this moment, so it is read
				// atomically. Even in the middle of a wrap it must not show 0 or the queue size.
				int index = __atomic_load_n(&data->io.message.queIndex, __ATOMIC_RELAXED);
				ASSERT_GE(index, 1);
				ASSERT_LT(index, kNPmsgQueMax);
			}
		});
	}
	// The plain reads below are valid only after all the threads have finished.
	for (auto& th : threads) th.join();
	out.stop();
	EXPECT_GE(data->io.message.queIndex, 1);
	EXPECT_LT(data->io.message.queIndex, kNPmsgQueMax);
	for (int s = 0; s < kNPmsgQueMax; s++) {
		// The last byte of each slot stays zero, so a slot is a terminated string whichever post
		// wrote it last.
		EXPECT_EQ(data->io.message.que[s][kNPmsgLengthMax], '\0');
		EXPECT_LE(strlen(data->io.message.que[s]), (size_t)kNPmsgLengthMax);
	}
	npMsgDrain(data);
	for (int l = 0; l < kNPconsoleLineMax; l++)
		EXPECT_LE(strlen(data->io.hud.console.line[l]), (size_t)kNPconsoleCharPerLine);
}

// Posts from several threads while the main thread drains: every line reaches the console
// once, whenever the drain happens to run. The posters keep fewer lines waiting than the
// console holds, so each drain's new lines can be read back before the next.
TEST_F(MsgTest, DrainsThatOverlapPostsLoseNone)
{
	const int threadCount = 4, postsEach = 3000, waitingMax = 24;
	std::atomic<int> posted(0), drained(0), finished(0);
	const double giveUp = nposGetTime() + 30.0;
	std::vector<int> seen(threadCount * postsEach, 0);
	out.start();
	std::vector<std::thread> threads;
	for (int t = 0; t < threadCount; t++) {
		threads.emplace_back([&, t] {
			char text[64];
			for (int i = 0; i < postsEach; i++) {
				// a lost line keeps the gap open for good: the posters then give up waiting
				while (posted.load() - drained.load() >= waitingMax && nposGetTime() < giveUp)
					std::this_thread::yield();
				posted++;
				snprintf(text, sizeof(text), "post %d", t * postsEach + i);
				npPostMsg(data, text, 7);
			}
			finished++;
		});
	}
	NPconsole* console = &data->io.hud.console;
	double deadline = nposGetTime() + 120.0;
	for (bool last = false; !last && nposGetTime() < deadline;) {
		last = finished.load() == threadCount;	// one more drain after the last post
		int before = console->lineIndex;
		npMsgDrain(data);
		int added = (console->lineIndex - before + kNPconsoleLineMax) % kNPconsoleLineMax;
		for (int k = 1; k <= added; k++) {
			int number = -1;
			if (sscanf(console->line[(before + k) % kNPconsoleLineMax], "post %d", &number) == 1
					&& number >= 0 && number < threadCount * postsEach)
				seen[number]++;
		}
		drained += added;
	}
	for (auto& th : threads) th.join();
	std::string log = out.stop();
	EXPECT_EQ(log.find("WARNING 8888"), std::string::npos);
	int missing = 0, twice = 0;
	for (int n : seen) {
		missing += n == 0;
		twice += n > 1;
	}
	EXPECT_EQ(missing, 0) << "lines posted during a drain never reached the console";
	EXPECT_EQ(twice, 0);
}

// Lines carry names and values read from files and the network: control characters are
// shown escaped on standard output and in the console, so no text acts on the terminal.
TEST_F(MsgTest, ControlCharactersAreShownEscaped)
{
	const struct { const char* text; const char* shown; } cases[] = {
		{"tag \x1b[31mred", "tag \\e[31mred"},
		{"a\tb\rc\nd", "a\\tb\\rc\\nd"},
		{"bell\x07 del\x7f", "bell\\x07 del\\x7f"},
		{"pause: 1\n", "pause: 1\n"},	// a line end closing the line is the caller's own
		{"plain \xc3\xa9t\xc3\xa9", "plain \xc3\xa9t\xc3\xa9"},	// UTF-8 is left alone
	};
	for (const auto& c : cases) {
		npMsgDrain(data);
		out.start();
		npPostMsg(data, c.text, 7);
		std::string log = out.stop();
		EXPECT_EQ(log, std::string(c.shown) + "\n") << c.shown;
		npMsgDrain(data);
		std::string line = data->io.hud.console.line[data->io.hud.console.lineIndex];
		std::string shown = c.shown;
		if (!shown.empty() && shown.back() == '\n') shown.pop_back();
		EXPECT_EQ(line.substr(0, shown.size()), shown.substr(0, kNPconsoleCharPerLine)) << c.shown;
	}
}

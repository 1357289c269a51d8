// The player: where a load starts, wrapping, a shorter track after a longer one, pausing
// and the pace of one row an interval.
#include "tests/channel/ch_test_support.h"

namespace {

using NPchPlayerTest = NPchTest;

// Track 0 holds set * 10000 + row, so a value names its set and its row.
static std::string RowValue(int set, int row)
{
	// Set 1, row 35 gives "10035". Set and row stay apart while rows are below 10,000, and the
	// values used here are small enough for a float to hold exactly, so the tests can compare with
	// EXPECT_EQ.
	return std::to_string(set * 10000 + row);
}

TEST_F(NPchPlayerTest, HundredRowTrackStartsAtRow35AndWraps)
{
	writeTrack(1, 100, 1, [](int r, int) { return RowValue(1, r); });
	writeMap(1, {{1, 0, "translate_x"}});
	NPnode* node = pin(1);
	loadSet(1);
	startClock();
	std::vector<int> rows;
	// Starting at 35, tick 64 shows row 99, tick 65 row 0 and tick 69 row 4, so 70 ticks cross the
	// end once.
	for (int i = 0; i < 70; i++) {
		rows.push_back(tick());
		EXPECT_EQ(node->translate.x, (float)(10000 + rows.back())) << "tick " << i;
	}
	ASSERT_EQ(rows[0], 35);	// 65,535 mod 100
	for (size_t i = 1; i < rows.size(); i++) EXPECT_EQ(rows[i], (rows[i - 1] + 1) % 100);
	EXPECT_EQ(rows[64], 99);
	EXPECT_EQ(rows[65], 0);
}

TEST_F(NPchPlayerTest, ShorterTrackAfterALongerOnePlaysOnlyItsOwnRows)
{
	writeTrack(1, 1000, 1, [](int r, int) { return RowValue(1, r); });
	writeMap(1, {{1, 0, "translate_x"}});
	writeTrack(2, 100, 1, [](int r, int) { return RowValue(2, r); });
	writeMap(2, {{1, 0, "translate_x"}});
	NPnode* node = pin(1);
	loadSet(1);
	startClock();
	// These ticks show rows 535 to 539 (65,535 mod 1000 = 535), so a row kept unwrapped across the
	// next load would lie past the second track.
	for (int i = 0; i < 5; i++) tick();
	loadSet(2);
	startClock();
	std::vector<int> seen(100, 0);
	// 250 consecutive rows are two laps of 100 and 50 more, so each row comes at least twice
	// wherever play starts. The ASSERT_LT has to precede seen[row]++, which would otherwise index
	// past the vector.
	for (int i = 0; i < 250; i++) {
		int row = tick();
		ASSERT_LT(row, 100) << "a row past the 100 the second track has, tick " << i;
		EXPECT_EQ(node->translate.x, (float)(20000 + row));
		seen[row]++;
	}
	for (int r = 0; r < 100; r++) EXPECT_GE(seen[r], 2) << "row " << r;
}

TEST_F(NPchPlayerTest, PauseHoldsTheRowAndResumingPlaysTheNextRowAnIntervalLater)
{
	writeTrack(1, 100, 1, [](int r, int) { return RowValue(1, r); });
	writeMap(1, {{1, 0, "translate_x"}});
	NPnode* node = pin(1);
	loadSet(1);
	startClock();
	for (int i = 0; i < 3; i++) tick();
	int held = data->io.ch.readIndex;
	EXPECT_EQ(npChTogglePauseAt(data, clock), 1);
	// A marker outside the track's 10000 to 10099: writing even the held row 37 again would
	// replace it.
	node->translate.x = -1.0f;
	for (int i = 0; i < 20; i++) EXPECT_EQ(tick(), held);
	EXPECT_EQ(node->translate.x, -1.0f) << "a paused player wrote a field";

	// twenty intervals later: resuming must not play the missed rows one a frame
	int64_t resumed = clock;
	EXPECT_EQ(npChTogglePauseAt(data, resumed), 0);
	// Resuming begins a fresh interval: half of it still shows row 37, the whole of it row 38.
	npChTickAt(data, resumed + kNPchIntervalMs / 2);
	EXPECT_EQ(data->io.ch.readIndex, held);
	npChTickAt(data, resumed + kNPchIntervalMs);
	EXPECT_EQ(data->io.ch.readIndex, held + 1);
	npChTickAt(data, resumed + kNPchIntervalMs + 10);
	EXPECT_EQ(data->io.ch.readIndex, held + 1) << "caught up a missed row";
	EXPECT_EQ(node->translate.x, (float)(10000 + held + 1));
}

TEST_F(NPchPlayerTest, AFrameLateByManyIntervalsPlaysOneRow)
{
	writeTrack(1, 100, 1, [](int r, int) { return RowValue(1, r); });
	writeMap(1, {{1, 0, "translate_x"}});
	pin(1);
	loadSet(1);
	startClock();
	EXPECT_EQ(tick(), 35);
	// One call plays one row however late it is. The second call at the same time plays another,
	// so lateness is not dropped here as it is after a pause.
	npChTickAt(data, clock + 10 * kNPchIntervalMs);
	EXPECT_EQ(data->io.ch.readIndex, 36);
	npChTickAt(data, clock + 10 * kNPchIntervalMs);
	EXPECT_EQ(data->io.ch.readIndex, 37);
}

TEST_F(NPchPlayerTest, NothingPlaysUntilANodeIsBound)
{
	writeTrack(1, 100, 1, [](int r, int) { return RowValue(1, r); });
	writeMap(1, {{1, 0, "translate_x"}});
	// Channel 0 is not in the map, so no binding is made. loadSet has waited for the loader, so
	// the row stays put for want of a binding, not of data.
	pin(0);
	loadSet(1);
	for (int i = 0; i < 10; i++) EXPECT_EQ(tick(), kNPchRowMax - 1);
	EXPECT_EQ(bindings(), 0);
}

TEST_F(NPchPlayerTest, ABindingToATrackTheFileLacksWritesNothing)
{
	writeTrack(1, 10, 2, [](int r, int k) { return std::to_string(k * 100 + r); });
	// The file has tracks 0 and 1, so 2 is one past the end and -1 below the start. The valid
	// binding proves a row was played: 65,535 mod 10 = 5 gives 105.
	writeMap(1, {{1, 1, "translate_x"}, {1, 2, "translate_y"}, {1, -1, "translate_z"}});
	NPnode* node = pin(1);
	node->translate.y = 7.0f;
	node->translate.z = 8.0f;
	loadSet(1);
	startClock();
	int row = tick();
	EXPECT_EQ(node->translate.x, (float)(100 + row));
	EXPECT_EQ(node->translate.y, 7.0f);
	EXPECT_EQ(node->translate.z, 8.0f);
}

}	// namespace

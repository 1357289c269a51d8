// The channel map file: its header check, odd lines, the index by channel and the channel
// steps, replacing the map on a second load, and saving it safely.
#include <sys/stat.h>
#include <fstream>
#include <sstream>
#include "core/command.h"
#include "tests/channel/ch_test_support.h"

namespace {

using NPchMapTest = NPchTest;

static std::string ReadFile(const std::string& path)
{
	return npTestReadFile(path);
}

static bool Exists(const std::string& path)
{
	// stat also succeeds for a folder, so a true result means that something has this name, not
	// that it is a regular file.
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

// A good map of two entries is loaded first, so that each refused file has something to leave in
// place. A refused load returns -1 rather than a count, and the earlier entries stay readable.
TEST_F(NPchMapTest, HeaderOfOtherThanSevenColumnsKeepsTheMapHeld)
{
	std::string good = writeMap(1, {{3, 1, "rotate_x"}, {4, 2, "scale_x"}});
	std::string log = quiet([&] { EXPECT_EQ(npLoadChMap(good.c_str(), data), 2); });
	EXPECT_NE(log.find("npLoadChMap " + good), std::string::npos);
	EXPECT_NE(log.find("token rotate_x"), std::string::npos);
	EXPECT_NE(log.find("Mapped track offset 2 to attribute scale_x"), std::string::npos);
	// In turn: a header of six names, one of eight, an empty file, and one of line breaks alone.
	// The second has a row of seven fields, so it is the header's width that decides, not the
	// row's.
	for (const char* text : {
			 "id,channel_id,track,attribute,track_table_id,record_id\n1,9,1,rotate_y,0,0,1\n",
			 "id,channel_id,track,attribute,track_table_id,ch_map_table_id,record_id,extra\n"
			 "1,9,1,rotate_y,0,0,1\n",
			 "", "\n\n"}) {
		std::string bad = write("bad.csv", text);
		log = quiet([&] { EXPECT_EQ(npLoadChMap(bad.c_str(), data), -1); });
		EXPECT_EQ(npTestCount(log, "err 4588 - Invalid ZorqChMap file"), 1) << text;
		ASSERT_EQ(npChMapCount(data), 2) << text;
		// The refused rows name channel 9, so a 3 here shows that the entry still comes from the
		// good map.
		EXPECT_EQ(npChMapEntryAt(0, data)->channel_id, 3);
	}
}

TEST_F(NPchMapTest, ShortLinesQuotesAndUnknownNames)
{
	std::string path = write("odd.csv",
		"id,channel_id,track,attribute,track_table_id,ch_map_table_id,record_id\r\n"
		"1,5,2,\"rotate_x\",0,0,1\r\n"
		"2,5\r\n"	// no track: skipped
		"\r\n"
		"3,5,1\r\n"	// no attribute: an empty one, which binds nothing
		"4,5,0,colour_r,0,0,4\r\n"
		"5,6,'3',hide\r\n");
	// Six lines follow the header. Rows 1, 3, 4 and 5 are kept, row 2 is the one the warning
	// counts, and the blank line is in neither number.
	std::string log = quiet([&] { EXPECT_EQ(npLoadChMap(path.c_str(), data), 4); });
	EXPECT_EQ(npTestCount(log, "warn 7668 - 1 channel map lines without a track skipped"), 1);
	const NPchMapEntry* e = npChMapEntryAt(0, data);
	EXPECT_STREQ(e->attribute, "rotate_x");
	EXPECT_EQ(e->track, 2);
	EXPECT_EQ(e->form, kNPchFormFloat);
	EXPECT_STREQ(npChMapEntryAt(1, data)->attribute, "");
	// A skipped line leaves no gap: index 3 is the row with id 5. Its track was written '3', so
	// single quotes are taken off as well.
	EXPECT_EQ(npChMapEntryAt(3, data)->track, 3);
	EXPECT_EQ(npChMapEntryAt(3, data)->form, kNPchFormByte);

	// three nodes of channel 5: each unknown name is reported once, not once a node
	NPnode* a = pin(5);
	pin(5);
	pin(5);
	log = quiet([&] { npChSyncMap(data); });
	EXPECT_EQ(npTestCount(log, "unknown property ''"), 1) << log;
	EXPECT_EQ(npTestCount(log, "unknown property 'colour_r'"), 1) << log;
	// Each of the three nodes binds rotate_x alone: the empty name and colour_r bind nothing, and
	// hide belongs to channel 6, which has no node here.
	EXPECT_EQ(bindings(), 3);
	log = quiet([&] { npChSubscribeNode(a, data); });
	EXPECT_EQ(npTestCount(log, "unknown property"), 0) << "reported again";
}

// A map may name one unknown property in a thousand rows, over several channels: the
// name is reported once, with how many rows it is in, and the names are shown escaped.
TEST_F(NPchMapTest, AnUnknownNameIsReportedOnceForTheWholeMap)
{
	std::string text = "id,channel_id,track,attribute,track_table_id,ch_map_table_id,record_id\n";
	// i % 3 spreads the 1017 rows over channels 5, 6 and 7, 339 rows each. With the two rows added
	// below, the load returns 1019.
	for (int i = 0; i < 1017; i++) text += std::to_string(i + 1) + "," + std::to_string(5 + i % 3) + ",1,colour_q,0,0,1\n";
	text += "2000,5,2,\"\x1b[31mred\",0,0,1\n";
	text += "2001,6,1,rotate_x,0,0,1\n";
	std::string path = write("many.csv", text);
	std::string log = quiet([&] { EXPECT_EQ(npLoadChMap(path.c_str(), data), 1019); });
	EXPECT_EQ(log.find("\x1b"), std::string::npos) << "an escape sequence reached the terminal";
	EXPECT_NE(log.find("attribute \\e[31mred\n"), std::string::npos);
	// One node on each channel, so the sync meets colour_q by way of three channels and must still
	// report it once.
	pin(5);
	pin(6);
	pin(7);
	log = quiet([&] { npChSyncMap(data); });
	EXPECT_EQ(npTestCount(log, "unknown property 'colour_q'\n"), 1) << log.substr(0, 3000);
	// The number is of map rows holding the name, summed over the channels, not of nodes or of one
	// channel's rows.
	EXPECT_EQ(npTestCount(log, "warn 7669 - channel map: property 'colour_q' is unknown in 1017 rows, reported once\n"), 1);
	EXPECT_EQ(npTestCount(log, "unknown property '\\e[31mred'\n"), 1) << log.substr(0, 3000);
	EXPECT_EQ(log.find("\x1b"), std::string::npos);
}

TEST_F(NPchMapTest, ChannelStepsFollowTheIndex)
{
	struct Case {
		int from;
		int after;
		int before;
	};
	// an empty map: every step gives 0
	EXPECT_EQ(npChGetChannelAfter(0, data), 0);
	EXPECT_EQ(npChGetChannelBefore(0, data), 0);
	std::string path = writeMap(1, {{7, 0, "ratio"}, {3, 0, "ratio"}, {12, 0, "ratio"},
		{3, 1, "hide"}, {7, 2, "topo"}});
	quiet([&] { npLoadChMap(path.c_str(), data); });
	// Each case is {from, after, before}, over channels 3, 7 and 12. A start that is not in the
	// map steps to its neighbours: 5 gives 7 and 3. Past either end the step gives 0, except that
	// stepping back from 0 gives the last channel, 12.
	const Case cases[] = {
		{0, 3, 12}, {1, 3, 0}, {3, 7, 0}, {5, 7, 3}, {7, 12, 3}, {12, 0, 7}, {40, 0, 12},
		{-2, 3, 0},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(npChGetChannelAfter(c.from, data), c.after) << c.from;
		EXPECT_EQ(npChGetChannelBefore(c.from, data), c.before) << c.from;
	}
	NPchMapTable* map = data->io.ch.map;
	int first, end;
	npChMapFind(map, 7, &first, &end);
	ASSERT_EQ(end - first, 2);
	// order holds positions in the file: channel 7 is in the first and the fifth row, so 0 comes
	// before 4.
	EXPECT_EQ(map->order[first], 0);	// file order within a channel
	EXPECT_EQ(map->order[first + 1], 4);
	npChMapFind(map, 4, &first, &end);
	// Channel 4 falls between 3 and 7 but has no rows, so its range is empty.
	EXPECT_EQ(end - first, 0);
}

TEST_F(NPchMapTest, LoadingTheSameSetTwiceBindsOnce)
{
	writeTrack(1, 10, 3, [](int r, int k) { return std::to_string(r + k); });
	writeMap(1, {{1, 0, "translate_x"}, {1, 1, "color_index"}, {1, 2, "hide"}});
	pin(1);
	pin(1);
	loadSet(1);
	// Three map entries for each of two nodes of channel 1 make 6 bindings.
	EXPECT_EQ(bindings(), 6);
	loadSet(1);
	EXPECT_EQ(npChMapCount(data), 3);
	// Had the second load added to the first, there would be 6 entries and 12 bindings.
	EXPECT_EQ(bindings(), 6);
}

TEST_F(NPchMapTest, AnEmptyMapIsNotSavedOverTheFile)
{
	std::string path = dir + "/zorqchmap0001.csv";
	write("zorqchmap0001.csv", "keep me\n");
	std::string log = quiet([&] { EXPECT_EQ(npChSaveMap(data->io.file.csvPath, data), -1); });
	EXPECT_EQ(npTestCount(log, "warn 7661 - channel map is empty, nothing saved"), 1);
	// The old text survives only if the refusal comes before the file is opened for writing or
	// replaced.
	EXPECT_EQ(ReadFile(path), "keep me\n");
}

TEST_F(NPchMapTest, SavedMapReadsBackAndLeavesNoTemporaryFile)
{
	// The third column is headed track_id here and the file still loads, while the save writes
	// that heading as track.
	std::string source = write("in.csv",
		"id,channel_id,track_id,attribute,track_table_id,ch_map_table_id,record_id\n"
		"9,2,4,scale_z,1,1,9\n"
		"8,1,0,color_a,1,1,8\n");
	quiet([&] { npLoadChMap(source.c_str(), data); });
	// no trailing slash on the folder: the file still lands inside it
	EXPECT_EQ(npChSaveMap(dir.c_str(), data), 0);
	std::string path = dir + "/zorqchmap0001.csv";
	// Rows keep their file order, channel 2 before channel 1. The ids 9 and 8 are not kept: id and
	// record_id are numbered again from 1, and both table columns are written as 0.
	EXPECT_EQ(ReadFile(path),
		"id,channel_id,track,attribute,track_table_id,ch_map_table_id,record_id\n"
		"1,2,4,scale_z,0,0,1\n"
		"2,1,0,color_a,0,0,2\n");
	EXPECT_FALSE(Exists(path + ".tmp"));
	quiet([&] { EXPECT_EQ(npLoadChMap(path.c_str(), data), 2); });
	EXPECT_EQ(npChMapEntryAt(0, data)->track, 4);

	// a save that cannot be written leaves the file there as it was
	std::string before = ReadFile(path);
	// A folder in the temporary file's place cannot be opened for writing, which forces the save
	// to fail before it reaches the real file.
	ASSERT_EQ(mkdir((path + ".tmp").c_str(), 0700), 0);
	std::string log = quiet([&] { EXPECT_EQ(npChSaveMap(dir.c_str(), data), -1); });
	EXPECT_NE(log.find("warn 7888"), std::string::npos) << log;
	EXPECT_EQ(ReadFile(path), before);
	// The folder is still empty, as rmdir needs, so the name is free again.
	rmdir((path + ".tmp").c_str());
}

TEST_F(NPchMapTest, LinesPastTheLimitAreCountedOnce)
{
	std::string text = "id,channel_id,track,attribute,track_table_id,ch_map_table_id,record_id\n";
	// The rows are all alike and still count one by one. Five more than the limit give a return
	// value of kNPchMapMax and 5 lines ignored.
	for (int i = 0; i < kNPchMapMax + 5; i++) text += "1,1,0,ratio,0,0,1\n";
	std::string path = write("big.csv", text);
	std::string log = quiet([&] { EXPECT_EQ(npLoadChMap(path.c_str(), data), kNPchMapMax); });
	EXPECT_EQ(npTestCount(log, "warn 7664"), 1);
	EXPECT_NE(log.find("5 lines ignored"), std::string::npos);
}

}	// namespace

// Shift+P saves the channel map and says where; with nothing to save only the refusal shows.
TEST_F(NPchMapTest, TheSaveKeySaysWhereTheMapWent)
{
	// No map has been loaded in this test yet, so the first key press must be refused, without the
	// line that reports a save.
	std::string log = quiet([&] {
		data->io.key.shift = 1;
		npCtrlCommand(kNPcmdChannel, data);
	});
	EXPECT_NE(log.find("warn 7661"), std::string::npos) << log;
	EXPECT_EQ(log.find("Saved the channel map"), std::string::npos) << log;
	std::string source = write("in.csv",
		"id,channel_id,track_id,attribute,track_table_id,ch_map_table_id,record_id\n"
		"9,2,4,scale_z,1,1,9\n");
	quiet([&] { npLoadChMap(source.c_str(), data); });
	log = quiet([&] {
		data->io.key.shift = 1;
		npCtrlCommand(kNPcmdChannel, data);
		// Shift is let go again, so that it does not stay held in the shared key state.
		data->io.key.shift = 0;
	});
	std::string folder = data->io.file.csvPath;
	// The expected path gets a slash only where the folder lacks one; an empty folder stays empty,
	// since a slash alone would name the root.
	if (!folder.empty() && folder.back() != '/') folder += "/";
	EXPECT_NE(log.find("Saved the channel map to " + folder + "zorqchmap0001.csv\n"),
		std::string::npos) << log;
	EXPECT_TRUE(Exists(folder + "zorqchmap0001.csv"));
}

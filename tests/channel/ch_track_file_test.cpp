// Track files: line rules, rows longer than any fixed buffer, the header limit, a missing
// file, buffers kept across loads, and a long track streamed round and round.
#include "tests/channel/ch_test_support.h"

namespace {

using NPchTrackTest = NPchTest;

std::vector<std::string> ReadLines(const std::string& text)
{
	FILE* f = fmemopen((void*)text.data(), text.size(), "rb");
	NPchLineReader reader;
	npChLineReaderInit(&reader, f);
	std::vector<std::string> lines;
	char* line;
	int length;
	while (npChReadLine(&reader, &line, &length)) lines.push_back(std::string(line, (size_t)length));
	npChLineReaderFree(&reader);
	fclose(f);
	return lines;
}

TEST_F(NPchTrackTest, LineRules)
{
	struct Case {
		std::string text;
		std::vector<std::string> lines;
	};
	std::string wide(30000, 'x');
	const Case cases[] = {
		{"a\nb\n", {"a", "b"}},
		{"a\r\nb\rc\n", {"a", "b", "c"}},
		{"\n\n\r\na\n\n", {"a"}},
		{"x\"y'z\"\n", {"xyz"}},
		{"a\nlast", {"a"}},	// a last line without a line break is not read
		{"\"\"\n'\n", {}},	// only quotes: empty once they are gone
		{wide + "\n" + wide + "y\n", {wide, wide + "y"}},
	};
	for (const Case& c : cases) EXPECT_EQ(ReadLines(c.text), c.lines) << c.text.substr(0, 40);
}

TEST_F(NPchTrackTest, ARowLongerThanTenThousandCharactersIsOneRow)
{
	// 1,000 tracks of 14 characters: 15,000 characters a row
	writeTrack(1, 3, kNPchTrackMax, [](int r, int k) {
		char v[32];
		snprintf(v, sizeof(v), "%06d.%06d", r, k);
		return std::string(v);
	});
	writeMap(1, {{1, kNPchTrackMax - 1, "translate_x"}, {1, 0, "translate_y"}});
	NPnode* node = pin(1);
	loadSet(1);
	NPchStore* store = data->io.ch.store;
	EXPECT_EQ(store->trackCount, kNPchTrackMax);
	EXPECT_EQ(store->dataSize, 3) << "pieces of a long row were read as rows";
	EXPECT_STREQ(store->header[kNPchTrackMax - 1], "t999");
	startClock();
	int row = tick();	// 65,535 mod 3 = 0
	EXPECT_EQ(row, 0);
	EXPECT_FLOAT_EQ(node->translate.x, 0.000999f);
	row = tick();
	EXPECT_FLOAT_EQ(node->translate.x, 1.000999f);
	EXPECT_FLOAT_EQ(node->translate.y, 1.0f);
}

TEST_F(NPchTrackTest, NamesPastTheTrackLimitAreIgnoredWithOneWarning)
{
	writeTrack(1, 2, kNPchTrackMax + 3, [](int r, int k) { return std::to_string(k); });
	writeMap(1, {{1, 0, "ratio"}});
	std::string log = loadSet(1);
	EXPECT_EQ(data->io.ch.store->trackCount, kNPchTrackMax);
	EXPECT_EQ(data->io.ch.store->header[kNPchTrackMax], nullptr);
	EXPECT_EQ(npTestCount(log, "warn 7665 - 3 track names past the first 1000 ignored"), 1) << log;
}

TEST_F(NPchTrackTest, AMissingTrackFileStartsNothingAndLeavesTheSetPlaying)
{
	writeTrack(1, 30, 1, [](int r, int) { return std::to_string(r); });
	writeMap(1, {{1, 0, "translate_x"}});
	writeMap(2, {{1, 0, "translate_x"}});	// set 2 has a map but no track file
	NPnode* node = pin(1);
	loadSet(1);
	startClock();
	tick();
	std::string log = loadSet(2, false);
	EXPECT_NE(log.find("warn 7888 - could not open file: " + dir + "/zorqch0002.csv"),
		std::string::npos) << log;
	EXPECT_EQ(npChLoaderAlive(data->io.ch.loader), 0) << "a loader waits for a file that never came";
	startClock();
	int before = data->io.ch.readIndex;
	int row = tick();
	EXPECT_EQ(row, (before + 1) % 30);
	EXPECT_EQ(node->translate.x, (float)row);
}

TEST_F(NPchTrackTest, BuffersAreMadeOnceAndKeptAcrossLoads)
{
	writeTrack(1, 10, 4, [](int r, int k) { return std::to_string(r); });
	writeMap(1, {{1, 0, "ratio"}});
	writeTrack(2, 10, 2, [](int r, int k) { return std::to_string(r); });
	writeMap(2, {{1, 0, "ratio"}});
	loadSet(1);
	NPchStore* store = data->io.ch.store;
	float* floats[4];
	for (int k = 0; k < 4; k++) floats[k] = store->floats[k];
	loadSet(2);
	loadSet(1);
	for (int k = 0; k < 4; k++) EXPECT_EQ(store->floats[k], floats[k]) << "track " << k;
	EXPECT_EQ(store->allocated, 4);
}

TEST_F(NPchTrackTest, ALongTrackStreamsRoundAndRoundInOrder)
{
	const int rows = kNPchRowMax + 100;
	writeTrack(1, rows, 1, [](int r, int) { return std::to_string(r); });
	writeMap(1, {{1, 0, "translate_x"}});
	NPnode* node = pin(1);
	NPstdoutCapture out;
	out.start();
	data->io.ch.setNumber = 1;
	npChLoadSet(data);
	// The player plays in bursts and then lets the loader catch up: the loader waits
	// while the next row to fill is the one shown, so once it has caught up every other
	// row of the store holds the track, and a burst never runs past what was read.
	NPchStore* store = data->io.ch.store;
	auto caughtUp = [&] {
		return npTestWaitUntil([&] {
			return __atomic_load_n(&store->writeIndex, __ATOMIC_ACQUIRE) == data->io.ch.readIndex;
		});
	};
	startClock();
	int previous = -1;
	int shown = 0, wrapped = 0;
	while (shown < rows + 300) {
		ASSERT_TRUE(caughtUp()) << "after " << shown << " rows";
		for (int burst = 0; burst < 1000; burst++) {
			int before = data->io.ch.readIndex;
			if (tick() == before) break;
			int value = (int)node->translate.x;
			if (previous >= 0) {
				if (value == 0) {
					EXPECT_EQ(previous, rows - 1) << "the file started again early";
					wrapped++;
				} else {
					ASSERT_EQ(value, previous + 1) << "after " << shown << " rows";
				}
			}
			previous = value;
			shown++;
		}
	}
	npChLoaderStop(data->io.ch.loader);
	std::string log = out.stop();
	EXPECT_EQ(wrapped, 1);
	EXPECT_GE(npTestCount(log, "LOOPING AT END OF TRACK"), 1) << log.substr(0, 3000);
}

// A track of a full store's length streams for ever: only the stop ends its thread, and the
// stop returns once the thread has been joined. A new load joins the thread of the last one.
TEST_F(NPchTrackTest, StopJoinsTheNamedLoaderThread)
{
	writeTrack(1, kNPchRowMax + 100, 1, [](int r, int) { return std::to_string(r); });
	writeMap(1, {{1, 0, "translate_x"}});
	writeTrack(2, 10, 1, [](int r, int) { return std::to_string(r); });
	writeMap(2, {{1, 0, "translate_x"}});
	loadSet(2);	// a short track: its thread ends by itself
	EXPECT_TRUE(npTestThreadsGone("zorq-chload"));
	loadSet(1, false);
	EXPECT_TRUE(npTestWaitUntil([] { return npTestThreadsNamed("zorq-chload") == 1; }));
	EXPECT_EQ(npChLoaderAlive(data->io.ch.loader), 1);
	NPstdoutCapture out;
	out.start();
	npChLoaderStop(data->io.ch.loader);
	std::string log = out.stop();
	EXPECT_EQ(npChLoaderAlive(data->io.ch.loader), 0) << "the stop returned before the thread ended";
	EXPECT_TRUE(npTestThreadsGone("zorq-chload"));
	EXPECT_EQ(npTestCount(log, "..npCircularBufferLoadLoop exit"), 1) << log;
}

}	// namespace

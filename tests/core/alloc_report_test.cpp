// The readable out-of-memory line: what could not be had and how much.
#include <gtest/gtest.h>
#include <string>
#include "tests/support.h"

namespace {

TEST(AllocReport, SizesReadAsPeopleWriteThem)
{
	struct Case { long long size; const char* text; } cases[] = {
		{0, "0 bytes"}, {1023, "1023 bytes"}, {1024, "1.0 KB"}, {1536, "1.5 KB"},
		{8388608, "8.0 MB"}, {3LL << 30, "3.0 GB"}, {5LL << 40, "5.0 TB"}, {5000LL << 40, "5000.0 TB"}};
	for (const Case& c : cases) {
		char out[32];
		npFormatByteSize(c.size, out, (int)sizeof(out));
		EXPECT_STREQ(out, c.text) << c.size;
	}
}

TEST(AllocReport, OneLineNamesWhatAndHowMuch)
{
	NPdata* data = npTestData(true);
	NPstdoutCapture out;
	out.start();
	npPostMsgAllocFailed(data, 8388608, "the table reading blocks");
	npPostMsgAllocFailed(data, 100);
	std::string text = out.stop();
	EXPECT_EQ(text,
		"err 1010 - malloc failed default\n"
		"err 1010 - malloc failed at size: 8388608\n"
		"err 5934 - out of memory: 8.0 MB (8388608 bytes) for the table reading blocks\n"
		"err 1010 - malloc failed default\n"
		"err 1010 - malloc failed at size: 100\n");
	npTestFree(data);
}

// A caller whose own message takes the place of a line picks the others; the chosen ones
// keep their order and nothing else is written.
TEST(AllocReport, ChosenLinesOnly)
{
	struct Case { int lines; const char* what; const char* text; } cases[] = {
		{kNPallocNamed, "the load result", "err 5934 - out of memory: 96 bytes for the load result\n"},
		{kNPallocDefault | kNPallocNamed, "the load result",
			"err 1010 - malloc failed default\nerr 5934 - out of memory: 96 bytes for the load result\n"},
		{kNPallocAtSize, "ignored without its line", "err 1010 - malloc failed at size: 96\n"},
		{kNPallocNamed, nullptr, ""},
		{kNPallocAll, nullptr, "err 1010 - malloc failed default\nerr 1010 - malloc failed at size: 96\n"},
	};
	NPdata* data = npTestData(true);
	for (const Case& c : cases) {
		NPstdoutCapture out;
		out.start();
		npPostMsgAllocFailed(data, 96, c.what, c.lines);
		EXPECT_EQ(out.stop(), c.text) << c.lines;
	}
	npTestFree(data);
}

}  // namespace

// Finding a row's end: every kind of break at every place in a word, and a scan that stops
// at the break whatever follows it.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <string>
#include "data/line_break.h"

TEST(LineBreak, FirstBreakAtEveryOffset)
{
	// the scan goes a word at a time: breaks before, inside and after the first aligned
	// word, from every start, each kind alone and one behind the other
	alignas(8) char text[96];
	for (const char* kind : {"\n", "\r", "\r\n", "\n\r"}) {
		for (int start = 0; start < 16; start++) {
			for (int at = start; at < 80; at++) {
				memset(text, 'x', sizeof(text));
				memcpy(text + at, kind, strlen(kind));
				text[85] = '\n';	// a later break that must not be the one found
				ASSERT_EQ(npFindLineBreak(text + start, text + 90) - text, at)
					<< "kind " << (int)kind[0] << " start " << start << " at " << at;
				// the limit ends the scan where no break comes first
				ASSERT_EQ(npFindLineBreak(text + start, text + at) - text, at);
			}
		}
	}
	std::string bytes;
	for (int c = 0; c < 256; c++) if (c != '\n' && c != '\r') bytes += (char)c;
	EXPECT_EQ(npFindLineBreak(bytes.data(), bytes.data() + bytes.size()), bytes.data() + bytes.size())
		<< "only the two break characters end a row";
	EXPECT_EQ(npFindLineBreak(bytes.data(), bytes.data()), bytes.data());
}

// A row's end costs the row's length, whatever the breaks: with carriage returns alone the
// scan must not first look for a line feed through the rest of the chunk. Here the page
// after the row cannot be read at all, so looking past the break is a crash.
TEST(LineBreak, ScanStopsAtTheRowsOwnBreak)
{
	long page = sysconf(_SC_PAGESIZE);
	char* map = (char*)mmap(nullptr, (size_t)page * 2, PROT_READ | PROT_WRITE,
		MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	ASSERT_NE(map, MAP_FAILED);
	ASSERT_EQ(mprotect(map + page, (size_t)page, PROT_NONE), 0);
	const std::string row = "10,5,10,0,0,0,0,0,0,1.000000,420";
	for (const char* kind : {"\r", "\n"}) {
		for (int tail = 0; tail < 9; tail++) {
			// the break lands on each of the last bytes before the guard page
			char* start = map + page - (long)row.size() - 1 - tail;
			memset(map, 'x', (size_t)page);
			memcpy(start, row.data(), row.size());
			start[row.size()] = kind[0];
			// the chunk goes on past the page, as a chunk of many rows does
			EXPECT_EXIT(
				{
					const char* end = npFindLineBreak(start, map + 2 * page);
					_exit(end == start + row.size() ? 0 : 1);
				},
				::testing::ExitedWithCode(0), "")
				<< "kind " << (int)kind[0] << " tail " << tail;
		}
	}
	munmap(map, (size_t)page * 2);
}

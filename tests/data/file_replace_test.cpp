// What saves that never finished leave behind: the program's start-up removes the stale
// temporary files from the folders it writes, and leaves everything else.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <string>
#include "tests/support.h"
#include "data/file_replace.h"

namespace {

void npTestWriteAged(const std::string& path, const std::string& text, double ageSeconds)
{
	FILE* f = fopen(path.c_str(), "w");
	ASSERT_NE(f, nullptr) << path;
	fputs(text.c_str(), f);
	fclose(f);
	struct timeval times[2];
	gettimeofday(&times[0], nullptr);
	times[0].tv_sec -= (time_t)ageSeconds;
	times[1] = times[0];
	ASSERT_EQ(utimes(path.c_str(), times), 0);
}

bool npTestExists(const std::string& path)
{
	return access(path.c_str(), F_OK) == 0;
}

}	// namespace

TEST(NPreplaceStale, StartUpRemovesWhatKilledSavesLeft)
{
	std::string dir = npTestTempDir() + "/";
	const struct { const char* name; double age; bool removed; } cases[] = {
		{"stagenode.csv.part", 3600, true},	// a save killed an hour ago
		{"zorqglobals.csv.part", kNPreplaceStaleSeconds + 5, true},
		{"busy.csv.part", 0, false},	// another copy of the program may be writing it
		{"stagenode.csv", 3600, false},
		{"notes.partial", 3600, false},
		{".part", 3600, false},	// a name that is only the suffix
	};
	for (const auto& c : cases) npTestWriteAged(dir + c.name, "id,np_node_id\n1,2\n", c.age);
	ASSERT_EQ(mkdir((dir + "folder.part").c_str(), 0700), 0);
	std::string log;
	NPdata* data = npTestDataIn(dir, true, &log);
	for (const auto& c : cases) {
		EXPECT_EQ(npTestExists(dir + c.name), !c.removed) << c.name;
		EXPECT_EQ(log.find("warn 6125 - removed 18 bytes an unfinished save left: " + dir + c.name + "\n")
			!= std::string::npos, c.removed) << c.name << "\n" << log;
	}
	EXPECT_TRUE(npTestExists(dir + "folder.part"));	// folders are never removed
	npTestFree(data);

	// the pictures' folder too
	std::string images = npTestTempDir() + "/";
	npTestWriteAged(images + "zorq260101120000.jpg.part", "", 3600);
	npTestWriteAged(images + "stage.tiff.part", "", 3600);
	data = npTestData();
	NPstdoutCapture out;
	out.start();
	EXPECT_EQ(npReplaceRemoveStale(images.c_str(), data), 2);
	out.stop();
	EXPECT_FALSE(npTestExists(images + "stage.tiff.part"));
	npTestFree(data);
	npTestRemoveTree(dir);
	npTestRemoveTree(images);
}

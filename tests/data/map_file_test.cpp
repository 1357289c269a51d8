// The globals file: written at the first start and read at every start after, rows read by
// their item's own type tag and kept in range, strings that round-trip, a password that
// stays out of the log, and files read by loading workers applied by the frame.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <cmath>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>
#include "tests/support.h"
#include "tests/data/csv_test_support.h"
#include "data/file_load.h"
#include "data/map.h"
#include "data/map_file.h"

namespace {

std::string npGlobalsRow(int row, const char* element, const char* tag, const std::string& value)
{
	char head[256];
	// Only the fixed part goes through the buffer, and it ends with the opening quote of the
	// value. The value is joined on as a string, so it may be thousands of characters long or hold
	// a zero byte. It is not escaped: a quote in it would end the field early.
	snprintf(head, sizeof(head), "%d,\"np_gl\",1,\"%s\",\"%s\",0,\"\",\"\",\"", row, element, tag);
	return head + value + "\"\n";
}

const char kHeader[] = "np_globals_id,map_path,item_id,element,type,permisions,name,desc,value\n";

// Returns nothing because ASSERT needs a void function. Binary mode and the explicit length keep
// carriage returns and zero bytes as the case gives them.
void npWriteText(const std::string& path, const std::string& text)
{
	FILE* f = fopen(path.c_str(), "wb");
	ASSERT_NE(f, nullptr) << path;
	fwrite(text.data(), 1, text.size(), f);
	fclose(f);
}

class MapFileTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		dir = npTestTempDir() + "/";
		data = npTestDataIn(dir, true, &startupLog);
	}
	void TearDown() override { npTestFree(data); }
	// Reads `rows` as a globals file on the main thread; returns the log.
	std::string read(const std::string& rows, int* status = nullptr)
	{
		// One name serves for all calls, and each call overwrites the file of the one before. The
		// log is the return value, so the status goes out through the pointer when a test wants
		// it.
		std::string path = dir + "case.csv";
		npWriteText(path, kHeader + rows);
		NPstdoutCapture out;
		out.start();
		int s = npReadMapFileStatus(path.c_str(), data);
		if (status) *status = s;
		return out.stop();
	}
	NPdata* data = nullptr;
	std::string dir, startupLog;
};

}  // namespace

TEST(GlobalsStartup, FirstStartSavesTheRowsAndTheNextLoadsThem)
{
	std::string dir = npTestTempDir() + "/";
	std::string path = dir + "zorqglobals.csv";
	std::string log;
	NPdata* data = npTestDataIn(dir, true, &log);
	EXPECT_NE(log.find("Saved " + path + "\n\n"), std::string::npos) << log;
	EXPECT_EQ(log.find("Loaded "), std::string::npos) << log;
	npTestFree(data);

	std::string text = npTestReadFile(path);
	std::vector<std::string> lines = npTestSplit(text, '\n');
	ASSERT_EQ(lines.size(), 22u) << text;
	EXPECT_EQ(lines[0] + "\n", kHeader);
	EXPECT_EQ(lines[2], "2,\"np_gl\",1,\"background_rgba\",\"ffff\",0,\"\",\"\",\"0.000000,0.000000,0.000000,1.000000\"");
	EXPECT_EQ(lines[4], "4,\"np_gl\",1,\"window_size_xy\",\"ii\",0,\"\",\"\",\"800,510\"");
	// Cut after 29 characters, just behind the row's flag, so the comparison does not depend on
	// the password that follows.
	EXPECT_EQ(lines[13].substr(0, 29), "13,\"np_db\",1,\"password\",\"s\",0");
	// The count row counts itself, and it is the one compared here that carries 1 in the
	// permissions column, where the others have 0.
	EXPECT_EQ(lines[21], "21,\"np_globals\",1,\"item_count\",\"i\",1,\"\",\"\",\"21\"");
	// the file holds the database password: its owner's alone
	struct stat st;
	ASSERT_EQ(stat(path.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0600u);

	// The second start in the same folder finds the file, so it must load and not save. The same
	// string receives this start's log in place of the first, which did hold "Saved ".
	data = npTestDataIn(dir, true, &log);
	EXPECT_NE(log.find("Loaded " + path + "\n\n"), std::string::npos) << log;
	EXPECT_EQ(log.find("Saved "), std::string::npos) << log;
	npTestFree(data);
	EXPECT_EQ(npTestReadFile(path), text);
}

// Every setting of the globals table, changed from its default, is written and read back
// into another record as it was, whatever the table holds.
TEST(GlobalsStartup, EverySettingRoundTripsThroughTheFile)
{
	std::string dir = npTestTempDir() + "/";
	NPdata* first = npTestDataIn(dir, true);
	NPmapTables* t = npMapTables(first);
	ASSERT_GT(t->globalsCount, 0);
	NPstdoutCapture out;
	out.start();
	int changed = 0;
	for (int i = 1; i < t->globalsCount; i++) {
		const NPmapItem& item = t->globals[i];
		if (!item.elementPtr || !item.typeTag || !item.typeTag[0]) continue;
		std::string value;
		// One value is made for each letter of the tag, so "ffff" becomes
		// "0.375,0.375,0.375,0.375". 0.375 has an exact binary form and is written and read
		// without rounding, so the two texts can be compared byte for byte.
		for (const char* tag = item.typeTag; *tag; tag++) {
			if (!value.empty()) value += ",";
			value += *tag == 's' ? "round trip " + std::to_string(i) : *tag == 'f' ? "0.375" : "3";
		}
		// Only settings that take the value are counted. One that refuses it keeps its old value,
		// and that is written and compared all the same.
		if (npMapApplySetting(item.element, item.typeTag, value.c_str(), first)) changed++;
	}
	const int64_t capacity = 1 << 20;
	std::vector<char> written((size_t)capacity), readBack((size_t)capacity);
	int64_t n = npWriteMapText(written.data(), capacity, kNPmapGlobals, first);
	out.stop();
	EXPECT_GT(changed, 0);
	ASSERT_GT(n, 0);
	std::string text(written.data(), (size_t)n);
	EXPECT_NE(text.find("round trip"), std::string::npos) << text;
	npTestFree(first);

	// The second record gets a folder of its own. In the first folder it would meet the file of
	// the first start, while here it begins from defaults and can get the changed values only from
	// the text.
	NPdata* second = npTestDataIn(npTestTempDir() + "/", true);
	out.start();
	npReadMapText(text.data(), (int64_t)text.size(), second);
	int64_t m = npWriteMapText(readBack.data(), capacity, kNPmapGlobals, second);
	std::string log = out.stop();
	ASSERT_GT(m, 0);
	// Writing the second record out again compares all the settings in one step: a row that was
	// refused, cut or rounded on reading would make the texts differ.
	EXPECT_EQ(std::string(readBack.data(), (size_t)m), text) << log;
	npTestFree(second);
}

TEST(GlobalsStartup, OnlyAMissingOrEmptyFileIsOverwritten)
{
	// Nothing is lost by overwriting a file that is empty, blank or only a header, so defaults are
	// saved over it. A file with other content may be someone's data under the wrong name, and a
	// folder cannot be read as a file; both must stay as they were.
	const struct { const char* name; std::string content; bool folder; bool overwritten; } cases[] = {
		{"empty", "", false, true},
		{"blank", " \n\r\n\t\n", false, true},
		{"header without rows", kHeader, false, true},
		{"not a map file", "id,type,data,selected,parent_id\n1,5,1,0,0\n", false, false},
		{"a folder in its place", "", true, false},
	};
	for (const auto& c : cases) {
		std::string dir = npTestTempDir() + "/";
		std::string path = dir + "zorqglobals.csv";
		if (c.folder) ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
		else npWriteText(path, c.content);
		std::string log;
		NPdata* data = npTestDataIn(dir, true, &log);
		npTestFree(data);
		if (c.overwritten) {
			EXPECT_NE(log.find("Saved " + path), std::string::npos) << c.name << "\n" << log;
			EXPECT_EQ(npTestSplit(npTestReadFile(path), '\n').size(), 22u) << c.name;
		} else {
			EXPECT_EQ(log.find("Saved "), std::string::npos) << c.name << "\n" << log;
			// The error names the path, so the user learns why the settings are defaults although
			// something is there under that name.
			EXPECT_NE(log.find("err 6120 - globals file not read, left as it is: " + path), std::string::npos)
				<< c.name << "\n" << log;
			struct stat st;
			ASSERT_EQ(stat(path.c_str(), &st), 0) << c.name;
			if (c.folder) EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.name;
			else EXPECT_EQ(npTestReadFile(path), c.content) << c.name;
		}
	}
}

TEST_F(MapFileTest, RowsAreReadByTheirItemsOwnTypeTag)
{
	NPgl* gl = &data->io.gl;
	// a row whose file tag asks for six integers must not write past the two of the setting
	gl->window_size_xy[0] = 800;
	gl->window_size_xy[1] = 510;
	// The next setting's values are noted, to show a write that ran on past the two integers of
	// the window size.
	int guard[2] = {gl->position_xy[0], gl->position_xy[1]};
	std::string log = read(npGlobalsRow(4, "window_size_xy", "iiiiii", "1,2,3,4,5,6"));
	EXPECT_EQ(gl->window_size_xy[0], 800);
	EXPECT_EQ(gl->window_size_xy[1], 510);
	EXPECT_EQ(gl->position_xy[0], guard[0]);
	EXPECT_EQ(gl->position_xy[1], guard[1]);
	EXPECT_NE(log.find("warn 6116 - type tag iiiiii of window_size_xy is not ii, row skipped"), std::string::npos)
		<< log;

	log = read(npGlobalsRow(4, "window_size_xy", "ii", "1024,768"));
	EXPECT_EQ(gl->window_size_xy[0], 1024);
	EXPECT_EQ(gl->window_size_xy[1], 768);

	gl->alpha_mode = 1;
	int status = 0;
	// The tag is unknown, so the value is refused and alpha_mode keeps its 1. The status still
	// says done, as it speaks for the reading of the file and not for each value in it.
	log = read(npGlobalsRow(1, "alpha_mode", "x", "5"), &status);
	EXPECT_NE(log.find("err 8333 - unknown type tag: x\n"), std::string::npos) << log;
	EXPECT_EQ(gl->alpha_mode, 1);
	EXPECT_EQ(status, kNPmapReadDone) << "the row was read, its value refused";

	// The item count is written to the file but is not a setting that can be read back. A file
	// with a wrong count must not change how many items the table is taken to have.
	log = read(npGlobalsRow(21, "item_count", "i", "99"));
	EXPECT_NE(log.find("warn 8324 - unknown npMapItemPtr element"), std::string::npos) << log;
	EXPECT_EQ(npMapTables(data)->globalsCount, 21);

	// the globals flag, not the OSC command row of the same name
	gl->fullscreen = 1;
	data->ctrl.command = 0;
	// Two items are called fullscreen. The np_gl path in the row picks the flag, so the command
	// field, cleared just before, must stay 0.
	read(npGlobalsRow(3, "fullscreen", "i", "0"));
	EXPECT_EQ(gl->fullscreen, 0);
	EXPECT_EQ(data->ctrl.command, 0);

	log = read(npGlobalsRow(2, "background_rgba", "ffff", "0.5,0.25,0.000000,1"));
	EXPECT_FLOAT_EQ(data->io.background_rgba[0], 0.5f);
	EXPECT_FLOAT_EQ(data->io.background_rgba[1], 0.25f);
	EXPECT_FLOAT_EQ(data->io.background_rgba[3], 1.0f);
	EXPECT_NE(log.find(" 0.500000 0.250000 0.000000 1.000000\n"), std::string::npos) << log;
}

TEST_F(MapFileTest, ValuesAreKeptInRange)
{
	NPgl* gl = &data->io.gl;
	int* hud = &data->io.hud.console.hud_level;
	int* tool = &data->io.mouse.tool;
	// Two kinds of answer are checked. Subsample, hud_level and tool are moved to the nearest
	// limit, so 5000 becomes 4096; a window size or flag that cannot be used leaves the old value.
	// 4294968320 is 2^32 + 1024: cut to 32 bits it would pass for a good width of 1024. A null
	// message means that no warning starting with 61 may appear.
	const struct { const char* element; const char* tag; const char* value; int* field; int before;
		int after; const char* message; } cases[] = {
		{"subsample", "i", "0", &gl->subsample, 8, 1, "warn 6118 - subsample 0 out of range, set to 1"},
		{"subsample", "i", "5000", &gl->subsample, 8, 4096, "warn 6118 - subsample 5000 out of range, set to 4096"},
		{"subsample", "i", "64", &gl->subsample, 8, 64, nullptr},
		{"hud_level", "i", "9", hud, 2, 3, "warn 6118 - hud_level 9 out of range, set to 3"},
		{"hud_level", "i", "0", hud, 2, 0, nullptr},
		{"tool", "i", "25", tool, 4, 18, "warn 6118 - tool 25 out of range, set to 18"},
		{"window_size_xy", "ii", "0,768", &gl->window_size_xy[0], 800, 800,
			"warn 6119 - window_size_xy 0 out of range, row skipped"},
		{"window_size_xy", "ii", "1024", &gl->window_size_xy[0], 800, 800,
			"warn 6117 - window_size_xy needs 2 values, row skipped"},
		// more than an integer holds would wrap to some other number
		{"fullscreen", "i", "99999999999999999999999", &gl->fullscreen, 0, 0,
			"warn 6119 - fullscreen 99999999999999999999999 out of range, row skipped"},
		{"subsample", "i", "99999999999999999999", &gl->subsample, 8, 4096,
			"warn 6118 - subsample 99999999999999999999 out of range, set to 4096"},
		{"window_size_xy", "ii", "4294968320,768", &gl->window_size_xy[0], 800, 800,
			"warn 6119 - window_size_xy 4294968320 out of range, row skipped"},
		{"fullscreen", "i", "2147483647", &gl->fullscreen, 0, 2147483647, nullptr},
	};
	for (const auto& c : cases) {
		*c.field = c.before;
		gl->window_size_xy[1] = 510;
		// Row number 7 goes with every element here, because a row finds its setting by name and
		// not by its number.
		std::string log = read(npGlobalsRow(7, c.element, c.tag, c.value));
		EXPECT_EQ(*c.field, c.after) << c.element << " " << c.value;
		if (c.message) EXPECT_NE(log.find(c.message), std::string::npos) << log;
		else EXPECT_EQ(log.find("warn 61"), std::string::npos) << log;
	}
	EXPECT_EQ(gl->window_size_xy[1], 510) << "a refused row changes no part of the setting";
}

TEST_F(MapFileTest, StringsAreCutToTheirBuffers)
{
	std::string longRepo(5000, 'r');
	read(npGlobalsRow(20, "repo", "s", longRepo));
	// The last byte is kept for the terminator, so 5000 characters are cut to one fewer than the
	// buffer holds.
	EXPECT_EQ(strlen(data->io.repo), sizeof(data->io.repo) - 1);
	EXPECT_EQ(std::string(data->io.repo), longRepo.substr(0, sizeof(data->io.repo) - 1));
	NPmapItem* type = npMapElementToItem("db_type", data);
	ASSERT_NE(type, nullptr);
	read(npGlobalsRow(14, "db_type", "s", std::string(300, 'm')));
	// The table's element size includes the terminator, just as sizeof does for a plain array.
	EXPECT_EQ((int)strlen((const char*)type->elementPtr), type->elementSize - 1);
}

TEST_F(MapFileTest, StringsWithQuotesAndLineBreaksRoundTripAndThePasswordStaysOutOfTheLog)
{
	const char* url = "https://example.org/a \"b\"\nc?id=";
	// A quote, a comma and a quote in a row look like the border between two fields. Unless the
	// writer escapes quotes, the reader would end the value after "name".
	const char* repo = "owner/name\",\"x";
	const char* password = "Se\"cr\r\net";
	snprintf(data->io.url, sizeof(data->io.url), "%s", url);
	snprintf(data->io.repo, sizeof(data->io.repo), "%s", repo);
	NPmapItem* pass = npMapElementToItem("password", data);
	ASSERT_NE(pass, nullptr);
	snprintf((char*)pass->elementPtr, (size_t)pass->elementSize, "%s", password);
	NPstdoutCapture out;
	out.start();
	int64_t bytes = npSaveMapFile("trip", kNPmapGlobals, data);
	std::string saveLog = out.stop();
	ASSERT_GT(bytes, 0) << saveLog;
	std::string path = dir + "tripglobals.csv";
	struct stat st;
	ASSERT_EQ(stat(path.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0600u);
	EXPECT_EQ(access((path + ".part").c_str(), F_OK), -1) << "no temporary file is left";

	// All three are emptied after the save, so that the values checked below can only have come
	// from the file.
	data->io.url[0] = data->io.repo[0] = '\0';
	((char*)pass->elementPtr)[0] = '\0';
	out.start();
	int status = npReadMapFileStatus(path.c_str(), data);
	std::string log = out.stop();
	EXPECT_EQ(status, kNPmapReadDone);
	EXPECT_STREQ(data->io.url, url);
	EXPECT_STREQ(data->io.repo, repo);
	EXPECT_STREQ((const char*)pass->elementPtr, password);
	EXPECT_NE(log.find(" owner/name\",\"x"), std::string::npos) << "other strings are shown";
	// Only the part before the line break is searched for, so the password would be found in the
	// log even if its break were printed in some other way.
	EXPECT_EQ(log.find("Se\"cr"), std::string::npos) << log;
	EXPECT_EQ(saveLog.find("Se\"cr"), std::string::npos) << saveLog;
}

// The reader gets a file's bytes as they are, without a terminator after them.
TEST_F(MapFileTest, TextIsReadWithinItsLength)
{
	const char* texts[] = {"np_globalsnp__", "np_globals_id", "np_", "    ", "4,\"np_gl\",1,\"alpha_mode"};
	for (const char* t : texts) {
		size_t n = strlen(t);
		// The block is exactly as long as the text, with no terminator. A read past the end leaves
		// the allocation, which an address sanitizer build reports. The texts end where a reader
		// would want more: just after part of the header, in blanks, or in the middle of a row.
		char* exact = (char*)malloc(n);
		memcpy(exact, t, n);
		NPstdoutCapture out;
		out.start();
		int status = npReadMapText(exact, (int64_t)n, data);
		out.stop();
		free(exact);
		EXPECT_NE(status, kNPmapReadDone) << t;
	}
	// The length 11 is given because a string built from the literal alone would end at the zero
	// byte, after "own".
	read(npGlobalsRow(20, "repo", "s", std::string("own\0er/name", 11)));
	EXPECT_STREQ(data->io.repo, "owner/name") << "a zero byte is left out";
}

TEST_F(MapFileTest, UnknownMapTypeWritesNothing)
{
	char buffer[4096];
	NPstdoutCapture out;
	out.start();
	// Node maps are not written by this function: it returns 0, the same as having written no
	// bytes, and logs the reason.
	int64_t n = npWriteMapText(buffer, sizeof(buffer), kNPmapNode, data);
	std::string log = out.stop();
	EXPECT_EQ(n, 0);
	EXPECT_NE(log.find("err 4545 - unknown mapType"), std::string::npos) << log;
}

// A worker must not write settings the frame is using: what it read waits for the frame.
TEST_F(MapFileTest, FilesReadOffTheMainThreadApplyAtTheNextFrame)
{
	std::string path = dir + "settings.csv";
	npWriteText(path, kHeader + npGlobalsRow(7, "subsample", "i", "16"));
	data->io.gl.subsample = 1;
	NPstdoutCapture out;
	out.start();
	npLoadFile(path.c_str(), data);
	npTestWaitLoads();
	int result = 0;
	// The file is read twice off the main thread, once by a loading worker and once by a plain
	// thread. The result 1 shows that the reading itself succeeded while the setting still stands
	// at 1.
	std::thread worker([&] { result = npReadMapFile(path.c_str(), data); });
	worker.join();
	std::string log = out.stop();
	ASSERT_EQ(npLoadRunning(), 0);
	EXPECT_EQ(result, 1);
	EXPECT_EQ(data->io.gl.subsample, 1) << log;
	out.start();
	npGlobalsUpdate(data);
	out.stop();
	EXPECT_EQ(data->io.gl.subsample, 16);
	// The setting is put back by hand, and the second update must leave it alone. If a file stayed
	// waiting after it was applied, each frame would undo what the user changed since.
	data->io.gl.subsample = 1;
	npGlobalsUpdate(data);
	EXPECT_EQ(data->io.gl.subsample, 1) << "each file is applied once";
}

// True when a line holding `text` waits in the message queue.
static bool npQueued(NPdata* data, const std::string& text)
{
	for (int i = 1; i < kNPmsgQueMax; i++)
		if (std::string(data->io.message.que[i]).find(text) != std::string::npos) return true;
	return false;
}

// A file size limit makes the writes fail part of the way through, as a full disk would.
// Standard output is not captured meanwhile: the capture file is under the limit too.
TEST_F(MapFileTest, AFailedSaveLeavesTheEarlierFile)
{
	std::string path = dir + "zorqglobals.csv";
	std::string before = npTestReadFile(path);
	// The limit set below is 300 bytes, so the file must be longer than that for the write to fail
	// partway.
	ASSERT_GT(before.size(), 300u);
	data->io.gl.subsample = 32;
	// Lines already waiting are drained first, so an error found in the queue afterwards comes
	// from this save.
	npMsgDrain(data);
	struct rlimit old;
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
	struct rlimit small = old;
	// Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
	// again without special rights.
	small.rlim_cur = 300;
	// By default this signal ends the process when a write passes the limit. While it is ignored,
	// the write returns an error and the save can deal with it.
	void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
	int64_t bytes = npSaveMapFile("zorq", kNPmapGlobals, data);
	// The limit is lifted straight after the save, before the checks, because it holds for every
	// file the process writes, the test's own output included.
	setrlimit(RLIMIT_FSIZE, &old);
	signal(SIGXFSZ, oldHandler);
	EXPECT_EQ(bytes, 0);
	EXPECT_TRUE(npQueued(data, "err 6111 - file write failed: " + path));
	EXPECT_EQ(npTestReadFile(path), before);
	EXPECT_EQ(access((path + ".part").c_str(), F_OK), -1);
	// and with room again, the save goes through
	NPstdoutCapture out;
	out.start();
	EXPECT_GT(npSaveMapFile("zorq", kNPmapGlobals, data), 0);
	out.stop();
	EXPECT_NE(npTestReadFile(path).find("\"subsample\",\"i\",0,\"\",\"\",\"32\""), std::string::npos);
}

// Colours and other floats: what is no finite number leaves the setting as it was.
TEST_F(MapFileTest, FloatsThatAreNoFiniteNumberAreRefused)
{
	float* rgba = data->io.background_rgba;
	// In the second and third cases the first number is good, yet red must stay 0.25: all four
	// values are checked before any is stored. -1e39 is written as a plain number but lies past
	// the range of a float, about 3.4e38, and would turn into minus infinity.
	const struct { const char* value; const char* message; float red; } cases[] = {
		{"nan,0,0,1", "warn 6128 - background_rgba nan is no finite number, row skipped", 0.25f},
		{"0.5,inf,0,1", "warn 6128 - background_rgba inf is no finite number, row skipped", 0.25f},
		{"0.5,0,-1e39,1", "warn 6128 - background_rgba -1e39 is no finite number, row skipped", 0.25f},
		{"0.5,0,0,1", nullptr, 0.5f},
	};
	for (const auto& c : cases) {
		rgba[0] = 0.25f;
		rgba[1] = rgba[2] = 0.0f;
		std::string log = read(npGlobalsRow(2, "background_rgba", "ffff", c.value));
		EXPECT_FLOAT_EQ(rgba[0], c.red) << c.value;
		EXPECT_TRUE(std::isfinite(rgba[1]) && std::isfinite(rgba[2])) << c.value;
		if (c.message) EXPECT_NE(log.find(c.message), std::string::npos) << log;
		else EXPECT_EQ(log.find("warn 61"), std::string::npos) << log;
	}
}

// Every row is accounted for: refused rows are counted after their own reasons, a row cut
// off by the end of the file is named, and a file past the buffer says its rows are lost.
TEST_F(MapFileTest, RowsThatAreNotSetAreReported)
{
	std::string path = dir + "case.csv";
	// Two rows are set, subsample and the last hud_level, and two are refused: one for an unknown
	// name, one for an f tag on an integer. That gives the "2 rows set, 2 rows refused" below; the
	// row cut off at the end is in neither count.
	std::string rows = npGlobalsRow(2, "subsample", "i", "64") + npGlobalsRow(3, "no_such_item", "i", "1")
		+ npGlobalsRow(4, "hud_level", "f", "1") + npGlobalsRow(5, "hud_level", "i", "2");
	// This row has no closing quote and no line end. Its 3 may be only the start of a longer
	// number, so subsample has to keep the 64 of the first row.
	std::string log = read(rows + "6,\"np_gl\",1,\"subsample\",\"i\",0,\"\",\"\",\"3");
	EXPECT_EQ(data->io.gl.subsample, 64) << "the row cut off is not read";
	EXPECT_EQ(data->io.hud.console.hud_level, 2);
	EXPECT_NE(log.find("warn 6127 - map file cut short: its last row has no line end, not read: 6,\"np_gl\",1,"),
		std::string::npos) << log;
	EXPECT_NE(log.find("warn 6130 - " + path + ": 2 rows set, 2 rows refused"), std::string::npos) << log;

	// a file over the read buffer: the rows past it are lost, and the log says so
	std::string big = kHeader + npGlobalsRow(2, "hud_level", "i", "1");
	// The filler rows name no setting, so hud_level shows which end of the file was read: 1 comes
	// from the first row, 3 would come from the last. Filling stops once the text is at least as
	// long as the buffer, so the last row begins at or past its end.
	std::string filler = npGlobalsRow(3, "no_such_item", "i", "1");
	while ((int64_t)big.size() < kNPmapFileBufferSize) big += filler;
	big += npGlobalsRow(4, "hud_level", "i", "3");
	npWriteText(path, big);
	NPstdoutCapture out;
	out.start();
	npReadMapFileStatus(path.c_str(), data);
	log = out.stop();
	EXPECT_EQ(data->io.hud.console.hud_level, 1);
	// Every filler row read is refused with a line of its own, so a failure prints just the last
	// 2000 characters of the log.
	EXPECT_NE(log.find("warn 6131 - map file " + path + " is over 8388608 bytes (" + std::to_string(big.size())
		+ "): the rows after its first 8388608 bytes are not read"), std::string::npos) << log.substr(log.size() - 2000);
}

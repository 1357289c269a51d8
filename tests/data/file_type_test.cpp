// Classifying paths, recognising tables by their header, the file opener, and splitting a
// stream of blocks into whole rows with rows straddling the block boundaries.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "tests/support.h"
#include "data/file_load.h"

namespace {

// Classifies paths and table text, opens files, and cuts blocks of text into whole rows, checking
// return values, output parameters and logged messages. The FileTypeTest cases each get their own
// NPdata from the fixture, and capture standard output wherever a message is part of the result.
// The splitter cases need no NPdata: npSplitText feeds a string block by block, npCollectRows
// receives the chunks and stores their rows, and npLines works out the expected rows straight from
// the whole text. Feeding follows a fixed order of init, first block, further blocks, finish.
class FileTypeTest : public ::testing::Test {
protected:
	void SetUp() override { data = npTestData(false); }
	void TearDown() override { npTestFree(data); }
	NPdata* data = nullptr;
};

TEST_F(FileTypeTest, ExtensionsAndCategories)
{
	// What follows the last dot of the file name decides, whatever its case: backup.tar.csv is a
	// table, while archive.csv.gz has no known format. A dot in a folder name does not count, so
	// folder.d/file has no extension.
	struct Case { const char* path; int format, category; } cases[] = {
		{"zorq0001node.csv", 12, kNPfileCatTable},
		{"/a/b/ZORQ.CSV", 12, kNPfileCatTable},
		{"backup.tar.csv", 12, kNPfileCatTable},
		{"sites.TSV", 12, kNPfileCatTable},
		{"map00001.JPG", 75, kNPfileCatImage},
		{"photo.jpeg", 75, kNPfileCatImage},
		{"x.Tiff", 97, kNPfileCatImage},
		{"scan.ms-photo", 77, kNPfileCatImage},
		{"main.cpp", 9, kNPfileCatSource},
		{"lib.pyd", 11, kNPfileCatSource},
		{"readme.txt", 13, kNPfileCatText},
		{"data.json", 15, kNPfileCatData},
		{"tool.exe", 1, kNPfileCatProgram},
		{"mesh.obj", 17, kNPfileCatModel},
		{"earth.kml", 59, kNPfileCatModel},
		{"scene.x", 31, kNPfileCatModel},
		{"song.aiff", 60, kNPfileCatAudio},
		{"clip.mxf", 106, kNPfileCatVideo},
		{"noextension", 0, kNPfileCatNone},
		{"folder.d/file", 0, kNPfileCatNone},
		{"trailing.", 0, kNPfileCatNone},
		{"archive.csv.gz", 0, kNPfileCatNone},
		{"", 0, kNPfileCatNone},
	};
	for (auto& c : cases) {
		// Set afresh for each path, so an answer left from the previous case cannot pass for this
		// one.
		int category = -1;
		EXPECT_EQ(npGetFileType(c.path, &category, data), c.format) << c.path;
		EXPECT_EQ(category, c.category) << c.path;
	}
	std::string longExt = "a." + std::string(300, 'x');
	int category = -1;
	EXPECT_EQ(npGetFileType(longExt.c_str(), &category, data), 0);

	// The name is exactly kNPmaxPath characters long and ends in a known extension, so only its
	// length can make the result 0.
	std::string tooLong(kNPmaxPath, 'a');
	tooLong.replace(tooLong.size() - 4, 4, ".csv");
	NPstdoutCapture out;
	out.start();
	EXPECT_EQ(npGetFileType(tooLong.c_str(), &category, data), 0);
	EXPECT_EQ(category, 0);
	EXPECT_NE(out.stop().find("err 2341 - kNPmaxPath exceeded"), std::string::npos);
}

TEST_F(FileTypeTest, TableHeaders)
{
	// Lengthens the node headers: the 41 characters up to branch_level grow to 74 before the
	// break.
	const std::string tail = ",more,columns,to,pass,forty,bytes\r\n1,2,3\n";
	struct Case { std::string text; int type; const char* banner; size_t headerEnd; } cases[] = {
		{"id,type,data,selected,parent,branch_level" + tail, kNPtableNode, "CSV node table\n", 0},
		{"  \r\n\tid,type,data,selected,parent,branch_level" + tail, kNPtableNode, "CSV node table\n", 0},
		{"np_tag_id,record_id,table_id,title,description\n1,2,3,\"t\",\"d\"\n", kNPtableTag,
			"CSV Tag File Ver: 1\n", 0},
		{"id,record_id,table_id,title,description\r1,2,3,\"t\",\"d\"\n", kNPtableTag,
			"CSV Tag File Ver: 1\n", 0},
		{"id,channel_id,track_id,attribute,track_table_id,x\n", kNPtableChMap,
			"CSV Channel Map File Ver: 1\n", 0},
		{"track_id,a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q\n", kNPtableTracks, "CSV Tracks File Ver: 1\n", 0},
		{"np_globals_id,map_path,item_id,element,type,value\n", kNPtableGlobals,
			"CSV Globals File Ver: 1\n", 0},
		{"id,typo,data,selected,parent,branch_level" + tail, kNPtableNone, nullptr, 0},
		{std::string(64, ' '), kNPtableNone, nullptr, 0},
		{std::string("\x89PNG\r\n\x1a\n") + std::string(60, '\0'), kNPtableNone, nullptr, 0},
	};
	for (auto& c : cases) {
		int format = -1;
		int64_t end = -1;
		NPstdoutCapture out;
		out.start();
		int type = npGetTableType(c.text.data(), (int64_t)c.text.size(), &format, &end, data);
		std::string log = out.stop();
		EXPECT_EQ(type, c.type) << c.text;
		// A recognised table reports 12, the same number the .csv extension gives. Starting from
		// -1 shows that the 0 for an unknown text is written too.
		EXPECT_EQ(format, c.type ? 12 : 0);
		if (!c.type) continue;
		EXPECT_NE(log.find(c.banner), std::string::npos) << log;
		// the position is just past the header line's break, whichever break it uses
		size_t lf = c.text.find_first_of("\r\n", c.text.find_first_not_of(" \t\r\n"));
		// Blanks and breaks before the header are skipped first, so they are not taken for its
		// end. The record_id header ending in a lone CR has its break at 39 and wants 40; the
		// first node header has CR LF at 74 and wants 76.
		size_t want = lf + ((c.text[lf] == '\r' && c.text[lf + 1] == '\n') ? 2 : 1);
		EXPECT_EQ(end, (int64_t)want) << c.text;
	}
	// the banner is followed by at most 39 characters of the header line
	NPstdoutCapture out;
	out.start();
	std::string node = "id,type,data,selected,parent,branch_level,child_id,child_index\n";
	// Both output pointers may be null when only the type is wanted. The 39 characters logged stop
	// inside branch_level, after "branch_lev".
	npGetTableType(node.data(), (int64_t)node.size(), nullptr, nullptr, data);
	EXPECT_NE(out.stop().find("CSV node table\nid,type,data,selected,parent,branch_lev\n"),
		std::string::npos);

	out.start();
	// Starts like a node table, but is only 33 bytes long and has no branch_level column.
	std::string shortText = "id,type,data,selected,parent\n1,5\n";
	EXPECT_EQ(npGetTableType(shortText.data(), (int64_t)shortText.size(), nullptr, nullptr, data), 0);
	EXPECT_NE(out.stop().find("err 3459 - unknown file type"), std::string::npos);
}

TEST_F(FileTypeTest, OpenerRefusesBadNames)
{
	std::string dir = npTestTempDir();
	struct Case { std::string path; const char* message; } cases[] = {
		{"", "warn 7249 - invalid fileName"},
		{std::string(260, 'a'), "warn 7249 - invalid fileName"},
		{dir + "/missing.csv", "warn 7888 - could not open file: "},
	};
	for (auto& c : cases) {
		NPstdoutCapture out;
		out.start();
		EXPECT_EQ(npOpenFile(c.path.c_str(), "r", data), nullptr);
		EXPECT_NE(out.stop().find(c.message), std::string::npos) << c.path;
	}
	// A missing file is refused for reading, yet write mode creates it.
	std::string path = dir + "/there.csv";
	FILE* f = npOpenFile(path.c_str(), "w", data);
	ASSERT_NE(f, nullptr);
	fclose(f);
	EXPECT_EQ(remove(path.c_str()), 0);
}

// --- splitter -------------------------------------------------------------------------------
struct Collected {
	std::vector<std::string> rows;
};

// The splitter's row callback; `user` is the Collected given to npSplitInit. Returns how many rows
// it stored, which npSplitText compares with the splitter's own total.
int64_t npCollectRows(const char* text, int64_t length, void* user)
{
	Collected* c = (Collected*)user;
	int64_t n = 0;
	int64_t start = 0;
	// Runs one step past the end to close a row that has no break; testing i == length first keeps
	// text[length] from being read. The empty piece between CR and LF is not a row.
	for (int64_t i = 0; i <= length; i++) {
		if (i == length || text[i] == '\n' || text[i] == '\r') {
			if (i > start) {
				c->rows.emplace_back(text + start, (size_t)(i - start));
				n++;
			}
			start = i + 1;
		}
	}
	EXPECT_TRUE(length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
		<< "a chunk ends with a line break";
	return n;
}

// Feeds `text` in blocks of `block` bytes the way the worker reads a file.
static Collected npSplitText(const std::string& text, int64_t block, int64_t headerEnd,
	std::string* log)
{
	Collected c;
	// Carry space of one block, which has to outlive the split because the splitter is handed a
	// pointer to it.
	std::vector<char> carry((size_t)block);
	NPblockSplit split;
	npSplitInit(&split, carry.data(), block, npCollectRows, &c);
	NPstdoutCapture out;
	out.start();
	int64_t at = 0;
	int64_t got = std::min<int64_t>(block, (int64_t)text.size());
	npSplitFirst(&split, text.data(), got, headerEnd);
	at = got;
	// A full block means more may follow, a short one is the last. When the text is an exact
	// multiple of the block size, the next length is 0 and the loop ends there.
	while (got == block) {
		got = std::min<int64_t>(block, (int64_t)text.size() - at);
		if (got <= 0) break;
		npSplitNext(&split, text.data() + at, got);
		at += got;
	}
	npSplitFinish(&split);
	*log = out.stop();
	EXPECT_EQ(split.rows, (int64_t)c.rows.size());
	return c;
}

// Expected rows from offset `from` on, without their breaks. Empty lines are skipped, and so are
// rows of `tooLong` characters or more.
static std::vector<std::string> npLines(const std::string& text, size_t from, size_t tooLong)
{
	std::vector<std::string> rows;
	size_t start = from;
	for (size_t i = from; i <= text.size(); i++) {
		if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
			if (i > start && i - start < tooLong) rows.push_back(text.substr(start, i - start));
			start = i + 1;
		}
	}
	return rows;
}

TEST(BlockSplit, RowsSurviveEveryBlockBoundary)
{
	// The header line is 12 bytes, the offset passed below as the header's end.
	std::string text = "header,line\n";
	for (int i = 0; i < 60; i++)
		text += "row" + std::to_string(i) + std::string((size_t)(i * 7 % 23), 'x') + (i % 5 ? "\n" : "\r\n");
	// npCollectRows insists on a closing break, so this row must reach it with one added.
	text += "last row without a break";
	std::vector<std::string> want = npLines(text, 12, 1u << 30);
	// The longest rows, such as row59, have 27 characters, 28 bytes with the break. They fit the
	// smallest block of 32, so nothing may be dropped or logged at any size.
	for (int64_t block = 32; block <= 200; block++) {
		std::string log;
		Collected c = npSplitText(text, block, 12, &log);
		EXPECT_EQ(c.rows, want) << "block " << block;
		EXPECT_EQ(log, "") << "block " << block;
	}
}

TEST(BlockSplit, OverlongRowsAreDroppedOnce)
{
	const int64_t block = 64;
	struct Case { const char* name; size_t longRow; } cases[] = {
		{"just fits", 62},
		{"one byte too long", 63},
		{"two blocks", 100},
		{"five blocks", 300},
	};
	for (auto& c : cases) {
		// The long row starts at offset 33, so the first 64-byte block ends inside it. With 62
		// characters it takes 63 bytes with its break and can be carried; with 63 it takes 64 and
		// is dropped.
		std::string text = "h\nfirst row\n" + std::string(20, 'a') + "\n" + std::string(c.longRow, 'L') +
			"\nafter the long one\n" + std::string(30, 'z') + "\n";
		std::string log;
		Collected got = npSplitText(text, block, 2, &log);
		// a row whose length with its break reaches the block size cannot be carried
		bool dropped = c.longRow + 1 >= (size_t)block;
		// Passing the long row's own length as the limit leaves out just that row, since the
		// others have at most 30 characters.
		std::vector<std::string> want = npLines(text, 2, dropped ? c.longRow : 1u << 30);
		// a row that starts the second block is not carried, so it may be up to a block long
		EXPECT_EQ(got.rows, want) << c.name << "\n" << log;
		// One message per dropped row, even when 300 characters run through several blocks.
		EXPECT_EQ(npTestCount(log, "err 4986 - row size "), dropped ? 1 : 0) << c.name << log;
	}
}

TEST(BlockSplit, BlockWithoutBreaksAndEmptyInput)
{
	std::string log;
	Collected c = npSplitText(std::string(64, 'q'), 64, 0, &log);
	EXPECT_TRUE(c.rows.empty());
	EXPECT_NE(log.find("err 4986"), std::string::npos) << "a full block without a break is no row";
	// The first block has length 0, so the splitter goes from npSplitFirst straight to
	// npSplitFinish and must not hand over an empty chunk.
	c = npSplitText("", 64, 0, &log);
	EXPECT_TRUE(c.rows.empty());
	c = npSplitText("only\n", 64, 9, &log);	// header end past the text
	EXPECT_TRUE(c.rows.empty());
}

}	// namespace

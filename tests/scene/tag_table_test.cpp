// Tag tables: rows read however their titles are quoted, broken or left open, and tables
// written whole for any number of nodes, reading back as they were written.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>
#include "tests/support.h"
#include "tests/data/csv_test_support.h"
#include "scene/tag.h"
#include "data/map.h"
#include "data/map_file.h"

namespace {

// Checks the tag table's reader and writer, turning each tag read into a TagRow so that tests
// compare plain values. readChunk loads text through npLoadTagChunk and returns the rows that call
// added, leaving what was printed in log. writeAll drains npWriteTagTable piece by piece through
// one cursor. The tests feed hand-written rows first, then tables written from labelled nodes, and
// last a file saved by npSaveMapFile. Tags pile up in the fixture's data record during a test, so
// results are taken relative to the count before the call.
struct TagRow {
	int id, record, table;
	std::string title;
};

class TagTable : public NPdataTest {
protected:
	// Reads `text` as one chunk; returns the tags it added.
	std::vector<TagRow> readChunk(const std::string& text, int64_t* count = nullptr)
	{
		// The tag list keeps growing when a test reads several chunks, so the count before the
		// load marks where this chunk's tags begin.
		int before = npTagCount(data);
		NPstdoutCapture out;
		out.start();
		int64_t n = npLoadTagChunk(text.data(), (int64_t)text.size(), data);
		log = out.stop();
		if (count) *count = n;
		std::vector<TagRow> rows;
		for (int i = before; i < npTagCount(data); i++) {
			const NPtagRecord* t = npTagAt(data, i);
			rows.push_back({t->id, t->record_id, t->table_id, t->title});
			EXPECT_EQ(t->titleLength, (int)strlen(t->title));
		}
		return rows;
	}
	std::string writeAll(int64_t capacity)
	{
		std::vector<char> buffer((size_t)capacity);
		// A zeroed cursor starts at the header. The writer moves it on, so the same cursor must go
		// into each call until done is set.
		NPtagWriteCursor cursor = {};
		std::string text;
		while (!cursor.done) {
			int64_t n = npWriteTagTable(buffer.data(), capacity, &cursor, data);
			text.append(buffer.data(), (size_t)n);
			// A call that writes nothing while done is unset would repeat forever, as with a
			// buffer too small for a row.
			if (n == 0) break;
		}
		return text;
	}
	// Sets the title straight on the node's label and adds no tag record: the writer takes its
	// rows from nodes, while readChunk counts records in the tag list.
	NPnode* pin(int record, int table, const char* title)
	{
		NPnode* node = npNodeNew(data, nullptr, kNPnodePin);
		node->record_id = record;
		node->table_id = table;
		npSetTagTitle(node->tag, title);
		return node;
	}
	std::string log;
};

// Its length is also the offset at which the rows begin when a written table is read back.
const char kHeader[] = "np_tag_id,record_id,table_id,title,description\n";

}  // namespace

TEST_F(TagTable, RowsReadWhateverTheirTitles)
{
	// The expected title is cut with substr at kNPtagTitleMax, so the case follows that constant
	// as long as it stays below 400.
	std::string longTitle(400, 'L');
	// A line break inside a title comes back as a carriage return. The text with zero bytes needs
	// its explicit length of 30 (18 for the first row, 12 for the second), since a plain C string
	// would end at the first zero.
	const struct { const char* name; std::string text; std::vector<TagRow> rows; } cases[] = {
		{"quoted comma", "1,5,0,\"Columbus, Ohio\",\"\"\n", {{1, 5, 0, "Columbus, Ohio"}}},
		{"quoted and bare alike", "1,5,2,\"Ohio\",\"\"\n2,6,2,Ohio,\"\"\n",
			{{1, 5, 2, "Ohio"}, {2, 6, 2, "Ohio"}}},
		{"line break inside the quotes", "3,7,0,\"two\nlines\",\"\"\n", {{3, 7, 0, "two\rlines"}}},
		{"doubled quotes", "8,3,0,\"say \"\"hi\"\"\",\"\"\n", {{8, 3, 0, "say \"hi\""}}},
		{"bare quotes of an old table", "8,3,0,\"say \"hi\" now\",\"\"\n", {{8, 3, 0, "say \"hi\" now"}}},
		{"no closing quote: the next row is its own", "4,8,0,\"open\n5,9,0,\"next\",\"\"\n",
			{{4, 8, 0, "open"}, {5, 9, 0, "next"}}},
		{"blank lines make no tags", "\n\n6,1,0,\"a\",\"\"\n\n   \n\t\r\n7,2,0,\"b\",\"\"\r\n\r\n",
			{{6, 1, 0, "a"}, {7, 2, 0, "b"}}},
		{"a description that spans a line break", "1,1,0,\"a\",\"x\ny\"\n2,2,0,\"b\",\"\"\n",
			{{1, 1, 0, "a"}, {2, 2, 0, "b"}}},
		{"a long title is cut and the next row read", "9,4,0,\"" + longTitle + "\",\"\"\n10,5,0,t,\n",
			{{9, 4, 0, longTitle.substr(0, kNPtagTitleMax)}, {10, 5, 0, "t"}}},
		{"a bare title never crosses its line", "11,6,0,no comma\n12,7,0,\"x\"\n",
			{{11, 6, 0, "no comma"}, {12, 7, 0, "x"}}},
		{"the last row without its line break", "13,8,1,\"end\",\"\"", {{13, 8, 1, "end"}}},
		{"zero bytes are left out of titles", std::string("14,9,0,\"ab\0cd\",\"\"\n15,9,1,e\0f,\n", 30),
			{{14, 9, 0, "abcd"}, {15, 9, 1, "ef"}}},
	};
	for (const auto& c : cases) {
		int64_t count = 0;
		std::vector<TagRow> rows = readChunk(c.text, &count);
		EXPECT_EQ(count, (int64_t)c.rows.size()) << c.name;
		// The loop below indexes both lists with the same i, so unequal sizes must stop the test
		// here.
		ASSERT_EQ(rows.size(), c.rows.size()) << c.name << "\n" << log;
		for (size_t i = 0; i < rows.size(); i++) {
			EXPECT_EQ(rows[i].id, c.rows[i].id) << c.name;
			EXPECT_EQ(rows[i].record, c.rows[i].record) << c.name;
			EXPECT_EQ(rows[i].table, c.rows[i].table) << c.name;
			EXPECT_EQ(rows[i].title, c.rows[i].title) << c.name;
		}
		// The printed count covers this chunk alone: the second case prints 2, though the list by
		// then also holds the first case's row.
		EXPECT_NE(log.find("Tag Count: " + std::to_string(c.rows.size())), std::string::npos) << log;
	}
}

// Quotes inside titles, written as they stand or doubled: both read as written.
TEST_F(TagTable, QuotesInsideTitlesReadAsTheyWereWritten)
{
	// Take off the outer quotes to follow a case: x"""" is read as doubled and gives x"", while a
	// lone "" is kept as two quotes and not halved to one.
	const struct { const char* name; std::string text; std::string title; } cases[] = {
		{"a closing quote as it stands", "1,5,0,\"ends with quote\"\",\"\"\n", "ends with quote\""},
		{"two quotes as they stand", "1,5,0,\"\"\"\",\"\"\n", "\"\""},
		{"one quote as it stands", "1,5,0,\"\"\",\"\"\n", "\""},
		{"quotes as they stand", "1,5,0,\"say \"hi\"\",\"\"\n", "say \"hi\""},
		{"doubled", "1,5,0,\"say \"\"hi\"\"\",\"\"\n", "say \"hi\""},
		{"doubled, with a quote before a comma", "1,5,0,\"a\"\",b\",\"\"\n", "a\",b"},
		{"doubled at the end", "1,5,0,\"x\"\"\"\"\",\"\"\n", "x\"\""},
		{"no quotes", "1,5,0,\"plain\",\"\"\n", "plain"},
		{"a description with quotes", "1,5,0,\"t\",\"d\"\"q\"\n", "t"},
		{"the title the last field", "1,5,0,\"last \"one\"\"\n", "last \"one\""},
	};
	for (const auto& c : cases) {
		std::vector<TagRow> rows = readChunk(c.text);
		ASSERT_EQ(rows.size(), 1u) << c.name << "\n" << log;
		EXPECT_EQ(rows[0].title, c.title) << c.name;
	}
}

TEST_F(TagTable, ProgressShowsTheFirstThreeAndTheLast)
{
	std::string text;
	// Record ids run 50 ahead of tag ids, so row 1 prints record 51 and row 2500 prints record
	// 2550.
	for (int i = 1; i <= 2500; i++)
		text += std::to_string(i) + "," + std::to_string(i + 50) + ",3,\"title " + std::to_string(i) + "\",\"\"\n";
	readChunk(text);
	EXPECT_NE(log.find("id: 1  record_id: 51 table_id: 3 tag: title 1 \n"), std::string::npos) << log;
	// Progress marks fall on multiples of 1000, so 2500 rows give two of them.
	EXPECT_NE(log.find("... 1000 2000 \n"), std::string::npos) << log;
	EXPECT_NE(log.find("id: 2500  record_id: 2550 table_id: 3 tag: title 2500 desc: \n"), std::string::npos);
	EXPECT_NE(log.find("Tag Count: 2500\n"), std::string::npos);
}

TEST_F(TagTable, WrittenTitlesReadBackTheSame)
{
	const char* titles[] = {"plain", "Columbus, Ohio", "quote \", comma", "\"", "ends with \"",
		"\",\",\"", "<a href=\"https://x.org\">Docs</a>", "\"\"", "a\"\"b", "say \"hi\"",
		"two\rlines \"q\"", "\"\"\"\", \"", "x\"\"\"",
		"a label longer than what a label holds inside itself, \"quoted\"", "id: 7"};
	int record = 100;
	for (const char* t : titles) pin(record++, 2, t);
	// The 15 titles above have records; a row for this node would be a sixteenth and fail the size
	// check below.
	pin(0, 0, "no record: not written");
	std::string text = writeAll(kNPtagRowTextMax * 4);
	ASSERT_EQ(text.compare(0, strlen(kHeader), kHeader), 0) << text;
	// The third title sits on record 100 + 2 in table 2, and its inner quote is doubled on
	// writing.
	EXPECT_NE(text.find("3,102,2,\"quote \"\", comma\",\"\"\n"), std::string::npos) << text;
	std::vector<TagRow> rows = readChunk(text.substr(strlen(kHeader)));
	ASSERT_EQ(rows.size(), sizeof(titles) / sizeof(titles[0])) << text;
	for (size_t i = 0; i < rows.size(); i++) {
		EXPECT_EQ(rows[i].id, (int)i + 1);
		EXPECT_EQ(rows[i].record, 100 + (int)i);
		EXPECT_EQ(rows[i].table, 2);
		EXPECT_EQ(rows[i].title, titles[i]);
	}
}

TEST_F(TagTable, AScanWithoutRecordsWritesTheHeaderAlone)
{
	pin(0, 0, "x");
	EXPECT_EQ(writeAll(1 << 20), kHeader);
	char small[16];
	// The header alone takes 47 bytes, so 16 cannot hold even that.
	EXPECT_EQ(npWriteTagTable(small, sizeof(small), nullptr, data), 0) << "no room for a row";
}

// Every labelled node is written, past the first 110,000 and past one 8 MB buffer.
TEST_F(TagTable, EveryTagIsWrittenHoweverManyNodes)
{
	// Passing 8,388,608 bytes with 120,000 rows takes about 70 bytes a row, which the long titles
	// provide.
	const int kNodes = 120000;
	std::string title(300, 't');
	for (int i = 0; i < kNodes; i++) {
		NPnode* node = npNodeNew(data, nullptr, kNPnodePin);
		ASSERT_NE(node, nullptr);
		node->record_id = i + 1;
		npSetTagTitle(node->tag, title.c_str());
	}
	NPstdoutCapture out;
	out.start();
	int64_t bytes = npSaveMapFile("many", kNPmapTag, data);
	std::string saveLog = out.stop();
	std::string text = npTestReadFile(std::string(data->io.file.csvPath) + "manytag.csv");
	EXPECT_GT(text.size(), (size_t)8388608) << "the table needed more than one buffer";
	EXPECT_EQ(bytes, (int64_t)text.size());
	std::vector<std::string> lines = npTestSplit(text, '\n');
	ASSERT_EQ(lines.size(), (size_t)kNodes + 1) << saveLog;
	EXPECT_EQ(lines[kNodes].substr(0, 20), "120000,120000,0,\"ttt");
	// pieces of any size join into the same table
	EXPECT_EQ(writeAll(kNPtagRowTextMax * 3 + 17), text);
}

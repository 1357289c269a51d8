// The plain-table reader: header lines and their separators, fields with quotes and line
// breaks, numbers in cells, the roles of names and the user's choices, and the parsed table
// read in slices whose boundaries may fall inside a quoted field.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/support.h"
#include "data/plain_table.h"

namespace {

class PlainTableTest : public ::testing::Test {
protected:
	void SetUp() override { data = npTestData(false); }
	void TearDown() override { npTestFree(data); }
	NPdata* data = nullptr;
};

std::string Names(const NPplainHeader& h)
{
	std::string s;
	for (int i = 0; i < h.columnCount; i++) s += (i ? "|" : "") + std::string(h.columns[i].name);
	return s;
}

TEST_F(PlainTableTest, HeaderLinesAndSeparators)
{
	struct Case {
		std::string text;
		bool header;
		char separator;
		const char* names;
		int64_t headerEnd;
		bool bom;
	} cases[] = {
		{"name,x,y,z\n1,2,3,4\n", true, ',', "name|x|y|z", 11, false},
		{"name\tx\ty\r\n", true, '\t', "name|x|y", 10, false},
		{"name;x;y\r", true, ';', "name|x|y", 9, false},
		{"name|x|y\n", true, '|', "name|x|y", 9, false},
		{"\xEF\xBB\xBF" "lon,lat\n", true, ',', "lon|lat", 11, true},
		// the separator inside quotes does not count: semicolons win
		{"\"a,b,c\";d;e\n", true, ';', "a,b,c|d|e", 12, false},
		// quoted names, doubled quotes, spaces around names trimmed
		{"\"the \"\"x\"\"\", Y ,z\n", true, ',', "the \"x\"|Y|z", 18, false},
		// a tie between separators goes to the comma
		{"a,b;c\n", true, ',', "a|b;c", 6, false},
		// one column takes the fallback separator
		{"name\nx\n", true, ',', "name", 5, false},
		// empty names are numbered, a header of only numbers is data
		{"x,,y\n", true, ',', "x|column 2|y", 5, false},
		{"1,2,3\n4,5,6\n", false, ',', "1|2|3", 6, false},
		{",,\n", false, ',', "column 1|column 2|column 3", 3, false},
		{"year,2020,2021\n", true, ',', "year|2020|2021", 15, false},
		// blank lines before the header are skipped
		{"\n\r\nname,x\n", true, ',', "name|x", 10, false},
		{"", false, ',', "", 0, false},
		// a header is text: control bytes or broken UTF-8 make it none
		{std::string("na\x01me,x\n", 9), false, ',', "", 0, false},
		{"n\xC3(e,x\n", false, ',', "", 0, false},
		{"caf\xC3\xA9,\xE2\x82\xAC\n", true, ',', "caf\xC3\xA9|\xE2\x82\xAC", 10, false},
		// a quote left open ends with its line, not the file
		{"\"name,x\ny,z\n", true, ',', "name,x", 8, false},
	};
	for (const Case& c : cases) {
		NPplainHeader h;
		EXPECT_EQ(npPlainReadHeader(c.text.data(), (int64_t)c.text.size(), ',', &h), c.header)
			<< c.text;
		if (c.text.empty() || !c.names[0]) continue;
		EXPECT_EQ(h.separator, c.separator) << c.text;
		EXPECT_EQ(Names(h), c.names) << c.text;
		EXPECT_EQ(h.headerEnd, c.headerEnd) << c.text;
		EXPECT_EQ(h.bom, c.bom) << c.text;
	}
	NPplainHeader h;
	std::string tsv = "name\n";
	ASSERT_TRUE(npPlainReadHeader(tsv.data(), (int64_t)tsv.size(), '\t', &h));
	EXPECT_EQ(h.separator, '\t');
}

TEST_F(PlainTableTest, HeaderWiderThanTheLimit)
{
	std::string text;
	for (int i = 0; i < kNPplainColumnMax + 5; i++) text += (i ? "," : "") + std::string("c") + std::to_string(i);
	text += "\n";
	NPplainHeader h;
	ASSERT_TRUE(npPlainReadHeader(text.data(), (int64_t)text.size(), ',', &h));
	EXPECT_EQ(h.columnCount, kNPplainColumnMax);
	EXPECT_EQ(h.droppedColumns, 5);
	EXPECT_EQ(h.headerEnd, (int64_t)text.size());
}

// Rows split as RFC 4180 reads them: quotes around separators and line breaks, doubled quotes.
TEST_F(PlainTableTest, SplittingRows)
{
	struct Case {
		std::string row;
		char separator;
		std::vector<std::string> fields;
		size_t next;	// where the next row starts
		bool unclosed;
	} cases[] = {
		{"a,b,c\nnext", ',', {"a", "b", "c"}, 6, false},
		{"a,b,c\r\nnext", ',', {"a", "b", "c"}, 7, false},
		{"a,b,c\rnext", ',', {"a", "b", "c"}, 6, false},
		{"a,b,c", ',', {"a", "b", "c"}, 5, false},
		{"\"x,y\",z\n", ',', {"x,y", "z"}, 8, false},
		{"\"say \"\"hi\"\"\",2\n", ',', {"say \"hi\"", "2"}, 15, false},
		{"\"two\nlines\",3\n", ',', {"two\nlines", "3"}, 14, false},
		{"\"two\r\nlines\",3\r\n", ',', {"two\r\nlines", "3"}, 16, false},
		{",,\n", ',', {"", "", ""}, 3, false},
		{"\"\",x\n", ',', {"", "x"}, 5, false},
		{"5\" inch,x\n", ',', {"5\" inch", "x"}, 10, false},
		{" a , b \n", ',', {" a ", " b "}, 8, false},
		{"a\t\"b\tc\"\td\n", '\t', {"a", "b\tc", "d"}, 10, false},
		{"a;b,c;d\n", ';', {"a", "b,c", "d"}, 8, false},
		{"a|\"b|c\"\n", '|', {"a", "b|c"}, 8, false},
		{"\"open,a\nb\n", ',', {"open,a\nb\n"}, 10, true},
		// text after a closing quote up to the separator is dropped
		{"\"a\"junk,b\n", ',', {"a", "b"}, 10, false},
	};
	for (const Case& c : cases) {
		NPplainField fields[8];
		int count = 0;
		bool unclosed = false;
		const char* limit = c.row.data() + c.row.size();
		const char* next = npPlainSplitRow(c.row.data(), limit, c.separator, fields, 8, &count,
			&unclosed);
		EXPECT_EQ((size_t)(next - c.row.data()), c.next) << c.row;
		EXPECT_EQ(unclosed, c.unclosed) << c.row;
		ASSERT_EQ(count, (int)c.fields.size()) << c.row;
		for (int i = 0; i < count; i++) {
			char out[64];
			npPlainFieldText(&fields[i], out, sizeof(out));
			EXPECT_EQ(out, c.fields[i]) << c.row << " field " << i;
		}
	}
	// more fields than room: counted, the first ones kept
	std::string wide = "1,2,3,4,5\n";
	NPplainField two[2];
	int count = 0;
	npPlainSplitRow(wide.data(), wide.data() + wide.size(), ',', two, 2, &count, nullptr);
	EXPECT_EQ(count, 5);
	EXPECT_EQ(std::string(two[1].text, (size_t)two[1].length), "2");
}

TEST_F(PlainTableTest, NumbersInCells)
{
	struct Case { const char* text; bool ok; double value; } cases[] = {
		{"0", true, 0}, {"12", true, 12}, {"-3.5", true, -3.5}, {"+2.25", true, 2.25},
		{" 7 ", true, 7}, {".5", true, 0.5}, {"5.", true, 5}, {"1e3", true, 1000},
		{"-2.5E-2", true, -0.025}, {"123456789012345678901234", true, 1.2345678901234568e23},
		{"0.000000000000000000000000123", true, 1.23e-25},
		{"", false, 0}, {"  ", false, 0}, {"abc", false, 0}, {"1.2.3", false, 0},
		{"12abc", false, 0}, {"-", false, 0}, {".", false, 0}, {"nan", false, 0},
		{"inf", false, 0}, {"0x10", false, 0}, {"1e999", false, 0}, {"1,5", false, 0},
	};
	for (const Case& c : cases) {
		double v = -99;
		EXPECT_EQ(npPlainNumber(c.text, (int)strlen(c.text), &v), c.ok) << c.text;
		if (c.ok) {
			EXPECT_DOUBLE_EQ(v, c.value) << c.text;
		}
	}
}

TEST_F(PlainTableTest, RolesAndSynonyms)
{
	struct Case { const char* name; int role; } cases[] = {
		{"x", kNPplainRoleX}, {"X", kNPplainRoleX}, {"lon", kNPplainRoleX},
		{"Lng", kNPplainRoleX}, {"Longitude", kNPplainRoleX}, {"y", kNPplainRoleY},
		{"LAT", kNPplainRoleY}, {"latitude", kNPplainRoleY}, {"z", kNPplainRoleZ},
		{"alt", kNPplainRoleZ}, {"Elevation", kNPplainRoleZ}, {"height", kNPplainRoleZ},
		{"depth", kNPplainRoleZ}, {"id", kNPplainRoleId}, {"Key", kNPplainRoleId},
		{"label", kNPplainRoleLabel}, {"Name", kNPplainRoleLabel}, {"title", kNPplainRoleLabel},
		{"parent", kNPplainRoleParent}, {"parent_id", kNPplainRoleParent},
		{"Parent ID", kNPplainRoleParent}, {"parent-id", kNPplainRoleParent},
		{"color", kNPplainRoleColor}, {"Colour", kNPplainRoleColor}, {"red", kNPplainRoleRed},
		{"g", kNPplainRoleGreen}, {"Blue", kNPplainRoleBlue},
		{"category", kNPplainRoleCategory}, {"group", kNPplainRoleCategory},
		{"class", kNPplainRoleCategory}, {"type", kNPplainRoleCategory},
		{"size", kNPplainRoleSize}, {"value", kNPplainRoleSize}, {"weight", kNPplainRoleSize},
		{"radius", kNPplainRoleSize}, {"shape", kNPplainRoleShape},
		{"geometry", kNPplainRoleShape}, {"source", kNPplainRoleSource},
		{"from", kNPplainRoleSource}, {"target", kNPplainRoleTarget}, {"to", kNPplainRoleTarget},
		{"species", kNPplainRoleNone}, {"", kNPplainRoleNone}, {"xx", kNPplainRoleNone},
	};
	for (const Case& c : cases) EXPECT_EQ(npPlainRoleOf(c.name), c.role) << c.name;
}

NPplainHeader HeaderOf(const std::string& line)
{
	NPplainHeader h;
	npPlainReadHeader(line.data(), (int64_t)line.size(), ',', &h);
	npPlainAssignRoles(&h);
	return h;
}

TEST_F(PlainTableTest, AssigningRolesFromAHeader)
{
	// the first column of a role keeps it; a lone b is not a colour part
	NPplainHeader h = HeaderOf("Name,Title,lon,lat,b,species\n");
	EXPECT_EQ(h.roleColumn[kNPplainRoleLabel], 0);
	EXPECT_EQ(h.columns[1].role, kNPplainRoleNone);
	EXPECT_EQ(h.roleColumn[kNPplainRoleX], 2);
	EXPECT_EQ(h.roleColumn[kNPplainRoleY], 3);
	EXPECT_EQ(h.roleColumn[kNPplainRoleBlue], -1);
	EXPECT_EQ(h.columns[4].role, kNPplainRoleNone);
	EXPECT_FALSE(npPlainIsEdgeList(&h));
	char line[256];
	npPlainDescribeRoles(&h, line, sizeof(line));
	EXPECT_STREQ(line, "Name -> label, Title (no role), lon -> x, lat -> y, b (no role), "
		"species (no role)");

	NPplainHeader rgb = HeaderOf("x,r,g,b\n");
	EXPECT_EQ(rgb.roleColumn[kNPplainRoleRed], 1);
	EXPECT_EQ(rgb.roleColumn[kNPplainRoleBlue], 3);

	NPplainHeader edges = HeaderOf("Source,Target,Weight\n");
	EXPECT_TRUE(npPlainIsEdgeList(&edges));
	EXPECT_EQ(edges.roleColumn[kNPplainRoleSize], 2);
}

TEST_F(PlainTableTest, TheUsersColumns)
{
	struct Case {
		const char* wanted;
		int result;
		int x, y, color, label;	// columns of the roles after it
		const char* message;
	} cases[] = {
		// header: name,lon,lat,species,height
		{"x=lon,y=lat", 2, 1, 2, -1, 0, nullptr},
		{"color=species", 1, 1, 2, 3, 0, nullptr},
		{" x = Species , label = 5 ", 2, 3, 2, -1, 4, nullptr},
		{"y=", 1, 1, -1, -1, 0, nullptr},
		{"x=2,y=3", 2, 1, 2, -1, 0, nullptr},
		{"label=lat", 1, 1, -1, -1, 2, nullptr},	// lat leaves y for label
		{"", 0, 1, 2, -1, 0, nullptr},
		{"colour=SPECIES", 1, 1, 2, 3, 0, nullptr},
		{"x=lon,wobble=lat", -1, 1, 2, -1, 0, "err 4961 - unknown role \"wobble\""},
		{"x=nowhere", -1, 1, 2, -1, 0, "err 4962 - no column \"nowhere\" in the table"},
		{"x", -1, 1, 2, -1, 0, "err 4960 - --columns wants role=column, not \"x\""},
		{"x=9", -1, 1, 2, -1, 0, "err 4962 - no column \"9\""},
	};
	for (const Case& c : cases) {
		NPplainHeader h = HeaderOf("name,lon,lat,species,height\n");
		NPstdoutCapture out;
		out.start();
		int result = npPlainSetColumns(&h, c.wanted, data);
		std::string log = out.stop();
		EXPECT_EQ(result, c.result) << c.wanted;
		EXPECT_EQ(h.roleColumn[kNPplainRoleX], c.x) << c.wanted;
		EXPECT_EQ(h.roleColumn[kNPplainRoleY], c.y) << c.wanted;
		EXPECT_EQ(h.roleColumn[kNPplainRoleColor], c.color) << c.wanted;
		EXPECT_EQ(h.roleColumn[kNPplainRoleLabel], c.label) << c.wanted;
		if (c.message) {
			EXPECT_NE(log.find(c.message), std::string::npos) << c.wanted << "\n" << log;
		}
		// every column's role and the role list agree
		for (int i = 0; i < h.columnCount; i++) {
			int role = h.columns[i].role;
			if (role != kNPplainRoleNone) {
				EXPECT_EQ(h.roleColumn[role], i) << c.wanted;
			}
		}
	}
}

std::vector<std::vector<std::string>> Cells(const NPplainTable* t)
{
	std::vector<std::vector<std::string>> rows;
	for (int64_t r = 0; r < t->rows; r++) {
		std::vector<std::string> row;
		for (int c = 0; c < t->header.columnCount; c++) {
			int length = -1;
			const char* cell = npPlainCell(t, r, c, &length);
			EXPECT_EQ(length, (int)strlen(cell));
			row.push_back(cell);
		}
		rows.push_back(row);
	}
	return rows;
}

TEST_F(PlainTableTest, ParsedTableKeepsEveryCell)
{
	std::string text = "name,x,note\n"
		"a,1,plain\r\n"
		"\n"
		"\"b, the second\",2,\"two\nlines\"\r"
		"c,3\n"	// short: the note is empty
		"d,4,x,extra\n"	// long: the extra field is left out
		"e,5,\"say \"\"hi\"\"\"";	// no line break at the end
	NPplainHeader h;
	ASSERT_TRUE(npPlainReadHeader(text.data(), (int64_t)text.size(), ',', &h));
	NPplainTable* t = npPlainTableNew(&h);
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(npPlainReadRows(t, text.data() + h.headerEnd, (int64_t)text.size() - h.headerEnd,
		data), 5);
	std::vector<std::vector<std::string>> want = {
		{"a", "1", "plain"}, {"b, the second", "2", "two\nlines"}, {"c", "3", ""},
		{"d", "4", "x"}, {"e", "5", "say \"hi\""}};
	EXPECT_EQ(Cells(t), want);
	EXPECT_EQ(t->shortRows, 1);
	EXPECT_EQ(t->firstShortRow, 3);
	EXPECT_EQ(t->longRows, 1);
	EXPECT_EQ(t->firstLongRow, 4);
	int length = -1;
	EXPECT_STREQ(npPlainCell(t, 5, 0, &length), "");
	EXPECT_STREQ(npPlainCell(t, 0, 3, &length), "");
	EXPECT_GT(npPlainTableBytes(t), 0);
	npPlainTableFree(t);
}

// Large texts are read in slices on the crew; a quoted field full of line breaks that
// spans slice boundaries must read as the one field it is.
TEST_F(PlainTableTest, SlicesMeetingInsideQuotes)
{
	struct Case { int rows; int bigAt; int bigLines; } cases[] = {
		{200000, -1, 0},	// no quoted breaks: many slices, all boundaries right
		{200000, 1000, 400000},	// a field of ~2.4 MB of lines, across a boundary or two
		{200000, 199990, 300000},	// near the end
		{5, 2, 1000000},	// a tiny table whose one field spans every slice
	};
	for (const Case& c : cases) {
		std::string text = "id,name,note\n";
		std::vector<std::string> notes;
		for (int i = 0; i < c.rows; i++) {
			std::string note = "n" + std::to_string(i);
			if (i == c.bigAt) {
				note.clear();
				for (int k = 0; k < c.bigLines; k++) note += "l\n";
				note += "\"inner, quote\"";
			}
			notes.push_back(note);
			std::string quoted = note;
			for (size_t at = 0; (at = quoted.find('"', at)) != std::string::npos; at += 2)
				quoted.insert(at, "\"");
			text += std::to_string(i) + ",row " + std::to_string(i) + ",\"" + quoted + "\"\n";
		}
		NPplainHeader h;
		ASSERT_TRUE(npPlainReadHeader(text.data(), (int64_t)text.size(), ',', &h));
		NPplainTable* t = npPlainTableNew(&h);
		ASSERT_EQ(npPlainReadRows(t, text.data() + h.headerEnd,
			(int64_t)text.size() - h.headerEnd, data), c.rows) << c.bigAt;
		bool same = true;
		for (int i = 0; i < c.rows && same; i++) {
			same = std::string(npPlainCell(t, i, 0, nullptr)) == std::to_string(i)
				&& std::string(npPlainCell(t, i, 2, nullptr)) == notes[(size_t)i];
			EXPECT_TRUE(same) << "row " << i << " of case " << c.bigAt;
		}
		EXPECT_EQ(t->shortRows + t->longRows + t->unclosedRows, 0);
		npPlainTableFree(t);
	}
}

}	// namespace

// Quoted text of the tag tables and map files: doubled quotes both ways, line breaks inside a
// field, and a field without its closing quote that must not take the next rows with it.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "data/csv_text.h"

namespace {

// A title ends at a quote only when a comma or the line's end follows, so bare quotes inside it
// stay text. A line break within it, whether "\n" or "\r\n", is stored as one "\r".
const NPcsvQuoted kTitle = {false, true, npCSVtagRowStart};
// A value ends at its first undoubled quote, whatever follows, and keeps its line breaks byte for
// byte.
const NPcsvQuoted kValue = {true, false, npCSVmapRowStart};

struct QuotedCase {
	const char* name;
	const NPcsvQuoted* rule;
	const char* text;
	const char* field;	// what the field reads as
	const char* rest;	// the text after the field
};

// An open field runs over a line break only while the next line is not blank and does not look
// like a row: "lines" continues a title, but "2,5,0," ends it. The break then stays in the rest,
// so the next row still starts on its own line.
const QuotedCase kCases[] = {
	{"plain title", &kTitle, "\"Ohio\",\"\"\n", "Ohio", ",\"\"\n"},
	{"comma inside", &kTitle, "\"Columbus, Ohio\",\"\"\n", "Columbus, Ohio", ",\"\"\n"},
	{"doubled quote before a comma", &kTitle, "\"say \"\", ok\",\"\"\n", "say \", ok", ",\"\"\n"},
	{"bare quote inside an old title", &kTitle, "\"say \"hi\" now\",\"\"\n", "say \"hi\" now", ",\"\"\n"},
	{"closed by the line's end", &kTitle, "\"Ohio\"\n2,3,4,\"x\"\n", "Ohio", "\n2,3,4,\"x\"\n"},
	{"line feed kept as a return", &kTitle, "\"two\nlines\",\"\"\n", "two\rlines", ",\"\"\n"},
	{"return and line feed kept as one return", &kTitle, "\"two\r\nlines\",\"\"\n", "two\rlines", ",\"\"\n"},
	{"no closing quote: ends at the break before a row", &kTitle,
		"\"open title\n2,5,0,\"next\",\"\"\n", "open title", "\n2,5,0,\"next\",\"\"\n"},
	{"no closing quote: ends before a blank line", &kTitle, "\"open\n\n2,5,0,\"n\"\n", "open",
		"\n\n2,5,0,\"n\"\n"},
	{"no closing quote at the end of the text", &kTitle, "\"open to the end", "open to the end", ""},
	{"empty title", &kTitle, "\"\",\"\"\n", "", ",\"\"\n"},
	{"value with a doubled quote", &kValue, "\"pa\"\"ss\"\n", "pa\"ss", "\n"},
	{"value with a line break kept as it is", &kValue, "\"one\r\ntwo\"\n3,\"np\"", "one\r\ntwo", "\n3,\"np\""},
	{"value without its quote stops before the next row", &kValue, "\"cut\n5,\"np_gl\",1\n", "cut",
		"\n5,\"np_gl\",1\n"},
	{"first single quote closes a value", &kValue, "\"a\"b\"\n", "a", "b\"\n"},
};

}  // namespace

TEST(CsvText, QuotedFields)
{
	for (const QuotedCase& c : kCases) {
		const char* end = c.text + strlen(c.text);
		char out[64];
		// Starts at -1 so the empty title proves that a count of 0 is really written.
		int stored = -1;
		const char* after = npCSVreadQuoted(c.text, end, c.rule, out, (int)sizeof(out), &stored);
		EXPECT_STREQ(out, c.field) << c.name;
		EXPECT_EQ(stored, (int)strlen(c.field)) << c.name;
		EXPECT_STREQ(after, c.rest) << c.name;
	}
}

// The room includes the terminator: 5 bytes hold "abcd", and the stored count is 4. The returned
// position must not depend on the room, or the caller would go on reading in the middle of the
// field.
TEST(CsvText, QuotedFieldIsCutToItsRoomButReadToItsEnd)
{
	const char text[] = "\"abcdefghij\",\"\"\n";
	char out[5];
	int stored = 0;
	const char* after = npCSVreadQuoted(text, text + strlen(text), &kTitle, out, 5, &stored);
	EXPECT_STREQ(out, "abcd");
	EXPECT_EQ(stored, 4);
	EXPECT_STREQ(after, ",\"\"\n");
	// nothing stored at all, the field still skipped
	after = npCSVreadQuoted(text, text + strlen(text), &kTitle, nullptr, 0, nullptr);
	EXPECT_STREQ(after, ",\"\"\n");
}

TEST(CsvText, QuotingDoublesQuotesAndReadsBack)
{
	const char* texts[] = {"", "plain", "\"", "a \"quoted\" word", "\",", "end\"", "\"\"\"", "x\",\"y"};
	for (const char* t : texts) {
		char quoted[64] = "\"";
		// The quoting call adds no outer quotes, so n also counts the opening one: for a lone
		// quote it is 1 + 2 = 3.
		int n = 1 + npCSVquoteText(quoted + 1, t);
		// Six bytes are the five characters and the terminator, which the strlen below needs.
		memcpy(quoted + n, "\",\"\"\n", 6);
		char out[64];
		const char* end = quoted + strlen(quoted);
		const char* after = npCSVreadQuoted(quoted, end, &kTitle, out, (int)sizeof(out), nullptr);
		EXPECT_STREQ(out, t) << quoted;
		EXPECT_STREQ(after, ",\"\"\n") << quoted;
		after = npCSVreadQuoted(quoted, end, &kValue, out, (int)sizeof(out), nullptr);
		EXPECT_STREQ(out, t) << quoted;
	}
}

// A tag row needs three integers, each with its comma, blanks and a minus allowed; a map row needs
// one integer, a comma and a quote. "21," is therefore neither.
TEST(CsvText, RowStarts)
{
	const struct { const char* line; bool tag; bool map; } cases[] = {
		{"1,2,3,\"t\"", true, false},
		{" 12 , -4,0,x", true, false},
		{"1,2,\"t\"", false, false},
		{"1,\"np_gl\",1", false, true},
		{"lines", false, false},
		{"", false, false},
		{"21,", false, false},
	};
	for (const auto& c : cases) {
		const char* end = c.line + strlen(c.line);
		EXPECT_EQ(npCSVtagRowStart(c.line, end), c.tag) << c.line;
		EXPECT_EQ(npCSVmapRowStart(c.line, end), c.map) << c.line;
	}
}

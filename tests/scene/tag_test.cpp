// Node labels: display metrics with and without link markup, and the three kinds of label a
// node can get from the tag list.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "tests/support.h"
#include "scene/tag.h"

TEST(TagMetrics, LinkMarkupAndTitlesThatOnlyLookLikeIt)
{
	const struct { const char* title; int shown; int start; int end; } cases[] = {
		{"Ohio", 4, 0, 3},
		{"", 0, 0, -1},
		{"<a href=\"https://x.org/d\">Docs</a>", 4, 26, 29},
		{"<a href=\"https://x.org/d\"></a>", 0, 26, 25},
		// no closing quote, no "<" after the text, or nothing after the quote: shown whole
		{"<a href=\"https://x.org/d", 24, 0, 23},
		{"<a href=\"https://x.org/d\">Docs", 30, 0, 29},
		{"<a href=\"x\"", 11, 0, 10},
		{"<a href=\"", 9, 0, 8},
	};
	for (const auto& c : cases) {
		NPtag tag = {};
		npSetTagTitle(&tag, c.title);
		EXPECT_EQ(tag.titleLength, (int)strlen(c.title)) << c.title;
		EXPECT_EQ(tag.shownLength, c.shown) << c.title;
		EXPECT_EQ(tag.linkTextStart, c.start) << c.title;
		EXPECT_EQ(tag.linkTextEnd, c.end) << c.title;
		EXPECT_FLOAT_EQ(npTagBoxWidth(&tag), c.shown * 9.0f + 10.0f) << c.title;
		EXPECT_LE(tag.linkTextStart + tag.shownLength, tag.titleLength) << c.title;
		npTagTitleRelease(&tag);
	}
}

TEST(TagMetrics, TitleIsCutAtItsLimit)
{
	NPtag tag = {};
	std::string longTitle(500, 'x');
	npSetTagTitle(&tag, longTitle.c_str());
	EXPECT_EQ(tag.titleLength, kNPtagTitleMax);
	// a title written past its terminator by an editor is cut there too
	memset(tag.title, 'y', kNPtagTitleMax + 1);
	npUpdateTextTag(&tag);
	EXPECT_EQ(tag.titleLength, kNPtagTitleMax);
	npTagTitleRelease(&tag);
}

class TagLabels : public NPdataTest {
protected:
	NPtagRecord* add(int record, int table, const char* title, const char* description = "")
	{
		NPtagRecord* tag = npNewTag(data);
		tag->record_id = record;
		tag->table_id = table;
		snprintf(tag->title, sizeof(tag->title), "%s", title);
		snprintf(tag->description, sizeof(tag->description), "%s", description);
		tag->titleLength = (int)strlen(tag->title);
		EXPECT_TRUE(npTagAdd(tag, data));
		return tag;
	}
};

TEST_F(TagLabels, FirstTagOfARecordLabelsTheNode)
{
	add(7, 1, "first");
	add(7, 2, "other table");
	add(7, 1, "second");
	EXPECT_EQ(npTagCount(data), 3);
	NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
	ASSERT_NE(pin, nullptr);
	EXPECT_EQ(std::string(pin->tag->title), "id: " + std::to_string(pin->id));

	// The same pin is labelled again for each row, so nothing may linger from the row before. Only
	// record 0 falls back to the id; a negative record without a tag still gets a record label.
	const struct { int record, table; const char* title; } cases[] = {
		{7, 1, "first"}, {7, 2, "other table"}, {8, 1, "record: 8"}, {7, 3, "record: 7"},
		{-5, 0, "record: -5"}, {0, 1, nullptr},
	};
	for (const auto& c : cases) {
		pin->record_id = c.record;
		pin->table_id = c.table;
		npSetNodeTag(pin, data);
		std::string want = c.title ? c.title : "id: " + std::to_string(pin->id);
		EXPECT_EQ(std::string(pin->tag->title), want) << c.record << "/" << c.table;
		EXPECT_EQ(pin->tag->titleLength, (int)want.size());
	}
}

TEST_F(TagLabels, DescriptionIsCutToTheLabelsRoom)
{
	add(3, 0, "t", "abcdefghijk");	// 11 characters: the record's room, two past the label's
	NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
	pin->record_id = 3;
	npSetNodeTag(pin, data);
	EXPECT_STREQ(pin->tag->description, "abcdefghi");
	// The pin still carries the description from record 3, which the new label has to clear.
	pin->record_id = 4;
	npSetNodeTag(pin, data);
	EXPECT_STREQ(pin->tag->description, "") << "a record label has no description";
}

TEST_F(TagLabels, NewTagsAreBlankAndFoundOnceAdded)
{
	NPtagRecord* first = npNewTag(data);
	EXPECT_EQ(first->recordSize, kNPtagRecordSize);
	// npNewTag only hands out a record; the list stays empty until npTagAdd.
	EXPECT_EQ(npTagAt(data, 0), nullptr);
	ASSERT_TRUE(npTagAdd(first, data));
	EXPECT_EQ(npTagAt(data, 0), first);
	// A blank tag has record 0 and table 0, so that is the pair it is found under.
	EXPECT_EQ(npTagFind(data, 0, 0), first);
	EXPECT_EQ(npTagFind(data, 1, 0), nullptr);
}

// A label keeps a short title inside itself and takes a block only for a long one, giving it
// back when the title is short again; a title set from the label's own text survives.
TEST_F(TagLabels, LongTitlesTakeABlockAndShortOnesLiveInTheLabel)
{
	NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
	ASSERT_NE(pin, nullptr);
	NPtag* tag = pin->tag;
	EXPECT_EQ(tag->title, tag->room) << "a label as made carries no block";
	const std::string room(kNPtagRoomMax, 'r'), past(kNPtagRoomMax + 1, 'p');
	const std::string longest(kNPtagTitleMax, 'l');
	const struct { const char* step; std::string title; bool inRoom; bool ownText; } cases[] = {
		{"fits the room exactly", room, true, false},
		{"one past the room", past, false, false},
		{"longest", longest, false, false},
		{"long, from its own text", longest, false, true},
		{"short again", "short", true, false},
		{"short, from its own text", "short", true, true},
		{"long again", past + "tail", false, false},
		{"short from its own block", past.substr(0, 4), true, true},
	};
	for (const auto& c : cases) {
		if (c.ownText) {
			if (!c.inRoom) npSetTagTitle(tag, tag->title);
			else {
				tag->title[c.title.size()] = '\0';	// the head of the title it holds
				npSetTagTitle(tag, tag->title);
			}
		} else {
			npSetTagTitle(tag, c.title.c_str());
		}
		EXPECT_EQ(std::string(tag->title), c.title) << c.step;
		EXPECT_EQ(tag->titleLength, (int)c.title.size()) << c.step;
		EXPECT_EQ(tag->title == tag->room, c.inRoom) << c.step;
	}
	npSetTagTitle(tag, longest.c_str());
	npTagLabelId(tag, pin->id);
	EXPECT_EQ(std::string(tag->title), "id: " + std::to_string(pin->id));
	EXPECT_EQ(tag->title, tag->room) << "the default label gives the block back";
	npTagLabelRecord(tag, -2147483647 - 1);
	EXPECT_STREQ(tag->title, "record: -2147483648");
	npSetTagTitle(tag, longest.c_str());	// freed with the node: the leak check sees it
}

// The record tag list: the first tag of a (record, table) pair labels its nodes, found in
// one look-up however many tags there are.
#include <gtest/gtest.h>
#include <string>
#include "tests/support.h"
#include "scene/tag.h"

// Fills a record taken from the list's own storage but does not add it; the caller passes it to
// npTagAdd. The length is measured on the stored copy, so it stays right even if the title was cut
// to fit.
static NPtagRecord* npTestTag(NPdata* data, int id, int record, int table, const char* title)
{
	NPtagRecord* tag = npNewTag(data);
	tag->id = id;
	tag->record_id = record;
	tag->table_id = table;
	snprintf(tag->title, sizeof(tag->title), "%s", title);
	tag->titleLength = (int32_t)strlen(tag->title);
	return tag;
}

TEST(NPtagList, FirstTagOfAPairLabelsTheNode)
{
	NPdata* data = npTestData();
	EXPECT_EQ(npTagCount(data), 0);
	EXPECT_EQ(npTagFind(data, 1, 1), nullptr);
	ASSERT_TRUE(npTagAdd(npTestTag(data, 1, 10, 2, "first"), data));
	ASSERT_TRUE(npTagAdd(npTestTag(data, 2, 10, 2, "second"), data));	// same pair, loaded again
	ASSERT_TRUE(npTagAdd(npTestTag(data, 3, 10, 3, "other table"), data));
	ASSERT_TRUE(npTagAdd(npTestTag(data, 4, -5, 0, "negative record"), data));
	// The repeated pair counts as well: a duplicate is kept in the list, but look-ups go on
	// returning the tag added first.
	EXPECT_EQ(npTagCount(data), 4);
	NPtagRecord* fresh = npNewTag(data);	// records belong to the list's blocks
	EXPECT_EQ(fresh->recordSize, 372);

	// A pair without a tag falls back to the record number, even if the record has a tag in
	// another table, as with 10 in table 4. Record 0 falls back to the node id, known only once
	// the node exists, hence the null title.
	const struct { int record, table; const char* title; } cases[] = {
		{10, 2, "first"}, {10, 3, "other table"}, {-5, 0, "negative record"},
		{10, 4, "record: 10"}, {11, 2, "record: 11"}, {0, 2, nullptr},
	};
	for (const auto& c : cases) {
		NPnode* node = npNodeNew(data, nullptr, kNPnodePin);
		node->record_id = c.record;
		node->table_id = c.table;
		npSetNodeTag(node, data);
		std::string expect = c.title ? c.title : "id: " + std::to_string(node->id);
		EXPECT_EQ(std::string(node->tag->title), expect);
		EXPECT_EQ(node->tag->titleLength, (int)expect.size());
		// Nine units per character plus ten: "first" gives 5 * 9 + 10 = 55.
		EXPECT_EQ(npTagBoxWidth(node->tag), expect.size() * 9.0f + 10.0f);
	}
	npTestFree(data);
}

TEST(NPtagList, AMillionTagsAreFoundByIndex)
{
	NPdata* data = npTestData();
	const int count = 1000000;
	for (int i = 0; i < count; i++) {
		NPtagRecord* tag = npNewTag(data);
		tag->record_id = i + 1;
		tag->table_id = i % 3;
		ASSERT_TRUE(npTagAdd(tag, data));
	}
	EXPECT_EQ(npTagCount(data), count);
	// The stride leaves remainder 1 when divided by 3, so the samples take the three tables in
	// turn while reaching across the whole list.
	for (int i = 0; i < count; i += 997) {
		const NPtagRecord* tag = npTagFind(data, i + 1, i % 3);
		ASSERT_NE(tag, nullptr);
		EXPECT_EQ(tag->record_id, i + 1);
	}
	// Record 5 does exist, in table 1, so this look-up fails on the table alone.
	EXPECT_EQ(npTagFind(data, 5, 9), nullptr);
	npTestFree(data);
}

// The record tag list and labelling a node from it.
#include <gtest/gtest.h>
#include "tests/support.h"
#include "scene/tag.h"

static NPrecordTag* npTestAddTag(NPdata* data, int recordId, int tableId, const char* title)
{
	NPrecordTag* tag = npNewTag(data);
	EXPECT_NE(tag, nullptr);
	if (!tag) return nullptr;
	EXPECT_EQ(tag->recordSize, kNPtagRecordSize);
	EXPECT_EQ(tag->title[0], '\0');
	tag->record_id = recordId;
	tag->table_id = tableId;
	snprintf(tag->title, sizeof(tag->title), "%s", title);
	snprintf(tag->description, sizeof(tag->description), "d%d", recordId);
	EXPECT_TRUE(npTagAdd(tag, data));
	return tag;
}

TEST(NPtagList, NodesTakeTheFirstTagOfTheirRecord)
{
	NPdata* data = npTestData();
	npTestAddTag(data, 5, 7, "first");
	npTestAddTag(data, 5, 8, "other table");
	npTestAddTag(data, 5, 7, "second");
	for (int i = 0; i < 3000; i++) npTestAddTag(data, 100 + i, 7, "many");	// the list grows
	EXPECT_EQ(data->io.tagList.recordCount, 3003);
	EXPECT_EQ(npTagFind(5, 7, data)->title, std::string("first"));
	EXPECT_EQ(npTagFind(3099, 7, data)->record_id, 3099);
	EXPECT_EQ(npTagFind(5, 9, data), nullptr);

	struct Case {
		int recordId;
		int tableId;
		const char* title;	// null: "id: N"
		const char* description;
	};
	const Case cases[] = {{5, 7, "first", "d5"}, {5, 8, "other table", "d5"},
		{6, 7, "record: 6", ""}, {0, 7, nullptr, ""}};
	for (const Case& c : cases) {
		NPnode* node = npNodeNew(data, nullptr, kNPnodePin);
		ASSERT_NE(node, nullptr);
		snprintf(node->tag->description, sizeof(node->tag->description), "old");
		node->record_id = c.recordId;
		node->table_id = c.tableId;
		npSetNodeTag(node, data);
		std::string want = c.title ? c.title : "id: " + std::to_string(node->id);
		EXPECT_EQ(std::string(node->tag->title), want);
		EXPECT_EQ(node->tag->titleLength, (int)want.size());
		EXPECT_FLOAT_EQ(node->tag->boxWidth, (float)want.size() * 9.0f + 10.0f);
		if (c.title) {
			EXPECT_STREQ(node->tag->description, c.description);
		}
	}
	npTestFree(data);
}

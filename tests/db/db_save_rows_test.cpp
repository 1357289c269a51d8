// What a save keeps, against the test MariaDB server: labels edited after a load, the
// channel map, labels in any script on a server whose default character set is latin1, and
// a save as a new database that fails taking its database with it.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/db/db_support.h"
#include "channel/channel.h"
#include "scene/tag.h"

class NPdbSaveRows : public NPdbServerTest {
protected:
	std::string count(const std::string& name, const std::string& table, const std::string& where = "")
	{
		std::string statement = "SELECT COUNT(*) FROM `" + name + "`.`" + table + "`";
		if (!where.empty()) statement += " WHERE " + where;
		return npTestDbRows(host, statement)[0][0];
	}
	NPnode* byRecord(int record)
	{
		for (int id = 1; id < kNPnodeMax; id++) {
			NPnode* n = data->map.nodeID[id];
			if (n && n->record_id == record && n->type == kNPnodePin) return n;
		}
		return nullptr;
	}
};

TEST_F(NPdbSaveRows, SaveUpdateKeepsLabelsEditedAfterALoad)
{
	npTestBuildScene(data, 3, 2);
	std::string name = npTestDbName("labels");
	ASSERT_NE(npdbSaveAs(data, host, name.c_str()), nullptr);
	restart();
	ASSERT_EQ(npdbLoad(item(name), data), 0);
	NPnode* edited = byRecord(104);
	ASSERT_NE(edited, nullptr);
	npSetTagTitle(edited->tag, "typed after the load");
	// a pin made after the load, labelled by the user
	NPnode* fresh = npNodeNew(data, nullptr, kNPnodePin);
	fresh->record_id = 555;
	fresh->tag->record_id = 555;
	fresh->tag->table_id = 7;
	npSetTagTitle(fresh->tag, "new label");
	int tags = std::stoi(count(name, "tag_tbl"));

	ASSERT_EQ(npdbSaveUpdate(data->io.db.activeDB, data), 0) << out.stop();
	// the tag rows are replaced, not added to
	EXPECT_EQ(count(name, "tag_tbl"), std::to_string(tags + 1));
	EXPECT_EQ(count(name, "tag_tbl", "record_id=104 AND title='typed after the load'"), "1");
	EXPECT_EQ(count(name, "tag_tbl", "title='label 104'"), "0");

	restart();
	ASSERT_EQ(npdbLoad(item(name), data), 0);
	ASSERT_NE(byRecord(104), nullptr);
	EXPECT_STREQ(byRecord(104)->tag->title, "typed after the load");
	ASSERT_NE(byRecord(555), nullptr);
	EXPECT_STREQ(byRecord(555)->tag->title, "new label");
}

TEST_F(NPdbSaveRows, ChannelMapIsSavedAndLoadedBack)
{
	npTestBuildScene(data, 1, 1);
	struct Entry { int channel, track; const char* attribute; };
	const Entry entries[] = {{1, 2, "translate_x"}, {1, 3, "rotate_z"}, {4, 1, "it's \"odd\""}};
	NPchMapTable* map = npChMapStart(data);
	ASSERT_NE(map, nullptr);
	for (const Entry& e : entries) ASSERT_TRUE(npChMapAdd(map, e.channel, e.track, e.attribute, data));
	npChMapInstall(map, data);
	std::string name = npTestDbName("chmap");
	ASSERT_NE(npdbSaveAs(data, host, name.c_str()), nullptr);
	std::string log = out.stop();
	EXPECT_NE(log.find("channel map entries saved: 3"), std::string::npos) << log;
	out.start();
	NPtestRows rows = npTestDbRows(host, "SELECT id, channel_id, track_id, attribute, record_id FROM `" +
		name + "`.`chMap_tbl` ORDER BY id");
	ASSERT_EQ(rows.size(), 3u);
	EXPECT_EQ(rows[2], (std::vector<std::string>{"3", "4", "1", "it's \"odd\"", "3"}));

	// a save update replaces the rows with the map held then
	map = npChMapStart(data);
	ASSERT_TRUE(npChMapAdd(map, 9, 5, "scale_x", data));
	npChMapInstall(map, data);
	ASSERT_EQ(npdbSaveUpdate(data->io.db.activeDB, data), 0);
	EXPECT_EQ(count(name, "chMap_tbl"), "1");
	map = npChMapStart(data);
	for (const Entry& e : entries) ASSERT_TRUE(npChMapAdd(map, e.channel, e.track, e.attribute, data));
	npChMapInstall(map, data);
	ASSERT_EQ(npdbSaveUpdate(data->io.db.activeDB, data), 0);

	restart();
	EXPECT_EQ(npChMapCount(data), 0);
	ASSERT_EQ(npdbLoad(item(name), data), 0);
	ASSERT_EQ(npChMapCount(data), 3);
	for (int i = 0; i < 3; i++) {
		const NPchMapEntry* e = npChMapEntryAt(i, data);
		ASSERT_NE(e, nullptr);
		EXPECT_EQ(e->channel_id, entries[i].channel);
		EXPECT_EQ(e->track, entries[i].track);
		EXPECT_STREQ(e->attribute, entries[i].attribute);
	}
	EXPECT_EQ(npChGetChannelAfter(1, data), 4);
}

// The server's default character set for new databases, set for the length of a test; set
// back through the fixture's host of the time (a restart replaces it).
struct NPtestServerCharset {
	NPdbHost** host;
	std::string was;
	NPtestServerCharset(NPdbHost** h, const std::string& charset) : host(h)
	{
		was = npTestDbRows(*host, "SELECT @@GLOBAL.character_set_server")[0][0];
		EXPECT_EQ(npTestDbExec(*host, "SET GLOBAL character_set_server = " + charset), 0u);
	}
	~NPtestServerCharset() { npTestDbExec(*host, "SET GLOBAL character_set_server = " + was); }
};

TEST_F(NPdbSaveRows, LabelsInAnyScriptOnALatin1Server)
{
	NPtestServerCharset latin1(&host, "latin1");	// MariaDB's built-in default
	EXPECT_EQ(npTestDbRows(host, "SELECT @@character_set_client, @@character_set_connection, @@character_set_results")[0],
		(std::vector<std::string>{"utf8mb4", "utf8mb4", "utf8mb4"})) << "the connection speaks UTF-8";
	const std::string titles[] = {"Fix crash in Müller's 日本語 parser ✓", "emoji 🚀 rocket", "plain"};
	int record = 900;
	for (const std::string& title : titles) {
		NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
		pin->record_id = record;
		pin->tag->record_id = record++;
		npSetTagTitle(pin->tag, title.c_str());
	}
	std::string name = npTestDbName("utf8");
	ASSERT_NE(npdbSaveAs(data, host, name.c_str()), nullptr) << out.stop();
	EXPECT_EQ(npTestDbRows(host, "SELECT DEFAULT_CHARACTER_SET_NAME FROM information_schema.SCHEMATA "
		"WHERE SCHEMA_NAME='" + name + "'")[0][0], "utf8mb4");
	// stored as the characters they are, not as their bytes read as Latin-1
	NPtestRows lengths = npTestDbRows(host, "SELECT CHAR_LENGTH(title) FROM `" + name +
		"`.`tag_tbl` WHERE record_id=901");
	ASSERT_EQ(lengths.size(), 1u);
	EXPECT_EQ(lengths[0][0], "14");

	restart();
	ASSERT_EQ(npdbLoad(item(name), data), 0);
	for (int i = 0; i < 3; i++) {
		ASSERT_NE(byRecord(900 + i), nullptr);
		EXPECT_EQ(std::string(byRecord(900 + i)->tag->title), titles[i]);
	}
}

TEST_F(NPdbSaveRows, FailedSaveAsLeavesNoDatabaseAndNeverSaysDone)
{
	npTestBuildScene(data, 2, 1);
	std::string kept = npTestDbName("kept");
	ASSERT_NE(npdbSaveAs(data, host, kept.c_str()), nullptr);
	// a label that is no text the server can hold (a lone byte of a broken character)
	NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
	pin->record_id = 4242;
	pin->tag->record_id = 4242;
	npSetTagTitle(pin->tag, "bad \xff\xfe byte");
	std::string name = npTestDbName("refused");
	// a server that would store such a value changed, with a warning, rather than refuse it
	ASSERT_EQ(npTestDbExec(host, "SET SESSION sql_mode = ''"), 0u);
	EXPECT_EQ(npdbSaveAs(data, host, name.c_str()), nullptr);
	EXPECT_EQ(npTestDbRows(host, "SELECT @@SESSION.sql_mode")[0][0], "") << "the session's own mode is back";
	std::string log = out.stop();
	EXPECT_NE(log.find("err 5635 - save rolled back, INSERT failed: 1366"), std::string::npos) << log;
	EXPECT_NE(log.find("database " + name + " removed again"), std::string::npos) << log;
	out.start();
	EXPECT_TRUE(npTestDbRows(host, "SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME='" +
		name + "'").empty());
	EXPECT_EQ(npdbGetByNameAndHost(name.c_str(), host, &data->io.db), nullptr);
	EXPECT_STREQ(data->io.db.activeName, kept.c_str()) << "the database active before stays so";
	// the next save under that name fails the same way: nothing is claimed saved
	EXPECT_EQ(npdbSaveAs(data, host, name.c_str()), nullptr);
	npSetTagTitle(pin->tag, "good again");
	NPdbItem* saved = npdbSaveAs(data, host, name.c_str());
	ASSERT_NE(saved, nullptr);
	EXPECT_EQ(count(name, "tag_tbl", "title='good again'"), "1");
}

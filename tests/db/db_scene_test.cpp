// Scenes through a real MariaDB server: saved and loaded back whole, updated in place,
// tables made by hand recognised by their columns, tags read as text, and saves that fail
// leaving the stored scene as it was.
#include <gtest/gtest.h>
#include <math.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "tests/db/db_support.h"
#include "db/db_rows.h"
#include "data/file_load.h"
#include "scene/node_id_map.h"
#include "scene/tag.h"
#include "scene/tag_list.h"

// The usual course is to build a scene, save it, restart, load it and compare. Nodes are found
// again by record_id, which is stored and loaded unchanged, whereas a loaded node may get another
// id than its row has.
class NPdbScene : public NPdbServerTest {};

// Gives the column list the program uses for its node table, so that tables made by hand can match
// it exactly. The returned text belongs to the caller and is freed here; a null becomes an empty
// string.
static std::string npTestNodeDesc(NPdata* data)
{
	char* desc = npdbGetFieldsDesc(10, data);
	std::string text = desc ? desc : "";
	free(desc);
	return text;
}

// Ids start at 1 and may have gaps, hence the null test. HUD nodes are passed over, and of several
// nodes with the same record the lowest id wins. Gives null when there is none.
static NPnode* npTestByRecord(NPdata* data, int record)
{
	for (int id = 1; id < kNPnodeMax; id++) {
		NPnode* n = data->map.nodeID[id];
		if (n && n->record_id == record && n->type != kNPnodeHUD) return n;
	}
	return nullptr;
}

TEST_F(NPdbScene, SaveAsThenLoadReproducesTheScene)
{
	npTestBuildScene(data, 5, 4);
	// Taken before the save as plain text, so the scene after the restart can be compared in one
	// step.
	std::string saved = npTestSceneSignature(data);
	int nodes = npTestUserNodes(data);
	// Five roots with nine pins each, the root included, and one link. The 45 tag rows below are
	// those of the pins; the link has none.
	ASSERT_EQ(nodes, 5 * 9 + 1);
	std::string name = npTestDbName("roundtrip");
	NPdbItem* made = npdbSaveAs(data, host, name.c_str());
	ASSERT_NE(made, nullptr) << out.stop();
	EXPECT_STREQ(data->io.db.activeName, name.c_str());
	EXPECT_EQ(data->io.db.activeDB, made);
	EXPECT_EQ(npTestDbRows(host, "SELECT COUNT(*) FROM `" + name + "`.`node_tbl`")[0][0],
		std::to_string(nodes + 1 + 4 + 1));	// with the null root, the cameras and the grid
	EXPECT_EQ(npTestDbRows(host, "SELECT COUNT(*) FROM `" + name + "`.`tag_tbl`")[0][0], "45");
	EXPECT_EQ(npTestDbRows(host, "SHOW TABLES FROM `" + name + "` LIKE 'chMap_tbl'").size(), 1u);

	// Restarting first makes sure that what is compared later came from the database and not from
	// the scene still in memory.
	restart();
	NPdbItem* stored = item(name);
	ASSERT_NE(stored, nullptr);
	EXPECT_EQ(npdbLoad(stored, data), 0) << out.stop();
	std::string log = out.stop();
	EXPECT_NE(log.find("Done Loading DB: " + name), std::string::npos);
	// The 46 nodes of the scene and the six fixed ones, as counted in the table above.
	EXPECT_NE(log.find("DB loaded: 52 of 52 rows"), std::string::npos) << log;
	EXPECT_EQ(npTestSceneSignature(data), saved);
	EXPECT_STREQ(data->io.db.activeName, name.c_str());
	EXPECT_EQ(npTagCount(data), 45);
	// the labels came from the tag table, joined by record
	NPnode* labelled = npTestByRecord(data, 120);
	ASSERT_NE(labelled, nullptr);
	EXPECT_STREQ(labelled->tag->title, "label 120");
	out.start();
}

TEST_F(NPdbScene, LoadUpdateChangesValuesInPlace)
{
	npTestBuildScene(data, 3, 2);
	std::string name = npTestDbName("update");
	ASSERT_NE(npdbSaveAs(data, host, name.c_str()), nullptr);
	restart();
	ASSERT_EQ(npdbLoad(item(name), data), 0);
	NPnode* node = npTestByRecord(data, 103);
	ASSERT_NE(node, nullptr);
	int count = data->map.nodeCount;

	// The text goes behind SET and brings its own WHERE, which limits the change to one row.
	EXPECT_EQ(npdbUpdateSet("translate_x=42.5, color_index=3 WHERE record_id=103", data), 0);
	EXPECT_EQ(npdbRequestLoadUpdate(data), 0);
	// The request alone changes nothing: npdbUpdate, called once a frame, does the work. Until
	// then record 103 keeps the 4.5 it was built with.
	EXPECT_EQ(node->translate.x, 1.5f * 3);	// not before the next frame
	npdbUpdate(data);
	EXPECT_EQ(node->translate.x, 42.5f);
	EXPECT_EQ(node->color_index, 3);
	EXPECT_EQ(data->map.nodeCount, count);
	// The same pointer as before: an update writes into the existing node and does not replace it,
	// so pointers held elsewhere stay good.
	EXPECT_EQ(npTestByRecord(data, 103), node);

	// the typed SELECT marks rows, and the update selects the nodes
	EXPECT_EQ(npdbUpdateSelected("record_id >= 104 AND record_id <= 105", data), 0);
	npdbRequestLoadUpdate(data);
	npdbUpdate(data);
	EXPECT_EQ(npTestByRecord(data, 104)->selected, 1);
	EXPECT_EQ(npTestByRecord(data, 105)->selected, 1);
	// Record 106 lies just outside the range and shows that only the marked rows were selected.
	EXPECT_EQ(npTestByRecord(data, 106)->selected, 0);
	std::string log = out.stop();
	EXPECT_NE(log.find("Done Updating DB: " + name), std::string::npos);
	out.start();
}

// After a save update the stored ids are the nodes' own; the id map has to follow, or the
// next load update would write rows into other nodes.
TEST_F(NPdbScene, LoadUpdateAfterSaveUpdateFindsTheSameNodes)
{
	npTestBuildScene(data, 2, 2);
	std::string name = npTestDbName("resave");
	ASSERT_NE(npdbSaveAs(data, host, name.c_str()), nullptr);
	restart();
	// a first scene of other nodes, so loaded ids and stored ids differ
	npTestBuildScene(data, 3, 1);
	// Moves the first scene's records up by 1000, so that 102 can only be the loaded node and 1102
	// its counterpart from the first scene. Nodes with record 0 are left alone.
	for (int id = 1; id < kNPnodeMax; id++)
		if (data->map.nodeID[id] && data->map.nodeID[id]->record_id) data->map.nodeID[id]->record_id += 1000;
	ASSERT_EQ(npdbLoad(item(name), data), 0);
	NPnode* node = npTestByRecord(data, 102);
	ASSERT_NE(node, nullptr);
	// Changed in memory only; the save update below has to store it, or the load update would
	// bring the old value back.
	node->translate.y = 7.0f;
	ASSERT_EQ(npdbSaveUpdate(data->io.db.activeDB, data), 0);
	EXPECT_EQ(npdbUpdateSet("translate_z=-9 WHERE record_id=102", data), 0);
	npdbRequestLoadUpdate(data);
	npdbUpdate(data);
	EXPECT_EQ(node->translate.z, -9.0f);
	EXPECT_EQ(node->translate.y, 7.0f);
	// A map still holding the old ids could send the row to a node of the first scene, so its
	// counterpart must not have received the -9.
	NPnode* other = npTestByRecord(data, 1102);
	ASSERT_NE(other, nullptr);
	EXPECT_NE(other->translate.z, -9.0f);
}

TEST_F(NPdbScene, HandMadeNodeTableUnderAnotherNameLoadsWithNullsAsZero)
{
	std::string name = npTestDbName("handmade");
	ASSERT_EQ(npTestDbExec(host, "CREATE DATABASE `" + name + "`"), 0u);
	// nullable columns, as a table made by hand has them
	ASSERT_EQ(npTestDbExec(host, "CREATE TABLE `" + name + "`.`my_nodes`(" + npTestNodeDesc(data) + ")"), 0u);
	// Row 40 is a root pin, 41 its child and 42 the grid. The columns not named here stay NULL, as
	// does the grid's whole aux_a until the next statement sets its z.
	ASSERT_EQ(npTestDbExec(host, "INSERT INTO `" + name + "`.`my_nodes`(id,type,parent_id,branch_level,"
		"translate_x,topo,record_id,size) VALUES (40,5,0,0,3.5,NULL,900,420),(41,5,40,1,NULL,NULL,901,420),"
		"(42,6,0,0,NULL,NULL,NULL,NULL)"), 0u);
	npTestDbExec(host, "UPDATE `" + name + "`.`my_nodes` SET aux_a_z=5 WHERE id=42");
	int before = data->map.nodeCount;
	NPdbItem* stored = item(name);
	ASSERT_NE(stored, nullptr);
	EXPECT_EQ(npdbLoad(stored, data), 0);
	EXPECT_STREQ(stored->nodeTable, "my_nodes");
	// Three rows give only two new nodes.
	EXPECT_EQ(data->map.nodeCount, before + 2);	// the grid row is the main grid
	NPnode* root = npTestByRecord(data, 900);
	NPnode* child = npTestByRecord(data, 901);
	ASSERT_TRUE(root && child);
	EXPECT_EQ(root->translate.x, 3.5f);
	EXPECT_EQ(child->translate.x, 0.0f);
	EXPECT_EQ(child->parent, root);
	EXPECT_EQ(root->topo, kNPtopoPin);	// a root pin stored with topo 0
	EXPECT_EQ(child->topo, kNPtopoTorus);	// under a parent of topo 5
	NPnode* grid = data->map.nodeRoot[kNPnodeRootGrid];
	// The grid's x and y were NULL in the row, and a zero there gives way to 30. The stored z of 5
	// is kept.
	EXPECT_EQ(grid->aux_a.x, 30.0f);
	EXPECT_EQ(grid->aux_a.y, 30.0f);
	EXPECT_EQ(grid->aux_a.z, 5.0f);
	// no tag table: the scene loads without tags
	EXPECT_NE(out.stop().find("\nnpdbFindTagTbl failed"), std::string::npos);
	out.start();
}

TEST_F(NPdbScene, TableRecognitionByColumns)
{
	std::string name = npTestDbName("columns");
	std::string desc = npTestNodeDesc(data);
	ASSERT_EQ(npTestDbExec(host, "CREATE DATABASE `" + name + "`"), 0u);
	// one extra column: not a node table
	ASSERT_EQ(npTestDbExec(host, "CREATE TABLE `" + name + "`.`wide`(" + desc + ",extra int(10))"), 0u);
	// a tag table in upper case
	ASSERT_EQ(npTestDbExec(host, "CREATE TABLE `" + name + "`.`TAGS`(ID INT(10),RECORD_ID INT(10),"
		"TABLE_ID INT(10),TITLE VARCHAR(250),DESCRIPTION VARCHAR(250))"), 0u);
	NPdbItem* stored = item(name);
	ASSERT_NE(stored, nullptr);
	// The tables have to be listed first: both find functions below search what this call put into
	// the item.
	ASSERT_EQ(npdbGetTbls(host, stored), 0);
	EXPECT_EQ(stored->tableCount, 2);
	EXPECT_EQ(npdbFindNodeTbl(data, stored), nullptr);
	// The upper case columns are recognised, so the names are compared without regard to case.
	NPdbTable* tags = npdbFindTagTbl(data, stored);
	ASSERT_NE(tags, nullptr);
	EXPECT_STREQ(tags->name, "TAGS");

	// the load stops, and the database that was active stays active
	std::string other = npTestDbName("active");
	// Gives the failed load an active database that it could wrongly replace.
	ASSERT_NE(npdbSaveAs(data, host, other.c_str()), nullptr);
	NPdbItem* active = data->io.db.activeDB;
	int before = data->map.nodeCount;
	// The table check comes before anything is changed, which is why the node count and the active
	// name are still the same below.
	EXPECT_EQ(npdbLoad(item(name), data), kNPdbErrNoNodeTable);
	EXPECT_NE(out.stop().find("\nnpdbFindNodeTbl failed"), std::string::npos);
	out.start();
	EXPECT_EQ(data->map.nodeCount, before);
	EXPECT_STREQ(data->io.db.activeName, other.c_str());
	(void)active;
}

// More tables or columns than the records hold: the listing stops at the limits, and a
// table too wide to be ours is never taken for one.
TEST_F(NPdbScene, ListingIsBoundedByTheRecords)
{
	std::string name = npTestDbName("many");
	ASSERT_EQ(npTestDbExec(host, "CREATE DATABASE `" + name + "`"), 0u);
	// Two tables more than the records hold. Their names begin with t, so a_wide sorts ahead of
	// them and is sure to be within the limit, at index 0.
	for (int t = 0; t < kNPdbTableMax + 2; t++)
		ASSERT_EQ(npTestDbExec(host, "CREATE TABLE `" + name + "`.`t" + std::to_string(1000 + t) + "`(a int)"), 0u);
	std::string wide = "CREATE TABLE `" + name + "`.`a_wide`(" + npTestNodeDesc(data);
	// Ten more columns push the table over the limit of 100, although it begins with exactly the
	// columns of a node table.
	for (int c = 0; c < 10; c++) wide += ",extra" + std::to_string(c) + " int(10)";
	ASSERT_EQ(npTestDbExec(host, wide + ")"), 0u);
	NPdbItem* stored = item(name);
	ASSERT_NE(stored, nullptr);
	EXPECT_EQ(npdbGetTbls(host, stored), 0);
	EXPECT_EQ(stored->tableCount, kNPdbTableMax);
	ASSERT_NE(stored->tables[0], nullptr);
	EXPECT_STREQ(stored->tables[0]->name, "a_wide");
	// Too many columns leave the table with none recorded. Had the first 100 been kept, the check
	// would be comparing a cut list.
	EXPECT_EQ(stored->tables[0]->fieldCount, 0);
	EXPECT_EQ(npdbFindNodeTbl(data, stored), nullptr);
	std::string log = out.stop();
	EXPECT_NE(log.find("warn 5639 - database " + name + " holds more than 128 tables"), std::string::npos) << log;
	EXPECT_NE(log.find("warn 5640 - table a_wide has more than 100 columns"), std::string::npos);
	out.start();
}

TEST_F(NPdbScene, EmptyTagTableIsASuccessfulLoad)
{
	// a scene whose labels are all their defaults saves no tag rows
	for (int i = 0; i < 3; i++) npNodeNew(data, npNodeNew(data, nullptr, kNPnodePin), kNPnodePin);
	std::string name = npTestDbName("notags");
	ASSERT_NE(npdbSaveAs(data, host, name.c_str()), nullptr);
	ASSERT_EQ(npTestDbRows(host, "SELECT COUNT(*) FROM `" + name + "`.`tag_tbl`")[0][0], "0");
	restart();
	int before = data->map.nodeCount;
	NPdbItem* stored = item(name);
	ASSERT_NE(stored, nullptr);
	EXPECT_EQ(npdbMenuLoadItem(stored->id, data), 0);
	std::string log = out.stop();
	EXPECT_EQ(log.find("err 5567"), std::string::npos) << log;
	EXPECT_EQ(log.find("err 5688"), std::string::npos) << log;
	EXPECT_NE(log.find("Done Loading DB: " + name), std::string::npos) << log;
	EXPECT_EQ(data->map.nodeCount, before + 6);
	out.start();
}

TEST_F(NPdbScene, TagTitlesAreTextNotRows)
{
	// a quote and comma, a line break, a backslash, and a title longer than the column
	const std::string tricky = "say \",\nhi\\ 'x'";
	const std::string longTitle = std::string(300, 'L');
	NPnode* a = npNodeNew(data, nullptr, kNPnodePin);
	NPnode* b = npNodeNew(data, a, kNPnodePin);
	NPnode* c = npNodeNew(data, a, kNPnodePin);
	a->record_id = 501;
	b->record_id = 502;
	c->record_id = 503;
	npSetTagTitle(a->tag, tricky.c_str());
	npSetTagTitle(b->tag, longTitle.c_str());
	npSetTagTitle(c->tag, "id: 12");	// a generated label: not saved
	std::string name = npTestDbName("titles");
	ASSERT_NE(npdbSaveAs(data, host, name.c_str()), nullptr);
	std::string log = out.stop();
	// Only the 300 character title is cut, so there is one warning. The title with quotes and a
	// line break fits and goes in unchanged.
	EXPECT_EQ(npTestCount(log, "warn 5637 - tag title of node"), 1) << log;
	NPtestRows rows = npTestDbRows(host, "SELECT record_id, title FROM `" + name + "`.`tag_tbl` ORDER BY record_id");
	// Three nodes but two rows, because the generated label of record 503 was left out.
	ASSERT_EQ(rows.size(), 2u);
	EXPECT_EQ(rows[0][1], tricky);
	EXPECT_EQ(rows[1][1], std::string(250, 'L'));

	restart();
	ASSERT_EQ(npdbLoad(item(name), data), 0);
	EXPECT_EQ(npTagCount(data), 2);
	NPnode* loaded = npTestByRecord(data, 501);
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(std::string(loaded->tag->title), tricky);
	EXPECT_EQ(std::string(npTestByRecord(data, 502)->tag->title), std::string(250, 'L'));
	// With no tag row to join, the node is given a label made from its record number.
	EXPECT_STREQ(npTestByRecord(data, 503)->tag->title, "record: 503");
}

TEST_F(NPdbScene, NodeRowsGoInChunksOfAt64KB)
{
	// rows of these pins are about 400 bytes; the save's INSERTs follow the chunk rule
	npTestBuildScene(data, 120, 2);
	std::string name = npTestDbName("chunks");
	NPdbItem* made = npdbSaveAs(data, host, name.c_str());
	ASSERT_NE(made, nullptr);
	struct Lengths { std::vector<int> rows; NPdata* data; };
	Lengths lengths{{}, data};
	npdbWalkScene(data, 0, [](void* user, NPnode* node) {
		Lengths* l = (Lengths*)user;
		char text[kNPdbRowTextMax + 64];
		l->rows.push_back(npdbNodeRowText(node, text, l->data));
		return true;
	}, &lengths);
	int expected = 0, sum = 0;
	for (int length : lengths.rows) {
		if (sum > 0 && sum + length > kNPdbChunkMax) {
			expected++;
			sum = 0;
		}
		sum += length;
	}
	if (sum > 0) expected++;
	ASSERT_GE(expected, 2);
	auto inserts = [&]() {
		return std::stol(npTestDbRows(host, "SHOW SESSION STATUS LIKE 'Com_insert'")[0][1]);
	};
	long before = inserts();
	ASSERT_EQ(npdbSaveUpdate(made, data), 0);
	// and one INSERT of the 720 tag rows, which fit one chunk
	EXPECT_EQ(inserts() - before, expected + 1);
	EXPECT_EQ(npTestDbRows(host, "SELECT COUNT(*) FROM `" + name + "`.`node_tbl`")[0][0],
		std::to_string(lengths.rows.size()));
}

TEST_F(NPdbScene, ValuesThatAreNoNumbersAreSavedAsZero)
{
	NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
	pin->record_id = 77;
	// SQL has no number for either value: written out as nan or inf they would be read as column
	// names and the whole INSERT would fail. The 4 between them shows that only the bad components
	// become zero.
	pin->translate = {NAN, 4.0f, INFINITY};
	std::string name = npTestDbName("nan");
	ASSERT_NE(npdbSaveAs(data, host, name.c_str()), nullptr);
	NPtestRows rows = npTestDbRows(host, "SELECT translate_x, translate_y, translate_z FROM `" + name +
		"`.`node_tbl` WHERE record_id=77");
	ASSERT_EQ(rows.size(), 1u);
	EXPECT_EQ(rows[0], (std::vector<std::string>{"0", "4", "0"}));
}

TEST_F(NPdbScene, FailedInsertRollsTheSaveBack)
{
	npTestBuildScene(data, 150, 2);	// several chunks
	std::string name = npTestDbName("rollback");
	NPdbItem* made = npdbSaveAs(data, host, name.c_str());
	ASSERT_NE(made, nullptr);
	std::string table = "`" + name + "`.`node_tbl`";
	std::string count = npTestDbRows(host, "SELECT COUNT(*) FROM " + table)[0][0];
	// Added after the first save, since the server accepts a CHECK only when the rows already
	// there satisfy it. From now on a row with selected 9 is refused.
	ASSERT_EQ(npTestDbExec(host, "ALTER TABLE " + table + " ADD CONSTRAINT few CHECK (selected < 5)"), 0u);
	// the last root's row is in the last chunk: the chunks before it went in
	data->map.nodeRoot[data->map.nodeRootCount - 1]->selected = 9;
	// Marks the nodes with a value the stored rows do not have, so any new row left behind by the
	// failed save can be found.
	for (int id = 1; id < kNPnodeMax; id++)
		if (data->map.nodeID[id] && data->map.nodeID[id]->record_id) data->map.nodeID[id]->translate.x = 1234.5f;
	EXPECT_EQ(npdbSaveUpdate(made, data), kNPdbErrRolledBack);
	std::string log = out.stop();
	// 4025 is MariaDB's error for a violated CHECK, so the save failed for the intended reason.
	EXPECT_NE(log.find("err 5635 - save rolled back, INSERT failed: 4025"), std::string::npos) << log;
	EXPECT_NE(log.find("err 5585 - Save Update failed code: 5635"), std::string::npos);
	// The count alone could also match if new rows had replaced the old ones. The next check, that
	// no row holds 1234.5, rules that out.
	EXPECT_EQ(npTestDbRows(host, "SELECT COUNT(*) FROM " + table)[0][0], count);
	EXPECT_EQ(npTestDbRows(host, "SELECT COUNT(*) FROM " + table + " WHERE translate_x=1234.5")[0][0], "0");
	out.start();
}

TEST_F(NPdbScene, SaveUnderANameWritesIntoThatDatabase)
{
	npTestBuildScene(data, 2, 1);
	std::string first = npTestDbName("first"), second = npTestDbName("second");
	ASSERT_NE(npdbSaveAs(data, host, first.c_str()), nullptr);
	NPdbItem* b = npdbSaveAs(data, host, second.c_str());
	ASSERT_NE(b, nullptr);
	EXPECT_STREQ(data->io.db.activeName, second.c_str());
	// saving again under the first name, while the second is active
	npNodeNew(data, nullptr, kNPnodePin)->record_id = 999;
	// The target follows the name given, not the active database: the new pin must arrive in the
	// first database and stay out of the second, and the first becomes active.
	NPdbItem* again = npdbSaveAs(data, host, first.c_str());
	ASSERT_NE(again, nullptr);
	EXPECT_STREQ(again->name, first.c_str());
	EXPECT_EQ(npTestDbRows(host, "SELECT COUNT(*) FROM `" + first + "`.`node_tbl` WHERE record_id=999")[0][0], "1");
	EXPECT_EQ(npTestDbRows(host, "SELECT COUNT(*) FROM `" + second + "`.`node_tbl` WHERE record_id=999")[0][0], "0");
	EXPECT_STREQ(data->io.db.activeName, first.c_str());
	// a database on the server that the list does not know yet is saved into, not refused
	std::string third = npTestDbName("third");
	ASSERT_EQ(npTestDbExec(host, "CREATE DATABASE `" + third + "`"), 0u);
	ASSERT_EQ(npTestDbExec(host, "CREATE TABLE `" + third + "`.`node_tbl`(" + npTestNodeDesc(data) + ")"), 0u);
	// Confirms the starting point: the database was created behind the program's back, and no
	// refresh has put it on the list.
	ASSERT_EQ(npdbGetByNameAndHost(third.c_str(), host, &data->io.db), nullptr);
	ASSERT_NE(npdbSaveAs(data, host, third.c_str()), nullptr);
	EXPECT_EQ(npTestDbRows(host, "SELECT COUNT(*) FROM `" + third + "`.`node_tbl` WHERE record_id=999")[0][0], "1");
	EXPECT_STREQ(data->io.db.activeName, third.c_str());
}

TEST_F(NPdbScene, LoadUpdateSkipsRowsItNeverLoaded)
{
	npTestBuildScene(data, 1, 1);
	std::string name = npTestDbName("skip");
	ASSERT_NE(npdbSaveAs(data, host, name.c_str()), nullptr);
	restart();
	ASSERT_EQ(npdbLoad(item(name), data), 0);
	std::string desc = npTestNodeDesc(data);
	// Neither this id nor the next one was in the table at the time of the load, so no node
	// belongs to them.
	ASSERT_EQ(npTestDbExec(host, "INSERT INTO `" + name + "`.`node_tbl`(id,type,record_id) VALUES (99999,5,1)"), 0u);
	ASSERT_EQ(npTestDbExec(host, "INSERT INTO `" + name + "`.`node_tbl`(id,type) VALUES (2000000,5)"), 0u);
	// Rows without a node are reported and passed over; they do not make the update fail. The log
	// has one line for each of the two.
	EXPECT_EQ(npdbLoadUpdate(data), 0);
	std::string log = out.stop();
	EXPECT_EQ(npTestCount(log, "\nNode is NULL ~~~111~~~"), 2) << log;
	out.start();
}

TEST_F(NPdbScene, RefreshKeepsTheActiveDatabaseAndItsIdMap)
{
	npTestBuildScene(data, 2, 1);
	std::string name = npTestDbName("refresh");
	ASSERT_NE(npdbSaveAs(data, host, name.c_str()), nullptr);
	restart();
	ASSERT_EQ(npdbLoad(item(name), data), 0);
	NPdbItem* before = data->io.db.activeDB;
	npdbRefreshDatabaseList(&data->io.db);
	// Read again after the refresh, because the list may hold a different item for the same
	// database. Older item pointers should not be used past this point.
	NPdbItem* after = data->io.db.activeDB;
	ASSERT_NE(after, nullptr);
	EXPECT_NE(after, data->io.db.placeholder);
	EXPECT_STREQ(after->name, name.c_str());
	// The id map has to survive the refresh: without it the update below could not tell which node
	// the changed row belongs to.
	ASSERT_NE(after->idMap, nullptr);
	(void)before;
	npdbUpdateSet("scale_z=6 WHERE record_id=101", data);
	npdbRequestLoadUpdate(data);
	npdbUpdate(data);
	EXPECT_EQ(npTestByRecord(data, 101)->scale.z, 6.0f);

	// dropped by another client: no database is active after the next refresh
	ASSERT_EQ(npTestDbExec(host, "DROP DATABASE `" + name + "`"), 0u);
	npdbRefreshDatabaseList(&data->io.db);
	// With no database active, activeDB points to the placeholder item and is not null, and the
	// name is empty.
	EXPECT_EQ(data->io.db.activeDB, data->io.db.placeholder);
	EXPECT_STREQ(data->io.db.activeName, "");
	EXPECT_EQ(npdbRequestLoadUpdate(data), 4244);
}

TEST_F(NPdbScene, ExportWritesANodeTableFileInTheCsvFolder)
{
	npTestBuildScene(data, 2, 1);
	std::string name = npTestDbName("export");
	NPdbItem* made = npdbSaveAs(data, host, name.c_str());
	ASSERT_NE(made, nullptr);
	std::string dir = npTestTempDir();
	// The path ends in a slash because the file name is put directly behind it.
	snprintf(data->io.file.csvPath, sizeof(data->io.file.csvPath), "%s/", dir.c_str());
	ASSERT_EQ(npdbGetTbls(host, made), 0);
	NPdbTable* table = npdbFindNodeTbl(data, made);
	ASSERT_NE(table, nullptr);
	// Dots, slashes and the backtick each become an underscore, so "../a/b`c" turns into
	// "___a_b_c" and the file cannot land outside the folder.
	EXPECT_EQ(npdbExportCsv(table, data, "../a/b`c"), 0);
	std::string path = dir + "/___a_b_c.csv";
	FILE* f = fopen(path.c_str(), "r");
	ASSERT_NE(f, nullptr) << path;
	char line[8192];
	ASSERT_NE(fgets(line, sizeof(line), f), nullptr);
	EXPECT_EQ(std::string(line).rfind("id,type,data,selected,parent_id,branch_level", 0), 0u);
	int rows = 0;
	while (fgets(line, sizeof(line), f)) rows++;
	fclose(f);
	EXPECT_EQ(rows, 1 + 4 + 1 + 7);	// the fixed roots, six pins and a link

	// the file loads back as a node table
	int before = data->map.nodeCount;
	// The load runs on a worker that only stages its nodes. After it has finished,
	// npMapApplyStaged puts them into the map, so the count is right only after that call.
	npLoadFile(path.c_str(), data);
	while (npLoadRunning() > 0) usleep(1000);
	npMapApplyStaged(data);
	// Of the 13 rows only the scene's seven become new nodes; the fixed roots exist already and
	// are not added twice.
	EXPECT_EQ(data->map.nodeCount, before + 7);
	npTestRemoveTree(dir);
}

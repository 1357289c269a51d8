// The active database against the test MariaDB server: the database keys of control
// commands 21 and 22 with their modifiers, and a list refresh that cannot reach the host.
#include <gtest/gtest.h>
#include <string>
#include "tests/db/db_support.h"
#include "tests/console/console_support.h"
#include "core/command.h"

class NPdbActive : public NPdbServerTest {
protected:
	// One command with its modifiers, as a key gives it; what it printed.
	std::string command(int code, bool shift, bool alt)
	{
		data->io.key.shift = shift;
		data->io.key.alt = alt;
		NPstdoutCapture capture;
		capture.start();
		npCtrlCommand(code, data);
		std::string log = capture.stop();
		data->io.key.shift = 0;
		data->io.key.alt = 0;
		return log;
	}
	// What a frame after the command does: the requested load update.
	std::string frame()
	{
		NPstdoutCapture capture;
		capture.start();
		npdbUpdate(data);
		return capture.stop();
	}
	int databasesOnServer()
	{
		int n = 0;
		for (const auto& row : npTestDbRows(host, "SHOW DATABASES"))
			if (!row.empty() && row[0].compare(0, npTestDbPrefix().size(), npTestDbPrefix()) == 0) n++;
		return n;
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

TEST_F(NPdbActive, DatabaseKeysWithoutAnActiveDatabase)
{
	const struct {
		int code;
		bool shift, alt;
		const char* answer;
	} cases[] = {
		{kNPcmdDbUpdate, false, false, "cannot load update - No Active DB"},
		{kNPcmdDbMenu, false, true, "cannot load update - No Active DB"},
		{kNPcmdDbUpdate, true, false, "cannot save update - No Active DB"},
		{kNPcmdDbMenu, true, true, "cannot save update - No Active DB"},
	};
	for (const auto& c : cases) {
		std::string log = command(c.code, c.shift, c.alt);
		EXPECT_NE(log.find(c.answer), std::string::npos) << c.code << " " << c.shift << c.alt << ": " << log;
		EXPECT_NE(log.find("LOAD, SAVE or USE a DB to make Active!"), std::string::npos) << log;
		EXPECT_TRUE(npTestConsoleHolds(data, c.answer)) << c.answer;
		EXPECT_EQ(data->io.db.loadUpdate, 0);
		EXPECT_EQ(databasesOnServer(), 0);
	}
}

TEST_F(NPdbActive, DatabaseKeysSaveNewLoadUpdateAndSaveUpdate)
{
	npTestBuildScene(data, 2, 1);
	// Shift+/ : a new database named by the time, which becomes the active one
	std::string log = command(kNPcmdDbMenu, true, false);
	EXPECT_NE(log.find("Saving New Database: zorq"), std::string::npos) << log;
	EXPECT_NE(log.find("Done Saving Database: zorq"), std::string::npos) << log;
	EXPECT_TRUE(npTestConsoleHolds(data, "Done Saving Database: zorq"));
	std::string name = data->io.db.activeName;
	ASSERT_EQ(name.compare(0, 4, "zorq"), 0) << log;
	ASSERT_EQ(name.size(), 16u);
	struct Drop {
		NPdbHost* host;
		std::string name;
		~Drop() { npTestDbExec(host, "DROP DATABASE IF EXISTS `" + name + "`"); }
	} drop{host, name};
	EXPECT_EQ(data->io.hud.console.mode, kNPconsoleModeOff) << "no menu opened";

	// ; : the stored values come back at the next frame, not at once
	ASSERT_EQ(npTestDbExec(host, "UPDATE `" + name + "`.`node_tbl` SET translate_x=77 WHERE record_id=101"), 0u);
	command(kNPcmdDbUpdate, false, false);
	EXPECT_EQ(data->io.db.loadUpdate, 1);
	EXPECT_NE(byRecord(101)->translate.x, 77.0f);
	log = frame();
	EXPECT_EQ(byRecord(101)->translate.x, 77.0f) << log;
	EXPECT_TRUE(npTestConsoleHolds(data, "Done Updating DB: " + name));

	// Alt+/ acts as ;
	ASSERT_EQ(npTestDbExec(host, "UPDATE `" + name + "`.`node_tbl` SET translate_x=78 WHERE record_id=101"), 0u);
	command(kNPcmdDbMenu, false, true);
	frame();
	EXPECT_EQ(byRecord(101)->translate.x, 78.0f);

	// Shift+; : the scene over the active database's rows, its labels with it
	byRecord(102)->translate.x = 5.5f;
	npSetTagTitle(byRecord(102)->tag, "edited");
	log = command(kNPcmdDbUpdate, true, false);
	EXPECT_NE(log.find("Done Saving DB Update: " + name), std::string::npos) << log;
	EXPECT_TRUE(npTestConsoleHolds(data, "Done Saving DB Update: " + name));
	EXPECT_EQ(npTestDbRows(host, "SELECT translate_x FROM `" + name + "`.`node_tbl` WHERE record_id=102")[0][0], "5.5");
	EXPECT_EQ(npTestDbRows(host, "SELECT title FROM `" + name + "`.`tag_tbl` WHERE record_id=102")[0][0], "edited");
	// Alt+Shift+/ acts as Shift+;
	byRecord(102)->translate.x = 6.5f;
	log = command(kNPcmdDbMenu, true, true);
	EXPECT_NE(log.find("Done Saving DB Update: " + name), std::string::npos) << log;
	EXPECT_EQ(npTestDbRows(host, "SELECT translate_x FROM `" + name + "`.`node_tbl` WHERE record_id=102")[0][0], "6.5");
	EXPECT_EQ(databasesOnServer(), 0) << "nothing else was made";
}

TEST_F(NPdbActive, DatabaseKeysWithTheHostGone)
{
	npTestBuildScene(data, 1, 1);
	std::string name = npTestDbName("gone");
	ASSERT_NE(npdbSaveAs(data, host, name.c_str()), nullptr);
	npdbCloseHost(host);
	std::string log = command(kNPcmdDbMenu, true, false);
	EXPECT_NE(log.find("err 5507 - no database host connected"), std::string::npos) << log;
	EXPECT_TRUE(npTestConsoleHolds(data, "err 5507 - no database host connected"));
	log = command(kNPcmdDbUpdate, true, false);
	EXPECT_NE(log.find("err 5407 - cannot save update - host not connected: 127.0.0.1"), std::string::npos) << log;
	command(kNPcmdDbUpdate, false, false);
	log = frame();
	EXPECT_NE(log.find("err 5589 - failed to load update from DB: " + name), std::string::npos) << log;
	ASSERT_EQ(npdbConnect(host), 0);
}

TEST_F(NPdbActive, RefreshThatCannotListKeepsTheActiveDatabase)
{
	npTestBuildScene(data, 2, 1);
	std::string name = npTestDbName("kept");
	ASSERT_NE(npdbSaveAs(data, host, name.c_str()), nullptr);
	restart();
	ASSERT_EQ(npdbLoad(item(name), data), 0);
	int32_t* idMap = data->io.db.activeDB->idMap;
	ASSERT_NE(idMap, nullptr);

	// the server cannot be reached: the menu's refresh lists nothing from it
	npdbCloseHost(host);
	NPdbMenu* menu = npdbGetMenu(nullptr, data);
	ASSERT_NE(menu, nullptr);
	npdbFreeMenu(menu);
	EXPECT_STREQ(data->io.db.activeName, name.c_str());
	ASSERT_NE(data->io.db.activeDB, data->io.db.placeholder);
	EXPECT_EQ(data->io.db.activeDB->idMap, idMap);
	npdbRefreshDatabaseList(&data->io.db);
	EXPECT_STREQ(data->io.db.activeName, name.c_str());

	// back: bound again by name, with the id map of the load
	ASSERT_EQ(npdbConnect(host), 0);
	npdbRefreshDatabaseList(&data->io.db);
	EXPECT_STREQ(data->io.db.activeName, name.c_str());
	ASSERT_NE(data->io.db.activeDB, data->io.db.placeholder);
	EXPECT_EQ(data->io.db.activeDB->idMap, idMap);
	EXPECT_EQ(npdbGetByName(name.c_str(), data), data->io.db.activeDB) << "listed once";
	int listed = 0;
	for (int i = 1; i < data->io.db.dbCount; i++)
		if (data->io.db.dbList[i] && name == data->io.db.dbList[i]->name) listed++;
	EXPECT_EQ(listed, 1);
	EXPECT_EQ(npdbUpdateSet("scale_z=6 WHERE record_id=101", data), 0);
	EXPECT_EQ(npdbRequestLoadUpdate(data), 0);
	npdbUpdate(data);
	EXPECT_EQ(byRecord(101)->scale.z, 6.0f);
	// a save goes into it, not into a new time-named one
	EXPECT_EQ(npdbSaveUpdate(data->io.db.activeDB, data), 0);
	EXPECT_EQ(databasesOnServer(), 1);
}

// Hosts against a real server: names that hold SQL stay names, protected databases stay
// untouched, refusals leave the active database as it was, lost connections come back
// through the ping thread, and nothing waits for ever on a server that does not answer.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <regex>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <thread>
#include "tests/db/db_support.h"
#include "data/csv_node_table.h"
#include "data/file_load.h"
#include "scene/node_id_map.h"

// Checks how the database code copes with a live MariaDB server when names, accounts, connections
// or timing work against it. A test typically saves a scene and then compares the return code, the
// program's own list and active entry, and what the server itself reports through npTestDbExists
// and npTestDbRows. The output capture is shared with the fixture, so a test stops it to read the
// log and starts it again to go on. A restart replaces the fixture's host, so stored items are
// looked up again after it. The timeout test stands apart, with its own data and a bare socket.
class NPdbHosts : public NPdbServerTest {};

// Asks the server rather than the program's list, so a stale list cannot hide a change. The
// comparison is exact in case: with "sys" on the server, a search for "SYS" finds nothing.
static bool npTestDbExists(NPdbHost* host, const std::string& name)
{
	for (const auto& row : npTestDbRows(host, "SHOW DATABASES"))
		if (row[0] == name) return true;
	return false;
}

TEST_F(NPdbHosts, ProtectedDatabasesAreRefused)
{
	// The refresh puts the server's own databases in the list, so that npdbGetByName has an item
	// to hand to the drop and the save.
	npdbRefreshDatabaseList(&data->io.db);
	for (const char* name : {"mysql", "sys", "information_schema", "performance_schema"}) {
		NPdbItem* item = npdbGetByName(name, data);
		ASSERT_NE(item, nullptr) << name;
		EXPECT_EQ(npdbDrop(data, item), kNPdbErrProtected) << name;
		EXPECT_EQ(npdbSaveUpdate(item, data), kNPdbErrProtected) << name;
	}
	// Spellings in another case must be refused as well, before a CREATE DATABASE can make a
	// second "SYS" beside "sys" on a server that tells case apart.
	for (const char* name : {"SYS", "MySQL", "Information_Schema"}) {
		EXPECT_EQ(npdbSaveAs(data, host, name), nullptr) << name;
		EXPECT_FALSE(npTestDbExists(host, name)) << name;
	}
	EXPECT_TRUE(npTestDbExists(host, "mysql"));
	std::string log = out.stop();
	// Each refusal prints its own line: four names refused twice, by drop and by save update, and
	// three refused by save as, 4 * 2 + 3 = 11.
	EXPECT_GE(npTestCount(log, "err 5633 - protected database"), 11) << log;
	out.start();
}

TEST_F(NPdbHosts, NameHoldingABacktickAndASemicolonIsAName)
{
	npTestBuildScene(data, 1, 1);
	std::string victim = npTestDbName("victim");
	ASSERT_NE(npdbSaveAs(data, host, victim.c_str()), nullptr);
	// The backtick would close a quoted name early and the "#" would comment out the rest, so a
	// name pasted unescaped into a statement would drop the victim database.
	std::string evil = npTestDbPrefix() + "`;DROP DATABASE " + victim + ";#";
	// 64 characters is the server's limit for a name; a longer one would be refused for its length
	// and the quoting would go untested.
	ASSERT_LE(evil.size(), 64u);
	NPdbItem* made = npdbSaveAs(data, host, evil.c_str());
	ASSERT_NE(made, nullptr) << out.stop();
	EXPECT_TRUE(npTestDbExists(host, evil));
	EXPECT_TRUE(npTestDbExists(host, victim));
	// Inside a quoted name a backtick is written twice, so this query reaches the same database
	// that was made with a single one.
	EXPECT_EQ(npTestDbRows(host, "SELECT COUNT(*) FROM `" + npTestDbPrefix() + "``;DROP DATABASE " + victim +
		";#`.`node_tbl`")[0][0], "9");

	// typed SQL runs one statement: a second one is a syntax error, not a second statement
	EXPECT_EQ(npdbUpdateSet(("selected=1; DROP DATABASE " + victim).c_str(), data), kNPdbErrQuery);
	EXPECT_TRUE(npTestDbExists(host, victim));

	restart();
	NPdbItem* stored = item(evil);
	ASSERT_NE(stored, nullptr);
	EXPECT_EQ(npdbLoad(stored, data), 0);
	// Only 3 of the 9 stored rows are user nodes by this count; the table holds other nodes of the
	// scene too.
	EXPECT_EQ(npTestUserNodes(data), 3);
	EXPECT_EQ(npdbDrop(data, stored), 0);
	EXPECT_FALSE(npTestDbExists(host, evil));
	EXPECT_TRUE(npTestDbExists(host, victim));
	EXPECT_NE(out.stop().find("\nDropping active database"), std::string::npos);
	// The dropped database was the active one, so a load update now has nothing to read from and
	// is refused with a code instead of returning 0.
	EXPECT_EQ(npdbRequestLoadUpdate(data), 4244);
	out.start();
}

// The server may ask a client for any file during LOAD DATA LOCAL: the program's
// connections never send one, though the test server allows it.
TEST_F(NPdbHosts, ConnectionsSendNoLocalFiles)
{
	// No scene is built first, so tag_tbl starts without rows and the count of 0 below proves that
	// nothing of the file arrived.
	std::string name = npTestDbName("infile");
	ASSERT_NE(npdbSaveAs(data, host, name.c_str()), nullptr);
	std::string dir = npTestTempDir();
	std::string file = dir + "/rows.csv";
	FILE* f = fopen(file.c_str(), "w");
	ASSERT_NE(f, nullptr);
	fprintf(f, "1,2,3,'x','y'\n");
	fclose(f);
	EXPECT_NE(npTestDbExec(host, "LOAD DATA LOCAL INFILE '" + file + "' INTO TABLE `" + name +
		"`.`tag_tbl` FIELDS TERMINATED BY ','"), 0u);
	EXPECT_EQ(npTestDbRows(host, "SELECT COUNT(*) FROM `" + name + "`.`tag_tbl`")[0][0], "0");
	npTestRemoveTree(dir);
}

TEST_F(NPdbHosts, NamesOf64CharactersAreKeptWhole)
{
	std::string name = npTestDbPrefix();
	// Pads the prefix with "n" up to exactly 64 characters, the longest name allowed, whatever the
	// prefix's length.
	name += std::string(64 - name.size(), 'n');
	ASSERT_EQ(name.size(), 64u);
	ASSERT_NE(npdbSaveAs(data, host, name.c_str()), nullptr);
	EXPECT_TRUE(npTestDbExists(host, name));
	npdbRefreshDatabaseList(&data->io.db);
	NPdbItem* listed = npdbGetByName(name.c_str(), data);
	ASSERT_NE(listed, nullptr);
	EXPECT_EQ(std::string(listed->name), name);
	EXPECT_STREQ(data->io.db.activeName, name.c_str());

	// One character more, 65, must be refused outright: a name cut to 64 would be the database
	// saved just above.
	EXPECT_EQ(npdbSaveAs(data, host, (name + "x").c_str()), nullptr);
	EXPECT_NE(out.stop().find("err 5632 - name refused"), std::string::npos);
	out.start();

	NPdbMenu* menu = npdbGetMenu(nullptr, data);
	ASSERT_NE(menu, nullptr);
	EXPECT_STREQ(menu->name, "Database");
	EXPECT_STREQ(menu->details, "Location               |   Nodes");
	// Entry 0 of the database list is not shown in the menu, hence one line fewer than dbCount;
	// the menu's own lines are numbered from 1 as well.
	EXPECT_EQ(menu->count, data->io.db.dbCount - 1);
	bool shown = false;
	for (int n = 1; n <= menu->count; n++) {
		std::string line = menu->list[n];
		EXPECT_EQ(line.rfind("|", 0), 0u);
		if (line.find(name) != std::string::npos) {
			shown = true;
			EXPECT_NE(line.find("| 127.0.0.1              |"), std::string::npos) << line;
		}
	}
	EXPECT_TRUE(shown);
	npdbFreeMenu(menu);
}

TEST_F(NPdbHosts, RefusedCreateAndDropChangeNothing)
{
	// The process id in the name keeps runs that share a server apart; the DROP USER first clears
	// an account left by an earlier run with the same id.
	std::string user = "zr" + std::to_string((long)getpid());
	npTestDbExec(host, "DROP USER IF EXISTS '" + user + "'@'127.0.0.1'");
	ASSERT_EQ(npTestDbExec(host, "CREATE USER '" + user + "'@'127.0.0.1' IDENTIFIED BY 'plork'"), 0u);
	// Enough rights to connect, list and read, but none to create or drop, so the refusals below
	// come from the server and not from the program's own checks.
	ASSERT_EQ(npTestDbExec(host, "GRANT SELECT, SHOW DATABASES ON *.* TO '" + user + "'@'127.0.0.1'"), 0u);
	NPdbHost* reader = npdbAddHost(&data->io.db, "mysql", "127.0.0.1", npTestDbPort(), user.c_str(), "plork");
	ASSERT_NE(reader, nullptr);
	ASSERT_EQ(npdbConnect(reader), 0);

	npTestBuildScene(data, 1, 1);
	std::string kept = npTestDbName("kept");
	ASSERT_NE(npdbSaveAs(data, host, kept.c_str()), nullptr);
	NPdbItem* active = data->io.db.activeDB;

	std::string refused = npTestDbName("refused");
	EXPECT_EQ(npdbSaveAs(data, reader, refused.c_str()), nullptr);
	EXPECT_FALSE(npTestDbExists(host, refused));
	// A second entry for the same database, reached through the reader's connection. Its drop
	// fails on the server, so the entry must stay listed and the active one, which belongs to the
	// other host, must not change.
	NPdbItem* other = npdbAddDatabase(&data->io.db, kept.c_str(), reader);
	ASSERT_NE(other, nullptr);
	EXPECT_EQ(npdbDrop(data, other), kNPdbErrDrop);
	EXPECT_TRUE(npTestDbExists(host, kept));
	EXPECT_EQ(data->io.db.dbList[other->id], other);	// still listed
	EXPECT_EQ(data->io.db.activeDB, active);
	EXPECT_STREQ(data->io.db.activeName, kept.c_str());
	std::string log = out.stop();
	EXPECT_NE(log.find("err 5636 - CREATE DATABASE " + refused + " refused, save stopped"), std::string::npos) << log;
	EXPECT_NE(log.find("err 5644 - DROP DATABASE " + kept + " failed, nothing dropped"), std::string::npos);
	out.start();
	npTestDbExec(host, "DROP USER '" + user + "'@'127.0.0.1'");
}

TEST_F(NPdbHosts, ConnectionDroppedByTheServerComesBackThroughThePingThread)
{
	NPdbs* dbs = &data->io.db;
	ASSERT_NE(dbs->pinger, nullptr);
	// A second connection sends the KILL, so the statement does not travel over the connection it
	// ends.
	NPdbHost* other = npdbAddHost(dbs, "mysql", "127.0.0.1", npTestDbPort(), "root", "plork");
	ASSERT_EQ(npdbConnect(other), 0);
	// The server gives each connection its own id, so a changed id proves a new connection rather
	// than the old one still answering.
	uint32_t before = npdbHostThreadId(host);
	ASSERT_NE(before, 0u);
	npdbSetPingPeriod(dbs, 50);
	ASSERT_EQ(npTestDbExec(other, "KILL CONNECTION " + std::to_string(before)), 0u);
	// The wait's result is not looked at here; the comparison of ids after it decides the test,
	// once the slower period is set again.
	npTestWaitUntil([&] { return npdbHostThreadId(host) != before; });
	npdbSetPingPeriod(dbs, 10000);
	EXPECT_NE(npdbHostThreadId(host), before);
	EXPECT_EQ(npdbHostConnected(host), 1);
	std::string log = out.stop();
	EXPECT_NE(log.find("\nConnection Lost, Reconnect successful\n"), std::string::npos) << log;
	out.start();
	// A save over the new connection shows that it can be used for work and is not merely marked
	// connected.
	npTestBuildScene(data, 1, 1);
	std::string name = npTestDbName("after");
	EXPECT_NE(npdbSaveAs(data, host, name.c_str()), nullptr);
}

// A server of its own, stopped and started again while the program runs.
TEST_F(NPdbHosts, ServerRestartedDuringARunIsReconnected)
{
	std::string dir = npTestTempDir();
	NPtestPrivateServer server(dir);
	int port = server.start();
	ASSERT_NE(port, 0) << server.log;

	NPdbs* dbs = &data->io.db;
	NPdbHost* own = npdbAddHost(dbs, "mysql", "127.0.0.1", port, "root", "plork");
	ASSERT_EQ(npdbConnect(own), 0);
	// a starting server removes the "#sql" files of its temporary folder: one shared with the
	// suite's server would take the internal tables of its running queries
	NPtestRows rows = npTestDbRows(own, "SELECT @@tmpdir");
	std::string tmpdir = rows.empty() ? "" : rows[0][0];
	EXPECT_EQ(tmpdir.rfind(dir + "/server/", 0), 0u) << tmpdir;
	// Pings by direct call make the order certain: one while the server runs, one after the stop
	// that must mark the host lost, and one after the new start that must bring it back.
	npdbPingHosts(dbs);
	ASSERT_TRUE(server.stop()) << server.log;
	npdbPingHosts(dbs);
	EXPECT_EQ(npdbHostConnected(own), 0);
	// The host entry still holds the port of the first start, so the reconnect below depends on
	// the server coming back on that same port.
	ASSERT_NE(server.start(), 0) << server.log;
	npdbPingHosts(dbs);
	EXPECT_EQ(npdbHostConnected(own), 1);
	std::string log = out.stop();
	EXPECT_NE(log.find("err 5528 - ping failed host: 127.0.0.1\n"), std::string::npos) << log;
	EXPECT_NE(log.find("\nConnection Lost, Reconnect failed\n"), std::string::npos);
	EXPECT_NE(log.find("\nConnection Lost, Reconnect successful\n"), std::string::npos);
	out.start();

	npTestBuildScene(data, 1, 2);
	NPdbItem* saved = npdbSaveAs(data, own, "after_restart");
	EXPECT_NE(saved, nullptr);
	EXPECT_EQ(npTestDbRows(own, "SELECT COUNT(*) FROM `after_restart`.`node_tbl`")[0][0], "12");
	npdbCloseHost(own);
	server.stop();
	npTestRemoveTree(dir);
}

TEST_F(NPdbHosts, ShutDownJoinsThePingThreadBeforeFreeingTheHosts)
{
	// Whether a ping is under way at the shut-down depends on timing, so the round is repeated;
	// restart() sets up the hosts and the thread for the next one.
	for (int round = 0; round < 8; round++) {
		SCOPED_TRACE(round);
		NPdbs* dbs = &data->io.db;
		ASSERT_NE(dbs->pinger, nullptr);
		ASSERT_GT(dbs->hostCount, 1) << "a connected host to ping";
		// Exactly one also shows that no thread of an earlier round is still running.
		EXPECT_EQ(npTestThreadsNamed("zorq-dbping"), 1);
		// pinging every millisecond, the thread is on the hosts nearly all the time: the
		// sanitizer builds see any touch of a freed host
		npdbSetPingPeriod(dbs, 1);
		npdbShutdown(data);
		// joined: the thread is gone the moment the shut-down returns, and so are the hosts
		EXPECT_TRUE(npTestThreadsGone("zorq-dbping"));
		EXPECT_EQ(dbs->pinger, nullptr);
		for (int i = 0; i < kNPdbHostMax; i++) EXPECT_EQ(dbs->hosts[i], nullptr) << "host " << i;
		restart();
	}
	out.stop();
	out.start();
}

TEST_F(NPdbHosts, DatabaseLoadWaitsForNoFileLoad)
{
	npTestBuildScene(data, 1, 1);
	std::string name = npTestDbName("busy");
	ASSERT_NE(npdbSaveAs(data, host, name.c_str()), nullptr);
	// a node-table load waits for the load lock before it reads: held here, it keeps its
	// worker running
	std::string dir = npTestTempDir();
	std::string table = dir + "/slow.csv";
	char header[2048];
	// The table is a header without rows, so once the load is let go it has no nodes of its own to
	// add.
	int n = npCSVheader(header);
	FILE* file = fopen(table.c_str(), "wb");
	ASSERT_NE(file, nullptr);
	ASSERT_EQ(fwrite(header, 1, (size_t)n, file), (size_t)n);
	fclose(file);
	// Must be taken before npLoadFile, or the worker could finish before the database load is
	// tried.
	npLoadSyncLock();
	npLoadFile(table.c_str(), data);
	npTestWaitUntil([] { return npLoadRunning() > 0; });
	ASSERT_GT(npLoadRunning(), 0);
	int before = data->map.nodeCount;
	EXPECT_EQ(npdbLoad(item(name), data), kNPdbErrFileLoading);
	EXPECT_EQ(npdbSaveUpdate(data->io.db.activeDB, data), kNPdbErrFileLoading);
	// An unchanged count shows that the load was refused before it touched the scene.
	EXPECT_EQ(data->map.nodeCount, before);
	std::string log = out.stop();
	EXPECT_NE(log.find("err 5634 - a file is still loading, database load refused"), std::string::npos) << log;
	out.start();
	// Released before the wait below, since the worker cannot finish while this thread holds the
	// lock.
	npLoadSyncUnlock();
	ASSERT_TRUE(npTestWaitLoads()) << "the held load did not finish";
	EXPECT_EQ(npdbLoad(item(name), data), 0);
	npTestRemoveTree(dir);
}

TEST_F(NPdbHosts, PasswordIsNeverPrinted)
{
	// The log of the fixture's start is checked too, as the first connection is made before the
	// test's body runs.
	EXPECT_EQ(startLog.find("plork"), std::string::npos);
	NPdbHost* wrong = npdbAddHost(&data->io.db, "mysql", "127.0.0.1", npTestDbPort(), "root", "hunter2-zorq");
	EXPECT_EQ(npdbConnect(wrong), 5468);
	EXPECT_EQ(npdbHostConn(wrong), nullptr);
	npTestBuildScene(data, 1, 1);
	std::string name = npTestDbName("secret");
	npdbSaveAs(data, host, name.c_str());
	npdbLoad(item(name), data);
	std::string log = out.stop();
	// The server's refusal has to be in the log, otherwise the missing password would prove
	// nothing: the failed connect might not have printed at all.
	EXPECT_NE(log.find("Access denied"), std::string::npos) << log;
	EXPECT_EQ(log.find("hunter2-zorq"), std::string::npos);
	EXPECT_EQ(log.find("plork"), std::string::npos);
	out.start();
}

TEST_F(NPdbHosts, SaveNewNamesTheDatabaseByTheTime)
{
	npTestBuildScene(data, 1, 1);
	EXPECT_EQ(npdbSaveNew(data), 0);
	std::string log = out.stop();
	out.start();
	std::smatch m;
	// the last name asked for is the one saved (a later second's when another program took one)
	std::string asked;
	std::regex saving("Saving New Database: (zorq[0-9]{12})  host: 127.0.0.1");
	for (auto it = std::sregex_iterator(log.begin(), log.end(), saving); it != std::sregex_iterator(); ++it)
		asked = (*it)[1];
	ASSERT_FALSE(asked.empty()) << log;
	std::string name = asked;
	EXPECT_NE(log.find("Done Saving Database: " + name), std::string::npos);
	EXPECT_TRUE(npTestDbExists(host, name));
	EXPECT_STREQ(data->io.db.activeName, name.c_str());
	// A name made from the time does not carry the test prefix, so the test drops this database
	// itself.
	npTestDbExec(host, "DROP DATABASE `" + name + "`");
}

// Another program's database of the same second's name is never written over: the save
// takes a later second's name.
TEST_F(NPdbHosts, SaveNewLeavesADatabaseOfTheSameNameAlone)
{
	npTestBuildScene(data, 1, 1);
	std::vector<std::string> taken;
	time_t now = time(nullptr);
	// Takes the names of this second and the next, so a save that begins just after the clock
	// ticks over still meets a taken name.
	for (int s = 0; s < 2; s++) {
		time_t at = now + s;
		struct tm t;
		localtime_r(&at, &t);
		char name[64];
		// The fields go in as struct tm holds them, years counted from 1900 and months from 0.
		nposTimeStampNameOf(name, t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
		taken.push_back(name);
		npTestDbExec(host, "CREATE DATABASE IF NOT EXISTS `" + taken.back() + "`");
	}
	npdbRefreshDatabaseList(&data->io.db);
	EXPECT_EQ(npdbSaveNew(data), 0);
	std::string log = out.stop();
	out.start();
	std::smatch m;
	ASSERT_TRUE(std::regex_search(log, m, std::regex("Done Saving Database: (zorq[0-9]{12})"))) << log;
	std::string name = m[1];
	for (const std::string& t : taken) {
		EXPECT_NE(name, t);
		// Still no tables in the other program's database: the save neither wrote into it nor left
		// a part of itself there.
		EXPECT_EQ(npTestDbRows(host, "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = '" +
			t + "'")[0][0], "0") << t;
		npTestDbExec(host, "DROP DATABASE `" + t + "`");
	}
	npTestDbExec(host, "DROP DATABASE `" + name + "`");
}

// A port that takes connections but never speaks: the connect gives up after its timeout.
TEST(NPdbTimeouts, ServerThatNeverAnswersIsGivenUp)
{
	int listener = socket(AF_INET, SOCK_STREAM, 0);
	ASSERT_GE(listener, 0);
	sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	// The port in the address is 0, so the system picks a free one, which getsockname reads back
	// below.
	ASSERT_EQ(bind(listener, (sockaddr*)&address, sizeof(address)), 0);
	// accept is never called: the system completes the connection from the backlog, so the client
	// gets through and then waits for a greeting that does not come.
	ASSERT_EQ(listen(listener, 4), 0);
	socklen_t length = sizeof(address);
	getsockname(listener, (sockaddr*)&address, &length);
	int port = ntohs(address.sin_port);

	NPdata* data = npTestData();
	// Without a client library no connect can be tried, so the test is skipped, after giving back
	// the data and the socket.
	if (data->io.db.funcSetCount == 0) {
		npTestFree(data);
		close(listener);
		GTEST_SKIP() << "no client library";
	}
	NPdbHost* silent = npdbAddHost(&data->io.db, "mysql", "127.0.0.1", port, "root", "plork");
	NPstdoutCapture out;
	out.start();
	EXPECT_EQ(npdbConnect(silent), 5468);	// and not a hang: the test has a time limit
	std::string log = out.stop();
	EXPECT_NE(log.find("mysql err: "), std::string::npos) << log;
	EXPECT_EQ(npdbHostConn(silent), nullptr);
	npTestFree(data);
	close(listener);
}

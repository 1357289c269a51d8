// The client library binding without a server: a missing library or entry point turns the
// database off and says why, the program starts anyway, and the first host takes its
// settings and port.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <string>
#include "tests/support.h"
#include "db/db_sql.h"
#include "db/mysql/mysql_binding.h"
#include "data/map.h"

// Sets an environment variable for one scope.
struct NPtestEnv {
	std::string name;
	std::string old;
	// Tells an unset variable from an empty one, so that each is put back as it was.
	bool had;
	NPtestEnv(const char* n, const char* value) : name(n)
	{
		const char* was = getenv(n);
		had = was != nullptr;
		// Copied before the change, because setenv may overwrite or move the text getenv pointed
		// to.
		if (had) old = was;
		if (value) setenv(n, value, 1);
		else unsetenv(n);
	}
	~NPtestEnv()
	{
		if (had) setenv(name.c_str(), old.c_str(), 1);
		else unsetenv(name.c_str());
	}
};

TEST(NPmysqlBinding, MissingLibraryLeavesTheDatabaseOff)
{
	NPdata* data = npTestData();
	NPdbs* dbs = &data->io.db;
	int before = dbs->funcSetCount;
	const char* names[] = {"libzorq-none.so.3", "libzorq-none.so.21"};
	NPstdoutCapture out;
	out.start();
	// Both names are tried in turn and each failure gets its own 9933 line; the 5631 comes only
	// after the last one.
	EXPECT_EQ(npdbHookMysqlFrom(data, names, 2), 5631);
	std::string log = out.stop();
	EXPECT_NE(log.find("\nMySQL Client ver: 50527\n"), std::string::npos);
	EXPECT_NE(log.find("err 9933 - failed to load library: libzorq-none.so.3\n"), std::string::npos);
	EXPECT_NE(log.find("err 9933 - failed to load library: libzorq-none.so.21\n"), std::string::npos);
	EXPECT_NE(log.find("\nAll dynamic linking failed"), std::string::npos);
	EXPECT_NE(log.find("err 5631 - no MySQL or MariaDB client library"), std::string::npos);
	// A failed hook must not leave an entry in the list, as later code would call through its
	// empty pointers.
	EXPECT_EQ(dbs->funcSetCount, before);
	npTestFree(data);
}

TEST(NPmysqlBinding, LibraryWithoutTheEntryPointsIsRefused)
{
	NPdata* data = npTestData();
	NPdbs* dbs = &data->io.db;
	int before = dbs->funcSetCount;
	const char* names[] = {"libm.so.6"};	// loads, but holds no client calls
	NPstdoutCapture out;
	out.start();
	// A different code from the missing library: this one was loaded, and the lookup of its first
	// entry point failed.
	EXPECT_EQ(npdbHookMysqlFrom(data, names, 1), 5630);
	std::string log = out.stop();
	EXPECT_NE(log.find("err 5630 - the client library lacks mysql_init: the database is off"), std::string::npos) << log;
	EXPECT_EQ(dbs->funcSetCount, before);

	out.start();
	// Null arguments are answered with a code and a log line, so these calls need no record.
	EXPECT_EQ(npMysqlHook(nullptr, nullptr), 5410);
	EXPECT_EQ(npMysqlInitConnOptions(nullptr, nullptr), 5590);
	log = out.stop();
	EXPECT_NE(log.find("err 5410 - npMysqlHook called with NULL pointer \n"), std::string::npos);
	EXPECT_NE(log.find("err 5590 - npMysqlInitConnOptions called with null element\n"), std::string::npos);
	npTestFree(data);
}

TEST(NPmysqlBinding, ProgramStartsWithoutTheLibraryAndSaysWhy)
{
	// Declared before the record, so the variable is in place when startup reads it and is
	// restored only when the test ends.
	NPtestEnv library("ZORQ_DB_LIBRARY", "/nonexistent/libmariadb.so.3");
	std::string log;
	NPdata* data = npTestData(true, &log);
	NPdbs* dbs = &data->io.db;
	EXPECT_EQ(dbs->funcSetCount, 0);
	// The host record exists even without a library. Its null function set is what marks it as
	// unusable, and connecting reports 5466 for it.
	EXPECT_EQ(dbs->hosts[1]->funcSet, nullptr);
	EXPECT_NE(log.find("err 9933 - failed to load library: /nonexistent/libmariadb.so.3"), std::string::npos);
	EXPECT_NE(log.find("the database is off"), std::string::npos);
	EXPECT_NE(log.find("err 5466 - npdbConnect host->funcSet is NULL \n"), std::string::npos);
	EXPECT_NE(log.find("err 5466 - failed to connect DB server\n"), std::string::npos);
	EXPECT_EQ(log.find("DB host pinging thread started"), std::string::npos);
	// With no connection there is nothing to ping, so neither the thread nor its log line may
	// appear.
	EXPECT_EQ(dbs->pinger, nullptr);
	EXPECT_EQ(npdbRunning(dbs), 0);

	// every operation answers instead of crashing
	NPstdoutCapture out;
	out.start();
	EXPECT_EQ(npdbRequestLoadUpdate(data), 4244);
	EXPECT_NE(npdbSaveNew(data), 0);
	EXPECT_EQ(npdbSaveAs(data, dbs->hosts[1], "x"), nullptr);
	EXPECT_EQ(npdbLoad(dbs->activeDB, data), 5583);
	npdbListMenu(data);
	std::string ops = out.stop();
	EXPECT_NE(ops.find("err 5507 - no database host connected"), std::string::npos);
	EXPECT_NE(ops.find("ignoring host: 127.0.0.1 - not connnected"), std::string::npos);
	npTestFree(data);
}

// The real program, started without a display: post-init runs before the window.
TEST(NPmysqlBinding, ProgramBinaryRunsWithoutTheLibrary)
{
	char self[PATH_MAX];
	// readlink writes no terminator, so one byte is held back for the zero set below.
	ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
	ASSERT_GT(n, 0);
	self[n] = '\0';
	std::string dir(self);
	dir = dir.substr(0, dir.rfind('/'));
	std::string program = dir + "/zorq";
	if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "no program beside the tests: " << program;
	// The empty DISPLAY makes the program end by itself at the window step. The timeout is only a
	// backstop: it would exit with 124 and fail the status check at the end.
	std::string command = "cd /tmp && DISPLAY= ZORQ_DB_LIBRARY=/nonexistent/libmysqlclient.so "
		"timeout 60 '" + program + "' 2>&1";
	FILE* pipe = popen(command.c_str(), "r");
	ASSERT_NE(pipe, nullptr);
	std::string log;
	char buffer[4096];
	size_t got;
	while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) log.append(buffer, got);
	// pclose gives a wait status, not an exit code, hence WEXITSTATUS below. The pipe is read to
	// its end first, so the program cannot block on a full one.
	int status = pclose(pipe);
	EXPECT_NE(log.find("the database is off"), std::string::npos) << log;
	EXPECT_NE(log.find("err 5901 - cannot open the display"), std::string::npos) << log;
	EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(NPdbHostSettings, FirstHostHoldsTheGlobalsSettingsAndThePortOverride)
{
	// Unset and empty both mean the default port without a warning. Text that is no number, or a
	// number above 65535 such as 70000, also gives 3306 but has to warn.
	const struct { const char* env; int port; bool warn; } cases[] = {
		{nullptr, 3306, false},
		{"33999", 33999, false},
		{"abc", 3306, true},
		{"70000", 3306, true},
		{"", 3306, false},
	};
	for (const auto& c : cases) {
		// The null case really unsets the variable, so a port exported for the server tests cannot
		// leak into it.
		NPtestEnv port(kNPdbPortEnv, c.env);
		NPtestEnv library("ZORQ_DB_LIBRARY", "/nonexistent/none.so");	// nothing to connect
		std::string log;
		NPdata* data = npTestData(true, &log);
		NPdbHost* host = data->io.db.hosts[1];
		ASSERT_NE(host, nullptr);
		EXPECT_EQ(host->port, c.port) << (c.env ? c.env : "unset");
		EXPECT_EQ(log.find("warn 5642") != std::string::npos, c.warn) << log;
		EXPECT_STREQ(host->db_type, "mysql");
		EXPECT_STREQ(host->host_ip, "127.0.0.1");
		EXPECT_STREQ(host->user, "root");
		EXPECT_STREQ(host->password, "plork");
		// the globals rows are the host's fields
		EXPECT_EQ(npMapElementToPtr("host_ip", data), host->host_ip);
		// Addresses are compared, not text: the map has to lead to the host's own field, so that a
		// write through either is seen by both.
		EXPECT_EQ(npMapElementToPtr("user", data), host->user);
		EXPECT_EQ(npMapElementToPtr("password", data), host->password);
		EXPECT_EQ(npMapElementToPtr("db_type", data), host->db_type);
		// The element size has to be the whole buffer, since it describes how much the field can
		// hold.
		EXPECT_EQ(npMapElementToItem("password", data)->elementSize, (int)sizeof(host->password));
		EXPECT_EQ(log.find("plork"), std::string::npos) << "the password was printed";
		// Slot 0 counts as a host but has no function set, which is why the tests take hosts[1] as
		// the first real one.
		EXPECT_EQ(data->io.db.hosts[0]->funcSet, nullptr);
		EXPECT_EQ(data->io.db.hostCount, 2);
		npTestFree(data);
	}
}

TEST(NPdbHostSettings, ShutDownTwiceAndAfterNoStart)
{
	NPdata* data = npTestData();
	NPstdoutCapture out;
	out.start();
	npdbShutdown(data);
	// The second call meets whatever the first one left, so shutting down has to be repeatable.
	// The update and the load request after it must also cope, the latter with the same 4244 as
	// without a library.
	npdbShutdown(data);
	npdbUpdate(data);
	EXPECT_EQ(npdbRequestLoadUpdate(data), 4244);
	out.stop();
	npTestFree(data);
}

TEST(NPmysqlBinding, OptionNumbersFollowTheLibraryFamily)
{
	// Versions read as major * 10000 + minor * 100 + patch, so 50744 is 5.7.44. The number alone
	// does not decide: 30320 is accepted from MariaDB and refused from MySQL.
	const struct {
		bool mariadb;
		unsigned long version;
		int family;
		int reconnect;	// -1: refused
	} cases[] = {
		{true, 30320, kNPmysqlFamilyMariadb, 20},	// Connector/C 3.3 (libmariadb.so.3)
		{true, 100611, kNPmysqlFamilyMariadb, 20},	// a client bundled with MariaDB 10.6
		{false, 50527, kNPmysqlFamilyMysql5, 20},	// MySQL 5.5 (libmysqlclient.so.18)
		{false, 50744, kNPmysqlFamilyMysql5, 20},	// MySQL 5.7 (libmysqlclient.so.20)
		{false, 80036, kNPmysqlFamilyMysql8, 15},	// MySQL 8.0 (libmysqlclient.so.21): 20 is a certificate path
		{false, 80400, 0, -1},	// 8.4 and later: numbers not known
		{false, 30320, 0, -1},	// a MySQL library with a MariaDB-like number
		{true, 50000, 0, -1},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.mariadb) + " " + std::to_string(c.version));
		int family = npMysqlFamily(c.mariadb, c.version);
		EXPECT_EQ(family, c.family);
		NPdbOptionNumbers n = {};
		EXPECT_EQ(npMysqlOptionNumbers(family, &n), c.reconnect >= 0);
		// A refused family has no option numbers, so there is nothing more to compare.
		if (c.reconnect < 0) continue;
		EXPECT_EQ(n.reconnect, c.reconnect);
		// the shared ones
		EXPECT_EQ(n.connectTimeout, 0);
		EXPECT_EQ(n.charsetName, 7);
		EXPECT_EQ(n.localInfile, 8);
		EXPECT_EQ(n.readTimeout, 11);
		EXPECT_EQ(n.writeTimeout, 12);
	}
}

TEST(NPmysqlBinding, TheLoadedLibraryIsAskedWhatItIs)
{
	NPdata* data = npTestData();
	NPdbs* dbs = &data->io.db;
	const char* names[] = {"libmariadb.so.3"};
	NPstdoutCapture out;
	out.start();
	int code = npdbHookMysqlFrom(data, names, 1);
	std::string log = out.stop();
	// Has to stop the test here: after a failed hook the list may be empty, and the index below
	// would be -1.
	ASSERT_EQ(code, 0) << log;
	NPdbFuncSet* f = dbs->funcSetList[dbs->funcSetCount - 1];
	// The expected version comes from the library itself, so the test holds for whichever release
	// is installed.
	EXPECT_NE(log.find("client library: MariaDB " + std::string(f->client_info()) + " ("), std::string::npos) << log;
	EXPECT_EQ(f->optionNumbers.reconnect, 20);
	npTestFree(data);
}

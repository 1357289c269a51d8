// Helpers of the database tests: the test server from the environment, names of this
// process's own databases, SQL run straight on a host, and scenes to save and compare.
#pragma once

#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "tests/support.h"
#include "db/db_sql.h"

// The port of the test server (scripts/db-server.sh), or 0 when none is set.
int npTestDbPort();
#define NP_REQUIRE_DB_SERVER() \
	do { \
		if (npTestDbPort() == 0) \
			GTEST_SKIP() << "no test database server: start one with `bash scripts/db-server.sh " \
				"start` and export ZORQ_DB_PORT (scripts/test.sh does both)"; \
	} while (0)

// A database name no other test process uses: "zt<pid>_<tag>".
std::string npTestDbName(const std::string& tag);
std::string npTestDbPrefix();
// Rows of a statement run on the host, every cell as text (SQL NULL as "NULL").
typedef std::vector<std::vector<std::string>> NPtestRows;
NPtestRows npTestDbRows(NPdbHost* host, const std::string& statement);
// Runs a statement; returns the client's error number (0 on success).
unsigned npTestDbExec(NPdbHost* host, const std::string& statement);
// Drops every database of this process.
void npTestDbDropOwn(NPdbHost* host);

// A data record started against the test server, with its output kept off the log.
class NPdbServerTest : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;
	// A fresh record in place of the current one (the scene and the list start anew).
	void restart();
	NPdbItem* item(const std::string& name);
	NPdata* data = nullptr;
	NPdbHost* host = nullptr;
	NPstdoutCapture out;
	std::string startLog;
};

// A user tree: `roots` root pins, each with `children` child pins with a grandchild each,
// values set from the position in the tree, record ids from 100 and a label per record.
void npTestBuildScene(NPdata* data, int roots, int children);
// The user trees as text, node by node in walk order: type, level, child count, values,
// record, label, and for a link the walk position of its far end.
std::string npTestSceneSignature(NPdata* data);
int npTestUserNodes(NPdata* data);

// A server of a test's own (scripts/db-server.sh in a folder of its own), for tests that stop
// and start it during a run. It is stopped when the value goes, however the test ends.
class NPtestPrivateServer {
public:
	explicit NPtestPrivateServer(const std::string& dir) : dir(dir) {}
	~NPtestPrivateServer() { run("stop"); }
	// Starts it (again); the port, or 0 with the script's output in `log`.
	int start();
	bool stop() { return run("stop") == 0; }
	std::string log;
private:
	int run(const std::string& what);
	std::string dir;
	int port = 0;
};

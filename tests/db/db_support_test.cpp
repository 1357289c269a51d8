// The database tests' own clean-up: every test process shares the server, so each drops
// only the databases its own name prefix starts.
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>
#include "tests/db/db_support.h"

class NPdbSupport : public NPdbServerTest {};

static bool npTestDbListed(NPdbHost* host, const std::string& name)
{
	for (const auto& row : npTestDbRows(host, "SHOW DATABASES"))
		if (!row.empty() && row[0] == name) return true;
	return false;
}

TEST_F(NPdbSupport, DropOwnLeavesLookalikeNamesAlone)
{
	std::string pid = std::to_string((long)getpid());
	// one character more after the pid, as a process whose pid starts with ours would have
	// it; an "x" keeps the name from being any real process's
	std::string lookalike = "zt" + pid + "x_other";
	std::string own = npTestDbName("own");
	npTestDbExec(host, "DROP DATABASE IF EXISTS `" + lookalike + "`");
	ASSERT_EQ(npTestDbExec(host, "CREATE DATABASE `" + lookalike + "`"), 0u);
	ASSERT_EQ(npTestDbExec(host, "CREATE DATABASE `" + own + "`"), 0u);
	npTestDbDropOwn(host);
	bool lookalikeKept = npTestDbListed(host, lookalike);
	bool ownKept = npTestDbListed(host, own);
	npTestDbExec(host, "DROP DATABASE IF EXISTS `" + lookalike + "`");
	EXPECT_TRUE(lookalikeKept);
	EXPECT_FALSE(ownKept);
}

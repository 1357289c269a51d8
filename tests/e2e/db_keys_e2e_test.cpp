// The database keys in the real program against the test MariaDB server: ';' and Alt+'/'
// read the active database back, Shift+';' saves over it, Shift+'/' saves a new database
// named by the time, and without an active database each key says so.
#include <stdlib.h>
#include <sys/stat.h>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "db/db.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support.h"

namespace {

class NPdbKeysEndToEnd : public NPprogramTest {
protected:
	std::string port;
	std::string made;	// the database the program saved, dropped at the end
	size_t mark = 0;

	void SetUp() override
	{
		const char* p = getenv(kNPdbPortEnv);
		if (!p || !p[0]) GTEST_SKIP() << "no test database server (ZORQ_DB_PORT)";
		port = p;
		NPprogramTest::SetUp();
		if (IsSkipped()) return;
		// its own folder: the globals file and the images stay in the test's
		ASSERT_TRUE(npProgramFolderMake(dir));
	}
	void TearDown() override
	{
		if (!made.empty()) sql("DROP DATABASE IF EXISTS `" + made + "`");
		NPprogramTest::TearDown();
	}
	// A statement through the server's own client; its output, rows tab-separated.
	std::string sql(const std::string& statement)
	{
		std::string out;
		EXPECT_TRUE(npRunTool({"mariadb", "--no-defaults", "--protocol=tcp", "-h127.0.0.1", "-P" + port,
			"-uroot", "-pplork", "-N", "-e", statement}, &out)) << statement << "\n" << out;
		return out;
	}
	::testing::AssertionResult answers(const std::string& expect, double seconds = 60.0)
	{
		if (waitFor(expect, seconds, 1, mark)) {
			mark = log().find(expect, mark) + expect.size();
			return ::testing::AssertionSuccess();
		}
		return ::testing::AssertionFailure() << "no \"" << expect << "\" after:\n" << log().substr(mark);
	}
};

TEST_F(NPdbKeysEndToEnd, SaveNewLoadUpdateAndSaveUpdateFromTheKeyboard)
{
	start(dir + "/zorq");
	ASSERT_TRUE(waitFor("System Ready...", 60.0)) << log();
	ASSERT_TRUE(findWindow());
	ASSERT_NE(log().find("connected mysql host: 127.0.0.1"), std::string::npos) << log();
	mark = log().size();

	keys({"semicolon"});
	ASSERT_TRUE(answers("cannot load update - No Active DB\nLOAD, SAVE or USE a DB to make Active!\n"));
	keys({"shift+semicolon"});
	ASSERT_TRUE(answers("cannot save update - No Active DB\nLOAD, SAVE or USE a DB to make Active!\n"));
	keys({"alt+slash"});
	ASSERT_TRUE(answers("cannot load update - No Active DB\n"));

	keys({"n"});
	ASSERT_TRUE(answers("New pin id: "));
	keys({"shift+slash"});
	ASSERT_TRUE(answers("Saving New Database: zorq"));
	ASSERT_TRUE(answers("Done Saving Database: zorq"));
	size_t at = log().rfind("Done Saving Database: ") + 22;
	made = log().substr(at, log().find('\n', at) - at);
	ASSERT_EQ(made.size(), 16u) << made;
	EXPECT_EQ(sql("SELECT COUNT(*) > 4 FROM `" + made + "`.`node_tbl`"), "1\n");

	// a value changed on the server comes back with ';' and with Alt+'/'
	sql("UPDATE `" + made + "`.`node_tbl` SET scale_z=3 WHERE type=5");
	keys({"semicolon"});
	ASSERT_TRUE(answers("Done Updating DB: " + made + "\n"));
	keys({"alt+slash"});
	ASSERT_TRUE(answers("Done Updating DB: " + made + "\n"));

	// Shift+';' writes the scene over it: a pin made since is stored too
	std::string pins = sql("SELECT COUNT(*) FROM `" + made + "`.`node_tbl` WHERE type=5");
	keys({"n"});
	ASSERT_TRUE(answers("New pin id: "));
	keys({"shift+semicolon"});
	ASSERT_TRUE(answers("Done Saving DB Update: " + made + "  host: 127.0.0.1\n"));
	EXPECT_EQ(std::stoi(sql("SELECT COUNT(*) FROM `" + made + "`.`node_tbl` WHERE type=5")), std::stoi(pins) + 2);
}

}  // namespace

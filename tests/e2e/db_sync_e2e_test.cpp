// Two real programs sharing one scene through the test MariaDB server: the first starts
// AUTO from its database menu, the second SYNC from its own, and a pin made with N in the
// first shows in the second's scene. Both are full screen on one display, so the first,
// covered whole, also shows that a hidden window's frames go on.
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "db/db.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support.h"

namespace {

class NPdbSyncEndToEnd : public NPprogramTest {
protected:
	std::string port;
	std::string name;
	// the second program; the fixture's own fields name the one the keys go to
	pid_t readerPid = -1;
	unsigned long readerWindow = 0;
	std::string readerLog;
	pid_t writerPid = -1;
	unsigned long writerWindow = 0;
	std::string writerLog;

	void SetUp() override
	{
		const char* p = getenv(kNPdbPortEnv);
		if (!p || !p[0]) GTEST_SKIP() << "no test database server (ZORQ_DB_PORT)";
		port = p;
		NPprogramTest::SetUp();
		if (IsSkipped()) return;
		for (const char* who : {"/writer", "/reader"}) ASSERT_TRUE(npProgramFolderMake(dir + who));
		name = "zt" + std::to_string(getpid()) + "_shared";
		sql("DROP DATABASE IF EXISTS `" + name + "`");
	}
	void TearDown() override
	{
		if (readerPid > 0) {
			kill(readerPid, SIGKILL);
			waitpid(readerPid, nullptr, 0);
		}
		if (!port.empty()) sql("DROP DATABASE IF EXISTS `" + name + "`");
		on(writerPid, writerWindow, writerLog);
		NPprogramTest::TearDown();
	}
	void on(pid_t p, unsigned long w, const std::string& l)
	{
		pid = p;
		window = w;
		logPath = l;
	}
	std::string sql(const std::string& statement)
	{
		std::string out;
		EXPECT_TRUE(npRunTool({"mariadb", "--no-defaults", "--protocol=tcp", "-h127.0.0.1", "-P" + port,
			"-uroot", "-pplork", "-N", "-e", statement}, &out)) << statement << "\n" << out;
		return out;
	}
	// The database menu, a line typed into it, and the console closed again.
	void menuWord(const std::string& line, const std::string& answer)
	{
		size_t from = log().size();
		keys({"slash"});
		ASSERT_TRUE(waitFor("...Enter item # or command", 30.0, 1, from)) << log().substr(from);
		text(line);
		keys({"Return"});
		ASSERT_TRUE(waitFor(answer, 30.0, 1, from)) << log().substr(from);
		keys({"Escape"});
	}
};

TEST_F(NPdbSyncEndToEnd, APinMadeInOneProgramShowsInTheOther)
{
	writerLog = dir + "/writer.log";
	logPath = writerLog;
	start(dir + "/writer/zorq");
	ASSERT_TRUE(waitFor("System Ready...", 60.0)) << log();
	ASSERT_TRUE(findWindow());
	writerPid = pid;
	writerWindow = window;
	keys({"n"});
	ASSERT_TRUE(waitFor("New pin id: ", 30.0)) << log();
	menuWord("auto " + name + " rate 1", "AUTO " + name + " RATE 1");
	ASSERT_TRUE(waitFor("AUTO " + name + " round 1: ", 60.0)) << log();

	readerLog = dir + "/reader.log";
	logPath = readerLog;
	start(dir + "/reader/zorq");
	ASSERT_TRUE(waitFor("System Ready...", 60.0)) << log();
	ASSERT_TRUE(findWindow());
	ASSERT_NE(window, writerWindow);
	readerPid = pid;
	readerWindow = window;
	// both full screen: the writer's window, covered whole by the reader's, is not drawn,
	// and goes on saving all the same
	keys({"n"});	// a pin of its own, which SYNC leaves alone
	ASSERT_TRUE(waitFor("New pin id: ", 30.0)) << log();
	menuWord("sync " + name + " rate 1", "SYNC " + name + " RATE 1");
	ASSERT_TRUE(waitFor("SYNC " + name + " round 1: ", 60.0)) << log();
	size_t readerMark = log().size();

	// the writer makes a second pin; the reader's next round brings it
	on(writerPid, writerWindow, writerLog);
	size_t writerMark = log().size();
	keys({"n"});
	ASSERT_TRUE(waitFor("New pin id: ", 30.0, 1, writerMark)) << log().substr(writerMark);
	ASSERT_TRUE(waitFor(" nodes saved, 0 deleted", 60.0, 1, writerMark)) << log().substr(writerMark);
	on(readerPid, readerWindow, readerLog);
	ASSERT_TRUE(waitFor(" nodes changed, 0 deleted", 60.0, 1, readerMark)) << log().substr(readerMark);

	// and a Delete in the writer takes the current pin away with its subtree
	on(writerPid, writerWindow, writerLog);
	writerMark = log().size();
	keys({"Delete"});
	ASSERT_TRUE(waitFor("Delete id: ", 30.0, 1, writerMark)) << log().substr(writerMark);
	int gone = npTestCount(log().substr(writerMark), "Delete id: ");
	std::string saved = ", " + std::to_string(gone) + " deleted (";
	ASSERT_TRUE(waitFor(saved, 60.0, 1, writerMark)) << log().substr(writerMark);
	on(readerPid, readerWindow, readerLog);
	ASSERT_TRUE(waitFor(" 1 deleted (", 60.0, 1, readerMark)) << log().substr(readerMark);
	EXPECT_EQ(sql("SELECT COUNT(*) FROM `" + name + "`.`sync_version_tbl` WHERE deleted = 1"),
		std::to_string(gone) + "\n");
}

}  // namespace

// The database menu against the test MariaDB server: loading an item by its number, save,
// use, drop, the export to a node table file, the typed SET and SELECT, and the answers to
// what the menu refuses.
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include "core/command.h"
#include "tests/console/console_support.h"
#include "tests/db/db_support.h"

namespace {

// Drives the console's database menu as a user would, by typed keys, and checks three things: the
// captured log, the console's state and the server itself. A test normally saves a scene, calls
// openMenu(), then sends lines with entry(). number() and onServer() give the menu's view and the
// server's view of a name, and these can differ once a database is dropped with direct SQL. The
// menu's list is a snapshot, so openMenu() is called again when a test needs new databases in it.
class NPdbMenuTest : public NPdbServerTest {
protected:
	NPconsole& console() { return data->io.hud.console; }
	std::string type(const std::string& text) { return npTestConsoleType(data, text); }
	// "\r" is the Enter key; type() alone serves for keys that act without it, such as Escape.
	std::string entry(const std::string& text) { return type(text + "\r"); }
	// Command 21, as the / key gives it.
	std::string openMenu()
	{
		NPstdoutCapture capture;
		capture.start();
		npCtrlCommand(kNPcmdDbMenu, data);
		std::string log = capture.stop();
		EXPECT_EQ(console().mode, kNPconsoleModeMenu) << log;
		return log;
	}
	// The menu number of a database: its slot in the list the menu was made from.
	int number(const std::string& name)
	{
		// Items count from 1 and empty slots are passed over. A missing name fails the test and
		// gives 0, which the menu refuses as an item, so a later entry cannot load something by
		// accident.
		for (int n = 1; n < data->io.db.dbCount; n++)
			if (data->io.db.dbList[n] && name == data->io.db.dbList[n]->name) return n;
		ADD_FAILURE() << name << " is not in the menu";
		return 0;
	}
	bool onServer(const std::string& name)
	{
		// Twice the name's bytes leaves room for a backslash before each one, as x'y becomes x\'y.
		// The loop does not check the length, so callers must keep names within kNPdbNameBytes.
		char quoted[2 * kNPdbNameBytes + 3];
		int n = 0;
		for (char c : name) {
			if (c == '\'' || c == '\\') quoted[n++] = '\\';
			quoted[n++] = c;
		}
		quoted[n] = '\0';
		return !npTestDbRows(host, std::string("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA "
			"WHERE SCHEMA_NAME = '") + quoted + "'").empty();
	}
	// A scene saved as a database of its own; the scene stays.
	void saved(const std::string& name)
	{
		NPstdoutCapture capture;
		capture.start();
		// Saves directly, without the menu's own name check, and the saved database becomes the
		// active one. The ASSERT below returns from this helper alone; the calling test runs on.
		bool made = npdbSaveAs(data, host, name.c_str()) != nullptr;
		std::string log = capture.stop();
		ASSERT_TRUE(made) << log;
	}
	std::string active() { return data->io.db.activeName; }
	// The parts are joined as they are, so csvPath has to end in its separator.
	std::string csvFile(const std::string& base) { return std::string(data->io.file.csvPath) + base + ".csv"; }
};

std::string npReadWhole(const std::string& path)
{
	return npTestReadFile(path);
}

}  // namespace

TEST_F(NPdbMenuTest, AnItemNumberLoadsThatDatabaseAndClosesTheConsole)
{
	npTestBuildScene(data, 2, 2);
	std::string scene = npTestSceneSignature(data);
	std::string name = npTestDbName("load");
	saved(name);
	// Two passes: the bare number and the number after "load " must do the same.
	for (std::string word : {"", "load "}) {
		// The save left this name active, so without a restart active() would match below even if
		// nothing had been loaded.
		restart();
		std::string log = openMenu();
		EXPECT_NE(log.find("|                         Database Command Console                            |\n"),
			std::string::npos) << log;
		EXPECT_NE(log.find(name), std::string::npos) << "the database is listed:\n" << log;
		int n = number(name);
		log = entry(word + std::to_string(n));
		// The number is padded to four places: 7 is shown as "   7", 42 as "  42" and 123 as "
		// 123".
		EXPECT_NE(log.find("item |" + std::string(n < 10 ? "   " : n < 100 ? "  " : " ") + std::to_string(n)
			+ ".| " + name), std::string::npos) << log;
		EXPECT_NE(log.find("Exit Console - Keyboard: Game Mode\n"), std::string::npos) << log;
		EXPECT_EQ(console().mode, kNPconsoleModeOff);
		EXPECT_EQ(console().menu, nullptr);
		EXPECT_EQ(npTestSceneSignature(data), scene) << word;
		EXPECT_EQ(active(), name);
	}
}

TEST_F(NPdbMenuTest, AFailedUseLoadsNoOtherDatabase)
{
	npTestBuildScene(data, 1, 2);
	std::string a = npTestDbName("a"), b = npTestDbName("b");
	saved(b);
	saved(a);
	restart();
	openMenu();
	entry(std::to_string(number(a)));
	ASSERT_EQ(active(), a);
	int nodes = npTestUserNodes(data);
	// Loading by number closed the console, so the menu has to be opened again.
	openMenu();
	// The number is taken while the database still exists. The direct DROP below does not touch
	// the menu's list, so the entry is still a valid item and fails when the database is to be
	// used.
	int nb = number(b);
	ASSERT_EQ(npTestDbExec(host, "DROP DATABASE `" + b + "`"), 0u);	// gone behind the menu's back
	std::string log = entry(std::to_string(nb));
	EXPECT_EQ(log.find("Done Loading DB"), std::string::npos) << log;
	EXPECT_EQ(npTestUserNodes(data), nodes) << "the active database was not loaded again";
	EXPECT_EQ(active(), a);
}

TEST_F(NPdbMenuTest, SaveUseAndTheirAnswers)
{
	npTestBuildScene(data, 1, 1);
	std::string a = npTestDbName("sa"), b = npTestDbName("sb");
	openMenu();
	// The command words are accepted in either case; the name is kept as typed.
	std::string log = entry("SAVE " + a);
	EXPECT_NE(log.find("Saving New Database " + a + "\n"), std::string::npos) << log;
	EXPECT_NE(log.find("Done Saving!\n"), std::string::npos) << log;
	EXPECT_TRUE(onServer(a));
	EXPECT_EQ(active(), a);
	entry("save " + b);
	EXPECT_EQ(active(), b);
	EXPECT_EQ(console().mode, kNPconsoleModeMenu) << "the menu stays";

	openMenu();	// the menu lists what the saves made
	entry("use " + a);
	EXPECT_EQ(active(), a);
	log = entry("use " + npTestDbName("nosuch"));
	EXPECT_NE(log.find("database item name not found\n>use " + npTestDbName("nosuch") + "\n"),
		std::string::npos) << log;
	EXPECT_EQ(console().inputSelected, 1) << "the refused entry comes back marked";
	EXPECT_EQ(active(), a);

	// The refused entry is still in the input line but marked, so the first key replaces it and
	// the line reads "save", not the old text with "save" behind it.
	log = entry("save");
	EXPECT_NE(log.find("Done Saving!\n"), std::string::npos) << "save alone updates the active one: " << log;
}

TEST_F(NPdbMenuTest, SaveChecksTheNameBeforeAnyStatement)
{
	npTestBuildScene(data, 1, 1);
	openMenu();
	std::string prefix = npTestDbPrefix();
	// One name for each refusal: a backquote, a slash, a blank, an apostrophe, one character too
	// many, and no name. With a prefix of 10 characters, 55 n's make the 65.
	for (std::string bad : {prefix + "a`b", prefix + "a/b", prefix + "a b", prefix + "x'y",
		 prefix + std::string(65 - prefix.size(), 'n'), std::string("")}) {
		// The empty name gives "save " with a trailing blank. That is refused too, unlike "save"
		// alone, which updates the active database.
		std::string log = entry("save " + bad);
		EXPECT_NE(log.find("err 5403 - database name refused"), std::string::npos) << bad << ":\n" << log;
		EXPECT_EQ(log.find("Saving New Database"), std::string::npos) << log;
		EXPECT_FALSE(bad.empty() ? false : onServer(bad)) << bad;
	}
	// Looks for the prefix instead of the exact names, so a database made under a shortened or
	// altered name would show up as well.
	EXPECT_TRUE(npTestDbRows(host, "SHOW DATABASES LIKE '" + prefix + "%'").empty());
	// 64 characters are a name
	std::string longest = prefix + std::string(64 - prefix.size(), 'n');
	std::string log = entry("save " + longest);
	EXPECT_NE(log.find("Done Saving!"), std::string::npos) << log;
	EXPECT_TRUE(onServer(longest));
}

TEST_F(NPdbMenuTest, SaveAloneWithoutAnActiveDatabaseSavesANewTimeNamedOne)
{
	npTestBuildScene(data, 1, 1);
	openMenu();
	ASSERT_EQ(active(), "");
	std::string log = entry("save");
	// the name of the database saved (a later second's when another program took this one)
	size_t at = log.find("Done Saving Database: ");
	ASSERT_NE(at, std::string::npos) << log;
	// "Done Saving Database: " is 22 characters long, and the name runs from there to the line's
	// end. With the text found at 100 and the newline at 140, the name starts at 122 and has 18
	// characters.
	std::string name = log.substr(at + 22, log.find('\n', at + 22) - at - 22);
	EXPECT_EQ(name.compare(0, 4, "zorq"), 0) << name;
	EXPECT_TRUE(onServer(name));
	EXPECT_EQ(active(), name);
	// The program chose this name, not npTestDbName(), so the test drops the database itself.
	npTestDbExec(host, "DROP DATABASE `" + name + "`");
}

TEST_F(NPdbMenuTest, DropDestroysOnlyWhatItMayAndSaysSoOnlyWhenItDid)
{
	npTestBuildScene(data, 1, 1);
	std::string a = npTestDbName("da"), b = npTestDbName("db");
	saved(a);
	saved(b);
	openMenu();
	// Filled after openMenu(), since number("mysql") needs the list. Protection holds for any
	// spelling of the case and for the item number, which is turned into the name first. "3x" is
	// not read as item 3.
	struct Case { std::string input; std::string answer; } cases[] = {
		{"DROP mysql", "DROP mysql COMMAND BLOCKED - protected server DB\n>drop mysql\n"},
		{"DROP MySQL", "DROP MySQL COMMAND BLOCKED - protected server DB\n>drop MySQL\n"},
		{"drop " + std::to_string(number("mysql")), "DROP mysql COMMAND BLOCKED - protected server DB\n"},
		{"drop information_schema", "COMMAND BLOCKED"},
		{"drop 99999", "item# 99999 not in range: 1 - "},
		{"drop 3x", "unknown menu item # or database name\n"},
		{"drop " + npTestDbName("nosuch"), "Database Not Found: " + npTestDbName("nosuch") + "\n"},
	};
	for (const Case& c : cases) {
		std::string log = entry(c.input);
		EXPECT_NE(log.find(c.answer), std::string::npos) << c.input << ":\n" << log;
		EXPECT_EQ(log.find("Database Destroyed!"), std::string::npos) << log;
		EXPECT_EQ(console().mode, kNPconsoleModeMenu);
	}
	EXPECT_TRUE(onServer("mysql"));

	std::string log = entry("drop " + a);
	EXPECT_NE(log.find("DROP " + a + "\nDatabase Destroyed!\n>\n"), std::string::npos) << log;
	EXPECT_NE(log.find("Database Command Console"), std::string::npos) << "the menu is drawn anew";
	EXPECT_FALSE(onServer(a));
	EXPECT_EQ(console().mode, kNPconsoleModeMenu);

	// The new menu lists b before the server loses it. The name therefore passes the menu's lookup
	// and the DROP itself fails, giving err 5404 instead of "Database Not Found".
	openMenu();
	ASSERT_EQ(npTestDbExec(host, "DROP DATABASE `" + b + "`"), 0u);	// the server no longer has it
	log = entry("drop " + b);
	EXPECT_NE(log.find("err 5404 - DROP " + b + " failed"), std::string::npos) << log;
	EXPECT_EQ(log.find("Database Destroyed!"), std::string::npos) << log;
}

TEST_F(NPdbMenuTest, CsvWritesASafeFileNameAndKeepsTheActiveDatabase)
{
	npTestBuildScene(data, 2, 1);
	std::string odd = npTestDbName("e`x/p"), plain = npTestDbName("ep"), other = npTestDbName("eo");
	// A direct save accepts this name, which the menu's save would refuse, so the export has to
	// cope with it.
	saved(odd);
	saved(plain);
	saved(other);
	ASSERT_EQ(active(), other);
	// The backquote and the slash each become an underscore in the file name.
	std::string safe = npTestDbPrefix() + "e_x_p";
	// Files left by an earlier run would let the checks below pass without an export.
	unlink(csvFile(safe).c_str());
	unlink(csvFile(plain).c_str());

	openMenu();
	std::string log = entry("csv " + odd);
	EXPECT_NE(log.find("Saving CSV file : " + safe + ".csv\n"), std::string::npos) << log;
	std::string table = npReadWhole(csvFile(safe));
	// The 28 characters are the length of the five column names compared here.
	EXPECT_EQ(table.compare(0, 28, "id,type,data,selected,parent"), 0) << table.substr(0, 80);
	EXPECT_GE(npTestCount(table, "\n"), 1 + 6) << "the header and a row a node";
	struct stat info;
	// An unreplaced slash would make "e`x" a folder in the path; stat() must fail because nothing
	// of that name exists.
	EXPECT_NE(stat((std::string(data->io.file.csvPath) + npTestDbPrefix() + "e`x").c_str(), &info), 0)
		<< "nothing was written outside the CSV folder's own files";
	EXPECT_EQ(active(), other) << "the export leaves the active database as it was";

	entry("csv " + std::to_string(number(plain)));
	EXPECT_FALSE(npReadWhole(csvFile(plain)).empty()) << "an item number names the database too";
	EXPECT_EQ(active(), other);

	log = entry("csv mysql");
	EXPECT_NE(log.find("Command Blocked : Protected DB\n"), std::string::npos) << log;
	log = entry("csv " + npTestDbName("nosuch"));
	EXPECT_NE(log.find("unknown command or item # (range 1 to "), std::string::npos) << log;
	unlink(csvFile(safe).c_str());
	unlink(csvFile(plain).c_str());
}

TEST_F(NPdbMenuTest, TypedSetAndSelectChangeTheActiveTableAndAskForAnUpdate)
{
	npTestBuildScene(data, 1, 2);
	std::string a = npTestDbName("set");
	restart();
	openMenu();
	std::string log = entry("set topo=7");
	EXPECT_NE(log.find("No Active DB - LOAD, SAVE or USE to set Active DB\n"), std::string::npos) << log;

	// The restart left no active database; a new scene is built and saved to have one.
	npTestBuildScene(data, 1, 2);
	saved(a);
	openMenu();
	log = entry("SET topo=7");
	EXPECT_NE(log.find("UPDATE node_tbl\nSET topo=7\n"), std::string::npos) << log;
	// SET has no WHERE, so a single distinct value of 7 proves that no row kept another.
	EXPECT_EQ(npTestDbRows(host, "SELECT DISTINCT topo FROM `" + a + "`.`node_tbl`"),
		(NPtestRows{{"7"}}));
	EXPECT_EQ(data->io.db.loadUpdate, 1) << "the next frame reads the values back";
	// Cleared by hand, so that the next check sees the flag set by its own statement.
	data->io.db.loadUpdate = 0;

	// The typed condition becomes the WHERE part, and the matching rows get selected=1.
	log = entry("sel type=6");
	EXPECT_NE(log.find("UPDATE node_tbl\nSET selected=1\nWHERE type=6\n"), std::string::npos) << log;
	EXPECT_EQ(npTestDbRows(host, "SELECT DISTINCT selected FROM `" + a + "`.`node_tbl` WHERE type=6"),
		(NPtestRows{{"1"}}));
	EXPECT_EQ(data->io.db.loadUpdate, 1);
	data->io.db.loadUpdate = 0;
}

TEST_F(NPdbMenuTest, TypedStatementsTheServerRefusesSayWhyAndClaimNothing)
{
	npTestBuildScene(data, 1, 2);
	std::string a = npTestDbName("refused");
	saved(a);
	openMenu();
	// Each answer holds the console's own number and then the server's: 1054 for an unknown
	// column, 1064 for a syntax error, here a missing value.
	const struct {
		const char* input;
		const char* error;
	} cases[] = {
		{"set no_such_column=1", "err 5576 - UPDATE refused: 1054 - Unknown column 'no_such_column'"},
		{"set topo=", "err 5576 - UPDATE refused: 1064 - "},
		{"sel nothing_here=2", "err 5576 - UPDATE refused: 1054 - Unknown column 'nothing_here'"},
	};
	for (const auto& c : cases) {
		std::string log = entry(c.input);
		EXPECT_NE(log.find(c.error), std::string::npos) << c.input << ":\n" << log;
		// the menu is on screen: the answer must be a console line to be seen
		EXPECT_TRUE(npTestConsoleHolds(data, c.error)) << c.input;
		EXPECT_EQ(data->io.db.loadUpdate, 0) << c.input << ": nothing to read back";
		NPstdoutCapture frame;
		frame.start();
		// Runs the update step itself: with loadUpdate at 0 it must not report an update that the
		// refused statement never made.
		npdbUpdate(data);
		std::string later = frame.stop();
		EXPECT_EQ(later.find("Done Updating DB"), std::string::npos) << later;
		EXPECT_EQ(console().mode, kNPconsoleModeMenu);
	}
}

TEST_F(NPdbMenuTest, WithoutAServerEveryEntrySaysWhyOnce)
{
	openMenu();
	// Closed after the menu is up, so the entries meet an open menu with its list already made.
	npdbCloseHost(host);
	for (const char* input : {"save", "save mine", "1", "drop 1", "use mine", "set topo=1"}) {
		std::string log = entry(input);
		EXPECT_EQ(npTestCount(log, "Host not connected - no database server at 127.0.0.1:"), 1)
			<< input << ":\n" << log;
		EXPECT_TRUE(npTestConsoleHolds(data, "Host not connected - no database server at 127.0.0.1:" +
			std::to_string(host->port))) << input;
		EXPECT_EQ(console().mode, kNPconsoleModeMenu) << input;
		// Here the input is emptied, while a name that is not found comes back marked.
		EXPECT_EQ(std::string(console().input), "") << input;
	}
	ASSERT_EQ(npdbConnect(host), 0);
}

TEST_F(NPdbMenuTest, WordsTheMenuLacksAndNumbersOutOfRangeAreUnknown)
{
	npTestBuildScene(data, 1, 1);
	std::string a = npTestDbName("w");
	saved(a);
	openMenu();
	int count = console().menu->count;
	std::string unknown = "unknown command or item # (range 1 to " + std::to_string(count) + ")\n";
	// "load" takes an item number, not a name. 0 and count + 1 lie just outside the range, and
	// "12abc" must not be read as 12.
	for (std::string input : {"load " + a, std::string("0"), std::to_string(count + 1), std::string("12abc")}) {
		std::string log = entry(input);
		EXPECT_NE(log.find(unknown), std::string::npos) << input << ":\n" << log;
		EXPECT_EQ(console().mode, kNPconsoleModeMenu) << input;
	}
}

// AUTO and SYNC from the menu: each form of the words, and the refusals.
TEST_F(NPdbMenuTest, AutoAndSyncWordsStartShowAndStopTheRounds)
{
	npTestBuildScene(data, 1, 1);
	std::string a = npTestDbName("w");
	saved(a);
	openMenu();
	// The item is found in the menu's own text; 0 means not found and stops the test before it is
	// typed.
	int item = 0;
	for (int i = 1; i <= console().menu->count; i++)
		if (std::string(console().menu->list[i]).find(a) != std::string::npos) item = i;
	ASSERT_GT(item, 0);
	// The order matters, as each entry meets the state the earlier ones left. AUTO is off, is
	// started at 15, then shown as 15.0 with no rounds yet. SYNC takes an item number or a name,
	// with or without the word RATE, and 0.01 is below its limit of 0.1.
	struct Case {
		std::string input;
		std::string answer;
	} cases[] = {
		{"auto", "AUTO off\n"},
		{"AUTO " + a + " RATE 15", "AUTO " + a + " RATE 15\n"},
		{"auto", "AUTO " + a + " RATE 15.0 - 0 rounds, version 0\n"},
		{"SYNC " + std::to_string(item) + " RATE 3.5", "SYNC " + a + " RATE 3.5\n"},
		{"sync " + a + " 0.01", "err 5730 - SYNC RATE must be 0.1 to 86400 seconds: 0.01\n"},
		{"auto mysql RATE 5", "err 5633 - protected database, not changed: mysql\n"},
		{"AUTO OFF", "AUTO off\n"},
		{"sync off", "SYNC off\n"},
	};
	for (const Case& c : cases) {
		std::string log = entry(c.input);
		EXPECT_NE(log.find(c.answer), std::string::npos) << c.input << ":\n" << log;
		EXPECT_EQ(console().mode, kNPconsoleModeMenu) << c.input;
	}
}

TEST_F(NPdbMenuTest, ExitEscapeAndAHostThatIsGone)
{
	openMenu();
	std::string log = entry("EXIT");
	EXPECT_EQ(log, "Exit Console Mode\nKeyboard: Game Mode\n");
	EXPECT_EQ(console().mode, kNPconsoleModeOff);
	EXPECT_EQ(console().menu, nullptr);

	openMenu();
	npdbCloseHost(host);
	log = entry("save");
	// said once, where the entry was typed
	EXPECT_EQ(npTestCount(log, "Host not connected - no database server at 127.0.0.1:"), 1) << log;
	EXPECT_TRUE(npTestConsoleHolds(data, "Host not connected - no database server at 127.0.0.1:"));
	// The missing connection is noticed before the save announces itself.
	EXPECT_EQ(log.find("Saving"), std::string::npos) << log;
	EXPECT_EQ(std::string(console().input), "");
	log = type("\x1b");
	EXPECT_EQ(log, "Leave Console\nKeyboard: Game Mode\n");
	EXPECT_EQ(console().menu, nullptr);
	npdbConnect(host);
}

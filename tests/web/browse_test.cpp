// Browsing and opening a node's file, with a stand-in xdg-open first on PATH that records
// the arguments it is given.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <gtest/gtest.h>
#include "tests/support.h"
#include "tests/web/github_fixture.h"
#include "web/browse.h"
#include "web/fileviz.h"
#include "web/github.h"
#include "data/file_load.h"
#include "scene/tag.h"

namespace {

// Checks what npBrowse and npOpenNodeFile hand to the desktop's opener, without opening anything.
// SetUp puts a recording xdg-open script first on PATH; a test labels a node, makes it current,
// calls browse or openFile, and reads the recorded arguments back with launched. Launches run as
// separate processes, so they must have ended before their files are read or the folder is
// removed. PATH and the ZORQ_ variables belong to the whole process, which is why TearDown puts
// PATH back.
class NPbrowseTest : public ::testing::Test {
protected:
	NPdata* data = nullptr;
	std::string dir;
	std::string launches;	// where the stand-in writes what it got
	std::string oldPath;

	void SetUp() override
	{
		data = npTestData();
		dir = npTestTempDir();
		launches = dir + "/launches";
		ASSERT_EQ(mkdir(launches.c_str(), 0755), 0);
		ASSERT_EQ(mkdir((dir + "/bin").c_str(), 0755), 0);
		// The script writes the argument count on one line, then each argument ended by a zero
		// byte, so spaces and line breaks inside an argument survive. It writes under a .tmp name
		// and renames, so a file with its final name is complete; $$ gives each launch its own
		// name.
		ASSERT_TRUE(npFixtureWrite(dir + "/bin/xdg-open",
			"#!/bin/sh\n"
			"out=\"$ZORQ_TEST_LAUNCHES/launch-$$\"\n"
			"{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$out.tmp\"\n"
			"mv \"$out.tmp\" \"$out\"\n"));
		ASSERT_EQ(chmod((dir + "/bin/xdg-open").c_str(), 0755), 0);
		const char* path = getenv("PATH");
		oldPath = path ? path : "";
		setenv("PATH", (dir + "/bin:" + oldPath).c_str(), 1);
		setenv("ZORQ_TEST_LAUNCHES", launches.c_str(), 1);
		// A value inherited from the shell that started the tests would change the GitHub
		// addresses expected below.
		unsetenv("ZORQ_GITHUB_WEB");
	}
	void TearDown() override
	{
		waitLaunches();
		setenv("PATH", oldPath.c_str(), 1);
		unsetenv("ZORQ_TEST_LAUNCHES");
		npTestWaitLoads();
		npTestFree(data);
		npTestRemoveTree(dir);
	}

	void waitLaunches()
	{
		npTestWaitUntil([] { return npLaunchesRunning() == 0; });
		// The wait's result is not used; this check reports a timeout. A failed ASSERT leaves only
		// this helper, not the test that called it.
		ASSERT_EQ(npLaunchesRunning(), 0);
	}

	// The argument lists of every launch so far; each file is one launch.
	std::vector<std::vector<std::string>> launched()
	{
		waitLaunches();
		std::vector<std::vector<std::string>> all;
		DIR* d = opendir(launches.c_str());
		if (!d) return all;
		std::vector<std::string> names;
		while (struct dirent* e = readdir(d))
			if (strncmp(e->d_name, "launch-", 7) == 0 && !strstr(e->d_name, ".tmp")) names.push_back(e->d_name);
		closedir(d);
		// Names end in process ids and sort as text, so the order of the lists is not the order of
		// launching.
		std::sort(names.begin(), names.end());
		for (const std::string& name : names) {
			std::string text = npFixtureRead(launches + "/" + name);
			// Each file is removed once read, so a later call returns just the launches made since
			// this one.
			unlink((launches + "/" + name).c_str());
			size_t nl = text.find('\n');
			std::vector<std::string> args;
			int count = atoi(text.substr(0, nl).c_str());
			// Arguments start after the count's line. For "1", a line break, "/a b" and a zero
			// byte, nl is 1, the argument runs from 2 up to 6, and its space stays inside.
			size_t at = nl + 1;
			for (int i = 0; i < count; i++) {
				size_t end = text.find('\0', at);
				args.push_back(text.substr(at, end - at));
				at = end + 1;
			}
			all.push_back(args);
		}
		return all;
	}

	NPnode* pinLabelled(const std::string& title, int tableId = 0, int recordId = 0)
	{
		NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
		pin->table_id = tableId;
		pin->record_id = recordId;
		npSetTagTitle(pin->tag, title.c_str());
		// Browsing and opening act on the current node, so the newest pin is the one the next call
		// uses.
		data->map.currentNode = pin;
		return pin;
	}

	std::string browse()
	{
		NPstdoutCapture capture;
		capture.start();
		npBrowse(data);
		return capture.stop();
	}
	// Returns as soon as npOpenNodeFile does, so output from a table load still running is not in
	// the text.
	std::string openFile()
	{
		NPstdoutCapture capture;
		capture.start();
		npOpenNodeFile(data);
		return capture.stop();
	}
};

}	// namespace

TEST_F(NPbrowseTest, LinkLabelArrivesAsOneArgument)
{
	std::string folder = dir + "/files";
	ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
	// A shell would split this name or run parts of it, and decoding %41 would turn it into A. The
	// quotes also test where the link's address ends.
	std::string name = "a b \"c\"; d $(touch x) `e` 'f' 50%41.txt";
	ASSERT_TRUE(npFixtureWrite(folder + "/" + name, "text"));
	int before = data->map.nodeRootCount;
	NPstdoutCapture capture;
	capture.start();
	npFileVizDir(folder.c_str(), nullptr, 0, data);
	capture.stop();
	ASSERT_EQ(data->map.nodeRootCount, before + 1);
	// The listing added one root node, which sits at the old count's index.
	data->map.currentNode = data->map.nodeRoot[before];
	std::string log = browse();
	EXPECT_NE(log.find(folder + "/" + name + "\n"), std::string::npos);
	auto all = launched();
	ASSERT_EQ(all.size(), 1u);
	EXPECT_EQ(all[0], std::vector<std::string>{folder + "/" + name});
	// The label shows the bare name, while the address opened is the full path.
	EXPECT_EQ(std::string(data->map.currentNode->tag->title + data->map.currentNode->tag->linkTextStart,
		(size_t)data->map.currentNode->tag->shownLength), name);
	EXPECT_NE(access((dir + "/x").c_str(), F_OK), 0);	// no shell ever saw it
}

TEST_F(NPbrowseTest, AddressesAreBuiltByTheFourRules)
{
	snprintf(data->io.url, sizeof(data->io.url), "http://127.0.0.1:9/id.html?id=");
	snprintf(data->io.repo, sizeof(data->io.repo), "owner/name");
	struct Case {
		const char* title;
		int tableId;
		int recordId;
		const char* web;	// ZORQ_GITHUB_WEB, or null
		const char* opened;
	};
	// The record rule appends the id to the url setting: "id=" and 42 give "id=42". The GitHub
	// tables build base, repo, "/issues/" and record instead; the base given with a trailing slash
	// must not yield two.
	const Case cases[] = {
		{"www.example.org/page", 0, 0, nullptr, "https://www.example.org/page"},
		{"http://127.0.0.1:9/a?b=1&c=2;d", 0, 0, nullptr, "http://127.0.0.1:9/a?b=1&c=2;d"},
		{"https://127.0.0.1:9/secure", 0, 0, nullptr, "https://127.0.0.1:9/secure"},
		{"record: 42", 7, 42, nullptr, "http://127.0.0.1:9/id.html?id=42"},
		{"Creation Date : 2024-01-01T00:00:00Z", kNPgithubTableTitle, 17, nullptr,
			"https://github.com/owner/name/issues/17"},
		{"Opened By : alice", kNPgithubTableOpener, 17, "http://127.0.0.1:9/",
			"http://127.0.0.1:9/owner/name/issues/17"},
		{"<a href=\"http://127.0.0.1:9/linked\">Docs</a>", 0, 0, nullptr, "http://127.0.0.1:9/linked"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.title);
		if (c.web) setenv("ZORQ_GITHUB_WEB", c.web, 1);
		else unsetenv("ZORQ_GITHUB_WEB");
		pinLabelled(c.title, c.tableId, c.recordId);
		browse();
		auto all = launched();
		ASSERT_EQ(all.size(), 1u);
		EXPECT_EQ(all[0], std::vector<std::string>{c.opened});
	}
	unsetenv("ZORQ_GITHUB_WEB");
}

TEST_F(NPbrowseTest, AddressesThatAreNoPageOrListedPathAreRefused)
{
	struct Case {
		const char* title;
		const char* url;	// the url setting, for the record rule
	};
	// Refused are addresses that xdg-open could take for options, schemes other than web ones,
	// control bytes, and paths that are missing or relative. The "\x01" "b" literal is split
	// because the b would otherwise be read as another hex digit.
	const Case cases[] = {
		{"<a href=\"--version\">x</a>", nullptr},
		{"<a href=\"-e touch x\">x</a>", nullptr},
		{"record: 42", "-x"},
		{"record: 42", "javascript:alert(1)//"},
		{"record: 42", "file:///etc/passwd?"},
		{"http://127.0.0.1/a\x01" "b", nullptr},
		{"www.example.org/\x7f", nullptr},
		{"<a href=\"/no/such/file\">f</a>", nullptr},
		{"<a href=\"relative-name\">f</a>", nullptr},
		{"<a href=\"\">empty</a>", nullptr},
		{"httpfoo", nullptr},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.title);
		snprintf(data->io.url, sizeof(data->io.url), "%s", c.url ? c.url : "http://127.0.0.1/?id=");
		// Each case has a record and most have a working url, so falling back from a refused link
		// to the record's address would show up as a launch.
		pinLabelled(c.title, 7, 42);
		std::string log = browse();
		EXPECT_NE(log.find("err 7504 - not opened"), std::string::npos) << log;
		EXPECT_TRUE(launched().empty());
	}
}

TEST_F(NPbrowseTest, MissingHandlerIsReportedOnce)
{
	ASSERT_EQ(mkdir((dir + "/empty").c_str(), 0755), 0);
	setenv("PATH", (dir + "/empty").c_str(), 1);
	pinLabelled("https://127.0.0.1/one");
	std::string log = browse() + browse();
	EXPECT_EQ(npTestCount(log, "err 7506 - xdg-open not found"), 1);
	EXPECT_TRUE(launched().empty());
}

TEST_F(NPbrowseTest, OpeningANodeFileLoadsTablesAndNeverRunsPrograms)
{
	std::string table = dir + "/demo.csv";
	ASSERT_TRUE(npFixtureWrite(table, npFixtureRead(ZORQ_SOURCE_DIR "/usr/csv/zorqdemo.csv")));
	// Counted before the pin is made, so the pin accounts for nodes + 1 and anything above that
	// came from the table.
	int nodes = data->map.nodeCount;
	pinLabelled(table);
	// This capture stays open across npTestWaitLoads, which openFile would not do, so the load's
	// own output is kept out of the test log.
	NPstdoutCapture capture;
	capture.start();
	npOpenNodeFile(data);
	npTestWaitLoads();
	std::string log = capture.stop();
	EXPECT_NE(log.find(table + "\n"), std::string::npos);
	ASSERT_EQ(npLoadRunning(), 0);
	EXPECT_GT(data->map.nodeCount, nodes + 1);
	EXPECT_TRUE(launched().empty());

	std::string program = dir + "/run.sh";
	ASSERT_TRUE(npFixtureWrite(program, "#!/bin/sh\ntouch \"" + dir + "/ran\"\n"));
	ASSERT_EQ(chmod(program.c_str(), 0755), 0);
	std::string exe = dir + "/tool.exe";
	ASSERT_TRUE(npFixtureWrite(exe, "#!/bin/sh\ntouch \"" + dir + "/ran\"\n"));
	ASSERT_EQ(chmod(exe.c_str(), 0755), 0);
	for (const std::string& path : {program, exe}) {
		SCOPED_TRACE(path);
		pinLabelled(path);
		openFile();
		auto all = launched();
		ASSERT_EQ(all.size(), 1u);
		EXPECT_EQ(all[0], std::vector<std::string>{path});
	}
	EXPECT_NE(access((dir + "/ran").c_str(), F_OK), 0);
}

TEST_F(NPbrowseTest, OnlyAbsolutePathsAreOpened)
{
	pinLabelled("C:\\data\\table.csv");
	std::string log = openFile();
	EXPECT_NE(log.find("err 7508"), std::string::npos);
	// Labels that are not paths are passed over silently, even one with a table's name; a drive
	// path and a missing absolute path each get an error.
	pinLabelled("table.csv");
	EXPECT_EQ(openFile(), "");
	pinLabelled("record: 3");
	EXPECT_EQ(openFile(), "");
	pinLabelled("/no/such/table.csv");
	EXPECT_NE(openFile().find("err 7507 - no such file: /no/such/table.csv"), std::string::npos);
	EXPECT_TRUE(launched().empty());
	EXPECT_EQ(npLoadRunning(), 0);

	// a directory-view link opens its path
	std::string text = dir + "/notes.txt";
	ASSERT_TRUE(npFixtureWrite(text, "notes"));
	// The path comes from the link's address, not the shown text, which alone would be a relative
	// name and open nothing.
	pinLabelled("<a href=\"" + text + "\">notes.txt</a>");
	openFile();
	auto all = launched();
	ASSERT_EQ(all.size(), 1u);
	EXPECT_EQ(all[0], std::vector<std::string>{text});
}

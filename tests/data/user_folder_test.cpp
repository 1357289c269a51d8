// The user data folder: which folder is chosen, and what the first start puts into it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <string>
#include "tests/support.h"
#include "tests/data/csv_test_support.h"
#include "data/user_folder.h"

namespace {

// Files and folders both count as present, so the tests use it for either. stat follows symbolic
// links, so a link to nothing counts as absent.
bool npExists(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

// The ASSERT leaves only this helper, not the test that called it: after a failed open the failure
// is recorded and the test runs on. Mode "wb" empties an existing file first, so the same call
// also overwrites a copied file with the user's edit.
void npWrite(const std::string& path, const std::string& text)
{
	FILE* f = fopen(path.c_str(), "wb");
	ASSERT_NE(f, nullptr) << path;
	fwrite(text.data(), 1, text.size(), f);
	fclose(f);
}

class NPuserFolder : public ::testing::Test {
protected:
	std::string dir, build, installedBin;
	void SetUp() override
	{
		dir = npTestTempDir();
		// The closing slash matters: the expected paths are plain joins such as build + "usr/".
		build = dir + "/build/";	// a build tree: usr/ beside the program
		mkdir(build.c_str(), 0755);
		mkdir((build + "usr").c_str(), 0755);
		mkdir((build + "usr/csv").c_str(), 0755);
		npWrite(build + "usr/csv/zorqdemo.csv", "demo\n");
		// an installed tree: bin/ and share/zorq/usr/
		installedBin = dir + "/inst/bin/";
		// Parents stand before their children because mkdir makes one level at a time.
		for (const char* sub : {"/inst", "/inst/bin", "/inst/share", "/inst/share/zorq",
				 "/inst/share/zorq/usr", "/inst/share/zorq/usr/csv", "/inst/share/zorq/usr/gitviz",
				 "/inst/share/zorq/usr/gitviz/images"})
			mkdir((dir + sub).c_str(), 0755);
		// The text differs from the build tree's zorqdemo.csv, so the content of a copy shows
		// which tree it came from.
		npWrite(dir + "/inst/share/zorq/usr/csv/zorqdemo.csv", "installed demo\n");
		npWrite(dir + "/inst/share/zorq/usr/csv/zorqch0001.csv", "tracks\n");
		npWrite(dir + "/inst/share/zorq/usr/gitviz/images/a.png", "png");
	}
	void TearDown() override { npTestRemoveTree(dir); }
};

TEST_F(NPuserFolder, TheChoice)
{
	// The first four fields are the arguments, the last three the expected choice. A writable
	// build tree keeps its own usr/, while an installed program goes to the XDG folder whether
	// writable or not. An XDG value that is unset, empty or relative falls back to .local/share
	// under home.
	struct Case {
		std::string app;
		bool writable;
		const char* xdg;
		const char* home;
		std::string usr;
		int isXdg, installed;
		std::string shipped;
	} cases[] = {
		{build, true, "/x", "/h", build + "usr/", 0, 0, ""},
		{build, false, "/x", "/h", "/x/zorq/", 1, 0, build + "usr/"},
		{build, false, nullptr, "/h", "/h/.local/share/zorq/", 1, 0, build + "usr/"},
		{build, false, "relative/x", "/h", "/h/.local/share/zorq/", 1, 0, build + "usr/"},
		{build, false, "", "/h", "/h/.local/share/zorq/", 1, 0, build + "usr/"},
		{installedBin, true, "/x", "/h", "/x/zorq/", 1, 1, installedBin + "../share/zorq/usr/"},
		{installedBin, false, "/x", "/h", "/x/zorq/", 1, 1, installedBin + "../share/zorq/usr/"},
		{dir + "/", false, "/x", "/h", "/x/zorq/", 1, 0, ""},	// nothing shipped anywhere
	};
	for (const Case& c : cases) {
		NPuserFolderChoice choice;
		ASSERT_TRUE(npUserFolderChoose(c.app.c_str(), c.writable, c.xdg, c.home, &choice)) << c.usr;
		EXPECT_EQ(choice.usrPath, c.usr);
		EXPECT_EQ(choice.xdg, c.isXdg) << c.usr;
		EXPECT_EQ(choice.installed, c.installed) << c.usr;
		EXPECT_EQ(choice.shippedPath, c.shipped) << c.usr;
	}
	NPuserFolderChoice choice;
	EXPECT_FALSE(npUserFolderChoose(build.c_str(), false, nullptr, nullptr, &choice))
		<< "no folder to name";
	// An empty XDG value and a relative home count as unset, so this fails like the two nulls
	// above.
	EXPECT_FALSE(npUserFolderChoose(build.c_str(), false, "", "relative", &choice));
}

TEST_F(NPuserFolder, TheFirstStartCopiesTheShippedFilesOnce)
{
	std::string xdg = dir + "/xdg/deeper";	// made with its parents
	NPuserFolderChoice choice;
	ASSERT_TRUE(npUserFolderChoose(installedBin.c_str(), true, xdg.c_str(), "/h", &choice));
	// The result counts copied files, not folders: two csv files and one png make 3.
	EXPECT_EQ(npUserFolderPrepare(&choice), 3);
	std::string usr = xdg + "/zorq/";
	EXPECT_EQ(npTestReadFile(usr + "csv/zorqdemo.csv"), "installed demo\n");
	EXPECT_EQ(npTestReadFile(usr + "csv/zorqch0001.csv"), "tracks\n");
	EXPECT_EQ(npTestReadFile(usr + "gitviz/images/a.png"), "png");
	EXPECT_TRUE(npExists(usr + "images"));
	// the user's own edits and deletions stay: the folder is there, nothing is copied again
	npWrite(usr + "csv/zorqdemo.csv", "mine\n");
	// One file edited and one deleted: a second copy would show up in either.
	remove((usr + "csv/zorqch0001.csv").c_str());
	EXPECT_EQ(npUserFolderPrepare(&choice), 0);
	EXPECT_EQ(npTestReadFile(usr + "csv/zorqdemo.csv"), "mine\n");
	EXPECT_FALSE(npExists(usr + "csv/zorqch0001.csv"));

	// a build tree's own folder gets its sub-folders, nothing copied
	ASSERT_TRUE(npUserFolderChoose(build.c_str(), true, xdg.c_str(), "/h", &choice));
	// Zero again, but for another reason: this choice has no shippedPath to copy from.
	EXPECT_EQ(npUserFolderPrepare(&choice), 0);
	EXPECT_TRUE(npExists(build + "usr/gitviz/images"));
	EXPECT_TRUE(npExists(build + "usr/images"));

	// a data folder that cannot be made
	npWrite(dir + "/file", "x");
	// The choice only names a path and succeeds. Making a folder below a regular file fails, and
	// that shows in npdbUserFolderPrepare alone.
	ASSERT_TRUE(npUserFolderChoose(build.c_str(), false, (dir + "/file").c_str(), "/h", &choice));
	EXPECT_EQ(npUserFolderPrepare(&choice), -1);
}

}  // namespace

// The GitHub view against the local stand-in API: paging and its stop rules, the pins of
// each issue, avatars, and the failures that must leave the scene as it was.
#include <dirent.h>
#include <math.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <set>
#include "scene/tag.h"
#include "tests/web/web_test_support.h"
#include "scene/tag.h"
#include "core/frame.h"

// A set, because readdir promises no order. Hidden and temporary names are included, so an exact
// comparison also finds leftovers. A folder that cannot be opened gives the same empty set as an
// empty one.
static std::set<std::string> npTestFolderNames(const std::string& dir)
{
	std::set<std::string> names;
	DIR* d = opendir(dir.c_str());
	if (!d) return names;
	while (struct dirent* e = readdir(d))
		if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
	closedir(d);
	return names;
}

// Null when the login is unknown. Otherwise the result points into the record's own user table, so
// it is not to be freed and is looked up again after another fetch.
static const NPgithubUser* npTestUser(NPdata* data, const std::string& login)
{
	int at = npGithubFindUser(&data->io.github, login.c_str());
	return at >= 0 ? &data->io.github.users[at] : nullptr;
}

// Null nodes and nodes without a tag give an empty string, so a missing title shows up as a failed
// comparison and not as a crash.
static const char* npTestTitle(const NPnode* node)
{
	return node && node->tag ? node->tag->title : "";
}

// A failure is reported at these lines and not at the caller's, which is why the callers set
// SCOPED_TRACE first.
static void npExpectColor(const NPnode* node, int r, int g, int b, int a)
{
	EXPECT_EQ(node->color.r, r);
	EXPECT_EQ(node->color.g, g);
	EXPECT_EQ(node->color.b, b);
	EXPECT_EQ(node->color.a, a);
}

struct NPlabelExpect {
	const char* name;
	NPubyteRGBA color;
	int colorIndex;	// -1: the pin default
	const char* title;	// null: the fallback "record: N"
};
// Has a row for each label that npTestIssues hands out; a label added there needs a row here, or
// the lookup in the issue test stops at its null check. Names are matched exactly, while the title
// may be written differently, as in "1st Priority".
static const NPlabelExpect kNPlabelExpect[] = {
	{"bug", {255, 0, 0, 220}, -1, "bug"},
	{"enhancement", {0, 255, 0, 220}, 2, "enhancement"},
	{"1st priority", {255, 0, 0, 220}, 1, "1st Priority"},
	{"2nd priority", {255, 100, 0, 220}, 17, "2nd Priority"},
	{"3rd priority", {255, 255, 0, 220}, 4, nullptr},
	{"help wanted", {0, 153, 0, 1}, 9, nullptr},
	{"question", {152, 0, 255, 0}, 5, nullptr},
	{"wontfix", {18, 51, 51, 100}, -1, nullptr}};

TEST_F(NPwebTest, TwoHundredFiftyIssuesBecomeTheirTrees)
{
	// One clock reading serves both the issues' dates and the heights expected from them.
	time_t now = time(nullptr);
	std::vector<std::string> logins = {"alice", "bob", "carol", "dave"};
	std::vector<NPfixtureIssue> issues = npTestIssues(1, 250, logins, now);
	// The pages hold 125 issues each although the request asks for 100: the view has to take what
	// a page contains and not assume its size.
	page(1, std::vector<NPfixtureIssue>(issues.begin(), issues.begin() + 125));
	page(2, std::vector<NPfixtureIssue>(issues.begin() + 125, issues.end()));
	pageText(3, " [\n ]\n");	// past the end, with white space
	for (const std::string& login : logins) avatar(login);
	// Pins are counted as a difference, so nodes the record already holds do not matter.
	int before = roots();
	std::string log = fetch();

	EXPECT_EQ(npTestCount(log, "issues count: 250\n"), 1) << log.substr(0, 2000);
	// The empty third page, which ends the paging, is counted too.
	EXPECT_EQ(data->io.github.pageCount, 3);
	EXPECT_EQ(data->io.github.issues->issueCount, 250);
	EXPECT_EQ(data->io.github.issues->fetch, 0);
	ASSERT_EQ(roots() - before, 250);

	for (int n = 1; n <= 3; n++)
		EXPECT_EQ(requestsWith("/repos/owner/name/issues?state=all&per_page=100&page=" + std::to_string(n)), 1);
	EXPECT_EQ(requestsWith("page=4"), 0);
	// each avatar once, whatever the number of issues its user has
	for (const std::string& login : logins) EXPECT_EQ(requestsWith("/avatars/" + login + ".png"), 1);

	ASSERT_EQ(data->io.github.userCount, 4);
	// Four different ids show that no two users were given the same texture.
	std::set<int> textures;
	for (int u = 0; u < 4; u++) {
		const NPgithubUser& user = data->io.github.users[u];
		EXPECT_NE(user.textureId, 0) << user.login;
		textures.insert(user.textureId);
		ASSERT_NE(user.avatarFile, nullptr);
		EXPECT_EQ(std::string(user.avatarFile), avatars + "/" + user.login + ".png");
	}
	EXPECT_EQ(textures.size(), 4u);
	// the folder was made, and holds the images and nothing half-written
	EXPECT_EQ(npTestFolderNames(avatars),
		(std::set<std::string>{"alice.png", "bob.png", "carol.png", "dave.png"}));

	for (int i = 0; i < 250; i++) {
		SCOPED_TRACE("issue " + std::to_string(i + 1));
		const NPfixtureIssue& want = issues[(size_t)i];
		// Roots are added in the order of the issues, so the root at before + i belongs to
		// issues[i].
		NPnode* r = rootAt(before + i);
		EXPECT_EQ(r->geometry, kNPgeoCube);
		EXPECT_EQ(r->record_id, want.number);
		EXPECT_EQ(r->table_id, kNPgithubTableTitle);
		// The order of the children is fixed: 0 is the opener, 1 the assignee, 2 the title with
		// the labels beneath it.
		ASSERT_EQ(npNodeChildCount(r), 3);
		std::string date = "Creation Date : " + want.createdAt;
		if (want.state == "open") {
			EXPECT_STREQ(npTestTitle(r), date.c_str());
			npExpectColor(r, 255, 0, 0, 255);
			EXPECT_EQ(r->color_index, 1);
			// The same formula as in npTestIssues. For i = 4 the age is 10000000 * (1 + 1) =
			// 20000000 seconds, which gives a height of 2.0. The tolerance of 2e-5 stands for 200
			// seconds, room for the time that passes between reading the clock here and making the
			// pins.
			double created = (double)(now - 10000000 * (1 + i % 3));
			EXPECT_NEAR(r->scale.z, ((double)now - created) / 1e7, 2e-5);
		} else {
			EXPECT_STREQ(npTestTitle(r), (date + " || Closed Date : " + want.closedAt).c_str());
			npExpectColor(r, 0, 0, 255, 255);
			EXPECT_EQ(r->color_index, 3);
			// Closed issues are as high as the time they were open. The fixture closes them
			// 5000000 seconds after their creation, so 5000000 / 1e7 = 0.5 whatever the clock
			// says.
			EXPECT_NEAR(r->scale.z, 0.5, 1e-6);
		}

		const NPgithubUser* opener = npTestUser(data, want.user);
		ASSERT_NE(opener, nullptr);
		NPnode* o = npNodeChild(r, 0);
		EXPECT_EQ(o->geometry, kNPgeoCube);
		npExpectColor(o, 255, 255, 255, 220);
		EXPECT_EQ(o->color_index, 19);
		EXPECT_FLOAT_EQ(o->scale.z, 0.5f);
		EXPECT_STREQ(npTestTitle(o), ("Opened By : " + want.user).c_str());
		EXPECT_EQ(o->texture_id, opener->textureId);

		NPnode* a = npNodeChild(r, 1);
		EXPECT_FLOAT_EQ(a->translate.x, -115.0f);	// placed at -15, moved 100 aside
		npExpectColor(a, 255, 255, 255, 220);
		// Every third issue, starting with the first, has no assignee. Its pin is still made, as a
		// wire sphere, so the title stays child 2.
		if (want.assignee.empty()) {
			EXPECT_EQ(a->geometry, kNPgeoSphereWire);
			// Only the start of the fallback title is compared; the number behind it is left open.
			EXPECT_EQ(std::string(npTestTitle(a)).compare(0, 4, "id: "), 0);
			EXPECT_EQ(a->texture_id, 0);
		} else {
			EXPECT_EQ(a->geometry, kNPgeoSphere);
			EXPECT_STREQ(npTestTitle(a), ("Assigned To : " + want.assignee).c_str());
			EXPECT_EQ(a->texture_id, npTestUser(data, want.assignee)->textureId);
		}

		NPnode* t = npNodeChild(r, 2);
		EXPECT_EQ(t->geometry, kNPgeoTorus);
		EXPECT_FLOAT_EQ(t->translate.x, -50.0f);
		EXPECT_STREQ(npTestTitle(t), want.title.c_str());
		// At most four labels become pins. The fixture's longest list has five, so "question" at
		// its end is dropped and the first four keep their order.
		size_t labels = want.labels.size() < 4 ? want.labels.size() : 4;
		ASSERT_EQ(npNodeChildCount(t), (int)labels);
		for (size_t k = 0; k < labels; k++) {
			NPnode* l = npNodeChild(t, (int)k);
			const NPlabelExpect* e = nullptr;
			for (const NPlabelExpect& x : kNPlabelExpect)
				if (want.labels[k] == x.name) e = &x;
			ASSERT_NE(e, nullptr);
			SCOPED_TRACE(e->name);
			npExpectColor(l, e->color.r, e->color.g, e->color.b, e->color.a);
			// With -1 the index is not compared; the color above still is.
			if (e->colorIndex >= 0) {
				EXPECT_EQ(l->color_index, e->colorIndex);
			}
			EXPECT_EQ(l->record_id, want.number);
			std::string title = e->title ? e->title : "record: " + std::to_string(want.number);
			EXPECT_STREQ(npTestTitle(l), title.c_str());
		}
	}
}

TEST_F(NPwebTest, RateLimitReplyStopsPagingAndKeepsEarlierPages)
{
	time_t now = time(nullptr);
	page(1, npTestIssues(1, 100, {"alice"}, now));
	pageText(2, "{\"message\":\"API rate limit exceeded for 127.0.0.1.\",\"documentation_url\":\"x\"}");
	// The .status file sets the HTTP status the server sends with the body written above.
	pageText(2, "403", ".status");
	int before = roots();
	std::string log = fetch();
	EXPECT_EQ(npTestCount(log, "warn 8498 - Github API rate limit exceeded\n"), 1);
	EXPECT_EQ(roots() - before, 100);
	// The refused page counts as a page that was asked for, though it adds no pins.
	EXPECT_EQ(data->io.github.pageCount, 2);
	EXPECT_EQ(requestsWith("page=3"), 0);

	// on the first page: nothing to show, and said so
	snprintf(data->io.repo, sizeof(data->io.repo), "owner/limited");
	// Written by hand because page() and pageText() are tied to the fixture's own repository. The
	// other name also keeps the pages of the first half out of reach.
	ASSERT_TRUE(npFixtureWrite(npFixturePagePath(served(), "owner/limited", 1) + ".json",
		"{\"message\":\"API rate limit exceeded\"}"));
	// The same message under 429 must be recognized as it was under 403.
	ASSERT_TRUE(npFixtureWrite(npFixturePagePath(served(), "owner/limited", 1) + ".status", "429"));
	// Taken again, since the first half has already added its 100 pins.
	before = roots();
	log = fetch();
	EXPECT_EQ(npTestCount(log, "warn 8498 - Github API rate limit exceeded\n"), 1);
	EXPECT_EQ(roots(), before);
}

TEST_F(NPwebTest, RepliesThatAreNoIssueListMakeNoPinsAndSayWhy)
{
	struct Case {
		const char* repo;
		const char* body;
		const char* status;	// null: 200
		const char* said;
	};
	// The 403 here carries a different message from the rate limit's and must be reported as an
	// ordinary error status, so the status alone does not decide.
	const Case cases[] = {
		{"owner/broken", "[{\"number\": 1,,]", nullptr, "err 9105 - gitviz page 1 is not JSON"},
		{"owner/missing", "{\"message\":\"Not Found\"}", "404", "answered HTTP 404: not read"},
		{"owner/forbidden", "{\"message\":\"Must have admin rights\"}", "403", "answered HTTP 403: not read"},
		{"owner/failing", "", "500", "answered HTTP 500: not read"},
		{"owner/object", "{\"message\":\"hello\"}", nullptr, "err 9106 - gitviz reply is no list of issues"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.repo);
		std::string base = npFixturePagePath(served(), c.repo, 1);
		// An empty body writes no .json file; the server then has only the status to go by.
		if (c.body[0]) {
			ASSERT_TRUE(npFixtureWrite(base + ".json", c.body));
		}
		if (c.status) {
			ASSERT_TRUE(npFixtureWrite(base + ".status", c.status));
		}
		snprintf(data->io.repo, sizeof(data->io.repo), "%s", c.repo);
		int before = roots();
		// Tags are counted besides the roots, so a tag left behind without its pin would be
		// noticed.
		int tags = npTagCount(data);
		std::string log = fetch();
		EXPECT_NE(log.find(c.said), std::string::npos) << log;
		EXPECT_EQ(roots(), before);
		EXPECT_EQ(npTagCount(data), tags);
		EXPECT_EQ(data->io.github.issues->fetch, 0);
		// an error status stops the paging; a 200 reply is read when all pages are in
		EXPECT_EQ(requestsWith(std::string("/repos/") + c.repo + "/issues?state=all&per_page=100&page=2"),
			c.status ? 0 : 1);
	}
}

TEST_F(NPwebTest, RepositorySettingThatIsNoOwnerAndNameIsNotFetched)
{
	// In turn: no slash, a third part, dots as owner, dots as name, a space, a query, an empty
	// owner and an empty name.
	const char* bad[] = {"owner", "owner/name/issues", "../x", "owner/..", "a b/c", "owner/name?page=9",
		"/name", "owner/"};
	for (const char* repo : bad) {
		SCOPED_TRACE(repo);
		snprintf(data->io.repo, sizeof(data->io.repo), "%s", repo);
		std::string log = fetch();
		EXPECT_NE(log.find("err 9111"), std::string::npos);
	}
	// Checked once after the loop: it covers all the settings above, none of which may have caused
	// a request.
	EXPECT_TRUE(server.requests().empty());
	EXPECT_TRUE(npGithubRepoValid("velkrast/zorq"));
	EXPECT_TRUE(npGithubRepoValid("my-org/repo.name_2"));
}

// Gives a loopback port without a listener: the system picks a free one for port 0, and closing
// the socket gives it up again. Returns 0 when bind or getsockname fails, so callers check for
// that first.
static int npTestClosedPort()
{
	int s = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in a = {};
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	a.sin_port = 0;
	socklen_t n = sizeof(a);
	int port = 0;
	if (bind(s, (sockaddr*)&a, sizeof(a)) == 0 && getsockname(s, (sockaddr*)&a, &n) == 0)
		port = ntohs(a.sin_port);
	close(s);
	return port;
}

TEST_F(NPwebTest, NoServerMakesNoPinsAndTheFramesGoOn)
{
	int port = npTestClosedPort();
	ASSERT_GT(port, 0);
	// Replaces the address SetUp stored. It has to be set before fetch(), and TearDown removes the
	// variable.
	setenv("ZORQ_GITHUB_API", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
	int before = roots();
	std::string log = fetch();
	EXPECT_NE(log.find("\nnpCURL_easyPerform failed"), std::string::npos);
	EXPECT_NE(log.find("err 9102 - gitviz could not fetch page 1 of owner/name"), std::string::npos);
	EXPECT_EQ(roots(), before);
	EXPECT_EQ(data->io.github.issues->fetch, 0);
	// the request is cleared: the next frames run as usual and fetch nothing
	int frames = data->io.frameCount;
	NPstdoutCapture capture;
	capture.start();
	npFrameUpdate(data);
	npFrameUpdate(data);
	std::string later = capture.stop();
	// Each update counts one frame even though the fetch before it failed.
	EXPECT_EQ(data->io.frameCount, frames + 2);
	EXPECT_EQ(later.find("npCURL_easyPerform"), std::string::npos);
}

TEST_F(NPwebTest, FailedLaterPageKeepsThePagesReadAndSaysWhy)
{
	time_t now = time(nullptr);
	page(1, npTestIssues(1, kNPgithubPerPage, {"alice"}, now));
	// Page 2 is a valid list of ten issues, so only the stall set below can keep them from being
	// shown.
	page(2, npTestIssues(kNPgithubPerPage + 1, 10, {"alice"}, now));
	avatar("alice");
	pageText(2, "", ".stall");
	// These replace the fixture's 120 seconds in total and 60 of silence. With them the stalled
	// request ends after about a second and a half at the latest.
	data->io.github.http.totalTimeoutMs = 1500;
	data->io.github.http.stallSeconds = 1;
	int before = roots();
	std::string log = fetch();
	EXPECT_NE(log.find("err 9102 - gitviz could not fetch page 2 of "), std::string::npos) << log;
	EXPECT_NE(log.find("the 1 pages before are shown"), std::string::npos) << log;
	// the client's reason on a line of its own, not glued to the next message
	EXPECT_NE(log.find("npCURL_easyPerform failed: Timeout was reached\n"), std::string::npos) << log;
	// This is what the log would contain if the client's message lacked its line end and the
	// view's "err" followed directly.
	EXPECT_EQ(log.find("failederr"), std::string::npos) << log;
	EXPECT_NE(log.find("issues count: " + std::to_string(kNPgithubPerPage)), std::string::npos) << log;
	EXPECT_EQ(roots(), before + kNPgithubPerPage);

	// an error status on a later page: the same
	pageText(2, "{\"message\":\"Server Error\"}");
	pageText(2, "502", ".status");
	// Without this the server would go on stalling page 2, and the new status would never arrive.
	remove((npFixturePagePath(served(), repo, 2) + ".stall").c_str());
	// The first fetch has already added a page of pins, and the second adds page 1 again.
	before = roots();
	log = fetch();
	// Another number than above: 9102 means that no reply came, 9103 that the reply carried an
	// error status.
	EXPECT_NE(log.find("err 9103 - gitviz page 2 of "), std::string::npos) << log.substr(0, 3000);
	EXPECT_EQ(roots(), before + kNPgithubPerPage);
}

// The same limits as for a later page, but on the first one: there are no earlier issues to show,
// and the request must still be cleared.
TEST_F(NPwebTest, StalledServerIsGivenUp)
{
	pageText(1, "", ".stall");
	data->io.github.http.totalTimeoutMs = 1500;
	data->io.github.http.stallSeconds = 1;
	int before = roots();
	std::string log = fetch();
	EXPECT_NE(log.find("err 9102"), std::string::npos);
	EXPECT_EQ(roots(), before);
	EXPECT_EQ(data->io.github.issues->fetch, 0);
}

TEST_F(NPwebTest, EveryLoginGetsItsAvatarUnderAnEscapedNameInTheFolder)
{
	time_t now = time(nullptr);
	struct Login { std::string login, file; };
	// Letters, digits, hyphen and underscore stay; other bytes become % and two hexadecimal
	// digits, so ".." turns into "%2E%2E" and can no longer name a folder. The percent sign is
	// escaped too, as %25, which keeps two logins from ending up in one file. The 40 q's are
	// longer than npGithubLoginValid allows and still get an avatar.
	const std::vector<Login> table = {
		{"dependabot[bot]", "dependabot%5Bbot%5D.png"},
		{"../x", "%2E%2E%2Fx.png"},
		{"a/b", "a%2Fb.png"},
		{"..", "%2E%2E.png"},
		{"A%41", "A%2541.png"},	// not the file of "AA"
		{"AA", "AA.png"},
		{std::string(40, 'q'), std::string(40, 'q') + ".png"},
		{"ok-user_2", "ok-user_2.png"},
	};
	std::vector<std::string> logins;
	for (const Login& l : table) logins.push_back(l.login);
	std::vector<NPfixtureIssue> issues = npTestIssues(1, (int)logins.size(), logins, now);
	// There are as many issues as logins, so each login opens one issue and the users come from
	// the openers alone.
	for (NPfixtureIssue& issue : issues) issue.assignee.clear();
	page(1, issues);
	// where the server finds each image: the client folds "/avatars/../x.png" to "/x.png"
	for (const Login& l : table) avatar(l.login);
	std::string log = fetch();
	ASSERT_EQ(data->io.github.userCount, (int)table.size());
	std::set<std::string> files;
	for (const Login& l : table) files.insert(l.file);
	EXPECT_EQ(npTestFolderNames(avatars), files) << log;
	// "../x" written without escaping would land here, beside the images folder.
	EXPECT_EQ(npTestFolderNames(root + "/usr/gitviz"), std::set<std::string>{"images"});
	for (int u = 0; u < data->io.github.userCount; u++) {
		const NPgithubUser& user = data->io.github.users[u];
		SCOPED_TRACE(user.login);
		ASSERT_NE(user.avatarFile, nullptr);
		// rfind with position 0 only looks at the start, so this asks whether the path begins with
		// the avatar folder.
		EXPECT_EQ(std::string(user.avatarFile).rfind(avatars + "/", 0), 0u) << user.avatarFile;
		EXPECT_NE(user.textureId, 0);
	}
	EXPECT_EQ(npTestCount(log, "warn 9108"), 0) << log;
	char name[kNPgithubAvatarNameMax];
	EXPECT_FALSE(npGithubAvatarName("", name, (int)sizeof(name)));
	// A login this long fills the buffer by itself and leaves no room for the ending and the
	// closing zero.
	EXPECT_FALSE(npGithubAvatarName(std::string(kNPgithubAvatarNameMax, 'z').c_str(), name, (int)sizeof(name)));
	// The escaped length is the one that counts: each dot takes three characters, so 70 dots need
	// 210 before the ending.
	EXPECT_FALSE(npGithubAvatarName(std::string(70, '.').c_str(), name, (int)sizeof(name)));
}

// Stricter than the avatar names above: letters, digits and hyphens only, 1 to 39 of them.
// "dependabot[bot]" fails here although its image is stored under an escaped name.
TEST(NPgithubLogin, WhatAGithubLoginHolds)
{
	struct Case {
		const char* login;
		bool valid;
	};
	const Case cases[] = {{"alice", true}, {"Bob-2", true}, {"a", true}, {"", false}, {"../x", false},
		{"a/b", false}, {"a\\b", false}, {"a.b", false}, {"a_b", false}, {"x y", false},
		{"dependabot[bot]", false}, {"%2e%2e", false}};
	for (const Case& c : cases) EXPECT_EQ(npGithubLoginValid(c.login), c.valid) << c.login;
	// The limit from both sides: 39 characters pass, 40 do not.
	EXPECT_TRUE(npGithubLoginValid(std::string(39, 'z').c_str()));
	EXPECT_FALSE(npGithubLoginValid(std::string(40, 'z').c_str()));
	EXPECT_FALSE(npGithubLoginValid(nullptr));
}

TEST_F(NPwebTest, AvatarAddressesOtherThanHttpAreNotFetched)
{
	time_t now = time(nullptr);
	std::vector<NPfixtureIssue> issues = npTestIssues(1, 3, {"eve", "mallory", "trent"}, now);
	for (NPfixtureIssue& issue : issues) issue.assignee.clear();
	issues[0].avatarUrl = "file:///etc/hostname";
	// An http address, so it passes the check made before the download; the refusal has to come
	// when the server redirects it.
	issues[1].avatarUrl = server.base() + "/elsewhere.png";
	issues[2].avatarUrl = "ftp://127.0.0.1/trent.png";
	ASSERT_TRUE(npFixtureWrite(served() + "/elsewhere.png.location", "file:///etc/hostname"));
	page(1, issues);
	std::string log = fetch();
	EXPECT_EQ(npTestCount(log, "warn 9117"), 2);	// file:// and ftp:// never reach the library
	EXPECT_EQ(requestsWith("/elsewhere.png"), 1);	// its redirect to a file is not followed
	// Holds both for a folder that was never made and for an empty one, so no temporary file may
	// remain either.
	EXPECT_TRUE(npTestFolderNames(avatars).empty());
	for (int u = 0; u < data->io.github.userCount; u++) EXPECT_EQ(data->io.github.users[u].textureId, 0);
}

TEST_F(NPwebTest, FailedDownloadLeavesTheOldImage)
{
	time_t now = time(nullptr);
	std::vector<NPfixtureIssue> issues = npTestIssues(1, 2, {"alice", "bob"}, now);
	page(1, issues);
	ASSERT_TRUE(npFixtureWrite(served() + "/avatars/alice.png.status", "500"));
	// Put there before the fetch, and deliberately plain text: it shows whether the file was
	// overwritten, and it cannot be loaded as a texture.
	ASSERT_TRUE(npFixtureWrite(avatars + "/alice.png", "the old image"));
	avatar("bob");
	std::string log = fetch();
	EXPECT_NE(log.find("warn 9109 - gitviz avatar of alice answered HTTP 500"), std::string::npos);
	EXPECT_EQ(npFixtureRead(avatars + "/alice.png"), "the old image");
	// Exactly these two names: the failed download must leave no partial file beside the old one.
	EXPECT_EQ(npTestFolderNames(avatars), (std::set<std::string>{"alice.png", "bob.png"}));
	// Both users are looked up before the lines below dereference them.
	ASSERT_TRUE(npTestUser(data, "alice") && npTestUser(data, "bob")) << log;
	EXPECT_EQ(npTestUser(data, "alice")->textureId, 0);	// the old file is no image either
	EXPECT_NE(npTestUser(data, "bob")->textureId, 0);
}

TEST_F(NPwebTest, SecondFetchOfTheSameRepositoryReusesUsersAndTextures)
{
	time_t now = time(nullptr);
	page(1, npTestIssues(1, 3, {"alice", "bob"}, now));
	avatar("alice");
	avatar("bob");
	int before = roots();
	fetch();
	ASSERT_EQ(roots() - before, 3);
	// The tags of one fetch. The second makes the same pins again, so the count has to double.
	int tags = npTagCount(data);
	int alice = npTestUser(data, "alice")->textureId;
	void* handle = data->io.github.http.handle;	// pages and avatars share it
	int64_t pageLength = data->io.github.pages[0].responseLength;
	ASSERT_NE(alice, 0);

	fetch();
	EXPECT_EQ(roots() - before, 6);	// every fetch adds its own pins
	EXPECT_EQ(data->io.github.userCount, 2);	// users are found again by login
	ASSERT_NE(npTestUser(data, "alice"), nullptr);
	EXPECT_STREQ(npTestUser(data, "alice")->html_url, "https://github.example/alice");
	EXPECT_EQ(npTestUser(data, "alice")->textureId, alice);
	EXPECT_EQ(requestsWith("/avatars/alice.png"), 1);	// a texture already: not fetched again
	EXPECT_EQ(requestsWith("/avatars/bob.png"), 1);
	EXPECT_EQ(npTagCount(data), 2 * tags);
	EXPECT_EQ(data->io.github.pages[0].responseLength, pageLength);	// the buffer starts empty
	EXPECT_EQ(data->io.github.issues->issueCount, 3);
	// Index before + 3 is the first root of the second fetch. Its opener is alice again and uses
	// the texture loaded the first time.
	EXPECT_EQ(npNodeChild(rootAt(before + 3), 0)->texture_id, alice);
	EXPECT_EQ(data->io.github.http.handle, handle);
}

TEST_F(NPwebTest, MoreThanAThousandIssuesAreSaid)
{
	time_t now = time(nullptr);
	// Page p starts at (p - 1) * 100 + 1, so page 10 holds issues 901 to 1000.
	for (int p = 1; p <= 10; p++) page(p, npTestIssues((p - 1) * 100 + 1, 100, {"alice"}, now));
	int before = roots();
	std::string log = fetch();
	EXPECT_EQ(roots() - before, 1000);
	EXPECT_EQ(npTestCount(log, "issues count: 1000\n"), 1);
	// After ten full pages a single further request asks for one issue per page at page 1001, that
	// is for issue 1001 alone. Its answer decides whether there is more than is shown.
	EXPECT_EQ(requestsWith("per_page=1&page=1001"), 1);
	EXPECT_EQ(npTestCount(log, "warn 9104"), 0);	// exactly 1,000: nothing more to say

	page(1001, npTestIssues(1001, 1, {"alice"}, now));
	log = fetch();
	EXPECT_EQ(npTestCount(log, "warn 9104 - owner/name has more than 1000 issues: the first 1000 are shown"), 1);
	// The second fetch again adds 1000 pins; issue 1001 only causes the warning and gets no pin.
	EXPECT_EQ(roots() - before, 2000);
}

TEST_F(NPwebTest, IssueCountIsWhatWasUnpacked)
{
	time_t now = time(nullptr);
	// All 1600 come in one page, so it is the limit on unpacking an array that applies here and
	// not the limit on pages.
	page(1, npTestIssues(1, 1600, {"alice"}, now));
	int before = roots();
	std::string log = fetch();
	// The count must be the number unpacked and not the 1600 received; anything going through the
	// issues by this count would otherwise run past the last one.
	EXPECT_EQ(data->io.github.issues->issueCount, kNPjsonArrayMax);
	EXPECT_EQ(roots() - before, kNPjsonArrayMax);
	EXPECT_EQ(npTestCount(log, "issues count: 1500\n"), 1);
	EXPECT_NE(log.find("warn 9116 - gitviz got 1600 issues: the first 1500 are shown"), std::string::npos);
}

TEST_F(NPwebTest, UnreadableDatesLeaveTheHeight)
{
	time_t now = time(nullptr);
	std::vector<NPfixtureIssue> issues = npTestIssues(1, 4, {"alice"}, now);
	// The first and third issues are open, the second and fourth closed. Three have a creation
	// date that cannot be read: this text, month 13, and an offset in place of Z. The second lacks
	// only its closing date and gets a message of its own, so 9112 appears three times and not
	// four.
	issues[0].createdAt = "(null)";
	issues[1].state = "closed";
	issues[1].closedAt.clear();
	issues[2].createdAt = "2024-13-01T00:00:00Z";
	issues[3].createdAt = "2024-01-01T00:00:00+01:00";
	page(1, issues);
	int before = roots();
	std::string log = fetch();
	ASSERT_EQ(roots() - before, 4);
	EXPECT_EQ(npTestCount(log, "warn 9112"), 3);
	EXPECT_NE(log.find("\nIssue has not been closed"), std::string::npos);
	// None of the four has a usable span of time, so the height stays at 1.
	for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(rootAt(before + i)->scale.z, 1.0f) << i;
}

TEST(NPgithubTime, DatesAreReadStrictlyAsUTC)
{
	// a local reading would be off by hours here
	const char* zone = getenv("TZ");
	// Copied, because setenv may invalidate the string getenv returned. Afterwards zone only tells
	// whether the variable was set at all.
	std::string kept = zone ? zone : "";
	setenv("TZ", "EST5EDT", 1);
	// Makes the C library take over the changed TZ; the same call is needed after it is restored.
	tzset();
	struct Case {
		const char* text;
		bool valid;
		double seconds;
	};
	// The second date is a leap day: midnight is 1709164800, and 12:34:56 adds 45296 seconds,
	// giving 1709210096. The refused ones each break one point of the form, such as the missing Z,
	// a month written with one digit or text after the end.
	const Case cases[] = {
		{"1970-01-01T00:00:00Z", true, 0.0},
		{"2024-02-29T12:34:56Z", true, 1709210096.0},
		{"2024-02-29T12:34:56", false, 0},
		{"2024-02-29 12:34:56Z", false, 0},
		{"2024-00-10T00:00:00Z", false, 0},
		{"2024-01-32T00:00:00Z", false, 0},
		{"2024-01-01T24:00:00Z", false, 0},
		{"2024-1-01T00:00:00Z", false, 0},
		{"2024-01-01T00:00:00Zjunk", false, 0},
		{"(null)", false, 0},
		{"", false, 0},
	};
	for (const Case& c : cases) {
		NPgithubTime t;
		EXPECT_EQ(npGithubParseTime(c.text, &t), c.valid) << c.text;
		if (c.valid) {
			EXPECT_DOUBLE_EQ(npGithubTimeSeconds(&t), c.seconds) << c.text;
		}
	}
	// With null text the call must return before it writes to the result, which is null here as
	// well.
	EXPECT_FALSE(npGithubParseTime(nullptr, nullptr));
	if (zone) setenv("TZ", kept.c_str(), 1);
	else unsetenv("TZ");
	tzset();
}

TEST(NPgithubBases, EnvironmentPointsTheViewElsewhere)
{
	char base[256];
	unsetenv("ZORQ_GITHUB_API");
	unsetenv("ZORQ_GITHUB_WEB");
	npGithubApiBase(base, sizeof(base));
	EXPECT_STREQ(base, "https://api.github.com");
	npGithubWebBase(base, sizeof(base));
	EXPECT_STREQ(base, "https://github.com");
	// The closing slash is dropped, so a path that starts with a slash can be appended without
	// doubling it.
	setenv("ZORQ_GITHUB_API", "http://127.0.0.1:8123/", 1);
	setenv("ZORQ_GITHUB_WEB", "http://127.0.0.1:8124", 1);
	npGithubApiBase(base, sizeof(base));
	EXPECT_STREQ(base, "http://127.0.0.1:8123");
	npGithubWebBase(base, sizeof(base));
	EXPECT_STREQ(base, "http://127.0.0.1:8124");
	unsetenv("ZORQ_GITHUB_API");
	unsetenv("ZORQ_GITHUB_WEB");
}

TEST_F(NPwebTest, PinsThatCannotBeMadeAreReported)
{
	time_t now = time(nullptr);
	page(1, npTestIssues(1, 3, {"alice"}, now));
	avatar("alice");
	// room for two more nodes: the first issue's root and its opener
	int real = data->map.nodeCount;
	// The count is raised by hand, which spares making thousands of nodes: two places are left
	// before the limit.
	data->map.nodeCount = kNPnodeMax - 2;
	int before = roots();
	std::string log = fetch();
	int made = data->map.nodeCount - (kNPnodeMax - 2);
	// The record gets back its true count plus the nodes the fetch really made, before TearDown
	// frees it.
	data->map.nodeCount = real + made;
	EXPECT_EQ(made, 2);
	ASSERT_EQ(roots() - before, 1);
	// The first issue keeps its root and its opener; its assignee and title found no room.
	EXPECT_EQ(npNodeChildCount(rootAt(before)), 1);
	// Only the second and third issues are reported. The first got its root, so it does not count
	// as having no pins.
	EXPECT_EQ(npTestCount(log, "err 9114 - gitviz made no pins for issue "), 2);
	EXPECT_EQ(data->io.github.issues->fetch, 0);
}

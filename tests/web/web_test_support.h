// The web tests' fixture: a data record, a temporary folder served by the stand-in API, and
// ZORQ_GITHUB_API pointing at it.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/support.h"
#include "tests/web/github_fixture.h"
#include "web/github.h"

class NPwebTest : public ::testing::Test {
protected:
	NPdata* data = nullptr;
	std::string root;
	std::string avatars;	// the avatar folder the view writes
	NPfixtureServer server;
	const std::string repo = "owner/name";

	void SetUp() override
	{
		root = npTestTempDir();
		ASSERT_TRUE(server.start(root + "/served", ZORQ_SOURCE_DIR "/tests/web/fixture_server.py"))
			<< "the fixture server did not start";
		setenv("ZORQ_GITHUB_API", server.base().c_str(), 1);
		data = npTestData();
		avatars = root + "/usr/gitviz/images";
		snprintf(data->io.github.avatarPath, sizeof(data->io.github.avatarPath), "%s", avatars.c_str());
		snprintf(data->io.repo, sizeof(data->io.repo), "%s", repo.c_str());
		// the stand-in server answers at once, but on a busy machine under a sanitizer the
		// program's own limits could run out first; a test of a limit sets its own
		NPhttp* http = &data->io.github.http;
		http->connectTimeoutMs = 60000;
		http->totalTimeoutMs = 120000;
		http->stallSeconds = 60;
	}

	void TearDown() override
	{
		if (data) npTestFree(data);
		server.stop();
		unsetenv("ZORQ_GITHUB_API");
		npTestRemoveTree(root);
	}

	std::string served() const { return root + "/served"; }

	void page(int n, const std::vector<NPfixtureIssue>& issues)
	{
		ASSERT_TRUE(npFixtureWrite(npFixturePagePath(served(), repo, n) + ".json",
			npFixtureIssuesJSON(issues, server.base())));
	}
	void pageText(int n, const std::string& text, const std::string& suffix = ".json")
	{
		ASSERT_TRUE(npFixtureWrite(npFixturePagePath(served(), repo, n) + suffix, text));
	}
	void avatar(const std::string& login, unsigned char shade = 200)
	{
		ASSERT_TRUE(npFixturePNG(served() + "/avatars/" + login + ".png", 8, shade, 40, 90));
	}

	// One requested fetch as the frame runs it; returns what it printed.
	std::string fetch()
	{
		NPstdoutCapture capture;
		capture.start();
		npGithubRequestFetch(data);
		npGithubUpdate(data);
		return capture.stop();
	}

	int roots() const { return data->map.nodeRootCount; }
	NPnode* rootAt(int index) const { return data->map.nodeRoot[index]; }

	int requestsWith(const std::string& what) const
	{
		int n = 0;
		for (const std::string& path : server.requests())
			if (path.find(what) != std::string::npos) n++;
		return n;
	}
};

// Issues numbered from `first`, openers and assignees taken in turn from `logins`.
inline std::vector<NPfixtureIssue> npTestIssues(int first, int count,
	const std::vector<std::string>& logins, time_t now)
{
	std::vector<NPfixtureIssue> issues;
	for (int i = 0; i < count; i++) {
		NPfixtureIssue issue;
		issue.number = first + i;
		issue.title = "issue " + std::to_string(issue.number);
		issue.user = logins[(size_t)i % logins.size()];
		if (i % 3 != 0) issue.assignee = logins[(size_t)(i + 1) % logins.size()];
		issue.createdAt = npFixtureTime(now - 10000000 * (1 + i % 3));
		if (i % 2 == 1) {
			issue.state = "closed";
			issue.closedAt = npFixtureTime(now - 10000000 * (1 + i % 3) + 5000000);
		}
		static const std::vector<std::vector<std::string>> kLabels = {{}, {"bug"}, {"enhancement"},
			{"1st priority", "bug"}, {"2nd priority"}, {"help wanted"}, {"question"},
			{"wontfix", "3rd priority", "bug", "enhancement", "question"}};
		issue.labels = kLabels[(size_t)i % kLabels.size()];
		issues.push_back(issue);
	}
	return issues;
}

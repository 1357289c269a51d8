// The local stand-in for the GitHub API that the web tests and the gitviz benchmark start:
// the Python server of fixture_server.py on 127.0.0.1, issue pages made with jansson and
// avatar images made with FreeImage. No GoogleTest here, so the benchmark can use it too.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <FreeImage.h>
#include <jansson.h>
#include <chrono>
#include <string>
#include <vector>

// Tests and server meet in a folder: the write helpers put pages, status files and images there,
// the Python process serves them, and its port and request log come back as files. NPfixtureServer
// owns that process and the pipe to it. It has to be started before issue pages are made, because
// their default avatar addresses contain the port. The JSON helpers turn plain issue records into
// API-shaped replies.
extern char** environ;

// Makes each parent in turn: for /tmp/a/b.json first /tmp, then /tmp/a. The search starts at 1 to
// skip the leading slash. The results of mkdir are ignored, since existing folders are normal and
// a real failure shows when the file is opened.
inline bool npFixtureWrite(const std::string& path, const std::string& text)
{
	// make the folders on the way
	for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
		mkdir(path.substr(0, at).c_str(), 0755);
	FILE* f = fopen(path.c_str(), "wb");
	if (!f) return false;
	bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
	// fclose comes first in the condition so that the file is closed even after a short write; it
	// also reports data that could not be flushed.
	return fclose(f) == 0 && ok;
}

// A missing file and an empty one both read as an empty string, which start() relies on while it
// waits for the port.
inline std::string npFixtureRead(const std::string& path)
{
	std::string text;
	FILE* f = fopen(path.c_str(), "rb");
	if (!f) return text;
	char buf[65536];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
	fclose(f);
	return text;
}

// A small image of one colour.
inline bool npFixturePNG(const std::string& path, int size, unsigned char r, unsigned char g,
	unsigned char b)
{
	// The empty write is there for its side effect of making the folders; FreeImage then replaces
	// the file.
	npFixtureWrite(path, "");
	FIBITMAP* image = FreeImage_Allocate(size, size, 24);
	if (!image) return false;
	// RGBQUAD holds blue first, hence the swapped order.
	RGBQUAD colour = {b, g, r, 0};
	for (int y = 0; y < size; y++)
		for (int x = 0; x < size; x++) FreeImage_SetPixelColor(image, x, y, &colour);
	bool ok = FreeImage_Save(FIF_PNG, image, path.c_str(), 0) != 0;
	FreeImage_Unload(image);
	return ok;
}

// Formats in UTC, as the closing Z promises; a local time here would shift every age the tests
// expect. The text is 20 characters for four-digit years, well within the buffer.
inline std::string npFixtureTime(time_t t)
{
	struct tm tm;
	gmtime_r(&t, &tm);
	char text[32];
	strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &tm);
	return text;
}

// State and closing date are independent, so a test can build an issue that is closed but has no
// closing date.
struct NPfixtureIssue {
	int number = 1;
	std::string title = "an issue";
	std::string state = "open";
	std::string createdAt;
	std::string closedAt;	// empty: null
	std::string user;	// empty: null
	std::string assignee;	// empty: null
	std::vector<std::string> labels;
	std::string avatarUrl;	// empty: the server's /avatars/LOGIN.png
};

// Returns a new reference that the caller must hand on or release. The _new setters take over the
// values given to them, so nothing else needs freeing.
inline json_t* npFixtureUser(const std::string& login, const std::string& avatarUrl)
{
	json_t* u = json_object();
	std::string api = "https://api.github.example/users/" + login;
	json_object_set_new(u, "login", json_string(login.c_str()));
	// Derived from the length alone: alice and carol both get 1005. Users can therefore be told
	// apart by login but not by this id.
	json_object_set_new(u, "id", json_integer(1000 + (json_int_t)login.size()));
	json_object_set_new(u, "node_id", json_string("MDQ6VXNlcjE="));
	json_object_set_new(u, "avatar_url", json_string(avatarUrl.c_str()));
	json_object_set_new(u, "gravatar_id", json_string(""));
	json_object_set_new(u, "url", json_string(api.c_str()));
	json_object_set_new(u, "html_url", json_string(("https://github.example/" + login).c_str()));
	const char* links[] = {"followers_url", "following_url", "gists_url", "starred_url",
		"subscriptions_url", "organizations_url", "repos_url", "events_url", "received_events_url"};
	for (const char* key : links) json_object_set_new(u, key, json_string((api + "/" + key).c_str()));
	json_object_set_new(u, "type", json_string("User"));
	json_object_set_new(u, "user_view_type", json_string("public"));
	json_object_set_new(u, "site_admin", json_false());
	return u;
}

// An issue object shaped like the API's (32 keys and more, nested users, labels, reactions),
// with a real number early among its keys.
inline json_t* npFixtureIssueObject(const NPfixtureIssue& issue, const std::string& serverBase)
{
	// An address set on the issue replaces the default for its opener and its assignee alike.
	auto avatar = [&](const std::string& login) {
		return issue.avatarUrl.empty() ? serverBase + "/avatars/" + login + ".png" : issue.avatarUrl;
	};
	std::string base = "https://api.github.example/repos/owner/name/issues/" + std::to_string(issue.number);
	json_t* o = json_object();
	json_object_set_new(o, "url", json_string(base.c_str()));
	json_object_set_new(o, "score", json_real(0.5));
	json_object_set_new(o, "repository_url", json_string("https://api.github.example/repos/owner/name"));
	json_object_set_new(o, "labels_url", json_string((base + "/labels{/name}").c_str()));
	json_object_set_new(o, "comments_url", json_string((base + "/comments").c_str()));
	json_object_set_new(o, "events_url", json_string((base + "/events").c_str()));
	json_object_set_new(o, "html_url", json_string(("https://github.example/owner/name/issues/"
		+ std::to_string(issue.number)).c_str()));
	// Above 2147483647, so a reader that keeps ids in a signed 32-bit integer would not get this
	// value.
	json_object_set_new(o, "id", json_integer(3000000000LL + issue.number));
	json_object_set_new(o, "node_id", json_string("I_kwDOAAAAAA"));
	json_object_set_new(o, "number", json_integer(issue.number));
	json_object_set_new(o, "title", json_string(issue.title.c_str()));
	json_object_set_new(o, "user", issue.user.empty() ? json_null()
		: npFixtureUser(issue.user, avatar(issue.user)));
	json_t* labels = json_array();
	for (const std::string& name : issue.labels) {
		json_t* l = json_object();
		json_object_set_new(l, "id", json_integer(77));
		json_object_set_new(l, "node_id", json_string("LA_x"));
		json_object_set_new(l, "url", json_string(("https://api.github.example/labels/" + name).c_str()));
		json_object_set_new(l, "name", json_string(name.c_str()));
		json_object_set_new(l, "color", json_string("d73a4a"));
		json_object_set_new(l, "default", json_true());
		json_object_set_new(l, "description", json_null());
		json_array_append_new(labels, l);
	}
	json_object_set_new(o, "labels", labels);
	json_object_set_new(o, "state", json_string(issue.state.c_str()));
	json_object_set_new(o, "locked", json_false());
	json_object_set_new(o, "assignee", issue.assignee.empty() ? json_null()
		: npFixtureUser(issue.assignee, avatar(issue.assignee)));
	json_t* assignees = json_array();
	// Builds a second user object instead of reusing the one above, whose single reference already
	// belongs to the issue.
	if (!issue.assignee.empty()) json_array_append_new(assignees, npFixtureUser(issue.assignee, avatar(issue.assignee)));
	json_object_set_new(o, "assignees", assignees);
	json_object_set_new(o, "milestone", json_null());
	json_object_set_new(o, "comments", json_integer(3));
	json_object_set_new(o, "created_at", json_string(issue.createdAt.c_str()));
	json_object_set_new(o, "updated_at", json_string(issue.createdAt.c_str()));
	json_object_set_new(o, "closed_at", issue.closedAt.empty() ? json_null() : json_string(issue.closedAt.c_str()));
	json_object_set_new(o, "author_association", json_string("OWNER"));
	json_object_set_new(o, "type", json_null());
	json_object_set_new(o, "active_lock_reason", json_null());
	json_t* summary = json_object();
	json_object_set_new(summary, "total", json_integer(0));
	json_object_set_new(summary, "completed", json_integer(0));
	json_object_set_new(summary, "percent_completed", json_integer(0));
	json_object_set_new(o, "sub_issues_summary", summary);
	// Puts the rate limit wording inside a valid issue, so code that searched the whole reply for
	// it would stop the paging wrongly.
	json_object_set_new(o, "body", json_string("Steps to reproduce: the API rate limit exceeded text in a body is no reply."));
	json_object_set_new(o, "closed_by", json_null());
	json_t* reactions = json_object();
	json_object_set_new(reactions, "url", json_string((base + "/reactions").c_str()));
	json_object_set_new(reactions, "total_count", json_integer(1));
	json_object_set_new(reactions, "+1", json_integer(1));
	json_object_set_new(o, "reactions", reactions);
	json_object_set_new(o, "timeline_url", json_string((base + "/timeline").c_str()));
	json_object_set_new(o, "performed_via_github_app", json_null());
	json_object_set_new(o, "state_reason", json_null());
	return o;
}

inline std::string npFixtureIssuesJSON(const std::vector<NPfixtureIssue>& issues,
	const std::string& serverBase)
{
	json_t* list = json_array();
	for (const NPfixtureIssue& issue : issues)
		json_array_append_new(list, npFixtureIssueObject(issue, serverBase));
	// json_dumps returns malloc'd text, or null on failure, which becomes an empty string here.
	// Releasing the list frees the whole tree, because every nested value was handed to its
	// parent.
	char* text = json_dumps(list, JSON_INDENT(1));
	std::string out = text ? text : "";
	free(text);
	json_decref(list);
	return out;
}

// The fixture server, started on a free port of 127.0.0.1 and stopped with the object.
struct NPfixtureServer {
	pid_t pid = -1;
	// Write end of the pipe that is the child's standard input; closing it gives the script end of
	// file.
	int stdinFd = -1;
	int port = 0;
	std::string root;

	bool tls = false;

	// With a certificate and key the server speaks https.
	bool start(const std::string& folder, const std::string& script, const std::string& cert = "",
		const std::string& key = "")
	{
		tls = !cert.empty();
		root = folder;
		mkdir(root.c_str(), 0755);
		std::string portFile = root + "/port";
		int fds[2];
		// Close-on-exec keeps the child from inheriting the write end, which would stop it from
		// ever seeing end of file. The copy made as descriptor 0 does not carry the flag, so it
		// survives.
		if (pipe2(fds, O_CLOEXEC) != 0) return false;
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
		std::string python = "python3";
		// Without a certificate the null in its place ends the argument list, so the key after it
		// is never passed.
		char* argv[] = {(char*)python.c_str(), (char*)script.c_str(), (char*)root.c_str(),
			(char*)portFile.c_str(), tls ? (char*)cert.c_str() : nullptr, (char*)key.c_str(), nullptr};
		int rc = posix_spawnp(&pid, "python3", &actions, nullptr, argv, environ);
		posix_spawn_file_actions_destroy(&actions);
		// The child has its own copy of the read end.
		close(fds[0]);
		if (rc != 0) {
			close(fds[1]);
			// Set back so that stop() does not signal or wait for a process that was never
			// started.
			pid = -1;
			return false;
		}
		stdinFd = fds[1];
		// python may take a while to start on a busy machine: a generous deadline, left as
		// soon as the port is written
		auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		while (port == 0 && std::chrono::steady_clock::now() < giveUp) {
			std::string text = npFixtureRead(portFile);
			if (!text.empty()) {
				port = atoi(text.c_str());
				break;
			}
			int status;
			// A child that has ended is reaped by this call, so pid is cleared to keep stop() from
			// waiting for it again.
			if (waitpid(pid, &status, WNOHANG) == pid) {
				pid = -1;	// it ended: no port will come
				break;
			}
			usleep(10000);
		}
		// On a timeout the child and the pipe are kept, and stop() or the destructor ends them.
		return port > 0;
	}

	// Has no trailing slash, so callers append paths that start with one. The port is valid only
	// after start() has succeeded.
	std::string base() const { return (tls ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(port); }

	// The paths requested so far, in order.
	std::vector<std::string> requests() const
	{
		std::vector<std::string> paths;
		std::string log = npFixtureRead(root + "/requests.log");
		size_t start = 0;
		while (start < log.size()) {
			size_t end = log.find('\n', start);
			if (end == std::string::npos) end = log.size();
			std::string line = log.substr(start, end - start);
			// Keeps what stands before the first tab; a line without a tab is kept whole.
			paths.push_back(line.substr(0, line.find('\t')));
			start = end + 1;
		}
		return paths;
	}

	// Closes the pipe, asks the child to end and waits until it is gone, so no process outlives
	// the object. The fields are reset, which makes a second call, such as the destructor's, do
	// nothing.
	void stop()
	{
		if (stdinFd >= 0) close(stdinFd);
		stdinFd = -1;
		if (pid > 0) {
			kill(pid, SIGTERM);
			int status;
			waitpid(pid, &status, 0);
		}
		pid = -1;
	}

	~NPfixtureServer() { stop(); }
};

// The issue pages of a repository under the server's folder.
inline std::string npFixturePagePath(const std::string& root, const std::string& repo, int page)
{
	// Has no suffix: callers add .json for the body or .status for the code. Page 1 of
	// owner/limited under /tmp/s is /tmp/s/repos/owner/limited/issues/page-1.
	return root + "/repos/" + repo + "/issues/page-" + std::to_string(page);
}

// zorq-bench gitviz N: N issues served by the local stand-in API, from the request to the
// pins (fetch, parse, unpack and build); the avatar downloads and textures are timed apart.
#include <ftw.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include "bench/bench.h"
#include "core/data.h"
#include "web/github.h"
#include "tests/web/github_fixture.h"

// Writes N invented issues, split into pages, and their users' avatar pictures into a temporary
// folder, then times the GitHub client against a local server that serves them. The served folder
// and the API address in the environment must be ready before the first request. Three timed steps
// follow in order: fetching the issues, downloading an avatar for each user counted in the client,
// and building the nodes of each issue. This callback empties the folder at the end, or when the
// server does not start.
static int npBenchRemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
	return remove(path);
}

static int npBenchGitviz(int argc, char** argv)
{
	const int most = kNPgithubMaxPages * kNPgithubPerPage;
	long count = npBenchCountArg(argc, argv, 0, most, 1);
	if (count > most) {
		fprintf(stderr, "gitviz: the view shows at most %d issues; measuring %d\n", most, most);
		count = most;
	}
	const int users = 50;
	char folder[] = "/tmp/zorq-bench-gitviz-XXXXXX";
	if (!mkdtemp(folder)) {
		fprintf(stderr, "gitviz: no temporary folder\n");
		return 1;
	}
	std::string root = folder;
	NPfixtureServer server;
	if (!server.start(root + "/served", ZORQ_SOURCE_DIR "/tests/web/fixture_server.py")) {
		fprintf(stderr, "gitviz: the fixture server did not start (python3 missing?)\n");
		// FTW_DEPTH visits a folder after its contents, so each directory is empty when remove()
		// reaches it; FTW_PHYS keeps the walk from following symbolic links.
		nftw(folder, npBenchRemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
		return 1;
	}
	time_t now = time(nullptr);
	std::vector<NPfixtureIssue> page;
	for (long i = 0; i < count; i++) {
		NPfixtureIssue issue;
		issue.number = (int)i + 1;
		issue.title = "issue " + std::to_string(i + 1);
		issue.user = "user" + std::to_string(i % users);
		// Odd issues get an assignee seven users on from the author, so the two differ: i = 1
		// pairs user1 with user8.
		if (i % 2) issue.assignee = "user" + std::to_string((i + 7) % users);
		issue.createdAt = npFixtureTime(now - 86400 * (i % 700));
		if (i % 3 == 0) {
			issue.state = "closed";
			issue.closedAt = npFixtureTime(now - 86400 * (i % 700) + 3600);
		}
		static const std::vector<std::vector<std::string>> kLabels = {{}, {"bug"},
			{"enhancement", "1st priority"}, {"question"}};
		issue.labels = kLabels[(size_t)i % kLabels.size()];
		page.push_back(issue);
		// A page is written when full or at the last issue, so a short final page is not lost. The
		// page number comes from i: the last issue of a full first page still gives 1, the next
		// one 2.
		if ((long)page.size() == kNPgithubPerPage || i == count - 1) {
			int n = (int)(i / kNPgithubPerPage) + 1;
			npFixtureWrite(npFixturePagePath(root + "/served", "owner/name", n) + ".json",
				npFixtureIssuesJSON(page, server.base()));
			page.clear();
		}
	}
	for (int u = 0; u < users; u++)
		npFixturePNG(root + "/served/avatars/user" + std::to_string(u) + ".png", 64, (unsigned char)(u * 5), 90, 160);
	setenv("ZORQ_GITHUB_API", server.base().c_str(), 1);

	NPdata* data = npBenchData();
	NPgithub* github = &data->io.github;
	snprintf(data->io.repo, sizeof(data->io.repo), "owner/name");
	snprintf(github->avatarPath, sizeof(github->avatarPath), "%s/avatars", folder);

	int saved = npBenchMute();
	double t0 = npBenchNow();
	int issues = npGithubGetIssues(data);
	double t1 = npBenchNow();
	for (int u = 0; u < github->userCount; u++) npGithubGetAvatar(&github->users[u], data);
	double t2 = npBenchNow();
	for (int i = 0; i < issues; i++) npGithubIssueNodes(github, i, data);
	double t3 = npBenchNow();
	npBenchUnmute(saved);

	// Leaves out t1 to t2, the avatar downloads, so the issue rate covers only fetching and pin
	// building.
	double seconds = (t1 - t0) + (t3 - t2);
	npBenchFigure("issues", issues, "issues");
	npBenchFigure("pages", github->pageCount, "pages");
	npBenchFigure("fetch_ms", (t1 - t0) * 1e3, "ms");
	npBenchFigure("pins_ms", (t3 - t2) * 1e3, "ms");
	npBenchFigure("issues_per_s", issues > 0 ? issues / seconds : 0.0, "issues/s");
	npBenchFigure("avatars", github->userCount, "users");
	npBenchFigure("avatars_ms", (t2 - t1) * 1e3, "ms");

	npFreeData(data);
	server.stop();
	unsetenv("ZORQ_GITHUB_API");
	nftw(folder, npBenchRemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
	return issues > 0 ? 0 : 1;
}

NP_BENCH_COMMAND(gitviz, "gitviz", "N (at most 1000)", npBenchGitviz);

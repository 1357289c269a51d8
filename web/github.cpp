// The GitHub view's record: start-up, the per-frame step that runs a requested fetch, the
// settings it reads and the checks on texts that end up in addresses and paths.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include "web/github.h"
#include "core/data.h"

// Frees the heap texts of a user record and leaves it empty: null texts, id -1, no texture. Every
// pointer must be null or owned on entry, because free runs on whatever is there. Nulling each one
// afterwards makes a second clearing harmless.
static void npGithubClearUser(NPgithubUser* user)
{
	char** texts[] = {&user->login, &user->avatar_url, &user->avatarFile, &user->gravatar_id,
		&user->url, &user->html_url, &user->followers_url, &user->gists_url, &user->starred_url,
		&user->subscriptions_url, &user->organizations_url, &user->repos_url, &user->events_url,
		&user->received_events_url, &user->type};
	for (char** text : texts) {
		free(*text);
		*text = nullptr;
	}
	user->id = -1;
	user->textureId = 0;
	user->site_admin = 0;
}

void npGithubInit(NPdata* data)
{
	data = npData(data);
	NPgithub* github = &data->io.github;
	github->size = (int32_t)sizeof(NPgithub);
	// The issue table is one large heap block, and a null pointer here switches the view off:
	// requests, updates and fetches all test it. The zeroed block also means that no fetch is
	// pending at start-up.
	github->issues = (NPgithubIssues*)calloc(1, sizeof(NPgithubIssues));
	if (!github->issues) {
		npPostMsg(data, "err 9101 - npGithubInit malloc failed", kNPmsgGithubAlloc);
		return;
	}
	for (int i = 0; i < kNPgithubMaxUsers; i++) npGithubClearUser(&github->users[i]);
	github->userCount = 0;
	// Comes after the allocation so that the issue records get their -1 ids and numbers too.
	npGithubResetFetch(github);
	int n = snprintf(github->avatarPath, sizeof(github->avatarPath), "%sgitviz/images",
		data->io.file.usrPath);
	// A path cut short would name another folder. The empty string makes npGithubMakeFolder fail,
	// so no avatar is downloaded.
	if (n < 0 || n >= (int)sizeof(github->avatarPath)) github->avatarPath[0] = '\0';
}

void npGithubFree(NPdata* data)
{
	if (!data) return;
	NPgithub* github = &data->io.github;
	// Runs while the issue table still exists, since it writes into those records as well as
	// freeing the pages and the document.
	npGithubResetFetch(github);
	for (int i = 0; i < kNPgithubMaxUsers; i++) npGithubClearUser(&github->users[i]);
	github->userCount = 0;
	free(github->issues);
	github->issues = nullptr;
	npCurlRelease(&github->http);
}

void npGithubRequestFetch(NPdata* data)
{
	data = npData(data);
	if (data->io.github.issues) data->io.github.issues->fetch = 1;
}

// The fetch itself arrives with the issue view; a request is dropped until then.
void npGithubUpdate(NPdata* data)
{
	data = npData(data);
	NPgithub* github = &data->io.github;
	// Costs two tests on a frame without a request. Several requests made before one frame lead to
	// a single fetch.
	if (!github->issues || !github->issues->fetch) return;
	int count = npGithubGetIssues(data);
	if (count >= 0) {
		github->avatarsOff = 0;
		// Images are fetched before the pins are built, because the pins load their textures from
		// the files. Users met in earlier fetches are visited too, and those with a texture return
		// at once.
		for (int i = 0; i < github->userCount; i++) npGithubGetAvatar(&github->users[i], data);
		for (int i = 0; i < count; i++) npGithubIssueNodes(github, i, data);
	}
	// Cleared after a failure as well, otherwise a failing fetch would run again on every frame.
	github->issues->fetch = 0;
}

static void npGithubBase(char* buffer, int size, const char* variable, const char* fallback)
{
	const char* base = getenv(variable);
	if (!base || !base[0]) base = fallback;
	snprintf(buffer, (size_t)size, "%s", base);
	int n = (int)strlen(buffer);
	while (n > 0 && buffer[n - 1] == '/') buffer[--n] = '\0';
}

void npGithubApiBase(char* buffer, int size)
{
	npGithubBase(buffer, size, "ZORQ_GITHUB_API", "https://api.github.com");
}

void npGithubWebBase(char* buffer, int size)
{
	npGithubBase(buffer, size, "ZORQ_GITHUB_WEB", "https://github.com");
}

static bool npGithubNameChar(char c, bool dotsToo)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
		|| (dotsToo && (c == '_' || c == '.'));
}

bool npGithubRepoValid(const char* repo)
{
	if (!repo) return false;
	const char* slash = strchr(repo, '/');
	if (!slash || slash == repo || !slash[1] || strchr(slash + 1, '/')) return false;
	// Leaves room for the terminator when npGithubGetIssues copies the name into the repo field.
	if (strlen(repo) >= (size_t)kNPgithubRepoMax) return false;
	for (const char* p = repo; *p; p++)
		if (p != slash && !npGithubNameChar(*p, true)) return false;
	// "." and ".." would step out of the repository path
	return strcmp(slash + 1, ".") != 0 && strcmp(slash + 1, "..") != 0
		&& strncmp(repo, "./", 2) != 0 && strncmp(repo, "../", 3) != 0;
}

bool npGithubLoginValid(const char* login)
{
	if (!login || !login[0]) return false;
	int n = 0;
	// n is the index of the character under test: a 39th character has n = 38 and passes, a 40th
	// has n = 39 and fails.
	for (const char* p = login; *p; p++, n++)
		if (n >= kNPgithubLoginMax || !npGithubNameChar(*p, false)) return false;
	return true;
}

// Reads exactly count digits and writes the value only when all are digits, so "07" gives 7.
// Callers ask for four at most, which cannot overflow an int.
static bool npGithubDigits(const char* text, int count, int* value)
{
	int v = 0;
	for (int i = 0; i < count; i++) {
		if (text[i] < '0' || text[i] > '9') return false;
		v = v * 10 + (text[i] - '0');
	}
	*value = v;
	return true;
}

bool npGithubParseTime(const char* text, NPgithubTime* time)
{
	// A length of exactly 20 puts every fixed offset below, up to the "Z" at 19, inside the text.
	// The cap of 21 avoids scanning a long string.
	if (!text || !time || strnlen(text, 21) != 20) return false;
	NPgithubTime t;
	if (!npGithubDigits(text, 4, &t.year) || text[4] != '-' || !npGithubDigits(text + 5, 2, &t.month)
		|| text[7] != '-' || !npGithubDigits(text + 8, 2, &t.day) || text[10] != 'T'
		|| !npGithubDigits(text + 11, 2, &t.hour) || text[13] != ':'
		|| !npGithubDigits(text + 14, 2, &t.minute) || text[16] != ':'
		|| !npGithubDigits(text + 17, 2, &t.second) || text[19] != 'Z')
		return false;
	// Second 60 admits a leap second. The caller's record is written only after every check has
	// passed.
	if (t.year < 1970 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23
		|| t.minute > 59 || t.second > 60)
		return false;
	*time = t;
	return true;
}

double npGithubTimeSeconds(const NPgithubTime* time)
{
	struct tm tm;
	memset(&tm, 0, sizeof(tm));
	tm.tm_year = time->year - 1900;
	tm.tm_mon = time->month - 1;
	tm.tm_mday = time->day;
	tm.tm_hour = time->hour;
	tm.tm_min = time->minute;
	tm.tm_sec = time->second;
	// timegm reads the fields as UTC, where mktime would apply the local time zone. March 2024
	// arrives here as year 124 and month 2.
	return (double)timegm(&tm);
}

// Fetching a repository's issues: page after page until the API has no more, then one JSON
// document of them all, unpacked. Nothing waits for the user: each failure is reported and
// the fetch ends or goes on.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "web/github.h"
#include "core/data.h"

// Collects issues into the GitHub state that the data record holds. npGithubGetIssues drives it:
// it clears the last fetch, has npGithubGetPage fill one page record after another over the single
// HTTP handle, then passes the texts to the JSON store and the elements to npGithubParseIssue.
// While a transfer runs, npGithubWriteResponse finds its page record through pageIndex, so that
// index must be set before each GET. Issue records keep pointers obtained from the JSON store, so
// a reset clears both together; user records stay.
void npGithubResetFetch(NPgithub* github)
{
	if (!github) return;
	npJSONfree(&github->json);
	for (int i = 0; i < kNPgithubMaxPages; i++) {
		NPgithubPage* page = &github->pages[i];
		free(page->response);
		memset(page, 0, sizeof(*page));
	}
	github->pageIndex = 0;
	github->pageCount = 0;
	if (github->issues) {
		memset(github->issues->issue, 0, sizeof(github->issues->issue));
		for (int i = 0; i < kNPgithubMaxIssues; i++) {
			// After the memset an unused record would carry 0; -1 marks it as filled by no issue.
			github->issues->issue[i].id = -1;
			github->issues->issue[i].number = -1;
		}
		github->issues->issueCount = 0;
	}
}

// Appends one chunk to the current page. Returning fewer bytes than were offered makes libcurl
// abort the transfer, so the 0 returned at a limit or a failed allocation ends the GET as a
// failure.
size_t npGithubWriteResponse(char* bytes, size_t size, size_t count, void* target)
{
	NPdata* data = npData((NPdata*)target);
	NPgithub* github = &data->io.github;
	if (github->pageIndex < 0 || github->pageIndex >= kNPgithubMaxPages) return 0;
	NPgithubPage* page = &github->pages[github->pageIndex];
	size_t n = size * count;
	if (page->responseLength + (int64_t)n > kNPgithubPageBytesMax) {
		printf("err 9113 - gitviz page larger than %lld bytes, stopped\n",
			(long long)kNPgithubPageBytesMax);
		return 0;
	}
	// One byte more than the text, for the terminator: a text of 65,536 bytes needs 65,537, so a
	// capacity of 65,536 doubles to 131,072.
	int64_t need = page->responseLength + (int64_t)n + 1;
	if (need > page->responseCapacity) {
		int64_t capacity = page->responseCapacity ? page->responseCapacity : 65536;
		while (capacity < need) capacity *= 2;
		char* grown = (char*)realloc(page->response, (size_t)capacity);
		// When realloc fails the old block is still valid and still belongs to the page record,
		// which frees it later.
		if (!grown) {
			printf("rR->response == NULL\n");
			return 0;
		}
		page->response = grown;
		page->responseCapacity = capacity;
	}
	memcpy(page->response + page->responseLength, bytes, n);
	page->responseLength += (int64_t)n;
	// The terminator is not counted in responseLength, but strstr in npGithubRateLimited depends
	// on it.
	page->response[page->responseLength] = '\0';
	return n;
}

// "[]" with any white space around or inside: the API's answer past the last page.
static bool npGithubEmptyArray(const char* text, int64_t length)
{
	// "[ ]" and a line break give true; "[{" stops at the second bracket test, and "[] x" fails
	// because i ends before length.
	int64_t i = 0;
	auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
	while (i < length && space(text[i])) i++;
	if (i >= length || text[i] != '[') return false;
	i++;
	while (i < length && space(text[i])) i++;
	if (i >= length || text[i] != ']') return false;
	i++;
	while (i < length && space(text[i])) i++;
	return i == length;
}

static bool npGithubStatusOK(long status)
{
	return status >= 200 && status < 300;
}

// The status is tested first, so an issue that merely quotes the phrase in a successful page is
// not taken for the limit.
static bool npGithubRateLimited(const NPgithubPage* page)
{
	return !npGithubStatusOK(page->status) && page->response
		&& strstr(page->response, "API rate limit exceeded") != nullptr;
}

// One GET into page record `index`: 0, or -1 when the transfer failed.
static int npGithubGetPage(NPdata* data, int index, int pageNumber, int perPage)
{
	NPgithub* github = &data->io.github;
	NPgithubPage* page = &github->pages[index];
	free(page->response);
	page->response = nullptr;
	page->responseLength = 0;
	page->responseCapacity = 0;
	snprintf(page->state, sizeof(page->state), "all");
	snprintf(page->perPage, sizeof(page->perPage), "%d", perPage);
	page->page = pageNumber;
	char url[kNPurlMax];
	int n = snprintf(url, sizeof(url), "%s/repos/%s/issues?state=%s&per_page=%s&page=%d",
		github->apiBase, github->repo, page->state, page->perPage, page->page);
	if (n < 0 || n >= (int)sizeof(url)) {
		npPostMsg(data, "err 9007 - address too long to fetch: the GitHub API setting", kNPmsgErr);
		return -1;
	}
	memcpy(page->url, url, (size_t)n + 1);
	page->urlLength = n;
	// The write callback gets only the data record as target and picks the page by this index.
	github->pageIndex = index;
	github->http.writeFunction = npGithubWriteResponse;
	github->http.writeTarget = data;
	int result = npCurlGet(page->url, &github->http, data);
	page->status = github->http.status;
	return result;
}

// Asks for issue number 1,001 in list order: a reply with an element means more exist.
static bool npGithubMoreIssues(NPdata* data)
{
	NPgithub* github = &data->io.github;
	// the last page record is read already; the probe reuses it
	NPgithubPage kept = github->pages[kNPgithubMaxPages - 1];
	// The text now belongs to `kept`. Without this clearing, npGithubGetPage would free it as the
	// record's old response.
	memset(&github->pages[kNPgithubMaxPages - 1], 0, sizeof(NPgithubPage));
	bool more = false;
	// With one issue per page the page number equals the issue's position in the list. A failed
	// probe leaves `more` false, so no warning follows.
	if (npGithubGetPage(data, kNPgithubMaxPages - 1, kNPgithubMaxPages * kNPgithubPerPage + 1, 1) == 0) {
		NPgithubPage* probe = &github->pages[kNPgithubMaxPages - 1];
		more = npGithubStatusOK(probe->status) && probe->response
			&& !npGithubEmptyArray(probe->response, probe->responseLength);
	}
	// Frees the probe's own text before the saved record overwrites the pointer to it.
	free(github->pages[kNPgithubMaxPages - 1].response);
	github->pages[kNPgithubMaxPages - 1] = kept;
	return more;
}

int npGithubGetIssues(NPdata* data)
{
	data = npData(data);
	NPgithub* github = &data->io.github;
	if (!github->issues) return -1;
	// Comes before the checks below, so a refused repository setting leaves an empty list, not the
	// previous one's issues.
	npGithubResetFetch(github);

	printf("%s\n", data->io.repo);
	if (!npGithubRepoValid(data->io.repo)) {
		npPostMsgf(data, kNPmsgErr, "err 9111 - gitviz repository setting is not owner/name: %.60s",
			data->io.repo);
		return -1;
	}
	memcpy(github->repo, data->io.repo, strlen(data->io.repo) + 1);	// checked to fit
	npGithubApiBase(github->apiBase, (int)sizeof(github->apiBase));

	// pages that carry issues: 0 .. received - 1
	int received = 0;
	bool full = false;
	for (int n = 1; n <= kNPgithubMaxPages; n++) {
		github->pageCount = n;
		NPgithubPage* page = &github->pages[n - 1];
		if (npGithubGetPage(data, n - 1, n, kNPgithubPerPage) != 0) {
			const char* reason = github->http.funcSet && github->http.result != 0
				? github->http.funcSet->easy_strerror(github->http.result) : "no transfer";
			if (received == 0) {
				npPostMsgf(data, kNPmsgErr, "err 9102 - gitviz could not fetch page %d of %s: %.80s - no issues shown",
					n, github->repo, reason);
				return -1;
			}
			// the pages read before stay shown
			npPostMsgf(data, kNPmsgErr, "err 9102 - gitviz could not fetch page %d of %s: %.80s - the %d pages before are shown",
				n, github->repo, reason, received);
			break;
		}
		// Tested before the general status check, which would otherwise report this reply as a
		// plain HTTP error.
		if (npGithubRateLimited(page)) {
			npPostMsg(data, "warn 8498 - Github API rate limit exceeded", kNPmsgWarn);
			break;
		}
		if (!npGithubStatusOK(page->status)) {
			npPostMsgf(data, kNPmsgErr, "err 9103 - gitviz page %d of %s answered HTTP %ld: not read, the %d pages before are shown",
				n, github->repo, page->status, received);
			break;
		}
		if (!page->response || npGithubEmptyArray(page->response, page->responseLength)) break;
		// If pages 1 and 2 carry issues and page 3 is "[]", received ends at 2, pageCount at 3 and
		// full stays false.
		received = n;
		full = n == kNPgithubMaxPages;
	}
	if (full && npGithubMoreIssues(data))
		npPostMsgf(data, kNPmsgWarn, "warn 9104 - %s has more than %d issues: the first %d are shown",
			github->repo, kNPgithubMaxPages * kNPgithubPerPage, kNPgithubMaxPages * kNPgithubPerPage);

	NPjson* json = &github->json;
	for (int i = 0; i < received; i++) {
		NPgithubPage* page = &github->pages[i];
		int result = npJSONparsePage(json, i, page->response, page->responseLength);
		if (result == -1) {
			npPostMsgf(data, kNPmsgErr, "err 9105 - gitviz page %d is not JSON: %.80s (line %d)", i + 1,
				json->error.text, json->error.line);
			// Page 0 becomes the root that later pages are appended to, so nothing can go on
			// without it; a bad later page loses only its own issues.
			if (i == 0) return -1;
		} else if (result == -2) {
			npPostMsgf(data, kNPmsgWarn, "warn 9107 - gitviz page %d holds no list of issues: skipped", i + 1);
		}
	}
	if (received == 0) {
		// These conditions hold together only when the first page was an empty array: a repository
		// without issues. The count is reported, yet the result is still -1.
		if (github->pageCount == 1 && github->pages[0].response && npGithubStatusOK(github->pages[0].status))
			npPostMsgf(data, kNPmsgStatus, "issues count: %d", 0);
		return -1;
	}
	npjsonUnpackRoot(json, data);
	if (!json->isArray || !json->unpacked) {
		npPostMsg(data, "err 9106 - gitviz reply is no list of issues", kNPmsgErr);
		return -1;
	}
	NPjsonArray* list = (NPjsonArray*)json->unpacked;
	// count is what the store unpacked and total what the document held, so the warning below
	// covers both the store's cap and this one.
	int count = list->count;
	if (count > kNPgithubMaxIssues) {
		printf("err 8944 - kNPgithubMaxIssues Exceeded\n");
		count = kNPgithubMaxIssues;
	}
	if (list->total > count)
		npPostMsgf(data, kNPmsgWarn, "warn 9116 - gitviz got %d issues: the first %d are shown",
			list->total, count);
	github->issues->issueCount = count;
	npPostMsgf(data, kNPmsgStatus, "issues count: %d", count);
	// An element that is no object keeps its reset record, with id and number -1, but is still
	// counted.
	for (int i = 0; i < count; i++) npGithubParseIssue(json, github->issues, i, data);
	return count;
}

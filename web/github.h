// The GitHub issue view: a repository's issues fetched page by page, unpacked from JSON,
// and built into small trees of pins with labels and avatars. Also declares the hooks of
// the web views.
#pragma once

#include <stdint.h>
#include "core/limits.h"
#include "web/http.h"
#include "web/json.h"

struct NPdata;
struct NPnode;

constexpr int kNPgithubMaxIssues = 2000;
constexpr int kNPgithubMaxUsers = 1000;
constexpr int kNPgithubMaxPages = 10;
// The API serves at most 100 issues a page, so 10 pages hold 1,000 issues.
constexpr int kNPgithubPerPage = 100;
constexpr int kNPgithubMaxLabels = 4;
constexpr int kNPgithubLoginMax = 39;	// what a GitHub login may hold
constexpr int kNPgithubRepoMax = 256;
// A page reply larger than this is no issue list; the transfer is stopped.
constexpr int64_t kNPgithubPageBytesMax = 64 * 1024 * 1024;
constexpr double kNPgithubAgeUnit = 10000000.0;	// seconds of age per unit of height

// Table ids of the tags the view makes; pins carry the same pair.
enum {
	kNPgithubTableBase = 42424242,	// below: not a GitHub pin
	kNPgithubTableDate = 42424243,
	kNPgithubTableTitle = 42424244,
	kNPgithubTableOpener = 42424246,
	kNPgithubTableBug = 42424247,
	kNPgithubTableEnhancement = 42424248,
	kNPgithubTableAssignee = 42424249,
	kNPgithubTablePriority1 = 42424250,
	kNPgithubTablePriority2 = 42424251,
	kNPgithubTableHelpWanted = 42424252,
	kNPgithubTableQuestion = 42424253,
	kNPgithubTableWontfix = 42424254,
	kNPgithubTablePriority3 = 42424255
};

// Users outlive the fetch that met them, so their texts are copies (heap, freed with the
// record); an issue's texts point into the current fetch's document.
struct NPgithubUser {
	char* login;
	int32_t id;
	char* avatar_url;
	char* avatarFile;	// path of the downloaded image; null for a login that cannot be a path
	int32_t textureId;	// 0 until the image is a texture
	char* gravatar_id;
	char* url;
	char* html_url;
	char* followers_url;
	char* gists_url;
	char* starred_url;
	char* subscriptions_url;
	char* organizations_url;
	char* repos_url;
	char* events_url;
	char* received_events_url;
	char* type;
	uint8_t site_admin;
};

struct NPgithubLabel {
	const char* url;
	const char* name;
	const char* color;
};

struct NPgithubTime {
	int32_t year, month, day, hour, minute, second;
};

struct NPgithubIssue {
	NPgithubLabel labels[kNPgithubMaxLabels];
	int32_t labelCount;
	NPnode* node;
	const char* url;
	const char* labels_url;
	const char* comments_url;
	const char* events_url;
	const char* html_url;
	int32_t id;
	const char* title;
	NPgithubUser* user;
	NPgithubUser* assignee;
	int32_t number;
	const char* state;
	uint8_t locked;
	const char* created_at;
	NPgithubTime created;
	uint8_t createdValid;	// created_at read as a date
	NPgithubTime closed;
	uint8_t closedValid;
	const char* updated_at;
	const char* closed_at;
	const char* body;
};

struct NPgithubIssues {
	NPgithubIssue issue[kNPgithubMaxIssues];
	int32_t issueCount;	// issues unpacked by the last fetch
	uint8_t fetch;	// the request flag
};

struct NPgithubPage {
	char url[kNPurlMax];
	int32_t urlLength;
	char state[8];
	char perPage[8];
	int32_t page;
	char* response;	// null before the first byte arrives
	int64_t responseLength;
	int64_t responseCapacity;
	long status;	// HTTP status of the reply
};

struct NPgithub {
	char repo[kNPgithubRepoMax];	// the repository setting as copied at the fetch
	NPgithubIssues* issues;
	NPgithubUser users[kNPgithubMaxUsers];
	int32_t userCount;
	NPgithubPage pages[kNPgithubMaxPages];
	int32_t pageIndex;	// the page the HTTP writer fills
	int32_t pageCount;	// pages requested by the last fetch, the stopping one included
	NPhttp http;
	NPjson json;
	char apiBase[kNPurlMax];	// API address of the last fetch, without a trailing "/"
	char avatarPath[kNPmaxPath];	// folder of the avatar images
	uint8_t avatarsOff;	// the avatar server stopped answering during this fetch
	uint8_t usersFullSaid;
	uint8_t handlerMissingSaid;	// the launcher of the web views said xdg-open is missing
	int32_t size;
};

// Subsystem hooks. All run on the main thread.
// npJSONinit, npCurlInit, npGithubInit: post-init, in that order.
// npGithubUpdate: per frame; runs a requested issue fetch and otherwise returns at once.
// npCurlShutdown: at exit: releases the HTTP handle.
// npGithubFree: when the data record is freed: everything the view holds.
void npJSONinit(NPdata* data);
void npCurlInit(NPdata* data);
void npGithubInit(NPdata* data);
void npGithubUpdate(NPdata* data);
void npCurlShutdown(NPdata* data);
void npGithubFree(NPdata* data);

// The request (key 6, the console word "gitviz"): the next frame runs the fetch.
void npGithubRequestFetch(NPdata* data);

// Where the view fetches from and what browsing opens: the public API and web site, or the
// bases in ZORQ_GITHUB_API and ZORQ_GITHUB_WEB (such as http://127.0.0.1:8123).
void npGithubApiBase(char* buffer, int size);
void npGithubWebBase(char* buffer, int size);
// True for "owner/name" of letters, digits, "-", "_" and ".".
bool npGithubRepoValid(const char* repo);
// True for what a GitHub login may hold: letters, digits and "-", 1 to 39 of them.
bool npGithubLoginValid(const char* login);
// The avatar file name of a login (without ".png"): every byte a file name cannot hold
// safely written as %XX; false for an empty login or one too long for the buffer.
constexpr int kNPgithubAvatarNameMax = 200;	// with ".png" and the temporary suffix, under 255
bool npGithubAvatarName(const char* login, char* out, int capacity);
// Reads "YYYY-MM-DDTHH:MM:SSZ"; false for anything else.
bool npGithubParseTime(const char* text, NPgithubTime* time);
// Seconds since 1970 of a UTC time.
double npGithubTimeSeconds(const NPgithubTime* time);

// The steps of a fetch, in the order npGithubUpdate runs them.
// Fetches, parses and unpacks every page: the issues unpacked, or -1 (nothing to build).
int npGithubGetIssues(NPdata* data);
size_t npGithubWriteResponse(char* bytes, size_t size, size_t count, void* target);
void npGithubParseIssue(NPjson* json, NPgithubIssues* issues, int index, NPdata* data);
int npGithubFindUser(NPgithub* github, const char* login);
int npGithubAddUser(NPgithub* github, int index, const NPjsonObject* userObject, NPdata* data);
void npGithubGetLabels(const NPjsonObject* issueObject, NPgithubIssue* issue);
void npGithubGetAvatar(NPgithubUser* user, NPdata* data);
void npGithubIssueNodes(NPgithub* github, int index, NPdata* data);
// Forgets the last fetch: pages, the document and its unpacked tree, the issue records.
void npGithubResetFetch(NPgithub* github);

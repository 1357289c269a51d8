// Reading one issue object into its record, and the users met as openers and assignees.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "web/github.h"
#include "core/data.h"
#include "data/map.h"

int npGithubFindUser(NPgithub* github, const char* login)
{
	if (!login) return -2;
	for (int i = 0; i < github->userCount; i++)
		if (github->users[i].login && strcmp(github->users[i].login, login) == 0) return i;
	return -1;
}

// A heap copy of the text, or null for none; a failed copy is reported by npNewStrcpy.
static char* npGithubCopy(const char* text, NPdata* data)
{
	return text ? npNewStrcpy(text, data) : nullptr;
}

// The texts of a user record, by the key that holds each in a user object; copied in this
// order after the login.
struct NPgithubUserText {
	const char* key;
	char* NPgithubUser::*field;
};

static const NPgithubUserText kNPgithubUserTexts[] = {
	{"avatar_url", &NPgithubUser::avatar_url},
	{"gravatar_id", &NPgithubUser::gravatar_id},
	{"url", &NPgithubUser::url},
	{"html_url", &NPgithubUser::html_url},
	{"followers_url", &NPgithubUser::followers_url},
	{"gists_url", &NPgithubUser::gists_url},
	{"starred_url", &NPgithubUser::starred_url},
	{"subscriptions_url", &NPgithubUser::subscriptions_url},
	{"organizations_url", &NPgithubUser::organizations_url},
	{"repos_url", &NPgithubUser::repos_url},
	{"events_url", &NPgithubUser::events_url},
	{"received_events_url", &NPgithubUser::received_events_url},
	{"type", &NPgithubUser::type},
};

int npGithubAddUser(NPgithub* github, int index, const NPjsonObject* userObject, NPdata* data)
{
	const char* login = npJSONstring(userObject, "login");
	if (!login) return -1;
	if (github->userCount >= kNPgithubMaxUsers) {
		if (!github->usersFullSaid) printf("kNPgithubMaxUsers Exceeded\n");
		github->usersFullSaid = 1;
		return -1;
	}
	NPgithubUser* user = &github->users[github->userCount];
	user->login = npGithubCopy(login, data);
	if (!user->login) return -1;
	github->userCount++;
	user->id = npJSONint(userObject, "id");
	for (const NPgithubUserText& text : kNPgithubUserTexts)
		user->*text.field = npGithubCopy(npJSONstring(userObject, text.key), data);
	user->site_admin = npJSONbool(userObject, "site_admin");
	return github->userCount - 1;
}

// The user of a login, added when new; null without a login.
static NPgithubUser* npGithubUserOf(NPgithub* github, const NPjsonObject* userObject, int index,
	NPdata* data)
{
	const char* login = npJSONstring(userObject, "login");
	if (!login) return nullptr;
	int at = npGithubFindUser(github, login);
	if (at < 0) at = npGithubAddUser(github, index, userObject, data);
	return at >= 0 ? &github->users[at] : nullptr;
}

void npGithubGetLabels(const NPjsonObject* issueObject, NPgithubIssue* issue)
{
	issue->labelCount = 0;
	const NPjsonArray* labels = npJSONarray(issueObject, "labels");
	if (!labels) return;
	for (int i = 0; i < labels->count && issue->labelCount < kNPgithubMaxLabels; i++) {
		const NPjsonValue* element = npJSONelement(labels, i);
		if (!element || element->kind != kNPjsonObject || !element->unpacked) continue;
		const NPjsonObject* label = (const NPjsonObject*)element->unpacked;
		NPgithubLabel* slot = &issue->labels[issue->labelCount++];
		slot->url = npJSONstring(label, "url");
		slot->name = npJSONstring(label, "name");
		slot->color = npJSONstring(label, "color");
	}
}

// The texts of an issue record, by the key that holds each in an issue object.
struct NPgithubIssueText {
	const char* key;
	const char* NPgithubIssue::*field;
};

static const NPgithubIssueText kNPgithubIssueTexts[] = {
	{"url", &NPgithubIssue::url},
	{"labels_url", &NPgithubIssue::labels_url},
	{"comments_url", &NPgithubIssue::comments_url},
	{"html_url", &NPgithubIssue::html_url},
	{"events_url", &NPgithubIssue::events_url},
	{"title", &NPgithubIssue::title},
	{"state", &NPgithubIssue::state},
	{"created_at", &NPgithubIssue::created_at},
	{"updated_at", &NPgithubIssue::updated_at},
	{"closed_at", &NPgithubIssue::closed_at},
	{"body", &NPgithubIssue::body},
};

void npGithubParseIssue(NPjson* json, NPgithubIssues* issues, int index, NPdata* data)
{
	data = npData(data);
	NPgithub* github = &data->io.github;
	if (!json || !issues || index < 0 || index >= kNPgithubMaxIssues) {
		printf("Index : out of domain\n");
		return;
	}
	const NPjsonValue* element = npJSONelement((const NPjsonArray*)json->unpacked, index);
	NPgithubIssue* issue = &issues->issue[index];
	if (!element || element->kind != kNPjsonObject || !element->unpacked) {
		printf("warn 9107 - gitviz element %d is no issue object\n", index);
		return;
	}
	const NPjsonObject* o = (const NPjsonObject*)element->unpacked;
	for (const NPgithubIssueText& text : kNPgithubIssueTexts)
		issue->*text.field = npJSONstring(o, text.key);
	issue->id = npJSONint(o, "id");
	issue->number = npJSONint(o, "number");
	issue->locked = npJSONbool(o, "locked");
	// the assignee first: a new user takes the next user slot in this order
	issue->assignee = npGithubUserOf(github, npJSONobject(o, "assignee"), index, data);
	issue->user = npGithubUserOf(github, npJSONobject(o, "user"), index, data);
	npGithubGetLabels(o, issue);
	issue->createdValid = npGithubParseTime(issue->created_at, &issue->created) ? 1 : 0;
	issue->closedValid = npGithubParseTime(issue->closed_at, &issue->closed) ? 1 : 0;
}

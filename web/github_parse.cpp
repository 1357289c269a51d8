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
	user->avatar_url = npGithubCopy(npJSONstring(userObject, "avatar_url"), data);
	user->gravatar_id = npGithubCopy(npJSONstring(userObject, "gravatar_id"), data);
	user->url = npGithubCopy(npJSONstring(userObject, "url"), data);
	user->html_url = npGithubCopy(npJSONstring(userObject, "html_url"), data);
	user->followers_url = npGithubCopy(npJSONstring(userObject, "followers_url"), data);
	user->gists_url = npGithubCopy(npJSONstring(userObject, "gists_url"), data);
	user->starred_url = npGithubCopy(npJSONstring(userObject, "starred_url"), data);
	user->subscriptions_url = npGithubCopy(npJSONstring(userObject, "subscriptions_url"), data);
	user->organizations_url = npGithubCopy(npJSONstring(userObject, "organizations_url"), data);
	user->repos_url = npGithubCopy(npJSONstring(userObject, "repos_url"), data);
	user->events_url = npGithubCopy(npJSONstring(userObject, "events_url"), data);
	user->received_events_url = npGithubCopy(npJSONstring(userObject, "received_events_url"), data);
	user->type = npGithubCopy(npJSONstring(userObject, "type"), data);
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
	issue->url = npJSONstring(o, "url");
	issue->labels_url = npJSONstring(o, "labels_url");
	issue->comments_url = npJSONstring(o, "comments_url");
	issue->html_url = npJSONstring(o, "html_url");
	issue->events_url = npJSONstring(o, "events_url");
	issue->id = npJSONint(o, "id");
	issue->number = npJSONint(o, "number");
	issue->title = npJSONstring(o, "title");
	issue->assignee = npGithubUserOf(github, npJSONobject(o, "assignee"), index, data);
	issue->user = npGithubUserOf(github, npJSONobject(o, "user"), index, data);
	npGithubGetLabels(o, issue);
	issue->state = npJSONstring(o, "state");
	issue->locked = npJSONbool(o, "locked");
	issue->created_at = npJSONstring(o, "created_at");
	issue->updated_at = npJSONstring(o, "updated_at");
	issue->closed_at = npJSONstring(o, "closed_at");
	issue->body = npJSONstring(o, "body");
	issue->createdValid = npGithubParseTime(issue->created_at, &issue->created) ? 1 : 0;
	issue->closedValid = npGithubParseTime(issue->closed_at, &issue->closed) ? 1 : 0;
}

// The pins of one issue: a cube whose height is its age (red open, blue closed), a white cube
// for the opener, a sphere for the assignee and a torus for the title, carrying one pin per
// label. Every text becomes a tag of the issue's number, and the pins show them.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include "web/github.h"
#include "core/data.h"
#include "scene/tag.h"
#include "scene/tag.h"
#include "render/texture.h"

// Adds a tag of the issue; false when it could not be kept.
static bool npGithubAddTag(int recordId, int tableId, const char* text, NPdata* data)
{
	NPtagRecord* tag = npNewTag(data);
	if (!tag) return false;
	tag->record_id = recordId;
	tag->table_id = tableId;
	// Null text gives an empty title and long text is cut to fit. The length is taken after the
	// cut and includes the terminator, so "bug" has length 4.
	snprintf(tag->title, sizeof(tag->title), "%s", text ? text : "");
	tag->titleLength = (int32_t)strlen(tag->title) + 1;
	return npTagAdd(tag, data);	// a tag it cannot keep is freed
}

// Callers set the pin's record and table ids before this call when the label should show one of
// the issue's tags. An existing tag is reused.
static void npGithubLabelNode(NPnode* node, NPdata* data)
{
	if (!node->tag) node->tag = npNewNodeTag(data);
	npSetNodeTag(node, data);
}

static void npGithubSetColor(NPnode* node, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
	node->color = {r, g, b, a};
}

struct NPgithubLabelStyle {
	const char* name;
	int colorIndex;	// -1: unchanged
	NPubyteRGBA color;
	int tableId;
};
// Names are compared exactly with the repository's label names, so "bug" matches and "Bug" does
// not. The titles shown come from the tags and may be spelled differently, as in "1st Priority".
static const NPgithubLabelStyle kNPgithubLabelStyles[] = {
	{"enhancement", 2, {0, 255, 0, 220}, kNPgithubTableEnhancement},
	{"bug", -1, {255, 0, 0, 220}, kNPgithubTableBug},
	{"1st priority", 1, {255, 0, 0, 220}, kNPgithubTablePriority1},
	{"2nd priority", 17, {255, 100, 0, 220}, kNPgithubTablePriority2},
	{"3rd priority", 4, {255, 255, 0, 220}, kNPgithubTablePriority3},
	{"help wanted", 9, {0, 153, 0, 1}, kNPgithubTableHelpWanted},
	{"question", 5, {152, 0, 255, 0}, kNPgithubTableQuestion},
	{"wontfix", -1, {18, 51, 51, 100}, kNPgithubTableWontfix}};

static void npGithubLabelPin(NPnode* title, const NPgithubLabel* label, int number, NPdata* data)
{
	NPnode* pin = npNodeNew(data, title, kNPnodePin);
	if (!pin) return;
	for (const NPgithubLabelStyle& style : kNPgithubLabelStyles) {
		// A label without a name or with an unlisted one still gets a pin, but keeps its default
		// colour and ids.
		if (!label->name || strcmp(label->name, style.name) != 0) continue;
		if (style.colorIndex >= 0) pin->color_index = style.colorIndex;
		pin->color = style.color;
		pin->table_id = style.tableId;
		pin->record_id = number;
		break;
	}
	npGithubLabelNode(pin, data);
}

// The avatar as a texture, loaded once per user.
static void npGithubAvatarTexture(NPgithubUser* user, NPnode* pin, NPdata* data)
{
	if (!user || !pin) return;
	// The texture id is stored in the user record, so someone who opened ten issues has the image
	// loaded once. An id of 0 is not remembered as a failure: the next pin tries again.
	if (user->textureId == 0 && user->avatarFile) user->textureId = npLoadImage(data, user->avatarFile);
	if (user->textureId != 0) pin->texture_id = user->textureId;
}

void npGithubIssueNodes(NPgithub* github, int index, NPdata* data)
{
	data = npData(data);
	// The second limit matters after a short fetch, since records past issueCount are blank.
	if (!github->issues || index < 0 || index >= kNPgithubMaxIssues
		|| index >= github->issues->issueCount) {
		printf("\nissue index : out of domain");
		return;
	}
	NPgithubIssue* issue = &github->issues->issue[index];
	int number = issue->number;
	// Only a warning: the pins are still made, and the root keeps its default height.
	if (issue->created_at && !issue->createdValid)
		printf("warn 9112 - gitviz issue %d: unreadable date \"%.30s\"\n", number, issue->created_at);

	// The null parent makes this pin the root of a new tree. The pins below hang from it, so
	// nothing else is built if it fails.
	NPnode* root = npNodeNew(data, nullptr, kNPnodePin);
	issue->node = root;
	if (!root) {
		npPostMsgf(data, kNPmsgErr, "err 9114 - gitviz made no pins for issue %d", number);
		return;
	}
	root->geometry = kNPgeoCube;
	char text[kNPtagTitleMax + 1];
	text[0] = '\0';
	double now = (double)time(nullptr);
	const char* created = issue->created_at ? issue->created_at : "";
	// A state that is neither open nor closed leaves the text empty and the root's colour and
	// height unchanged.
	if (issue->state && strcmp(issue->state, "open") == 0) {
		snprintf(text, sizeof(text), "Creation Date : %s", created);
		root->color_index = 1;
		// The root's own alpha is passed back in, so only the colour changes.
		npGithubSetColor(root, 255, 0, 0, root->color.a);
		// An open issue's age runs to the present, so a later fetch builds it taller. One opened
		// 50,000,000 seconds ago, about 579 days, gets a height of 5.
		if (issue->createdValid)
			root->scale.z = (float)((now - npGithubTimeSeconds(&issue->created)) / kNPgithubAgeUnit);
	} else if (issue->state && strcmp(issue->state, "closed") == 0) {
		snprintf(text, sizeof(text), "Creation Date : %s || Closed Date : %s", created,
			issue->closed_at ? issue->closed_at : "");
		root->color_index = 3;
		npGithubSetColor(root, 0, 0, 255, root->color.a);
		// A closed issue has a fixed height, the time it stayed open: 2,500,000 seconds gives
		// 0.25. Both dates must be readable, otherwise the default height stays.
		if (!issue->closedValid) printf("\nIssue has not been closed");
		else if (issue->createdValid)
			root->scale.z = (float)((npGithubTimeSeconds(&issue->closed)
				- npGithubTimeSeconds(&issue->created)) / kNPgithubAgeUnit);
	}
	// The tag is added before the root is labelled, so the text exists when the label is set from
	// the root's ids.
	npGithubAddTag(number, kNPgithubTableDate, text, data);
	root->record_id = number;
	root->table_id = kNPgithubTableDate;
	npGithubLabelNode(root, data);

	npGithubAddTag(number, kNPgithubTableTitle, issue->title, data);
	// These tags are added whether or not the issue has the label, and before the label pins that
	// carry the same ids are made.
	npGithubAddTag(number, kNPgithubTableEnhancement, "enhancement", data);
	npGithubAddTag(number, kNPgithubTableBug, "bug", data);
	if (issue->user && issue->user->login) {
		snprintf(text, sizeof(text), "Opened By : %s", issue->user->login);
		npGithubAddTag(number, kNPgithubTableOpener, text, data);
	}
	npGithubAddTag(number, kNPgithubTablePriority1, "1st Priority", data);
	npGithubAddTag(number, kNPgithubTablePriority2, "2nd Priority", data);
	// the root shows the date but carries the title's pair, which browsing and tables read
	root->table_id = kNPgithubTableTitle;

	NPnode* opener = npNodeNew(data, root, kNPnodePin);
	if (opener) {
		npGithubSetColor(opener, 255, 255, 255, 220);
		opener->geometry = kNPgeoCube;
		opener->color_index = 19;
		opener->record_id = number;
		opener->table_id = kNPgithubTableOpener;
		npGithubLabelNode(opener, data);
		// Half height for every opener; only the root's height carries a time.
		opener->scale.z = 0.5f;
	}

	NPnode* assigned = npNodeNew(data, root, kNPnodePin);
	if (assigned) {
		assigned->translate.x -= 100.0f;
		assigned->geometry = kNPgeoSphere;
		assigned->color_index = 19;
		npGithubSetColor(assigned, 255, 255, 255, 220);
		// A wire sphere stands for an issue that nobody is assigned to. It gets no tag, ids or
		// label.
		if (!issue->assignee || !issue->assignee->login) {
			assigned->geometry = kNPgeoSphereWire;
		} else {
			snprintf(text, sizeof(text), "Assigned To : %s", issue->assignee->login);
			npGithubAddTag(number, kNPgithubTableAssignee, text, data);
			assigned->record_id = number;
			assigned->table_id = kNPgithubTableAssignee;
			npGithubLabelNode(assigned, data);
		}
	}

	NPnode* title = npNodeNew(data, root, kNPnodePin);
	if (title) {
		title->translate.x -= 20.0f;
		title->record_id = number;
		title->table_id = kNPgithubTableTitle;
		npGithubLabelNode(title, data);
		// The shape is set after the label, so the tag's offset is updated again for the torus.
		title->geometry = kNPgeoTorus;
		npUpdateTagOffset(title);
		// labelCount must not exceed kNPgithubMaxLabels, the size of the array read here.
		for (int i = 0; i < issue->labelCount; i++)
			npGithubLabelPin(title, &issue->labels[i], number, data);
	}

	// The pins stay without an opener record, but the return skips both avatars, the assignee's
	// included.
	if (!issue->user) {
		printf("user is null : %d\n", index);
		printf("title is %s\n", issue->title ? issue->title : "(null)");
		return;
	}
	// Either pin may be null if its creation failed, and the assignee may be null too; the helper
	// then does nothing. When one person is both, the second call reuses the texture.
	npGithubAvatarTexture(issue->user, opener, data);
	npGithubAvatarTexture(issue->assignee, assigned, data);
}

// Making a node current: the map remembers the last camera, grid, pin and HUD item chosen
// and the root tree the current node belongs to. Also the description line of a node and
// the completion of a navigation step.
#include <stdio.h>
#include "scene/node.h"
#include "scene/select.h"
#include "scene/tag.h"
#include "core/data.h"

void npSelectNode(NPnode* node, NPdata* data)
{
	data = npData(data);
	NPmap* map = &data->map;
	if (!node) node = map->currentCam;
	if (!node) {
		npPostMsg(data, "Err 6841 - currentCam is NULL", kNPmsgErr);
		return;
	}
	if (map->currentNode != map->previousNode) map->previousNode = map->currentNode;
	int rootIndex = npNodeRootIndex(node, data);
	switch (node->type) {
	case kNPnodeCamera:
		map->currentCam = node;
		map->currentNode = node;
		break;
	case kNPnodePin:
	case kNPnodeLink:
		map->currentPin = node;
		map->currentNode = node;
		map->currentPinRootIndex = rootIndex;
		break;
	case kNPnodeGrid:
		map->currentGrid = node;
		map->currentNode = node;
		break;
	case kNPnodeHUD:
		map->currentHud = node;
		return;
	default:
		npPostMsg(data, "Err 6842 - node type unknown", kNPmsgErr);
		return;
	}
	map->nodeRootIndex = rootIndex;
}

// The shown part of a label: the link text of an "<a href" title, else the whole title.
static void npTagShown(const NPtag* tag, const char** text, int* length)
{
	*text = "";
	*length = 0;
	if (!tag) return;
	int start = tag->shownLength < tag->titleLength ? tag->linkTextStart : 0;
	if (start < 0 || start > kNPtagTitleMax) start = 0;
	*text = tag->title + start;
	*length = tag->shownLength;
	if (*length < 0 || start + *length > kNPtagTitleMax) *length = 0;
}

void npNodeDescribe(NPdata* data, NPnode* node)
{
	data = npData(data);
	if (!node) return;
	int children = npNodeChildCount(node);
	bool root = node->branch_level == 0 && !node->parent;
	const char* role = node->type == kNPnodeLink ? "edge   "
		: root ? (children ? "root   " : "solo   ")
		: (children ? "branch " : "leaf   ");
	const char* type = node->type == kNPnodeCamera ? " cam "
		: node->type == kNPnodeGrid ? " grid"
		: node->type == kNPnodePin ? " pin "
		: node->type == kNPnodeLink ? " link" : "";
	char words[16];
	snprintf(words, sizeof(words), "%s%s", role, type);
	if (node->record_id) {
		const char* shown;
		int length;
		npTagShown(node->tag, &shown, &length);
		npPostMsgf(data, kNPmsgStatus, "%s level: %-3d id: %-6d rec: %-6d tag: %.*s", words,
			node->branch_level + 1, node->id, node->record_id, length, shown);
	} else {
		npPostMsgf(data, kNPmsgStatus, "%s level: %-3d id: %-6d", words, node->branch_level + 1,
			node->id);
	}
}

void npSelectReach(NPdata* data, NPnode* node, NPnode* described)
{
	data = npData(data);
	if (!node) return;
	npSelectNode(node, data);
	npOrbitTarget(data);
	npNodeDescribe(data, described ? described : node);
}

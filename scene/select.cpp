// Making a node current: the map remembers the last camera, grid, pin and HUD item chosen
// and the root tree the current node belongs to.
#include "scene/node.h"
#include "core/data.h"

void npSelectNode(NPnode* node, NPdata* data)
{
	data = npData(data);
	NPmap* map = &data->map;
	if (!node) node = map->currentCam;
	if (!node) {
		npPostMsg(data, "Err 6841 - currentCam is NULL", 1);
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
		npPostMsg(data, "Err 6842 - node type unknown", 1);
		return;
	}
	map->nodeRootIndex = rootIndex;
}

// Nodes made in two steps: prepared on a loader's crew, numbered and placed in the id
// table on the loading thread (see node_prepare.h).
#include <stdio.h>
#include "scene/node.h"
#include "scene/node_prepare.h"
#include "scene/node_pool.h"
#include "scene/tag.h"
#include "core/data.h"

NPnode* npNodePrepare(int type)
{
	NPnode* node = (NPnode*)npPoolAlloc(kNPpoolNode);
	if (!node) return nullptr;
	npNodeDefaults(node);
	node->type = type;
	// a root's place: the row's own fields replace it, and the frame sets `world`
	npNodeTypeSetUp(node, nullptr, 1);
	npUpdateTagOffset(node);
	node->tag = npNewNodeTag(nullptr);
	return node;
}

// Every type record starts with the id of its node.
static void npNodeRecordId(NPnode* node)
{
	if (!node->data) return;
	switch (node->type) {
	case kNPnodeCamera: ((NPcamera*)node->data)->id = node->id; break;
	case kNPnodeType2: ((NPtype2*)node->data)->id = node->id; break;
	case kNPnodeType3: ((NPtype3*)node->data)->id = node->id; break;
	case kNPnodeType4: ((NPtype4*)node->data)->id = node->id; break;
	case kNPnodePin: break;	// pins share one read-only record of defaults
	case kNPnodeGrid: ((NPgrid*)node->data)->id = node->id; break;
	default: break;
	}
}

NPnode* npNodeNewPrepared(NPdata* data, NPnode* parent, NPnode* node, int what)
{
	data = npData(data);
	NPmap* map = &data->map;
	int id = npNodeTakeId(data, parent);
	if (id == 0) return nullptr;
	node->id = id;
	int n = npNodeAttachPlace(data, node, parent);
	if ((what & kNPpreparedPlace) && node->type == kNPnodePin) {
		npPlacePin(node, parent, parent ? n : n - 5);
		npUpdateTagOffset(node);
		node->world = {node->translate.x, node->translate.y, node->translate.z + 5.0f};
	}
	npNodeRecordId(node);
	__atomic_store_n(&map->nodeID[id], node, __ATOMIC_RELEASE);
	// what npNodeNewUnlisted labels a node with before its row is in
	if (what & kNPpreparedLabelId) npTagLabelId(node->tag, id);
	return node;
}

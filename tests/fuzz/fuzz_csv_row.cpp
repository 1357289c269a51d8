// libFuzzer target: the node table chunk reader and the linking pass after it, over
// arbitrary bytes. One scene, built as the program starts, serves every input: after each,
// every node the input made is deleted and the program's own nodes get back the fields
// they had, so whatever an input does to the scene it does alone and a crash reproduces
// from its file.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>
#include "core/data.h"
#include "data/csv_node_table.h"
#include "scene/node_id_map.h"

struct NPfuzzScene {
	NPdata* data = nullptr;
	int lastId = 0;	// the program's own nodes have ids 1 .. lastId
	std::vector<NPnode> nodes;	// their fields as built, by id
	NPmap map;
};

static NPfuzzScene sScene;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
	// the reader's console lines would drown the fuzzer; its own report goes to stderr
	if (!freopen("/dev/null", "w", stdout)) return 0;
	NPdata* data = npInitData(0, nullptr);
	npPostInit(data);
	data->ctrl.startup = 0;
	sScene.data = data;
	sScene.lastId = npNodeIdLast();
	sScene.nodes.resize((size_t)sScene.lastId + 1);
	for (int id = 1; id <= sScene.lastId; id++)
		if (data->map.nodeID[id]) sScene.nodes[(size_t)id] = *data->map.nodeID[id];
	sScene.map = data->map;
	return 0;
}

// Deletes what the input made and gives the program's nodes back their fields.
static void npFuzzSceneReset(NPdata* data)
{
	NPmap* map = &data->map;
	const int lastId = sScene.lastId;
	// what the next frame would do with the load: its rows for live nodes, and the nodes
	// removed off the main thread
	npMapApplyStaged(data);
	npNodeFreeRetired(data);
	data->io.warnLimitCount = 0;
	// new nodes hang under the program's roots (cameras, grids, rows waiting for their
	// parent), as roots of their own, or nowhere yet
	for (int id = 1; id <= lastId; id++) {
		NPnode* node = map->nodeID[id];
		for (int k = node ? npNodeChildCount(node) - 1 : -1; k >= 0; k--) {
			NPnode* child = npNodeChild(node, k);
			if (child && child->id > lastId) npNodeRemove(1, child, data);
		}
	}
	while (map->nodeRootCount > kNPnodeRootUser) {
		map->nodeRootIndex = map->nodeRootCount - 1;
		npNodeRemove(1, map->nodeRoot[map->nodeRootCount - 1], data);
	}
	for (int id = lastId + 1, last = npNodeIdLast(); id <= last && id < kNPnodeMax; id++)
		if (map->nodeID[id]) npNodeRemove(1, map->nodeID[id], data);
	npNodeFreeRetired(data);
	for (int id = 1; id <= lastId; id++) {
		NPnode* node = map->nodeID[id];
		if (!node) continue;
		// the fields, not the links: the children are the ones it had, perhaps in segments
		// grown meanwhile, and what the node owns stays its own
		NPnode now = *node;
		*node = sScene.nodes[(size_t)id];
		node->parent = now.parent;
		node->child_count = now.child_count;
		node->childTable = now.childTable;
		node->tag = now.tag;
		node->data = now.data;
	}
	npNodeIdReset(lastId);
	map->nodeRootIndex = sScene.map.nodeRootIndex;
	map->previousNode = sScene.map.previousNode;
	map->currentNode = sScene.map.currentNode;
	map->currentCam = sScene.map.currentCam;
	map->currentGrid = sScene.map.currentGrid;
	map->currentPin = sScene.map.currentPin;
	map->currentPinRootIndex = sScene.map.currentPinRootIndex;
	map->currentHud = sScene.map.currentHud;
	map->selectAll = sScene.map.selectAll;
	map->loadSelectId = 0;
	npMsgDrain(data);
	if (map->nodeCount != sScene.map.nodeCount) abort();	// a node the reset missed
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
	NPdata* data = sScene.data;
	if (!data) return 0;
	// an exact-size copy: any read past the chunk's end is an overflow the sanitizer sees
	char* text = (char*)malloc(size ? size : 1);
	if (!text) return 0;
	if (size) memcpy(text, bytes, size);
	npMapSortReset(data);
	npLoadMapFile(text, (int64_t)size, data);
	npMapSortLink(data);
	free(text);
	npFuzzSceneReset(data);
	return 0;
}

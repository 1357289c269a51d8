// libFuzzer target: the node table chunk reader and the linking pass after it, over
// arbitrary bytes. One data record serves every run; each run's nodes are taken out and
// freed again, and the id counter rewound, so nothing accumulates between runs.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "core/data.h"
#include "data/csv_node_table.h"
#include "scene/node_id_map.h"

static NPdata* sData = nullptr;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
	// the reader's console lines would drown the fuzzer; its own report goes to stderr
	if (!freopen("/dev/null", "w", stdout)) return 0;
	sData = npInitData(0, nullptr);
	npPostInit(sData);
	sData->ctrl.startup = 0;
	return 0;
}

struct NPfuzzSaved {
	int lastId;
	int rootCount;
	int rootIndex;
	int nodeCount;
	NPnode* previous;
	NPnode* current;
	NPnode* cam;
	NPnode* grid;
	NPnode* pin;
	NPnode* hud;
};

static void npFuzzUndo(NPdata* data, const NPfuzzSaved& s)
{
	NPmap* map = &data->map;
	npNodeFreeRetired(data);
	int newest = npNodeIdLast();
	if (newest > kNPnodeMax - 1) newest = kNPnodeMax - 1;
	// the nodes that were there before may list new children or links ending on them
	for (int id = 1; id <= s.lastId && id < kNPnodeMax; id++) {
		NPnode* old = map->nodeID[id];
		if (!old) continue;
		for (int i = npNodeChildCount(old) - 1; i >= 0; i--) {
			NPnode* child = npNodeChild(old, i);
			if (child && child->id > s.lastId) npNodeChildTakeOut(old, child);
		}
	}
	for (int i = s.rootCount; i < map->nodeRootCount; i++) map->nodeRoot[i] = nullptr;
	map->nodeRootCount = s.rootCount;
	for (int id = s.lastId + 1; id <= newest; id++) {
		NPnode* node = map->nodeID[id];
		if (!node) continue;
		map->nodeID[id] = nullptr;
		npNodeFreeRecord(node);
	}
	map->nodeCount = s.nodeCount;
	map->nodeRootIndex = s.rootIndex;
	map->previousNode = s.previous;
	map->currentNode = s.current;
	map->currentCam = s.cam;
	map->currentGrid = s.grid;
	map->currentPin = s.pin;
	map->currentHud = s.hud;
	data->io.mouse.linkA = nullptr;
	npNodeIdReset(s.lastId);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
	NPdata* data = sData;
	NPmap* map = &data->map;
	NPfuzzSaved saved = {npNodeIdLast(), map->nodeRootCount, map->nodeRootIndex, map->nodeCount,
		map->previousNode, map->currentNode, map->currentCam, map->currentGrid, map->currentPin,
		map->currentHud};
	// an exact-size copy: any read past the chunk's end is an overflow the sanitizer sees
	char* text = (char*)malloc(size ? size : 1);
	if (!text) return 0;
	if (size) memcpy(text, bytes, size);
	npMapSortReset(data);
	npLoadMapFile(text, (int64_t)size, data);
	npMapSortLink(data);
	free(text);
	npFuzzUndo(data, saved);
	data->io.message.queIndex = 0;
	return 0;
}

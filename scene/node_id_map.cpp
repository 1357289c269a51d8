// Load linking: the table of nodes by loaded id, the queue of orphans and links that wait
// for rows further down the table, and its resolution after the last row.
// Loaders run on their own thread while the main thread draws, so every node made here is
// kept out of the trees until its row is filled (see npMapNodePublish), and a row for a node
// already in use is read into a copy that the frame applies (npMapApplyStaged).
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unordered_set>
#include "scene/node_id_map.h"
#include "scene/node.h"
#include "core/data.h"
#include "core/os/os.h"

// A row for a node that is already in use: the row is read into `copy`, and the frame
// moves the table's fields onto `target`.
struct NPmapStaged {
	NPnode* target;
	NPnode copy;
	NPmapStaged* next;
};

// The node npMapNodeAdd made on this thread and nobody has listed yet. One per thread:
// a file load and a database load may run at the same time on different threads.
static thread_local NPnode* sPendingNode = nullptr;
// The copies this thread's load filled, in table order. The reader may look at a row's node
// after publishing it, so the copies go to the main thread only once the load is linked.
static thread_local NPmapStaged* sStageFirst = nullptr;
static thread_local NPmapStaged* sStageLast = nullptr;

static void npMapPublishPending(NPdata* data)
{
	NPnode* node = sPendingNode;
	sPendingNode = nullptr;
	if (node) npNodeList(data, node);
}

static void npMapHandOverStaged(NPdata* data)
{
	NPmapStaged* stage = sStageFirst;
	sStageFirst = sStageLast = nullptr;
	while (stage) {
		NPmapStaged* next = stage->next;
		NPmapStaged* head = __atomic_load_n(&data->map.staged, __ATOMIC_RELAXED);
		do {
			stage->next = head;
		} while (!__atomic_compare_exchange_n(&data->map.staged, &head, stage, true,
			__ATOMIC_RELEASE, __ATOMIC_RELAXED));
		stage = next;
	}
}

void npMapNodePublish(NPdata* data, NPnode* node)
{
	if (!node || node != sPendingNode) return;
	npMapPublishPending(npData(data));
}

// On the main thread a row may write the node directly; elsewhere it gets a copy.
static NPnode* npMapStage(NPnode* target)
{
	if (!target || nposIsMainThread()) return target;
	NPmapStaged* stage = (NPmapStaged*)malloc(sizeof(NPmapStaged));
	if (!stage) return nullptr;
	stage->target = target;
	// only what the main thread never changes is taken from the node: reading the rest
	// would race with the frame that moves it
	npNodeDefaults(&stage->copy);
	stage->copy.id = target->id;
	stage->copy.type = target->type;
	stage->copy.parent = target->parent;
	stage->copy.branch_level = target->branch_level;
	stage->next = nullptr;
	if (sStageLast) sStageLast->next = stage;
	else sStageFirst = stage;
	sStageLast = stage;
	return &stage->copy;
}

// The fields a node table carries, apart from the identifiers and the tree links, which
// the load itself settles: everything from `freeze` up to `size`.
static void npMapApplyOne(NPnode* target, const NPnode* from)
{
	size_t start = offsetof(NPnode, freeze);
	size_t end = offsetof(NPnode, size);
	memcpy((char*)target + start, (const char*)from + start, end - start);
}

void npMapApplyStaged(NPdata* data)
{
	data = npData(data);
	int selectId = __atomic_exchange_n(&data->map.loadSelectId, 0, __ATOMIC_ACQUIRE);
	NPmapStaged* list = __atomic_exchange_n(&data->map.staged, (NPmapStaged*)nullptr,
		__ATOMIC_ACQUIRE);
	// the stack holds the newest row first; rows apply in table order
	NPmapStaged* ordered = nullptr;
	while (list) {
		NPmapStaged* next = list->next;
		list->next = ordered;
		ordered = list;
		list = next;
	}
	while (ordered) {
		NPmapStaged* next = ordered->next;
		NPnode* target = ordered->target;
		int id = ordered->copy.id;
		// a child camera the user deleted since the row was read is gone from the id table
		if (id > 0 && id < kNPnodeMax && data->map.nodeID[id] == target)
			npMapApplyOne(target, &ordered->copy);
		free(ordered);
		ordered = next;
	}
	if (selectId > 0 && selectId < kNPnodeMax && data->map.nodeID[selectId])
		npSelectNode(data->map.nodeID[selectId], data);
}

void npMapStagedFree(NPdata* data)
{
	data = npData(data);
	NPmapStaged* list = __atomic_exchange_n(&data->map.staged, (NPmapStaged*)nullptr,
		__ATOMIC_ACQUIRE);
	while (list) {
		NPmapStaged* next = list->next;
		free(list);
		list = next;
	}
}

void npMapSortReset(NPdata* data)
{
	data = npData(data);
	NPmap* map = &data->map;
	npMapPublishPending(data);
	npMapHandOverStaged(data);
	memset(map->sortID, 0, sizeof(NPnode*) * kNPnodeMax);
	memset(map->orphanID, 0, sizeof(int32_t) * kNPnodeMax);
	memset(map->parentID, 0, sizeof(int32_t) * kNPnodeMax);
	map->orphanCount = 0;
	map->loadRowCount = 0;
}

static NPnode* npMapParentLookup(NPdata* data, int parent_id)
{
	NPnode* nullRoot = data->map.nodeRoot[kNPnodeRootNull];
	if (parent_id > kNPnodeMax - 1 || parent_id < 0) {
		printf("err 4834 - id: %d out of range, npMapSortAdd()\n", parent_id);
		return nullRoot;
	}
	NPnode* parent = data->map.sortID[parent_id];
	return parent ? parent : nullRoot;
}

// A new node for a row; it becomes reachable when the row is published.
static NPnode* npMapNewNode(NPdata* data, NPnode* parent, int type)
{
	NPnode* node = npNodeNewUnlisted(data, parent, type);
	sPendingNode = node;
	return node;
}

NPnode* npMapNodeAdd(NPdata* data, int branch_level, int id, int type, int parent_id, int version)
{
	data = npData(data);
	NPmap* map = &data->map;
	npMapPublishPending(data);	// the previous row is complete once the next one starts
	if (__atomic_load_n(&map->nodeCount, __ATOMIC_RELAXED) >= kNPnodeMax) return nullptr;

	NPnode* node = nullptr;
	if (branch_level <= 0) {
		bool reused = false;
		switch (type) {
		case kNPnodeNull:
			if (id == 1) {
				node = map->nodeRoot[kNPnodeRootNull];
				reused = true;
			} else {
				node = npMapNewNode(data, nullptr, kNPnodeNull);
			}
			break;
		case kNPnodeCamera:
			node = map->nodeRoot[kNPnodeRootCamera];
			reused = true;
			break;
		case kNPnodePin:
			node = npMapNewNode(data, nullptr, kNPnodePin);
			// the first table format saved a root pin and its first child as one unit
			if (node && version == '0') npNodeNew(data, node, kNPnodePin);
			break;
		case kNPnodeGrid:
			node = map->nodeRoot[kNPnodeRootGrid];
			reused = true;
			break;
		default:
			printf("err 4840 - id: %d type: %d unknown\n", id, type);
			return nullptr;
		}
		npMapSortAdd(node, data, id, parent_id);
		return reused ? npMapStage(node) : node;
	}

	NPnode* parent = npMapParentLookup(data, parent_id);
	bool reused = false;
	if (branch_level == 1) {
		if (type == kNPnodeCamera) {
			NPnode* camRoot = map->nodeRoot[kNPnodeRootCamera];
			if (id >= 3 && id <= 6 && id - 3 < npNodeChildCount(camRoot))
				node = npNodeChild(camRoot, id - 3);
			reused = node != nullptr;
			if (!node) node = npMapNewNode(data, camRoot, kNPnodeCamera);
		} else if (type == kNPnodePin && version == '0') {
			if (npNodeChildCount(parent) > 0) node = npNodeChild(parent, 0);
			reused = node != nullptr;
			if (!node) node = npMapNewNode(data, parent, kNPnodePin);
		} else if (type == kNPnodeGrid && version == '0') {
			node = npMapNewNode(data, map->nodeRoot[kNPnodeRootGrid], kNPnodeGrid);
		} else {
			node = npMapNewNode(data, parent, type);
		}
	} else {
		node = npMapNewNode(data, parent, type);
	}
	npMapSortAdd(node, data, id, parent_id);
	return reused ? npMapStage(node) : node;
}

void npMapSortAdd(NPnode* node, NPdata* data, int id, int parent_id)
{
	if (!node) return;
	data = npData(data);
	NPmap* map = &data->map;
	if (id < 1 || id > kNPnodeMax - 1) {
		printf("err 4833 - id: %d out of range, npMapSortAdd()\n", id);
		return;
	}
	if (map->sortID[id]) printf("warning 4834 - id: %d previously used in table, overwriting\n", id);
	map->sortID[id] = node;

	bool link = node->type == kNPnodeLink;
	if (node->parent != map->nodeRoot[kNPnodeRootNull] && !link) return;
	if (map->orphanCount < kNPnodeMax - 1) {
		if (map->orphanCount < 5) {
			if (link) printf("link id: %d   parent_id: %d\n", id, parent_id);
			else printf("orphan node id: %d   parent_id: %d\n", id, parent_id);
		}
		map->orphanID[map->orphanCount] = id;
		map->parentID[map->orphanCount] = parent_id;
		map->orphanCount++;
	} else {
		printf("err 4835 - kNPnodeMax node limit exceeded\n");
	}
}

// --- resolution ---------------------------------------------------------------------
// Deleting a node deletes its subtree and the links that end on it, but `sortID` still
// names those nodes by their loaded ids. Every node a deletion takes away is remembered,
// so later queue entries treat it as absent instead of touching freed memory.
struct NPmapGone {
	std::unordered_set<NPnode*> nodes;
	NPnode** stack = nullptr;
	int capacity = 0;
};

static void npMapGoneCollect(NPmapGone* gone, NPnode* top)
{
	int count = 0;
	if (gone->capacity == 0) {
		gone->capacity = 256;
		gone->stack = (NPnode**)malloc(sizeof(NPnode*) * gone->capacity);
		if (!gone->stack) {
			gone->capacity = 0;
			return;
		}
	}
	gone->stack[count++] = top;
	while (count > 0) {
		NPnode* node = gone->stack[--count];
		if (!gone->nodes.insert(node).second) continue;
		if (node->type == kNPnodeLink) continue;	// a link's far end outlives it
		int children = npNodeChildCount(node);
		for (int i = 0; i < children; i++) {
			NPnode* child = npNodeChild(node, i);
			if (!child) continue;
			if (count == gone->capacity) {
				NPnode** grown =
					(NPnode**)realloc(gone->stack, sizeof(NPnode*) * gone->capacity * 2);
				if (!grown) return;
				gone->stack = grown;
				gone->capacity *= 2;
			}
			gone->stack[count++] = child;
		}
	}
}

static NPnode* npMapSorted(NPdata* data, NPmapGone* gone, int id)
{
	if (id < 1 || id > kNPnodeMax - 1) return nullptr;
	NPnode* node = data->map.sortID[id];
	if (node && !gone->nodes.empty() && gone->nodes.count(node)) return nullptr;
	return node;
}

static void npMapDelete(NPdata* data, NPmapGone* gone, NPnode* node, int id)
{
	npMapGoneCollect(gone, node);
	npNodeDelete(data, node);
	data->map.sortID[id] = nullptr;
}

void npMapSortLink(NPdata* data)
{
	data = npData(data);
	NPmap* map = &data->map;
	NPnode* nullRoot = map->nodeRoot[kNPnodeRootNull];
	npMapPublishPending(data);
	npMapHandOverStaged(data);
	NPmapGone gone;

	for (int i = 0; i < map->orphanCount; i++) {
		bool report = i <= 5;
		int id = map->orphanID[i];
		int parentId = map->parentID[i];
		NPnode* node = npMapSorted(data, &gone, id);
		if (!node) continue;	// taken away with an earlier entry's subtree
		NPnode* parent = npMapSorted(data, &gone, parentId);
		if (!parent) {
			npMapDelete(data, &gone, node, id);
			if (report)
				npPostMsgf(data, 2, "warn 4836 - orphan id: %d  missing parent_id: %d", id, parentId);
			continue;
		}

		if (node->type == kNPnodeLink) {
			// a duplicated id queues the node that won the id twice; a link that already
			// found its far end has nothing left to look up
			if (node->child_index == 0 && npNodeChild(node, 0)) continue;
			int farId = node->child_index;
			node->child_index = 0;
			NPnode* farEnd = npMapSorted(data, &gone, farId);
			if (!farEnd) {
				npMapDelete(data, &gone, node, id);
				if (report)
					npPostMsgf(data, 2, "warn 4837 - link id: %d  missing child_id: %d", id, farId);
				continue;
			}
			npNodeChildSet(node, 0, farEnd);
			// the link is still out of every list while its parent is root 0; it is moved
			// first and attached last, so it becomes reachable with both ends in place
			if (farEnd->child_count >= kNPnodeChildMax) {
				npNodeAttach(farEnd, node, data);	// refuses with its warning
				npMapDelete(data, &gone, node, id);
				if (report) npPostMsgf(data, 2, "warn 4838 - cant attach link id: %d", id);
				continue;
			}
			bool move = node->parent != parent;
			if (move && (parent == nullRoot || parent == node)) {
				npMapDelete(data, &gone, node, id);
				if (report)
					npPostMsgf(data, 2, "warn 4839 - del orphan id: %d   parent_id: %d", id, parentId);
				continue;
			}
			if (move) {
				npNodeReparent(data, node, parent);
				if (report)
					npPostMsgf(data, 2, "orphan id: %d attached to parent_id: %d", id, parentId);
			}
			if (!npNodeAttach(farEnd, node, data)) {
				npMapDelete(data, &gone, node, id);
				if (report) npPostMsgf(data, 2, "warn 4838 - cant attach link id: %d", id);
			}
			continue;
		}

		if (node->parent == parent && parent != nullRoot) continue;	// already resolved
		// a parent inside the node's own subtree (a row that is its own ancestor) would
		// close a loop that no root reaches
		if (parent == nullRoot || npNodeInSubtree(node, parent)) {
			npMapDelete(data, &gone, node, id);
			if (report)
				npPostMsgf(data, 2, "warn 4839 - del orphan id: %d   parent_id: %d", id, parentId);
			continue;
		}
		npNodeReparent(data, node, parent);
		if (report) npPostMsgf(data, 2, "orphan id: %d attached to parent_id: %d", id, parentId);
	}

	// deleted subtrees may still be named in the table; nobody may find them there later
	if (!gone.nodes.empty()) {
		for (int id = 1; id < kNPnodeMax; id++)
			if (map->sortID[id] && gone.nodes.count(map->sortID[id])) map->sortID[id] = nullptr;
	}
	free(gone.stack);
}

// Load linking: the table of nodes by loaded id, the queue of orphans and links that wait
// for rows further down the table, and its resolution after the last row.
// Loaders run on their own thread while the main thread draws, so every node made here is
// kept out of the trees until its row is filled (see npMapNodePublish), and a row for a node
// already in use is read into a copy that the frame applies (npMapApplyStaged).
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unordered_set>
#include "scene/node_id_map.h"
#include "scene/node.h"
#include "scene/node_prepare.h"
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
	// only what the last load filled is cleared, so a small table does not pay for the
	// million entries of the tables; the rest is still clear from before
	memset(map->sortID, 0, sizeof(NPnode*) * ((size_t)map->sortIdHigh + 1));
	memset(map->orphanID, 0, sizeof(int32_t) * (size_t)map->orphanCount);
	memset(map->parentID, 0, sizeof(int32_t) * (size_t)map->orphanCount);
	// the linking tables are written before they are read: a queue entry when it is
	// queued, a tree entry whenever `sortID` gets the same id
	map->sortIdHigh = 0;
	map->orphanCount = 0;
	map->loadRowCount = 0;
	map->loadRowSkipped = 0;
	map->loadLimitRefused = 0;
	map->loadNodeDropped = 0;
	map->loadLinkDropped = 0;
}

static NPnode* npMapParentLookup(NPdata* data, int parent_id)
{
	NPnode* nullRoot = data->map.nodeRoot[kNPnodeRootNull];
	if (parent_id > kNPnodeMax - 1 || parent_id < 0) {
		printf("err 4834 - id: %d out of range, npMapSortAdd()\n", parent_id);
		return nullRoot;
	}
	NPnode* parent = data->map.sortID[parent_id];
	// a parent the user deleted during the load: the row waits, and linking reports it
	return parent && !npNodeRemoved(parent) ? parent : nullRoot;
}

// A new node for a row, the prepared one when the row brought one of its type; it becomes
// reachable when the row is published.
static thread_local int sPreparedWhat = 0;	// of the row being added

static NPnode* npMapNewNode(NPdata* data, NPnode* parent, int type, NPnode* prepared)
{
	NPnode* node = prepared && prepared->type == type
		? npNodeNewPrepared(data, parent, prepared, sPreparedWhat)
		: npNodeNewUnlisted(data, parent, type);
	sPendingNode = node;
	return node;
}

NPnode* npMapNodeAdd(NPdata* data, int branch_level, int id, int type, int parent_id, int version)
{
	return npMapNodeAddPrepared(data, branch_level, id, type, parent_id, version, nullptr, 0);
}

NPnode* npMapNodeAddPrepared(NPdata* data, int branch_level, int id, int type, int parent_id,
	int version, NPnode* prepared, int what)
{
	sPreparedWhat = what;
	data = npData(data);
	NPmap* map = &data->map;
	npMapPublishPending(data);	// the previous row is complete once the next one starts
	// the node limit, or no id left for a new node: the load says once how many rows it
	// could not take (rows naming the reused camera and grid roots still load)
	bool newNode = !(branch_level <= 0 && (type == kNPnodeCamera || type == kNPnodeGrid
		|| (type == kNPnodeNull && id == 1)));
	int count = __atomic_load_n(&map->nodeCount, __ATOMIC_RELAXED);
	if (newNode && (count >= kNPnodeMax
			|| (count >= kNPnodeMax - 64 && npNodeIdFreeCount() <= (version == '0' ? 1 : 0)))) {
		map->loadLimitRefused++;
		return nullptr;
	}
	// HUD items belong to the program and refuse deletion: one made from a table would
	// outlive the subtree it hangs in
	if (type == kNPnodeHUD) {
		printf("err 4840 - id: %d type: %d unknown\n", id, type);
		return nullptr;
	}

	NPnode* node = nullptr;
	if (branch_level <= 0) {
		bool reused = false;
		switch (type) {
		case kNPnodeNull:
			if (id == 1) {
				node = map->nodeRoot[kNPnodeRootNull];
				reused = true;
			} else {
				node = npMapNewNode(data, nullptr, kNPnodeNull, prepared);
			}
			break;
		case kNPnodeCamera:
			node = map->nodeRoot[kNPnodeRootCamera];
			reused = true;
			break;
		case kNPnodePin:
			node = npMapNewNode(data, nullptr, kNPnodePin, prepared);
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
	// a link lists its far end (and the links ending on it), never children: such a row
	// waits under root 0 like one whose parent comes later, and linking reports it
	if (parent->type == kNPnodeLink) parent = map->nodeRoot[kNPnodeRootNull];
	bool reused = false;
	if (branch_level == 1) {
		if (type == kNPnodeCamera) {
			NPnode* camRoot = map->nodeRoot[kNPnodeRootCamera];
			if (id >= 3 && id <= 6 && id - 3 < npNodeChildCount(camRoot))
				node = npNodeChild(camRoot, id - 3);
			reused = node != nullptr;
			if (!node) node = npMapNewNode(data, camRoot, kNPnodeCamera, prepared);
		} else if (type == kNPnodePin && version == '0') {
			NPnode* first = npNodeChildCount(parent) > 0 ? npNodeChild(parent, 0) : nullptr;
			if (first && first->type == kNPnodePin && first->parent == parent) node = first;
			reused = node != nullptr;
			if (!node) node = npMapNewNode(data, parent, kNPnodePin, prepared);
		} else if (type == kNPnodeGrid && version == '0') {
			node = npMapNewNode(data, map->nodeRoot[kNPnodeRootGrid], kNPnodeGrid, nullptr);
		} else {
			node = npMapNewNode(data, parent, type, prepared);
		}
	} else {
		node = npMapNewNode(data, parent, type, prepared);
	}
	npMapSortAdd(node, data, id, parent_id);
	return reused ? npMapStage(node) : node;
}

// Whole pages of `base[from .. from + count)`, populated as a write would, without writing.
static void npMapPopulate(void* base, size_t size, int64_t from, int64_t count, int64_t limit)
{
	if (!base || count <= 0 || from >= limit) return;
	if (from < 0) from = 0;
	if (from + count > limit) count = limit - from;
	size_t page = 4096;
	uintptr_t begin = ((uintptr_t)base + (size_t)from * size) & ~(uintptr_t)(page - 1);
	uintptr_t end = ((uintptr_t)base + (size_t)(from + count) * size + page - 1) & ~(uintptr_t)(page - 1);
	madvise((void*)begin, end - begin, MADV_POPULATE_WRITE);
}

void npMapPrefault(NPdata* data, int64_t idFirst, int64_t fileIdFirst, int64_t rootFirst, int64_t rows)
{
	NPmap* map = &npData(data)->map;
	npMapPopulate(map->nodeID, sizeof(NPnode*), idFirst, rows, kNPnodeMax);
	npMapPopulate(map->sortID, sizeof(NPnode*), fileIdFirst, rows, kNPnodeMax);
	npMapPopulate(map->sortTree, sizeof(int32_t), fileIdFirst, rows, kNPnodeMax);
	if (rootFirst >= 0) npMapPopulate(map->nodeRoot, sizeof(NPnode*), rootFirst, rows, kNPnodeRootMax);
}

void npMapSortAdd(NPnode* node, NPdata* data, int id, int parent_id)
{
	if (!node) return;
	data = npData(data);
	NPmap* map = &data->map;
	NPnode* nullRoot = map->nodeRoot[kNPnodeRootNull];
	bool link = node->type == kNPnodeLink;
	bool queue = node->parent == nullRoot || link;
	bool named = id >= 1 && id <= kNPnodeMax - 1;
	if (!named) {
		printf("err 4833 - id: %d out of range, npMapSortAdd()\n", id);
		// no row can name it, but it still has a parent or a far end to find
		if (!queue) return;
	} else {
		// the waiting tree the node hangs in: its own entry when queued, else its parent's
		// (read before the id is taken: a row may name its own id as parent)
		int tree = -1;
		if (queue) tree = map->orphanCount;
		else if (parent_id >= 1 && parent_id <= kNPnodeMax - 1 && map->sortID[parent_id] == node->parent)
			tree = map->sortTree[parent_id];
		if (map->sortID[id]) printf("warning 4834 - id: %d previously used in table, overwriting\n", id);
		map->sortID[id] = node;
		map->sortTree[id] = tree;
		if (id > map->sortIdHigh) map->sortIdHigh = id;
	}
	if (!queue) return;
	if (map->orphanCount < kNPnodeMax - 1) {
		if (map->orphanCount < 5) {
			if (link) printf("link id: %d   parent_id: %d\n", id, parent_id);
			else printf("orphan node id: %d   parent_id: %d\n", id, parent_id);
		}
		int entry = map->orphanCount;
		map->orphanID[entry] = id;
		map->parentID[entry] = parent_id;
		map->orphanNode[entry] = node;
		map->orphanTree[entry] = entry;
		map->orphanCount++;
	} else {
		if (named) map->sortTree[id] = -1;
		printf("err 4835 - kNPnodeMax node limit exceeded\n");
	}
}

// --- resolution ---------------------------------------------------------------------
// Until linking, every node whose parent row came later hangs under root 0 as the top of a
// waiting tree that nothing reaches; the rows below it that found their parent hang in the
// same tree. `sortTree` names, by loaded id, the queue entry whose tree holds the node (-1
// for a tree that a root reaches), and `orphanTree` records for each entry the tree it
// joined when it was moved (union-find, compressed on the way), so each entry learns in
// near-constant time whether its new parent lies in its own tree (a loop) and whether the
// move makes it reachable.
// Branch levels are written once per node: a tree that joins another waiting tree keeps
// its levels until a root reaches it; the subtree is levelled just before the move that
// makes it reachable, so a reader never sees it with stale levels.
// Deleting a node deletes its subtree and the links that end on it, but `sortID` still
// names those nodes by their loaded ids. Every node a deletion takes away is remembered,
// so later queue entries treat it as absent instead of touching freed memory.
struct NPmapPass {
	NPdata* data;
	NPmap* map;
	NPnode* nullRoot;
	std::unordered_set<NPnode*> gone;
	NPnode** stack = nullptr;
	int capacity = 0;
	int limitReports = 0;
	int linkParentReports = 0;
};

// The entry whose tree still waits, or -1 once a root reaches it.
static int npMapTreeOf(NPmap* map, int entry)
{
	int top = entry;
	while (top >= 0 && map->orphanTree[top] != top) top = map->orphanTree[top];
	while (entry >= 0 && map->orphanTree[entry] != entry) {
		int next = map->orphanTree[entry];
		map->orphanTree[entry] = top;
		entry = next;
	}
	return top;
}

static bool npMapStackPush(NPmapPass* pass, int* count, NPnode* node)
{
	if (*count == pass->capacity) {
		int capacity = pass->capacity ? pass->capacity * 2 : 256;
		NPnode** grown = (NPnode**)realloc(pass->stack, sizeof(NPnode*) * capacity);
		if (!grown) return false;
		pass->stack = grown;
		pass->capacity = capacity;
	}
	pass->stack[(*count)++] = node;
	return true;
}

static void npMapGoneCollect(NPmapPass* pass, NPnode* top)
{
	NPmap* map = pass->map;
	int count = 0;
	if (!npMapStackPush(pass, &count, top)) return;
	while (count > 0) {
		NPnode* node = pass->stack[--count];
		if (!pass->gone.insert(node).second) continue;
		if (node->type == kNPnodeLink) {
			map->loadLinkDropped++;
			continue;	// a link's far end outlives it
		}
		map->loadNodeDropped++;
		int children = npNodeChildCount(node);
		for (int i = 0; i < children; i++) {
			NPnode* child = npNodeChild(node, i);
			if (child && !npMapStackPush(pass, &count, child)) return;
		}
	}
}

static NPnode* npMapSorted(NPmapPass* pass, int id)
{
	if (id < 1 || id > kNPnodeMax - 1) return nullptr;
	NPnode* node = pass->map->sortID[id];
	if (node && !pass->gone.empty() && pass->gone.count(node)) return nullptr;
	if (npNodeRemoved(node)) return nullptr;	// deleted by the user during the load
	return node;
}

static void npMapDelete(NPmapPass* pass, NPnode* node, int id)
{
	if (npNodeRemoved(node)) {
		if (id >= 1 && id <= kNPnodeMax - 1 && pass->map->sortID[id] == node) pass->map->sortID[id] = nullptr;
		return;
	}
	npMapGoneCollect(pass, node);
	npNodeDelete(pass->data, node);
	if (id >= 1 && id <= kNPnodeMax - 1 && pass->map->sortID[id] == node) pass->map->sortID[id] = nullptr;
}

// Moves a node that waits under root 0 below `parent`, whose tree is `tree`; false when the
// user deleted the parent meanwhile (the node is then deleted with it, as its subtree).
static bool npMapMove(NPmapPass* pass, int entry, NPnode* node, NPnode* parent, int tree)
{
	npNodeTreeLock(pass->data);
	if (npNodeRemoved(parent) || npNodeRemoved(node)) {
		npNodeTreeUnlock(pass->data);
		npMapDelete(pass, node, pass->map->orphanID[entry]);
		return false;
	}
	// the frame may reach the node through its far end already (a link): written as read
	__atomic_store_n(&node->parent, parent, __ATOMIC_RELAXED);
	if (tree < 0) npNodeRelevel(node);	// its subtree becomes reachable with the append
	npNodeChildAppend(parent, node);
	pass->map->orphanTree[entry] = tree;
	npNodeTreeUnlock(pass->data);
	return true;
}

// The tree a parent found by loaded id hangs in.
static int npMapParentTree(NPmapPass* pass, int parentId)
{
	return npMapTreeOf(pass->map, pass->map->sortTree[parentId]);
}

// Refusals that may concern many rows at once are posted for the first few only; the load
// summary counts them all.
static bool npMapParentIsLink(NPmapPass* pass, NPnode* parent, int id, int parentId)
{
	if (parent->type != kNPnodeLink) return false;
	if (pass->linkParentReports++ < 6)
		npPostMsgf(pass->data, kNPmsgWarn,
			"warn 4861 - orphan id: %d  parent_id: %d is a link, links take no children",
			id, parentId);
	return true;
}

static bool npMapParentIsFull(NPmapPass* pass, NPnode* parent, int id, int parentId)
{
	if (parent->child_count < kNPnodeChildMax) return false;
	if (pass->limitReports++ < 6)
		npPostMsgf(pass->data, kNPmsgErr,
			"err 4836 - kNPnodeChildMax hit: %d max  orphan id: %d  parent_id: %d",
			kNPnodeChildMax, id, parentId);
	return true;
}

static void npMapLinkEntry(NPmapPass* pass, int i, NPnode* node, int id, int parentId, bool report)
{
	NPdata* data = pass->data;
	NPnode* nullRoot = pass->nullRoot;
	bool waiting = node->parent == nullRoot;
	// a link that found its start row stays with the node it was made under
	NPnode* parent = waiting ? npMapSorted(pass, parentId) : node->parent;
	if (npNodeRemoved(parent)) parent = nullptr;
	if (!parent) {
		npMapDelete(pass, node, id);
		if (report) npPostMsgf(data, kNPmsgWarn, "warn 4836 - orphan id: %d  missing parent_id: %d",
			id, parentId);
		return;
	}
	int farId = node->child_index;
	node->child_index = 0;
	NPnode* farEnd = npMapSorted(pass, farId);
	if (!farEnd || farEnd == nullRoot) {
		npMapDelete(pass, node, id);
		if (report) npPostMsgf(data, kNPmsgWarn, "warn 4837 - link id: %d  missing child_id: %d",
			id, farId);
		return;
	}
	// a link's child list holds its own far end first: one more link there would replace it
	bool farFull = farEnd->child_count >= kNPnodeChildMax;
	if (farEnd->type == kNPnodeLink || farFull) {
		if (farFull) npNodeAttach(farEnd, node, data);	// refuses with its warning
		npMapDelete(pass, node, id);
		if (report) npPostMsgf(data, kNPmsgWarn, "warn 4838 - cant attach link id: %d", id);
		return;
	}
	npNodeChildSet(node, 0, farEnd);
	// the link is still out of every list while it waits; it is moved first and attached
	// last, so it becomes reachable with both ends in place
	if (waiting) {
		if (parent == nullRoot || parent == node) {
			npMapDelete(pass, node, id);
			if (report)
				npPostMsgf(data, kNPmsgWarn, "warn 4839 - del orphan id: %d   parent_id: %d",
					id, parentId);
			return;
		}
		if (npMapParentIsLink(pass, parent, id, parentId) || npMapParentIsFull(pass, parent, id, parentId)) {
			npMapDelete(pass, node, id);
			return;
		}
		if (!npMapMove(pass, i, node, parent, npMapParentTree(pass, parentId))) return;
		if (report) npPostMsgf(data, kNPmsgWarn, "orphan id: %d attached to parent_id: %d",
			id, parentId);
	}
	if (!npNodeAttach(farEnd, node, data)) {
		npMapDelete(pass, node, id);
		if (report) npPostMsgf(data, kNPmsgWarn, "warn 4838 - cant attach link id: %d", id);
	}
}

static void npMapNodeEntry(NPmapPass* pass, int i, NPnode* node, int id, int parentId, bool report)
{
	NPdata* data = pass->data;
	NPnode* parent = npMapSorted(pass, parentId);
	if (!parent) {
		npMapDelete(pass, node, id);
		if (report) npPostMsgf(data, kNPmsgWarn, "warn 4836 - orphan id: %d  missing parent_id: %d",
			id, parentId);
		return;
	}
	if (parent == pass->nullRoot) {
		npMapDelete(pass, node, id);
		if (report) npPostMsgf(data, kNPmsgWarn, "warn 4839 - del orphan id: %d   parent_id: %d",
			id, parentId);
		return;
	}
	if (npMapParentIsLink(pass, parent, id, parentId)) {
		npMapDelete(pass, node, id);
		return;
	}
	// a parent inside the node's own tree (a row that is its own ancestor) would close a
	// loop that no root reaches
	int tree = npMapParentTree(pass, parentId);
	if (tree == i) {
		npMapDelete(pass, node, id);
		if (report) npPostMsgf(data, kNPmsgWarn, "warn 4839 - del orphan id: %d   parent_id: %d",
			id, parentId);
		return;
	}
	if (npMapParentIsFull(pass, parent, id, parentId)) {
		npMapDelete(pass, node, id);
		return;
	}
	if (!npMapMove(pass, i, node, parent, tree)) return;
	if (report) npPostMsgf(data, kNPmsgWarn, "orphan id: %d attached to parent_id: %d",
		id, parentId);
}

void npMapSortLink(NPdata* data)
{
	data = npData(data);
	NPmap* map = &data->map;
	// subtrees the pass deletes stay in memory until it is over, whichever thread runs it
	// (a database load links on the main thread): later entries of the queue still name them
	npNodeLoadBegin(data);
	npMapPublishPending(data);
	npMapHandOverStaged(data);
	NPmapPass pass;
	pass.data = data;
	pass.map = map;
	pass.nullRoot = map->nodeRoot[kNPnodeRootNull];

	for (int i = 0; i < map->orphanCount; i++) {
		NPnode* node = map->orphanNode[i];
		// taken away with an earlier entry's subtree
		if (!node || npNodeRemoved(node) || (!pass.gone.empty() && pass.gone.count(node))) continue;
		bool report = i <= 5;
		if (node->type == kNPnodeLink)
			npMapLinkEntry(&pass, i, node, map->orphanID[i], map->parentID[i], report);
		else
			npMapNodeEntry(&pass, i, node, map->orphanID[i], map->parentID[i], report);
	}

	// deleted subtrees may still be named in the table; nobody may find them there later
	if (!pass.gone.empty()) {
		for (int id = 1; id <= map->sortIdHigh; id++)
			if (map->sortID[id] && pass.gone.count(map->sortID[id])) map->sortID[id] = nullptr;
	}
	free(pass.stack);
	npNodeLoadEnd(data);
}

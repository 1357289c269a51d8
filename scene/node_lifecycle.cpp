// Node creation, attachment, links and removal of a node with its subtree.
// A node is built completely before it is listed (root list or child list), so a loader
// thread can create nodes while the main thread walks the trees. Lists change only under
// the tree lock, so a loader appending roots and children and the main thread creating or
// deleting never lose each other's edits. Removed nodes are not always freed at once: the
// main thread may be walking ones that another thread removed in the frame it is drawing,
// and a running load keeps pointers to the nodes it made (and their parents) until it
// ends. Such nodes are marked removed, so a loader adds nothing below them, and wait on the
// retired list until a frame starts with no load running.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "scene/node.h"
#include "scene/node_pool.h"
#include "scene/node_prepare.h"
#include "scene/tag.h"
#include "channel/channel.h"
#include "db/db_sync.h"
#include "core/data.h"
#include "core/os/os.h"

void npNodeTreeLock(NPdata* data)
{
	nposLock(&npData(data)->map.treeLock);
}

void npNodeTreeUnlock(NPdata* data)
{
	nposUnlock(&npData(data)->map.treeLock);
}

void npNodeLoadBegin(NPdata* data)
{
	__atomic_add_fetch(&npData(data)->map.loadsActive, 1, __ATOMIC_ACQ_REL);
}

void npNodeLoadEnd(NPdata* data)
{
	__atomic_sub_fetch(&npData(data)->map.loadsActive, 1, __ATOMIC_ACQ_REL);
}

static bool npNodeLoadsActive(NPdata* data)
{
	return __atomic_load_n(&data->map.loadsActive, __ATOMIC_ACQUIRE) > 0;
}

static void npNodeRetire(NPdata* data, NPnode* node);

void npNodeFreeRecord(NPnode* node)
{
	if (node->data != &kNPpinDefaults) npPoolFree(node->data);
	npFreeNodeTag(node->tag);
	npNodeChildFree(node);
	npPoolFree(node);
}

// --- limit reports ------------------------------------------------------------------
// Lines of a burst of child-limit refusals that print; the rest wait for the summary.
constexpr int kNPlimitLinesShown = 6;

void npChildLimitHit(NPdata* data)
{
	if (__atomic_add_fetch(&data->map.childLimitRefused, 1, __ATOMIC_RELAXED) > kNPlimitLinesShown)
		return;
	char msg[64];
	snprintf(msg, sizeof(msg), "kNPnodeChildMax Hit: %d max", kNPnodeChildMax);
	npPostMsg(data, msg, kNPmsgWarn);
}

int npNodeLimitSummary(NPdata* data)
{
	data = npData(data);
	int children = __atomic_exchange_n(&data->map.childLimitRefused, 0, __ATOMIC_RELAXED);
	int attached = __atomic_exchange_n(&data->map.attachLimitRefused, 0, __ATOMIC_RELAXED);
	if (children > kNPlimitLinesShown)
		npPostMsgf(data, kNPmsgWarn, "warn 2861 - kNPnodeChildMax Hit: %d children refused, %d max",
			children, kNPnodeChildMax);
	if (attached > kNPlimitLinesShown)
		npPostMsgf(data, kNPmsgErr,
			"warn 2862 - Cannot attach %d nodes, parent kNPnodeChildMax limit", attached);
	return children + attached;
}

// --- creation -----------------------------------------------------------------------
static bool npNodeListed(NPdata* data, NPnode* parent)
{
	return parent && parent != data->map.nodeRoot[kNPnodeRootNull];
}

int npNodeTakeId(NPdata* data, NPnode* parent)
{
	NPmap* map = &data->map;
	char msg[128];
	if (__atomic_load_n(&map->nodeCount, __ATOMIC_RELAXED) >= kNPnodeMax) {
		snprintf(msg, sizeof(msg), "err 4487 - kNPnodeMax hit: %d max", kNPnodeMax);
		npPostMsg(data, msg, kNPmsgErr);
		return 0;
	}
	if (parent) {
		if (npNodeChildCount(parent) >= kNPnodeChildMax) {
			npChildLimitHit(data);
			return 0;
		}
	} else if (__atomic_load_n(&map->nodeRootCount, __ATOMIC_RELAXED) >= kNPnodeRootMax) {
		snprintf(msg, sizeof(msg), "err 4489 - kNPnodeRootMax hit: %d max", kNPnodeRootMax);
		npPostMsg(data, msg, kNPmsgErr);
		return 0;
	}
	int id = npNodeNextId();
	if (id == 0)
		npPostMsgf(data, kNPmsgErr, "err 4491 - no free node id: all %d ids are in use",
			kNPnodeMax - 1);
	return id;
}

int npNodeAttachPlace(NPdata* data, NPnode* node, NPnode* parent)
{
	if (!parent) return __atomic_load_n(&data->map.nodeRootCount, __ATOMIC_RELAXED) + 1;
	node->parent = parent;
	node->branch_level = parent->branch_level + 1;
	int children = npNodeChildCount(parent);
	return npNodeListed(data, parent) ? children + 1 : children;
}

NPnode* npNodeNewUnlisted(NPdata* data, NPnode* parent, int type)
{
	data = npData(data);
	NPmap* map = &data->map;
	int id = npNodeTakeId(data, parent);
	if (id == 0) return nullptr;
	NPnode* node = (NPnode*)npPoolAlloc(kNPpoolNode);
	if (!node) {
		npNodeIdRelease(id);
		npPostMsgAllocFailed(data, (long long)sizeof(NPnode), nullptr, kNPallocAtSize);
		return nullptr;
	}
	npNodeDefaults(node);
	node->id = id;
	node->type = type;

	int n = npNodeAttachPlace(data, node, parent);
	npNodeTypeSetUp(node, parent, n);

	node->world = {node->translate.x, node->translate.y, node->translate.z + 5.0f};
	__atomic_store_n(&map->nodeID[node->id], node, __ATOMIC_RELEASE);

	npUpdateTagOffset(node);
	node->tag = npNewNodeTag(data);
	npSetNodeTag(node, data);
	return node;
}

void npNodeList(NPdata* data, NPnode* node)
{
	data = npData(data);
	NPmap* map = &data->map;
	NPnode* parent = node->parent;
	npNodeTreeLock(data);
	if (npNodeRemoved(parent)) {
		// the user deleted the parent while a loader filled this node: it goes the same way
		__atomic_store_n(&node->removed, (uint8_t)1, __ATOMIC_RELEASE);
		if (node->id > 0 && node->id < kNPnodeMax && map->nodeID[node->id] == node) {
			__atomic_store_n(&map->nodeID[node->id], (NPnode*)nullptr, __ATOMIC_RELAXED);
			npNodeIdRelease(node->id);
		}
		npNodeRetire(data, node);
		npNodeTreeUnlock(data);
		return;
	}
	if (parent) {
		if (npNodeListed(data, parent)) {
			int position = parent->child_count;
			if (!npNodeChildAppend(parent, node)) {
				npChildLimitHit(data);
			} else {
				parent->child_index = position;
			}
		}
	} else {
		int index = map->nodeRootCount;
		__atomic_store_n(&map->nodeRoot[index], node, __ATOMIC_RELAXED);
		__atomic_store_n(&map->nodeRootCount, index + 1, __ATOMIC_RELEASE);
	}
	__atomic_add_fetch(&map->nodeCount, 1, __ATOMIC_RELAXED);
	npNodeTreeUnlock(data);
}

NPnode* npNodeNew(NPdata* data, NPnode* parent, int type)
{
	data = npData(data);
	NPnode* node = npNodeNewUnlisted(data, parent, type);
	if (node) npNodeList(data, node);
	return node;
}

bool npNodeAttach(NPnode* parent, NPnode* child, NPdata* data)
{
	data = npData(data);
	if (!parent || !child) {
		npPostMsg(data, "err 2827 - Cannot attach NULL node", kNPmsgErr);
		return false;
	}
	nposLock(&data->map.treeLock);
	bool full = parent->child_count >= kNPnodeChildMax;
	bool attached = !full && !npNodeRemoved(parent) && npNodeChildAppend(parent, child);
	nposUnlock(&data->map.treeLock);
	if (!full) return attached;
	int burst = __atomic_add_fetch(&data->map.attachLimitRefused, 1, __ATOMIC_RELAXED);
	if (data->io.warnLimitCount < 6 && burst <= kNPlimitLinesShown) {
		npPostMsg(data, "warn 2828 - Cannot attach, parent kNPnodeChildMax limit", kNPmsgErr);
		data->io.warnLimitCount++;
	}
	return false;
}

// --- removal --------------------------------------------------------------------------
// Forgets every pointer of the map and mouse records that names `node`, so none can
// outlive it; the fixed roots take over as camera and grid.
static void npForgetNode(NPdata* data, NPnode* node)
{
	NPmap* map = &data->map;
	if (map->previousNode == node) map->previousNode = nullptr;
	if (map->currentNode == node) map->currentNode = nullptr;
	if (map->currentCam == node) map->currentCam = map->nodeRoot[kNPnodeRootCamera];
	if (map->currentGrid == node) map->currentGrid = map->nodeRoot[kNPnodeRootGrid];
	if (map->currentPin == node) {
		map->currentPin = nullptr;
		map->currentPinRootIndex = 0;
	}
	if (map->currentHud == node) map->currentHud = nullptr;
	if (data->io.mouse.linkA == node) data->io.mouse.linkA = nullptr;
}

static void npNodeRetire(NPdata* data, NPnode* node)
{
	NPnode* head = __atomic_load_n(&data->map.retired, __ATOMIC_RELAXED);
	do {
		node->retiredNext = head;
	} while (!__atomic_compare_exchange_n(&data->map.retired, &head, node, true,
		__ATOMIC_RELEASE, __ATOMIC_RELAXED));
}

void npNodeFreeRetired(NPdata* data)
{
	data = npData(data);
	if (npNodeLoadsActive(data)) return;
	NPnode* node = __atomic_exchange_n(&data->map.retired, (NPnode*)nullptr, __ATOMIC_ACQUIRE);
	while (node) {
		NPnode* next = node->retiredNext;
		npNodeFreeRecord(node);
		node = next;
	}
	// a large delete is over by the next frame: its memory goes back to the system
	if (npPoolTrimDue()) npPoolTrim();
}

static bool npIsFixedRoot(NPdata* data, NPnode* node)
{
	for (int i = 0; i < kNPnodeRootUser && i < data->map.nodeRootCount; i++)
		if (data->map.nodeRoot[i] == node) return true;
	return false;
}

static void npTakeOutRoot(NPdata* data, NPnode* node)
{
	NPmap* map = &data->map;
	int count = map->nodeRootCount;
	int index = -1;
	if (map->nodeRootIndex >= 0 && map->nodeRootIndex < count && map->nodeRoot[map->nodeRootIndex] == node)
		index = map->nodeRootIndex;
	for (int i = count - 1; index < 0 && i >= 0; i--)
		if (map->nodeRoot[i] == node) index = i;
	if (index < 0) return;
	for (int i = index; i < count - 1; i++)
		__atomic_store_n(&map->nodeRoot[i], map->nodeRoot[i + 1], __ATOMIC_RELAXED);
	__atomic_store_n(&map->nodeRoot[count - 1], (NPnode*)nullptr, __ATOMIC_RELAXED);
	__atomic_store_n(&map->nodeRootCount, count - 1, __ATOMIC_RELEASE);
}

static void npSelectAfterRootRemoval(NPdata* data)
{
	NPmap* map = &data->map;
	if (map->nodeRootIndex < kNPnodeRootUser) npSelectNode(map->currentCam, data);
	else if (map->nodeRootIndex >= map->nodeRootCount)
		npSelectNode(map->nodeRoot[map->nodeRootCount - 1], data);
	if (map->nodeRootCount <= kNPnodeRootUser) {
		map->currentPin = nullptr;
		map->currentPinRootIndex = 0;
		npSelectNode(map->currentCam, data);
	} else {
		npSelectNode(map->nodeRoot[map->nodeRootIndex], data);
	}
}

static void npSelectAfterChildRemoval(NPdata* data, NPnode* formerParent)
{
	if (!formerParent) return;
	if (formerParent->child_count > 0) {
		NPnode* child = npNodeChild(formerParent, formerParent->child_index);
		if (!child) {
			npPostMsg(data, "err 9422 - npNodeRemove child is NULL", kNPmsgErr);
			npSelectNode(formerParent, data);
		} else {
			npSelectNode(child, data);
		}
	} else {
		npSelectNode(formerParent, data);
	}
}

// Nodes that never go: a null node, the fixed roots and HUD items, each with its line.
static bool npNodeRemoveRefused(NPdata* data, NPnode* node)
{
	char msg[128];
	if (!node) {
		npPostMsg(data, "err 8552 - npNodeRemove, NULL node", kNPmsgErr);
		return true;
	}
	if (npIsFixedRoot(data, node)) {
		snprintf(msg, sizeof(msg), "Root id: %d  type: %d Locked - Delete Disabled", node->id,
			node->type);
		npPostMsg(data, msg, kNPmsgWarn);
		return true;
	}
	if (node->type == kNPnodeHUD) {
		snprintf(msg, sizeof(msg), "err 8553 - HUD id: %d  hudType: %d Locked - Delete Disabled",
			node->id, node->hudType);
		npPostMsg(data, msg, kNPmsgWarn);
		return true;
	}
	return false;
}

// A node whose children are gone (or are kept): out of its parent's list or the roots, out
// of the tables, then freed.
static void npNodeRemoveOne(int freeNode, NPnode* node, NPdata* data, bool top)
{
	NPmap* map = &data->map;
	char msg[128];
	NPnode* formerParent = nullptr;
	bool wasRoot = node->branch_level == 0;
	if (!wasRoot) {
		if (!node->parent) {
			snprintf(msg, sizeof(msg), "err 3464 - id: %d level: %d parent is NULL\n", node->id,
				node->branch_level);
			npPostMsg(data, msg, kNPmsgErr);
		} else {
			formerParent = node->parent;
			if (npNodeListed(data, formerParent)) npNodeChildTakeOut(formerParent, node);
			if (node->type == kNPnodeLink) {
				NPnode* farEnd = npNodeChild(node, 0);
				if (farEnd) npNodeChildTakeOut(farEnd, node);
			}
		}
	} else {
		npTakeOutRoot(data, node);
	}

	if (top) {
		if (wasRoot) npSelectAfterRootRemoval(data);
		else if (freeNode && npNodeListed(data, formerParent))
			npSelectAfterChildRemoval(data, formerParent);
	}

	npChUnsubscribeNode(node, data);
	npdbSyncForgetNode(data, node);
	if (node->id > 0 && node->id < kNPnodeMax && map->nodeID[node->id] == node) {
		__atomic_store_n(&map->nodeID[node->id], (NPnode*)nullptr, __ATOMIC_RELAXED);
		npNodeIdRelease(node->id);
	}

	npForgetNode(data, node);
	if (top && !map->currentNode) npSelectNode(nullptr, data);

	if (data->io.warnLimitCount < 3) {
		data->io.warnLimitCount++;
		snprintf(msg, sizeof(msg), "Delete id: %d  Select id: %d", node->id,
			map->currentNode ? map->currentNode->id : 0);
		npPostMsg(data, msg, kNPmsgStatus);
	}

	if (freeNode) {
		__atomic_store_n(&node->removed, (uint8_t)1, __ATOMIC_RELEASE);
		__atomic_sub_fetch(&map->nodeCount, 1, __ATOMIC_RELAXED);
		if (nposIsMainThread() && !npNodeLoadsActive(data)) npNodeFreeRecord(node);
		else npNodeRetire(data, node);
	}
}

// A node waiting for its children to go: it removes its first child as many times as it
// had children when its turn came, each after the previous one's subtree is gone.
struct NPremoveFrame {
	NPnode* node;
	NPnode* first;	// the child being removed
	int done, count;
	bool waiting;	// `first` was handed on and may have stayed
};

// A tree of thousands of nodes would post a line or two for each and push everything else
// out of the console: the first lines of a delete are shown, the rest counted in one line.
constexpr int kNPdeleteLinesShown = 16;

static void npNodeDeleteLine(NPdata* data, int* lines, const char* msg)
{
	if ((*lines)++ < kNPdeleteLinesShown) npPostMsg(data, msg, kNPmsgStatus);
}

// Whether `node`'s children are removed with it (a link's child is its far end, which stays);
// posts the node's child count when they are.
static bool npNodeRemovesChildren(NPdata* data, NPnode* node, int* lines)
{
	if (node->type == kNPnodeLink) return false;
	char msg[64];
	snprintf(msg, sizeof(msg), "id: %d   childCount: %d", node->id, node->child_count);
	npNodeDeleteLine(data, lines, msg);
	return true;
}

// Depth first, first child first, each node after its subtree. The walk keeps its own stack:
// a tree may be as deep as the node limit, far deeper than a thread's own stack.
static void npNodeRemoveTree(int freeNode, NPnode* node, NPdata* data)
{
	char msg[128];
	if (npNodeRemoveRefused(data, node)) return;
	int lines = 0, id = node->id;	// the node is freed by the walk
	if (!freeNode || !npNodeRemovesChildren(data, node, &lines)) {
		npNodeRemoveOne(freeNode, node, data, true);
		return;
	}
	int room = 64, depth = 0;
	NPremoveFrame* stack = (NPremoveFrame*)malloc(sizeof(NPremoveFrame) * (size_t)room);
	if (!stack) {
		npPostMsgf(data, kNPmsgErr, "err 8554 - out of memory, id: %d not deleted", node->id);
		return;
	}
	stack[depth++] = {node, nullptr, 0, node->child_count, false};
	while (depth > 0) {
		NPremoveFrame* at = &stack[depth - 1];
		NPnode* parent = at->node;
		if (at->waiting) {
			// a child that refused removal or was listed here without naming this node as
			// parent or far end would stay behind and point at freed memory
			at->waiting = false;
			if (parent->child_count > 0 && npNodeChild(parent, 0) == at->first)
				npNodeChildTakeOut(parent, at->first);
		}
		if (at->done < at->count && parent->child_count > 0) {
			NPnode* first = npNodeChild(parent, 0);
			at->done++;
			at->first = first;
			at->waiting = true;
			snprintf(msg, sizeof(msg), "Delete Child id: %d   parent id: %d",
				first ? first->id : 0, parent->id);
			npNodeDeleteLine(data, &lines, msg);
			if (npNodeRemoveRefused(data, first)) continue;
			if (!npNodeRemovesChildren(data, first, &lines)) {
				npNodeRemoveOne(1, first, data, false);
				continue;
			}
			if (depth == room) {
				NPremoveFrame* bigger = (NPremoveFrame*)realloc(stack,
					sizeof(NPremoveFrame) * (size_t)room * 2);
				if (!bigger) {
					// what is removed so far is gone cleanly; the rest stays in the tree
					npPostMsgf(data, kNPmsgErr, "err 8554 - out of memory, id: %d not deleted",
						first->id);
					break;
				}
				stack = bigger;
				room *= 2;
			}
			stack[depth++] = {first, nullptr, 0, first->child_count, false};
			continue;
		}
		depth--;
		npNodeRemoveOne(1, parent, data, depth == 0);
	}
	free(stack);
	if (lines > kNPdeleteLinesShown)
		npPostMsgf(data, kNPmsgStatus, "Delete id: %d  %d more lines of its subtree not shown", id,
			lines - kNPdeleteLinesShown);
}

void npNodeRemove(int freeNode, NPnode* node, NPdata* data)
{
	data = npData(data);
	npNodeTreeLock(data);
	// a node removed already (a loader's parent the user deleted) has nothing left to take out
	if (!npNodeRemoved(node)) npNodeRemoveTree(freeNode, node, data);
	npNodeTreeUnlock(data);
}

void npNodeDelete(NPdata* data, NPnode* node)
{
	data = npData(data);
	npNodeTreeLock(data);
	data->io.mouse.linkA = nullptr;
	if (!npNodeRemoved(node)) npNodeRemoveTree(1, node, data);
	npNodeTreeUnlock(data);
}

NPnode* npNodeNewLink(NPnode* nodeB, NPdata* data, NPnode* nodeA)
{
	data = npData(data);
	NPnode* link = npNodeNew(data, nodeA, kNPnodeLink);
	if (!link) {
		npPostMsg(data, "err 2838 - Could not create link", kNPmsgErr);
		return nullptr;
	}
	if (!npNodeAttach(nodeB, link, data)) {
		// a link with one end only would be drawn and saved as a broken edge
		npNodeTreeLock(data);
		if (nodeA) npNodeChildTakeOut(nodeA, link);
		npNodeTreeUnlock(data);
		if (link->id > 0 && link->id < kNPnodeMax && data->map.nodeID[link->id] == link) {
			data->map.nodeID[link->id] = nullptr;
			npNodeIdRelease(link->id);
		}
		__atomic_sub_fetch(&data->map.nodeCount, 1, __ATOMIC_RELAXED);
		npNodeFreeRecord(link);
		return nullptr;
	}
	link->parent = nodeA;
	npNodeChildSet(link, 0, nodeB);
	return link;
}

int npNodeRootIndex(NPnode* node, NPdata* data)
{
	data = npData(data);
	if (!node) return 0;
	NPnode* top = node;
	for (int guard = 0; top->parent && guard < kNPnodeMax; guard++) top = top->parent;
	// the current root is the usual answer; otherwise search from the newest root back
	int count = data->map.nodeRootCount;
	int index = data->map.nodeRootIndex;
	if (index >= 0 && index < count && data->map.nodeRoot[index] == top) return index;
	for (int i = count - 1; i >= 0; i--)
		if (data->map.nodeRoot[i] == top) return i;
	return 0;
}

// Moving a node, with its subtree, under another parent.
// The new branch levels are written before the node is appended to its new parent, so a
// thread that walks the trees never sees the moved subtree with stale levels.
#include <stdio.h>
#include <stdlib.h>
#include "scene/node.h"
#include "scene/node_id_map.h"
#include "core/data.h"

// True when `candidate` is `node` or lies below it: moving `node` there would make a loop
// that no walk of the tree would ever leave.
bool npNodeInSubtree(NPnode* node, NPnode* candidate)
{
	int guard = 0;
	for (NPnode* at = candidate; at && guard <= kNPnodeMax; at = at->parent, guard++)
		if (at == node) return true;
	return false;
}

// Depth first with a heap stack: a loaded chain can be far deeper than the thread stack.
// Links hang in the child list of their far end too; only children whose parent is the
// node being walked belong to its subtree.
void npNodeRelevel(NPnode* top)
{
	if (npNodeChildCount(top) == 0 || top->type == kNPnodeLink) {
		__atomic_store_n(&top->branch_level, top->parent ? top->parent->branch_level + 1 : 0,
			__ATOMIC_RELAXED);
		return;
	}
	int capacity = 256, count = 0;
	NPnode** stack = (NPnode**)malloc(sizeof(NPnode*) * capacity);
	if (!stack) return;
	stack[count++] = top;
	while (count > 0) {
		NPnode* node = stack[--count];
		int level = node->parent ? node->parent->branch_level + 1 : 0;
		// drawing reads levels of reachable nodes while a loader moves subtrees
		if (node->branch_level != level) __atomic_store_n(&node->branch_level, level, __ATOMIC_RELAXED);
		if (node->type == kNPnodeLink) continue;	// child[0] of a link is its far end
		int children = npNodeChildCount(node);
		for (int i = 0; i < children; i++) {
			NPnode* child = npNodeChild(node, i);
			if (!child || child->parent != node) continue;
			if (count == capacity) {
				NPnode** grown = (NPnode**)realloc(stack, sizeof(NPnode*) * capacity * 2);
				if (!grown) {
					free(stack);
					return;
				}
				stack = grown;
				capacity *= 2;
			}
			stack[count++] = child;
		}
	}
	free(stack);
}

void npNodeReparent(NPdata* data, NPnode* node, NPnode* newParent)
{
	data = npData(data);
	if (!node || !newParent) {
		printf("err 4835 - node or nodeParent is NULL\n");
		return;
	}
	if (newParent->child_count >= kNPnodeChildMax) {
		npPostMsgf(data, kNPmsgErr, "err 4836 - kNPnodeChildMax hit: %d max", kNPnodeChildMax);
		return;
	}
	if (npNodeInSubtree(node, newParent)) {
		printf("err 4841 - id: %d cannot move below itself\n", node->id);
		return;
	}
	NPnode* nullRoot = data->map.nodeRoot[kNPnodeRootNull];
	npNodeTreeLock(data);
	if (npNodeRemoved(node) || npNodeRemoved(newParent)) {
		npNodeTreeUnlock(data);
		return;
	}
	NPnode* oldParent = node->parent;
	if (oldParent && oldParent != nullRoot) npNodeChildTakeOut(oldParent, node);
	__atomic_store_n(&node->parent, newParent, __ATOMIC_RELAXED);
	npNodeRelevel(node);
	// root 0 lists no children; a node under it is reachable through nothing
	if (newParent != nullRoot) npNodeChildAppend(newParent, node);
	npNodeTreeUnlock(data);
}

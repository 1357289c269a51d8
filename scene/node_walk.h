// A walk over one tree, children before their parent and in child order, on a stack of its
// own: a tree may be as deep as the node limit, far deeper than the thread's stack.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include "scene/node.h"

struct NPnodeWalkFrame {
	NPnode* node;
	int next;	// the next child to look at
	const NPchildTable* table;	// the node's, once it has children: read once per node
};

struct NPnodeWalkStack {
	NPnodeWalkFrame* frames;
	int capacity;
};

inline void npWalkStackFree(NPnodeWalkStack* stack)
{
	free(stack->frames);
	stack->frames = nullptr;
	stack->capacity = 0;
}

inline bool npWalkStackGrow(NPnodeWalkStack* stack)
{
	int grown = stack->capacity ? stack->capacity * 2 : 64;
	NPnodeWalkFrame* frames = (NPnodeWalkFrame*)realloc(stack->frames, sizeof(NPnodeWalkFrame) * (size_t)grown);
	if (!frames) return false;
	stack->frames = frames;
	stack->capacity = grown;
	return true;
}

// The lines of a node record a walk reads: type and counts, the child list, the colour.
inline void npNodeWalkPrefetch(const NPnode* node)
{
	if (!node) return;
	const char* p = (const char*)node;
	__builtin_prefetch(p);
	__builtin_prefetch(p + offsetof(NPnode, color_index));
	__builtin_prefetch(p + offsetof(NPnode, childTable));
}

// Nodes made one after another sit one after another in the node pool, and a tree is
// made parent first and visited children first, so the walk reaches records in nearly
// ascending address order. Memory a few records further on is what it reads next; asking
// for it early hides the wait for memory, and a wrong guess costs nothing (a prefetch
// never faults).
constexpr size_t kNPnodeSlotBytes = (sizeof(NPnode) + 63) & ~(size_t)63;
constexpr size_t kNPnodeWalkAhead = 16 * kNPnodeSlotBytes;
inline void npNodeWalkPrefetchAhead(const NPnode* node)
{
	npNodeWalkPrefetch((const NPnode*)((uintptr_t)node + kNPnodeWalkAhead));
}

// Visits `root` and every node below it. A link's far end belongs to its own tree, so the
// children of a link are not followed, and a link listed under its far end (its child[0]
// is the node it hangs under) is skipped: every link is met once, from its start node.
// False when the stack could not grow; the walk then stops where it was.
template <typename Visit>
bool npNodeWalkPost(NPnodeWalkStack* stack, NPnode* root, Visit&& visit)
{
	if (!root) return true;
	if (!stack->frames && !npWalkStackGrow(stack)) return false;
	int depth = 0;
	stack->frames[depth++] = {root, 0, nullptr};
	while (depth > 0) {
		NPnodeWalkFrame* top = &stack->frames[depth - 1];
		NPnode* node = top->node;
		int count = npNodeChildCount(node);
		if (node->type != kNPnodeLink && top->next < count) {
			// loaded after the count: a table is published before the count that needs it
			if (!top->table) top->table = __atomic_load_n(&node->childTable, __ATOMIC_ACQUIRE);
			NPnode* child = npChildTableAt(top->table, top->next++);
			// the sibling after it is the next node this walk goes to on this level
			if (top->next < count) npNodeWalkPrefetch(npChildTableAt(top->table, top->next));
			if (!child) continue;
			if (child->type == kNPnodeLink && npNodeChild(child, 0) == node) continue;
			if (depth == stack->capacity && !npWalkStackGrow(stack)) return false;
			stack->frames[depth++] = {child, 0, nullptr};
			continue;
		}
		depth--;
		npNodeWalkPrefetchAhead(node);
		visit(node);
	}
	return true;
}

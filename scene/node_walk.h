// A walk over one tree, children before their parent and in child order, on a stack of its
// own: a tree may be as deep as the node limit, far deeper than the thread's stack.
#pragma once

#include <stdlib.h>
#include "scene/node.h"

struct NPnodeWalkFrame {
	NPnode* node;
	int next;	// the next child to look at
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
	stack->frames[depth++] = {root, 0};
	while (depth > 0) {
		NPnodeWalkFrame* top = &stack->frames[depth - 1];
		NPnode* node = top->node;
		if (node->type != kNPnodeLink && top->next < npNodeChildCount(node)) {
			NPnode* child = npNodeChild(node, top->next++);
			if (!child) continue;
			if (child->type == kNPnodeLink && npNodeChild(child, 0) == node) continue;
			if (depth == stack->capacity && !npWalkStackGrow(stack)) return false;
			stack->frames[depth++] = {child, 0};
			continue;
		}
		depth--;
		visit(node);
	}
	return true;
}

// The Hide tool: show or hide the branches below a node. A first hide leaves the node
// itself shown; a second one, with every child hidden, hides it too.
#include "core/data.h"
#include "input/tool.h"
#include "scene/node_walk.h"

// A link listed under its far end belongs to the tree of its start node.
static bool npBelow(const NPnode* node, const NPnode* child)
{
	return !(child->type == kNPnodeLink && npNodeChild(child, 0) == node);
}

void npToolHide(NPdata* data, NPnode* node, bool hide)
{
	data = npData(data);
	if (!node) return;
	bool childrenHidden = true;
	if (node->type != kNPnodeLink)
		npNodeEachChild(node, [&](NPnode* child) {
			if (npBelow(node, child) && !child->hide) childrenHidden = false;
		});
	// the walk keeps its own stack (a branch may be as deep as the node limit) and does not
	// go on through a link into the tree at its far end
	NPnodeWalkStack stack = {};
	bool whole = npNodeWalkPost(&stack, node, [&](NPnode* n) {
		if (n != node) n->hide = hide ? 1 : 0;
		else if (!hide) n->hide = 0;
		else if (childrenHidden) n->hide = 1;
	});
	// what the stack could not grow to
	if (!whole) npPostMsgAllocFailed(data, (long long)sizeof(NPnodeWalkFrame) * 2 * stack.capacity);
	npWalkStackFree(&stack);
	npPostMsg(data, hide ? "Hide Branches" : "Show Branches", kNPmsgStatus);
}

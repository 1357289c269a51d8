// The frame's motion walk as its files share it: the walk of the trees (scene/node_motion.cpp),
// its sharing with the crew (scene/motion_crew_walk.cpp) and the step of one node
// (scene/node_step.cpp). Internal to those files; every function here runs on the thread
// walking the piece it is given, main thread or crew.
#pragma once

#include <stddef.h>
#include "scene/node.h"

struct NPdata;
struct NPmap;

// The functions the walk runs through for every node or root of every frame, in whichever of
// the three files they are, go to one section that the linker keeps in one stretch of code,
// as close together as they were in one file: spread over the program's code, the same
// instructions walked a million nodes some per cent slower.
#define NP_MOTION_HOT __attribute__((section(".text.hot.np_motion")))

// What the walk needs from the data record, read once per frame.
struct NPmotionWalk {
	NPdata* data;
	NPnode* mainGrid;
	NPnode* currentNode;
	bool regionTest;	// the Select tool tests every moved node against the region box
};

// The lines of a node that its motion reads, requested ahead of use: the walk is bound by
// memory, not by arithmetic, once a scene outgrows the caches.
static inline void npPrefetchNode(const NPnode* node)
{
	const char* p = (const char*)node;
	for (size_t at = 0; at < kNPnodeMotionBytes; at += 64) __builtin_prefetch(p + at, 1, 3);
}

// How far ahead of the walk children are requested: enough nodes to cover a miss to memory.
constexpr int kNPprefetchAhead = 4;

static inline bool npHasSubtree(const NPnode* node)
{
	return node->type != kNPnodeLink && npNodeChildCount(node) > 0;
}

// --- the step of one node (scene/node_step.cpp; its inlined part is scene/node_step.h) ----
// Prints the line of a node that moved to another face of a cube; the shared walk keeps the
// line and prints it after the slices, in walk order.
void npFacetPrint(int id, int facet);

// --- the walk of the trees (scene/node_motion.cpp) ----------------------------------------
// A root and its subtree, children first.
void npUpdateTree(NPnode* root, const NPmotionWalk* walk);
// A node under `parent` (null for a root), after its subtree unless `alone`.
void npUpdatePiece(NPnode* node, const NPnode* parent, const NPmotionWalk* walk, bool alone);
// Posts "err 2559 - unknown node type" for a node of no known type, or keeps the line.
void npUnknownType(NPnode* node, NPdata* data);

// --- the sharing with the crew (scene/motion_crew_walk.cpp) -------------------------------
// Every user tree, on the crew's threads too once the scene is large enough (main thread).
void npUpdateUserTrees(NPmap* map, int rootCount, const NPmotionWalk* walk);
// While a slice of the shared walk runs, a link step met in a child list or among the roots
// is deferred, and a printed line is kept to come out in walk order: true. False when the
// walk runs on one thread, or a line found no memory: the caller then steps or prints in
// place. A link step that finds no memory is dropped for this frame rather than be taken
// by two threads at once.
bool npDeferLinkStep(NPnode* link, NPnode* owner);
bool npDeferFacetLine(const NPnode* node);
bool npDeferTypeError(NPnode* node);

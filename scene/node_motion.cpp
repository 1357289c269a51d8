// The frame's motion walk: the camera tree, the main grid and HUD trees, then the user trees
// (shared with the crew in scene/motion_crew_walk.cpp once the scene is large), each tree
// children first. The walk visits every node of the scene once per frame, so the common case
// (a pin with rates and limits, no interaction) makes no calls and no stores when nothing
// moved; rare cases (facet changes, unknown types) leave the inlined path.
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include "scene/node_motion.h"
#include "scene/motion_walk.h"
#include "scene/node_step.h"
#include "core/data.h"

static inline __attribute__((always_inline)) void npInteract(NPnode* node,
	const NPmotionWalk* walk)
{
	if (walk->regionTest) npRegionTest(node, walk->data);
	else if (node->selected || node == walk->currentNode) npToolDrag(walk->data, node);
}

void npUnknownType(NPnode* node, NPdata* data)
{
	if (!npDeferTypeError(node)) npPostMsg(data, "err 2559 - unknown node type", kNPmsgErr);
}

static inline __attribute__((always_inline)) void npUpdateNode(NPnode* node,
	const NPsurfaceWrap* wrap, const NPmotionWalk* walk)
{
	if (node->freeze) return;
	if (node->type == kNPnodePin) {	// most nodes of every scene
		npInteract(node, walk);
		npMotionStep(node, wrap);
		return;
	}
	switch (node->type) {
	case kNPnodePin:
	case kNPnodeLink:
	case kNPnodeNull:
	case kNPnodeType2:
	case kNPnodeType3:
	case kNPnodeType4:
		npInteract(node, walk);
		npMotionStep(node, wrap);
		return;
	case kNPnodeGrid:
		if (node == walk->mainGrid) {
			if (node->scale_rate.x != 0.0f || node->scale_rate.y != 0.0f || node->scale_rate.z != 0.0f)
				npMotionChanged();
			node->scale.x *= 1.0f + node->scale_rate.x;
			node->scale.y *= 1.0f + node->scale_rate.y;
			node->scale.z *= 1.0f + node->scale_rate.z;
		} else {
			npInteract(node, walk);
			npMotionStep(node, wrap);
		}
		return;
	case kNPnodeCamera:
		npCameraMotion(node, walk->data);
		return;
	case kNPnodeHUD:
		return;
	default:
		npUnknownType(node, walk->data);
		return;
	}
}

static void npUpdateChildren(NPnode* node, const NPmotionWalk* walk);

// A child's own step, once its subtree has moved.
static inline __attribute__((always_inline)) void npUpdateOwn(NPnode* child,
	const NPsurfaceWrap* wrap, const NPmotionWalk* walk)
{
	if (child->color_shift != 0.0f && !child->freeze)
		npSetIndexColor(&child->color_index, &child->color);
	npUpdateNode(child, wrap, walk);
}

// A child's own step, after its subtree unless `alone`.
static inline __attribute__((always_inline)) void npUpdateChild(NPnode* child,
	const NPsurfaceWrap* wrap, const NPmotionWalk* walk, bool alone = false)
{
	if (!alone && npHasSubtree(child)) npUpdateChildren(child, walk);
	npUpdateOwn(child, wrap, walk);
}

// A level of the walk left for a child's subtree: the node, its child count as the level
// read it, and the place of the next child to look at.
struct NPmotionFrame {
	NPnode* node;
	int next;
	int count;
};

// Each thread keeps its stack from frame to frame: a tree may be as deep as the node limit,
// far deeper than a thread's own stack would allow a walk that calls itself per level. The
// deep part of a tree is walked by whichever thread takes it, so a stack grown beyond
// kNPmotionStackKept levels is given back after the walk rather than kept by every thread.
struct NPmotionStack {
	NPmotionFrame* frames;
	int room;
};

static thread_local NPmotionStack tNPstack;
constexpr int kNPmotionStackKept = 65536;

static bool npMotionStackGrow(NPmotionStack* stack)
{
	int grown = stack->room ? stack->room * 2 : 64;
	NPmotionFrame* bigger = (NPmotionFrame*)realloc(stack->frames,
		sizeof(NPmotionFrame) * (size_t)grown);
	if (!bigger) return false;
	stack->frames = bigger;
	stack->room = grown;
	return true;
}

static void npMotionStackShort(const NPnode* node)
{
	static int reported;
	if (!__atomic_exchange_n(&reported, 1, __ATOMIC_RELAXED))
		printf("err 2863 - out of memory, the frame walk leaves the subtree of id: %d\n", node->id);
}

// The children of one level, segment by segment, as the walk reads them. The shape their
// parent gives them is kept apart: the steps take its address, and the rest of the level
// is better off in registers.
struct NPmotionLevel {
	NPnode* node;
	NPnode** block;
	int count, seg, base, k, n;
};

// The next segment of the level's child list; false when the level has no more children.
// Its first children are requested now, and the following segment's first ones, so that
// crossing into it does not stall.
static inline __attribute__((always_inline)) bool npMotionOpenSegment(NPmotionLevel* at)
{
	if (at->block) {
		at->base += kNPchildSegBase << at->seg;
		at->seg++;
	}
	if (at->base >= at->count || at->seg >= kNPchildSegMax) return false;
	NPnode** block = npNodeChildBlock(at->node, at->seg);
	if (!block) return false;
	int size = kNPchildSegBase << at->seg;
	at->block = block;
	at->n = at->count - at->base < size ? at->count - at->base : size;
	at->k = 0;
	if (at->base + size < at->count && at->seg + 1 < kNPchildSegMax) {
		NPnode** following = npNodeChildBlock(at->node, at->seg + 1);
		int m = at->count - at->base - size;
		for (int k = 0; following && k < kNPprefetchAhead && k < m; k++) {
			NPnode* early = __atomic_load_n(&following[k], __ATOMIC_RELAXED);
			if (early) npPrefetchNode(early);
		}
	}
	return true;
}

static inline __attribute__((always_inline)) void npMotionEnter(NPmotionLevel* at,
	NPsurfaceWrap* wrap, NPnode* node, int count)
{
	at->node = node;
	at->block = nullptr;
	at->count = count;
	at->seg = 0;
	at->base = 0;
	at->k = 0;
	at->n = 0;
	*wrap = npSurfaceWrapOf(node);
	npMotionOpenSegment(at);
}

// Back to a level left for a child's subtree, just after that child.
static inline __attribute__((always_inline)) void npMotionResume(NPmotionLevel* at,
	NPsurfaceWrap* wrap, const NPmotionFrame& frame)
{
	int seg, off;
	npChildSlot(frame.next - 1, &seg, &off);
	at->node = frame.node;
	at->count = frame.count;
	at->seg = seg;
	at->base = frame.next - 1 - off;
	at->block = npNodeChildBlock(frame.node, seg);
	int size = kNPchildSegBase << seg;
	at->n = at->count - at->base < size ? at->count - at->base : size;
	at->k = off + 1;
	*wrap = npSurfaceWrapOf(frame.node);
}

// Every node below `top`, children first, each after its own children; a link's far end is
// not its subtree. The order is that of a walk calling itself per child; the levels above
// the current one wait on the thread's heap stack.
NP_MOTION_HOT static void npUpdateChildren(NPnode* top, const NPmotionWalk* walk)
{
	NPmotionStack* stack = nullptr;	// most subtrees are one level: no stack at all
	int depth = 0;
	NPmotionLevel at;
	NPsurfaceWrap wrap;
	npMotionEnter(&at, &wrap, top, npNodeChildCount(top));
	for (;;) {
		// the rest of the current segment, as tight as a walk of one level
		NPnode** block = at.block;
		NPnode* below = nullptr;
		int k = at.k, n = at.n;
		while (k < n) {
			if (k + kNPprefetchAhead < n) {
				NPnode* early = __atomic_load_n(&block[k + kNPprefetchAhead], __ATOMIC_RELAXED);
				if (early) npPrefetchNode(early);
			}
			NPnode* child = __atomic_load_n(&block[k++], __ATOMIC_RELAXED);
			if (!child) continue;
			if (child->type == kNPnodeLink && npDeferLinkStep(child, at.node)) continue;
			if (__builtin_expect(npHasSubtree(child), 0)) {
				below = child;
				break;
			}
			npUpdateOwn(child, &wrap, walk);
		}
		at.k = k;
		if (below) {
			if (!stack) stack = &tNPstack;
			if (depth < stack->room || npMotionStackGrow(stack)) {
				stack->frames[depth++] = {at.node, at.base + at.k, at.count};
				npMotionEnter(&at, &wrap, below, npNodeChildCount(below));
			} else {
				npMotionStackShort(below);
				npUpdateOwn(below, &wrap, walk);
			}
			continue;
		}
		if (npMotionOpenSegment(&at)) continue;
		if (depth == 0) break;
		NPnode* done = at.node;
		npMotionResume(&at, &wrap, stack->frames[--depth]);
		npUpdateOwn(done, &wrap, walk);
	}
	if (stack && stack->room > kNPmotionStackKept) {
		free(stack->frames);
		stack->frames = nullptr;
		stack->room = 0;
	}
}

static const NPsurfaceWrap kNProotWrap = npSurfaceWrapOf(nullptr);

NP_MOTION_HOT void npUpdateTree(NPnode* root, const NPmotionWalk* walk)
{
	if (npHasSubtree(root)) npUpdateChildren(root, walk);
	npUpdateNode(root, &kNProotWrap, walk);
}

NP_MOTION_HOT void npUpdatePiece(NPnode* node, const NPnode* parent, const NPmotionWalk* walk,
	bool alone)
{
	if (!parent) {
		if (alone) npUpdateNode(node, &kNProotWrap, walk);
		else npUpdateTree(node, walk);
		return;
	}
	const NPsurfaceWrap wrap = npSurfaceWrapOf(parent);
	npUpdateChild(node, &wrap, walk, alone);
}

NP_MOTION_HOT void npNodeUpdate(NPdata* data)
{
	data = npData(data);
	NPmap* map = &data->map;
	int rootCount = __atomic_load_n(&map->nodeRootCount, __ATOMIC_ACQUIRE);
	NPmotionWalk walk = {data, rootCount > kNPnodeRootGrid ? map->nodeRoot[kNPnodeRootGrid] : nullptr,
		map->currentNode, data->io.mouse.tool == kNPtoolSelect};

	for (int i = kNPnodeRootCamera; i < kNPnodeRootUser && i < rootCount; i++)
		if (map->nodeRoot[i]) npUpdateTree(map->nodeRoot[i], &walk);

	// a loader thread is building user trees: leave them alone until it is done. The root
	// count is read again after the flag: a load that ended since the frame began has
	// published roots the first count does not include, and they must move with the rest.
	if (!npFileLoading(&data->io.file)) {
		npUpdateUserTrees(map, __atomic_load_n(&map->nodeRootCount, __ATOMIC_ACQUIRE), &walk);
	}

	NPuser* user = data->ctrl.userTable[0];
	if (user && user->node) user->node->trigger_hi.x = 0;	// the region box re-arms it
}

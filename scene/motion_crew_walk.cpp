// The user trees' motion shared with the crew of threads: the trees cut into slices of roots or
// of pieces, the link steps and printed lines that a slice defers, and what the main thread
// and the crew do with them once the slices are done, so that the frame ends as a walk on
// one thread would have left it.
//
// Each node's step reads and writes that node alone (and its parent's shape), so subtrees can
// move on different threads in any order, with two exceptions. A link sits in the child lists
// of both its ends, so two threads could reach it at once, and the order of its two steps
// matters when the ends differ in shape: a slice sorts the link steps it meets into groups
// by link, and once the walk is done the crew steps the groups, each in walk order, so both
// steps of a link are taken by one thread in the order of a walk on one thread. And lines
// the steps print (facet changes, unknown types) are kept with their place in the walk and
// come out in that order at the end. The tool drag called from a step must keep to the node
// it is given. The region test changes the selection of the whole scene, so while the Select
// tool is active the main thread walks alone.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include "scene/motion_walk.h"
#include "scene/node_motion.h"
#include "core/data.h"
#include "core/work_crew.h"

// Requests the root four places on, and the first children of the next root.
static inline void npPrefetchRoots(NPnode** roots, int i, int end)
{
	if (i + 4 < end) {
		NPnode* far = __atomic_load_n(&roots[i + 4], __ATOMIC_RELAXED);
		if (far) npPrefetchNode(far);
	}
	if (i + 1 < end) {
		NPnode* next = __atomic_load_n(&roots[i + 1], __ATOMIC_RELAXED);
		NPnode** block = next ? npNodeChildBlock(next, 0) : nullptr;
		if (block) {
			int n = npNodeChildCount(next);
			for (int k = 0; k < kNPprefetchAhead && k < n && k < kNPchildSegBase; k++) {
				NPnode* child = __atomic_load_n(&block[k], __ATOMIC_RELAXED);
				if (child) npPrefetchNode(child);
			}
		}
	}
}

// --- deferred link steps and kept lines --------------------------------------------------
enum { kNPdeferredLinkStep, kNPdeferredFacetLine, kNPdeferredTypeError };

// A deferred link step or a kept line, with its place in the walk: the item (root or piece)
// whose walk met it, its number within the slice, and for a line printed while a deferred
// link step or a split node's own step was taken, its number within that step.
struct NPdeferredEntry {
	int item, order, lineInStep;
	int kind;
	int facet;	// a facet line: the facet the node moved to
	NPnode* node;
	NPnode* owner;	// a link's list owner, whose surface it moves on; null for a root
};

struct NPdeferredList {
	NPdeferredEntry* list;
	int count, room;
};

// What one slice of a run keeps; a link group and the main thread's own steps after the
// walk keep one too. Only the thread that runs it adds to it.
struct NPsliceOutput {
	NPdeferredList lines;	// kept lines
	NPdeferredList* linkSteps;	// deferred link steps by link group; null where none are kept
	int nextOrder;	// the place within the slice the next entry takes
	int nextLineInStep;	// above 0 while a deferred link step or a split node takes its step
	int linkStepCount;	// link steps deferred
};

static thread_local NPsliceOutput* tNPsliceOutput;	// set while a slice, a group or the own steps run
static thread_local int tNPwalkItem;	// the item of the run being walked

NP_MOTION_HOT static bool npDeferredAppend(NPdeferredList* deferred, const NPdeferredEntry& entry, int first = 64)
{
	if (deferred->count == deferred->room) {
		int grown = deferred->room ? deferred->room * 2 : first;
		NPdeferredEntry* bigger = (NPdeferredEntry*)realloc(deferred->list,
			sizeof(NPdeferredEntry) * (size_t)grown);
		if (!bigger) return false;
		deferred->list = bigger;
		deferred->room = grown;
	}
	deferred->list[deferred->count++] = entry;
	return true;
}

static int sNPlinkGroupCount;	// link groups of the current run

static inline int npLinkGroupOf(const NPnode* link)
{
	uint64_t spread = ((uint64_t)(uintptr_t)link >> 6) * 11400714819323198485ull;
	return (int)((spread >> 40) % (uint64_t)sNPlinkGroupCount);
}

// False when nothing keeps it (the main thread walking alone): the caller then does it in
// place. Out of memory, a line is printed or posted at once (out of order), and a link
// misses this step rather than be stepped by two threads at once.
static bool npDefer(int kind, NPnode* node, NPnode* owner)
{
	NPsliceOutput* out = tNPsliceOutput;
	if (!out) return false;
	if (kind == kNPdeferredLinkStep) {
		if (!out->linkSteps) return false;
		out->linkStepCount++;
		// a slice has a list for every group, so they start small: memory follows the links
		npDeferredAppend(&out->linkSteps[npLinkGroupOf(node)],
			{tNPwalkItem, out->nextOrder++, 0, kind, 0, node, owner}, 4);
		return true;
	}
	NPdeferredEntry line = {tNPwalkItem, out->nextOrder, 0, kind, node->facet, node, nullptr};
	if (out->nextLineInStep > 0) line.lineInStep = out->nextLineInStep++;
	else out->nextOrder++;
	return npDeferredAppend(&out->lines, line);
}

NP_MOTION_HOT bool npDeferLinkStep(NPnode* link, NPnode* owner)
{
	return npDefer(kNPdeferredLinkStep, link, owner);
}

bool npDeferFacetLine(const NPnode* node)
{
	return npDefer(kNPdeferredFacetLine, (NPnode*)node, nullptr);
}

bool npDeferTypeError(NPnode* node)
{
	return npDefer(kNPdeferredTypeError, node, nullptr);
}

// Kept from frame to frame (main thread only): one record per slice, with its link groups,
// one per link group, and the main thread's own.
static NPsliceOutput* sNPsliceOutputs;
static int sNPsliceRoom;
static NPsliceOutput* sNPgroupOutputs;
static int sNPgroupRoom;
static NPsliceOutput sNPmainOutput;

static void npSliceOutputReset(NPsliceOutput* out)
{
	// groups hold something only where links were kept last time: most scenes have none
	for (int g = 0; out->linkStepCount && out->linkSteps && g < sNPgroupRoom; g++)
		out->linkSteps[g].count = 0;
	out->lines.count = 0;
	out->nextOrder = 0;
	out->nextLineInStep = 0;
	out->linkStepCount = 0;
}

// Room for `slices` slices and `groups` link groups; false when memory ran out.
static bool npSliceOutputsFor(int slices, int groups)
{
	if (groups > sNPgroupRoom) {
		NPsliceOutput* bigger = (NPsliceOutput*)realloc(sNPgroupOutputs,
			sizeof(NPsliceOutput) * (size_t)groups);
		if (!bigger) return false;
		for (int g = sNPgroupRoom; g < groups; g++) bigger[g] = {};
		sNPgroupOutputs = bigger;
		for (int i = 0; i < sNPsliceRoom; i++) {	// every slice needs the new groups too
			for (int g = 0; sNPsliceOutputs[i].linkSteps && g < sNPgroupRoom; g++)
				free(sNPsliceOutputs[i].linkSteps[g].list);
			free(sNPsliceOutputs[i].linkSteps);
			sNPsliceOutputs[i].linkSteps = nullptr;
			sNPsliceOutputs[i].linkStepCount = 0;
		}
		sNPgroupRoom = groups;
	}
	if (slices > sNPsliceRoom) {
		NPsliceOutput* bigger = (NPsliceOutput*)realloc(sNPsliceOutputs,
			sizeof(NPsliceOutput) * (size_t)slices);
		if (!bigger) return false;
		for (int i = sNPsliceRoom; i < slices; i++) bigger[i] = {};
		sNPsliceOutputs = bigger;
		sNPsliceRoom = slices;
	}
	for (int i = 0; i < slices; i++) {
		if (sNPsliceOutputs[i].linkSteps) continue;
		sNPsliceOutputs[i].linkSteps = (NPdeferredList*)calloc((size_t)sNPgroupRoom,
			sizeof(NPdeferredList));
		if (!sNPsliceOutputs[i].linkSteps) return false;
	}
	sNPlinkGroupCount = groups;
	return true;
}

// --- the slices ------------------------------------------------------------------------
// A piece of the user trees: a subtree (a node and the parent whose surface it moves on),
// or, marked `ownStepOnly`, the own step of a node whose children became pieces, which the
// main thread takes once they are done, as a walk would after its children.
struct NPtreePiece {
	NPnode* node;
	NPnode* parent;
	bool ownStepOnly;
};

struct NPsharedWalk {
	const NPmotionWalk* walk;
	NPnode** roots;	// sharing by root: the first user root
	NPtreePiece* pieces;	// sharing below the roots
	int slice;	// items per slice of the run
	bool shared;	// false: the main thread walks alone and keeps nothing for later
};

static inline void npBeginSlice(const NPsharedWalk* share, int begin)
{
	if (!share->shared) return;
	NPsliceOutput* out = &sNPsliceOutputs[begin / share->slice];
	npSliceOutputReset(out);
	tNPsliceOutput = out;
}

NP_MOTION_HOT static void npUpdateRoots(void* argument, int begin, int end)
{
	const NPsharedWalk* share = (const NPsharedWalk*)argument;
	npBeginSlice(share, begin);
	for (int i = begin; i < end; i++) {
		tNPwalkItem = i;
		npPrefetchRoots(share->roots, i, end);
		NPnode* root = __atomic_load_n(&share->roots[i], __ATOMIC_RELAXED);
		if (!root || (root->type == kNPnodeLink && npDeferLinkStep(root, nullptr))) continue;
		npUpdateTree(root, share->walk);
	}
	tNPsliceOutput = nullptr;
}

NP_MOTION_HOT static void npUpdatePieces(void* argument, int begin, int end)
{
	const NPsharedWalk* share = (const NPsharedWalk*)argument;
	npBeginSlice(share, begin);
	for (int i = begin; i < end; i++) {
		tNPwalkItem = i;
		if (i + kNPprefetchAhead < end) npPrefetchNode(share->pieces[i + kNPprefetchAhead].node);
		const NPtreePiece& item = share->pieces[i];
		if (item.ownStepOnly
			|| (item.node->type == kNPnodeLink && npDeferLinkStep(item.node, item.parent)))
			continue;
		npUpdatePiece(item.node, item.parent, share->walk, false);
	}
	tNPsliceOutput = nullptr;
}

// The piece lists, kept from frame to frame (main thread only).
static NPtreePiece* sNPpieces[2];
static int sNPpieceRoom[2];

static bool npPieceRoom(int list, int need)
{
	if (need <= sNPpieceRoom[list]) return true;
	int grown = sNPpieceRoom[list] ? sNPpieceRoom[list] : 256;
	while (grown < need) grown *= 2;
	NPtreePiece* bigger = (NPtreePiece*)realloc(sNPpieces[list],
		sizeof(NPtreePiece) * (size_t)grown);
	if (!bigger) return false;
	sNPpieces[list] = bigger;
	sNPpieceRoom[list] = grown;
	return true;
}

constexpr int kNPsplitLevels = 16;

// Splits the user trees level by level, each subtree into its children's subtrees followed
// by its own step, until there are `want` items or nothing more to split. Items stay in walk
// order. Null when memory ran out (the caller then walks alone).
static NPtreePiece* npSplitTrees(NPnode** roots, int rootCount, int want, int* itemCount)
{
	int cur = 0, count = 0;
	if (!npPieceRoom(cur, rootCount)) return nullptr;
	for (int i = 0; i < rootCount; i++) {
		NPnode* root = __atomic_load_n(&roots[i], __ATOMIC_RELAXED);
		if (root) sNPpieces[cur][count++] = {root, nullptr, false};
	}
	// a run of one-child levels adds no pieces, only own steps: a bounded number of levels
	// keeps a deep chain from costing its depth squared (the rest is walked by one thread)
	for (int pieces = count, level = 0; pieces < want && level < kNPsplitLevels; level++) {
		int next = 1 - cur, made = 0;
		pieces = 0;
		bool split = false;
		for (int i = 0; i < count; i++) {
			NPtreePiece item = sNPpieces[cur][i];
			int children = item.ownStepOnly || !npHasSubtree(item.node) ? 0
				: npNodeChildCount(item.node);
			if (!npPieceRoom(next, made + children + 1)) return nullptr;
			if (children == 0) {
				sNPpieces[next][made++] = item;
				pieces += !item.ownStepOnly;
				continue;
			}
			int first = made;
			npNodeEachChild(item.node, [&](NPnode* child) {
				if (made - first < children) sNPpieces[next][made++] = {child, item.node, false};
			});
			pieces += made - first;
			sNPpieces[next][made++] = {item.node, item.parent, true};
			split = true;
		}
		cur = next;
		count = made;
		if (!split) break;
	}
	*itemCount = count;
	return sNPpieces[cur];
}

// --- after the slices ------------------------------------------------------------------
// Entries are scattered over the scene and cheap to step, so they are requested further
// ahead than nodes of a tree.
constexpr int kNPdeferredAhead = 8;

struct NPlinkRun {
	const NPmotionWalk* walk;
	int slices;
};

// Group g: its deferred link steps from every slice, slices in walk order.
NP_MOTION_HOT static void npStepLinkGroups(void* argument, int begin, int end)
{
	const NPlinkRun* run = (const NPlinkRun*)argument;
	for (int g = begin; g < end; g++) {
		NPsliceOutput* out = &sNPgroupOutputs[g];
		out->lines.count = 0;
		tNPsliceOutput = out;
		for (int s = 0; s < run->slices; s++) {
			const NPdeferredList* steps = &sNPsliceOutputs[s].linkSteps[g];
			for (int k = 0; k < steps->count; k++) {
				if (k + kNPdeferredAhead < steps->count) {
					const NPdeferredEntry& ahead = steps->list[k + kNPdeferredAhead];
					npPrefetchNode(ahead.node);
					if (ahead.owner) __builtin_prefetch(&ahead.owner->topo, 0, 3);
				}
				const NPdeferredEntry& step = steps->list[k];
				tNPwalkItem = step.item;
				out->nextOrder = step.order;
				out->nextLineInStep = 1;
				npUpdatePiece(step.node, step.owner, run->walk, false);
			}
		}
		tNPsliceOutput = nullptr;
	}
}

static int npKeptLineOrder(const void* a, const void* b)
{
	const NPdeferredEntry* x = *(const NPdeferredEntry* const*)a;
	const NPdeferredEntry* y = *(const NPdeferredEntry* const*)b;
	if (x->item != y->item) return x->item < y->item ? -1 : 1;
	if (x->order != y->order) return x->order < y->order ? -1 : 1;
	return x->lineInStep < y->lineInStep ? -1 : (x->lineInStep > y->lineInStep ? 1 : 0);
}

static void npPrintKeptLine(const NPdeferredEntry& line, const NPmotionWalk* walk)
{
	if (line.kind == kNPdeferredFacetLine) npFacetPrint(line.node->id, line.facet);
	else npUnknownType(line.node, walk->data);
}

// Prints and posts every kept line in walk order.
static void npPrintKeptLines(int slices, int groups, const NPmotionWalk* walk)
{
	size_t total = sNPmainOutput.lines.count;
	for (int s = 0; s < slices; s++) total += sNPsliceOutputs[s].lines.count;
	for (int g = 0; g < groups; g++) total += sNPgroupOutputs[g].lines.count;
	if (total == 0) return;
	const NPdeferredEntry** lines = (const NPdeferredEntry**)malloc(
		sizeof(NPdeferredEntry*) * total);
	size_t n = 0;
	auto gather = [&](const NPdeferredList& from) {
		for (int k = 0; k < from.count; k++) {
			if (lines) lines[n++] = &from.list[k];
			else npPrintKeptLine(from.list[k], walk);	// out of memory: out of order
		}
	};
	for (int s = 0; s < slices; s++) gather(sNPsliceOutputs[s].lines);
	gather(sNPmainOutput.lines);
	for (int g = 0; g < groups; g++) gather(sNPgroupOutputs[g].lines);
	if (!lines) return;
	// a line's place is unique, so the order does not depend on the sort
	qsort(lines, n, sizeof(NPdeferredEntry*), npKeptLineOrder);
	for (size_t k = 0; k < n; k++) npPrintKeptLine(*lines[k], walk);
	free(lines);
}

// The own steps of split nodes (main thread), then the link groups (crew), then the lines.
static void npFinishSharedWalk(const NPsharedWalk* share, int count, const NPmotionWalk* walk)
{
	int slices = (count + share->slice - 1) / share->slice;
	npSliceOutputReset(&sNPmainOutput);
	int links = 0;
	for (int s = 0; s < slices; s++) links += sNPsliceOutputs[s].linkStepCount;
	if (share->pieces) {
		tNPsliceOutput = &sNPmainOutput;
		for (int i = 0; i < count; i++) {
			const NPtreePiece& item = share->pieces[i];
			if (!item.ownStepOnly) continue;
			tNPwalkItem = i;
			sNPmainOutput.nextOrder = 0;
			sNPmainOutput.nextLineInStep = 1;
			npUpdatePiece(item.node, item.parent, walk, true);
		}
		tNPsliceOutput = nullptr;
	}
	int groups = links > 0 ? sNPlinkGroupCount : 0;
	if (groups > 0) {
		NPlinkRun run = {walk, slices};
		npCrewRun(groups, 1, npStepLinkGroups, &run);
	}
	npPrintKeptLines(slices, groups, walk);
}

// Items per slice: small enough that a thread held up by the machine delays the frame little.
static int npSliceOf(int count, int crew)
{
	int per = count / (crew * 16);
	return per < 1 ? 1 : (per > 1024 ? 1024 : per);
}

NP_MOTION_HOT void npUpdateUserTrees(NPmap* map, int rootCount, const NPmotionWalk* walk)
{
	int userRoots = rootCount - kNPnodeRootUser;
	if (userRoots <= 0) return;
	NPnode** roots = &map->nodeRoot[kNPnodeRootUser];
	NPsharedWalk share = {walk, roots, nullptr, 1, false};
	int crew = walk->regionTest || map->nodeCount < kNPmotionCrewNodes ? 1 : npCrewSize();
	int count = userRoots;
	if (crew > 1 && userRoots < crew * 16) {
		share.pieces = npSplitTrees(roots, userRoots, crew * 16, &count);
		if (!share.pieces) crew = 1;
	}
	if (crew > 1) {
		share.slice = npSliceOf(count, crew);
		if (!npSliceOutputsFor((count + share.slice - 1) / share.slice, crew * 16)) crew = 1;
	}
	if (crew == 1) {
		npUpdateRoots(&share, 0, userRoots);
		return;
	}
	share.shared = true;
	npCrewRun(count, share.slice, share.pieces ? npUpdatePieces : npUpdateRoots, &share);
	npFinishSharedWalk(&share, count, walk);
}

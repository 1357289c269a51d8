// Select all, select none, and the selection walk: one attribute or rate command applied to
// every selected node of the user trees. The walks keep their own stack, so any depth the
// limits allow is fine, and visit children before their parent.
#include "core/command.h"
#include "core/ctrl_group.h"
#include "core/data.h"
#include "scene/node_walk.h"

// Walks the roots from `first` on; false when the walk's stack could not grow.
template <typename Visit>
static bool npCtrlWalkRoots(NPdata* data, int first, Visit&& visit)
{
	NPmap* map = &data->map;
	NPnodeWalkStack stack = {nullptr, 0};
	bool ok = true;
	for (int r = first; ok && r < __atomic_load_n(&map->nodeRootCount, __ATOMIC_ACQUIRE); r++) {
		if (r + 1 < map->nodeRootCount) npNodeWalkPrefetch(__atomic_load_n(&map->nodeRoot[r + 1], __ATOMIC_RELAXED));
		ok = npNodeWalkPost(&stack, __atomic_load_n(&map->nodeRoot[r], __ATOMIC_RELAXED), visit);
	}
	if (!ok) npPostMsgAllocFailed(data, (long long)sizeof(NPnodeWalkFrame) * 2 * stack.capacity);
	npWalkStackFree(&stack);
	return ok;
}

void npCtrlSelectionWalk(int command, NPdata* data)
{
	NPmap* map = &data->map;
	NPio* io = &data->io;
	NPnode* before = map->currentNode;
	int tool = io->mouse.tool;
	bool deselect = command == kNPcmdDeselect;
	bool always = command == kNPcmdSelect || deselect;
	npCtrlWalkRoots(data, kNPnodeRootUser, [&](NPnode* node) {
		// only the first few nodes of a large walk report; past the limit the count stays,
		// as one more changes nothing (this thread alone writes it between frames)
		int count = __atomic_load_n(&io->msgLimitCount, __ATOMIC_RELAXED);
		if (count <= kNPmsgBurstMax) __atomic_store_n(&io->msgLimitCount, count + 1, __ATOMIC_RELAXED);
		if (tool == kNPtoolTag) {
			node->tag_mode = deselect ? 0 : node->tag_mode == 1 ? 2 : 1;
		} else if (tool == kNPtoolHide) {
			node->hide = deselect && node->branch_level >= 2 ? 1 : 0;
		} else if (node->selected || always) {
			map->currentNode = node;	// current for the command, without selecting it
			npCtrlAttribute(command, data);
		}
	});
	__atomic_store_n(&io->msgLimitCount, 0, __ATOMIC_RELAXED);
	// back to the node current before, as if it had never changed
	map->currentNode = before;
	npSelectNode(before, data);
}

void npCtrlSelectAll(NPdata* data)
{
	NPmap* map = &data->map;
	NPio* io = &data->io;
	int tool = io->mouse.tool;
	if (tool == kNPtoolHide) {
		io->hideLevel -= 1;
		if (io->hideLevel < -1) io->hideLevel = 4;
		int level = io->hideLevel;
		npCtrlWalkRoots(data, 0, [&](NPnode* node) {
			if (node->type == kNPnodePin) node->hide = level >= 0 && node->branch_level >= level;
		});
		npPostMsgf(data, kNPmsgStatus, "Hide level > %d", level);
	} else if (tool == kNPtoolTag) {
		npCtrlWalkRoots(data, 0, [&](NPnode* node) {
			if (node->type == kNPnodePin) node->tag_mode = 0;
		});
		npPostMsg(data, "Toggle ALL Text Tags", kNPmsgStatus);
	} else {
		map->selectAll = 1 - map->selectAll;
		bool all = map->selectAll == 1;
		npCtrlWalkRoots(data, 0, [&](NPnode* node) {
			if (all) {
				if (node->type == kNPnodePin) node->selected = 1;
			} else {
				node->selected = 0;
			}
		});
		npPostMsg(data, "Select ALL", kNPmsgStatus);
	}
}

void npCtrlSelectNone(NPdata* data)
{
	npCtrlSelectionWalk(kNPcmdDeselect, data);
	int tool = data->io.mouse.tool;
	if (tool == kNPtoolHide) npPostMsg(data, "Show ALL Nodes", kNPmsgStatus);
	else if (tool == kNPtoolTag) npPostMsg(data, "Hide ALL Text Tags", kNPmsgStatus);
}

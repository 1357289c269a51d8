// Stepping through the trees with the arrow keys: across roots and siblings, into the
// current child and up to the parent. With Shift, root and sibling steps accelerate and
// the child and parent steps run to a leaf or the root.
#include "core/data.h"
#include "scene/select.h"

static int npClampIndex(int index, int count)
{
	return index < 0 ? 0 : index > count - 1 ? count - 1 : index;
}

// The next index within low .. count - 1: one step with wrap-around, or with Shift a step
// of navRepeat squared that stops at the ends.
static int npNavIndex(NPkey* key, int index, int low, int count, int direction)
{
	int high = count - 1;
	if (!key->shift) {
		key->navRepeat = 0;
		int next = index + direction;
		if (next > high) next = low;
		if (next < low) next = high;
		return next;
	}
	key->navRepeat = key->navRepeat < 0 ? 1 : key->navRepeat < kNPnavRepeatMax ? key->navRepeat + 1
		: kNPnavRepeatMax;
	long long step = (long long)key->navRepeat * key->navRepeat;
	long long next = (long long)index + direction * step;
	if (next > high) next = high;
	if (next < low) next = low;
	return (int)next;
}

static bool npIsRoot(const NPnode* node)
{
	return !node->parent && node->branch_level == 0;
}

void npSelectStep(NPdata* data, int direction)
{
	NPmap* map = &data->map;
	NPkey* key = &data->io.key;
	NPnode* q = map->currentNode;
	if (!q) return;
	if (npIsRoot(q) && map->nodeRootIndex < kNPnodeRootUser) {
		// a fixed root steps into its current child; the grid root alone has none
		if (!key->shift) key->navRepeat = 0;
		int count = npNodeChildCount(q);
		NPnode* child = nullptr;
		if (count > 0) {
			q->child_index = npClampIndex(q->child_index, count);
			child = npNodeChild(q, q->child_index);
		}
		npSelectReach(data, child ? child : q, q);
		return;
	}
	if (npIsRoot(q)) {
		int count = __atomic_load_n(&map->nodeRootCount, __ATOMIC_ACQUIRE);
		if (count <= kNPnodeRootUser) return;
		int index = npClampIndex(map->nodeRootIndex, count);
		index = npNavIndex(key, index, kNPnodeRootUser, count, direction);
		npSelectReach(data, map->nodeRoot[index], nullptr);
		return;
	}
	NPnode* parent = q->parent;
	int count = parent ? npNodeChildCount(parent) : 0;
	if (count == 0) {	// not listed by its parent (the null root lists nobody)
		npSelectReach(data, q, nullptr);
		return;
	}
	int index = npNavIndex(key, npClampIndex(parent->child_index, count), 0, count, direction);
	parent->child_index = index;
	NPnode* child = npNodeChild(parent, index);
	npSelectReach(data, child ? child : q, nullptr);
}

void npSelectChild(NPdata* data)
{
	NPnode* q = data->map.currentNode;
	NPkey* key = &data->io.key;
	if (!q) return;
	if (!key->shift) {
		key->navRepeat = 0;
		int count = npNodeChildCount(q);
		if (count == 0) {
			npSelectReach(data, q, nullptr);
			return;
		}
		q->child_index = npClampIndex(q->child_index, count);
		NPnode* child = npNodeChild(q, q->child_index);
		if (!child) {
			npPostMsg(data, "err 3582 - child node is NULL", kNPmsgErr);
			return;
		}
		npSelectReach(data, child, nullptr);
		return;
	}
	// down to a leaf; a link has no children of its own, so this cannot come round again
	NPnode* node = q;
	for (int depth = 0; depth < kNPnodeMax; depth++) {
		int count = npNodeChildCount(node);
		if (count == 0) break;
		node->child_index = npClampIndex(node->child_index, count);
		NPnode* child = npNodeChild(node, node->child_index);
		if (!child) {
			npPostMsg(data, "err 3582 - child node is NULL", kNPmsgErr);
			break;
		}
		node = child;
	}
	npSelectReach(data, node, nullptr);
}

void npSelectParent(NPdata* data)
{
	NPnode* q = data->map.currentNode;
	NPkey* key = &data->io.key;
	if (!q) return;
	if (!key->shift) {
		key->navRepeat = 0;
		if (npIsRoot(q)) {
			npSelectReach(data, q, nullptr);
		} else if (!q->parent) {
			npPostMsg(data, "err 3585 - parent node has NULL parent", kNPmsgErr);
		} else {
			npSelectReach(data, q->parent, nullptr);
		}
		return;
	}
	NPnode* node = q;
	for (int depth = 0; depth < kNPnodeMax && !npIsRoot(node); depth++) {
		if (!node->parent) {
			npPostMsg(data, "err 3584 - parent node has NULL parent", kNPmsgErr);
			break;
		}
		node = node->parent;
	}
	npSelectReach(data, node, nullptr);
}

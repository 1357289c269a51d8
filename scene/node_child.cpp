// The growable child list. The table and the segments are allocated on demand and never
// move; a writer fills a slot before raising child_count with release order, so readers on
// other threads that load the count with acquire order never see an unfilled slot.
#include <stdlib.h>
#include "scene/node.h"

bool npNodeChildSet(NPnode* node, int index, NPnode* child)
{
	if (index < 0 || index >= kNPnodeChildMax) return false;
	int seg, off;
	npChildSlot(index, &seg, &off);
	NPchildTable* table = node->childTable;
	if (!table) {
		if (!child) return true;	// clearing a slot that was never stored
		table = (NPchildTable*)calloc(1, sizeof(NPchildTable));
		if (!table) return false;
		__atomic_store_n(&node->childTable, table, __ATOMIC_RELEASE);
	}
	NPnode** block = seg == 0 ? table->first : table->more[seg - 1];
	if (!block) {
		if (!child) return true;
		block = (NPnode**)calloc((size_t)(kNPchildSegBase << seg), sizeof(NPnode*));
		if (!block) return false;
		__atomic_store_n(&table->more[seg - 1], block, __ATOMIC_RELEASE);
	}
	__atomic_store_n(&block[off], child, __ATOMIC_RELAXED);
	return true;
}

bool npNodeChildAppend(NPnode* node, NPnode* child)
{
	int count = node->child_count;
	if (count >= kNPnodeChildMax) return false;
	if (!npNodeChildSet(node, count, child)) return false;
	__atomic_store_n(&node->child_count, count + 1, __ATOMIC_RELEASE);
	return true;
}

bool npNodeChildTakeOut(NPnode* node, NPnode* child)
{
	int count = node->child_count;
	int found = -1;
	for (int i = 0; i < count; i++) {
		if (npNodeChild(node, i) == child) {
			found = i;
			break;
		}
	}
	if (found < 0) return false;
	for (int i = found; i < count - 1; i++) npNodeChildSet(node, i, npNodeChild(node, i + 1));
	npNodeChildSet(node, count - 1, nullptr);
	__atomic_store_n(&node->child_count, count - 1, __ATOMIC_RELEASE);
	// the navigation cursor stays on a valid child
	if (node->child_count == 0) node->child_index = 0;
	else if (node->child_index > node->child_count - 1) node->child_index = node->child_count - 1;
	return true;
}

void npNodeChildFree(NPnode* node)
{
	NPchildTable* table = node->childTable;
	if (table) {
		for (int s = 0; s < kNPchildSegMax - 1; s++) free(table->more[s]);
		free(table);
		node->childTable = nullptr;
	}
	node->child_count = 0;
}

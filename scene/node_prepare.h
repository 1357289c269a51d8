// Nodes made in two steps, for loaders that read many rows at once: the part of a new node
// that no other node decides (its slot, defaults, type record and label record) on any
// thread, ahead of time; then, on the loading thread and in table order, what the order
// decides (its id, its parent, its place in the id table). The two give the node
// npNodeNewUnlisted makes, but for the run-time `world`, which the frame sets anyway.
#pragma once

#include <stddef.h>
#include "scene/node.h"

struct NPdata;

// Any thread: a zeroed slot with the defaults, the type's record and an empty label; null
// when memory is exhausted. It belongs to the caller until npNodeNewPrepared takes it.
NPnode* npNodePrepare(int type);
// What npNodeNewPrepared does besides the id and the parent, as npNodeNewUnlisted would:
enum {
	kNPpreparedLabelId = 1,	// label the node "id: N" (else its label stays as it is)
	kNPpreparedPlace = 2,	// place a pin by its parent and its position in its list
};
// Loading thread: gives a prepared node its id and parent and enters it in the id table,
// as npNodeNewUnlisted does (the same checks and messages, in the same order). Null when
// it is refused; the node is then still the caller's to free (npNodeFreeRecord).
NPnode* npNodeNewPrepared(NPdata* data, NPnode* parent, NPnode* node, int what);
// A new pin's place: the root spiral, the grid spiral, or rings of 24 on the parent; `n` is
// its position in its list, counting itself (for a root, less the five fixed roots).
void npPlacePin(NPnode* node, NPnode* parent, int n);
// The line (or count) of a child refused at kNPnodeChildMax.
void npChildLimitHit(NPdata* data);
// A new node's checks against the node, child and root limits, then its id; 0, with the
// refusal posted, when one fails.
int npNodeTakeId(NPdata* data, NPnode* parent);
// Sets a new node's parent and level; returns the position it takes in its list, counting
// itself (a root's counts the fixed roots).
int npNodeAttachPlace(NPdata* data, NPnode* node, NPnode* parent);

// A loading thread's prefetch of a prepared node it will number soon: the crew wrote it on
// another processor, and each line npNodeNewPrepared and the linking touch would otherwise
// be a wait of its own. `far` rows ahead the record's lines; nearer, once those are in,
// the type record and the label it points to.
inline void npNodePrefetchFar(const NPnode* node)
{
	if (!node) return;
	const char* at = (const char*)node;
	__builtin_prefetch(at, 1);
	__builtin_prefetch(at + offsetof(NPnode, record_id), 1);
	__builtin_prefetch(at + offsetof(NPnode, id), 1);
	__builtin_prefetch(at + offsetof(NPnode, tag), 1);
}
inline void npNodePrefetchNear(const NPnode* node)
{
	if (!node) return;
	if (node->data) __builtin_prefetch(node->data, 1);
	if (node->tag) {
		__builtin_prefetch(node->tag, 1);
		__builtin_prefetch((const char*)node->tag + 64, 1);
	}
}

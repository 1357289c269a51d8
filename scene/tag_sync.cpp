// The tag synchronisation: the loading worker walks the trees for the nodes to label and
// hands the frame the list; the frame looks each node's record up in the tag index and
// writes its label, a share of the list each time. The frame draws the labels and writes
// the records (loaded rows for the nodes it uses arrive through it), so the worker touches
// neither: it reads only what no one changes once a node is made, its type, id and place.
#include <stdio.h>
#include <stdlib.h>
#include "scene/tag_list.h"
#include "scene/node_walk.h"
#include "core/data.h"
#include "core/os/os.h"


struct NPtagLabelChain {
	NPtagLabelBatch* first;
	NPtagLabelBatch* last;
	int64_t count;
	bool failed;	// a batch could not be had: the labels after it are lost
};

static void npChainPut(NPtagLabelChain* chain, const NPtagLabel& label)
{
	NPtagLabelBatch* batch = chain->last;
	if (!batch || batch->count == kNPtagLabelBatch) {
		if (chain->failed) return;
		batch = (NPtagLabelBatch*)malloc(sizeof(NPtagLabelBatch));
		if (!batch) {
			chain->failed = true;
			return;
		}
		batch->next = nullptr;
		batch->count = 0;
		batch->applied = 0;
		if (chain->last) chain->last->next = batch;
		else chain->first = batch;
		chain->last = batch;
	}
	batch->labels[batch->count++] = label;
	chain->count++;
}

static void npChainHandOver(NPtagList* list, NPtagLabelChain* chain)
{
	if (!chain->first) return;
	nposLock(&list->queueLock);
	if (list->queueLast) list->queueLast->next = chain->first;
	else list->queueFirst = chain->first;
	list->queueLast = chain->last;
	list->queued += chain->count;
	nposUnlock(&list->queueLock);
}

void npSyncTags(NPdata* data)
{
	data = npData(data);
	NPmap* map = &data->map;
	map->syncNodesReady = 0;
	map->syncTagsReady = 0;
	NPtagList* list = npTagListOf(data);
	if (!list) return;

	NPtagLabelChain chain = {};
	NPnodeWalkStack stack = {};
	int64_t nodes = 0;
	bool walked = true;
	int roots = __atomic_load_n(&map->nodeRootCount, __ATOMIC_ACQUIRE);
	for (int i = 0; i < roots && walked; i++) {
		NPnode* root = __atomic_load_n(&map->nodeRoot[i], __ATOMIC_ACQUIRE);
		// the HUD items' labels are the panel's texts, not records
		if (!root || root->type == kNPnodeHUD) continue;
		walked = npNodeWalkPost(&stack, root, [&](NPnode* node) {
			if (node->type == kNPnodeHUD) return;
			nodes++;
			npChainPut(&chain, {node, node->id});
		});
	}
	npWalkStackFree(&stack);
	if (!walked || chain.failed)
		npPostMsgf(data, kNPmsgErr, "err 6122 - tag sync out of memory, %lld of %lld labels kept",
			(long long)chain.count, (long long)nodes);
	npChainHandOver(list, &chain);
	printf("tag count J: %lld\n", (long long)nodes);
	if (nposIsMainThread()) npTagApplyPending(data);
}

// With the list's lock held.
static void npApplyLabel(NPdata* data, NPtagList* list, const NPtagLabel& label)
{
	NP_ASSERT_HELD(&list->lock);
	NPnode* node = label.node;
	if (label.id <= 0 || label.id >= kNPnodeMax) return;
	// deleted since the sync: its id names another node, or none
	if (__atomic_load_n(&data->map.nodeID[label.id], __ATOMIC_ACQUIRE) != node) return;
	if (!node->tag) {
		node->tag = npNewNodeTag(data);
		if (!node->tag) return;
	}
	if (node->record_id == 0) {
		npTagLabelId(node->tag, node->id);
		return;
	}
	const NPtagRecord* tag = npTagFindLocked(list, node->record_id, node->table_id);
	if (tag) npTagLabelFrom(node->tag, tag);
	else npTagLabelRecord(node->tag, node->record_id);
}

// Writes up to `budget` labels, oldest first; returns how many it wrote.
static int64_t npApplyLabels(NPdata* data, NPtagList* list, int64_t budget)
{
	int64_t written = 0;
	// one hold for a frame's share: each look-up is then a few memory reads
	nposLock(&list->lock);
	while (written < budget) {
		nposLock(&list->queueLock);
		NPtagLabelBatch* batch = list->queueFirst;
		if (batch) {
			// taken off the queue while it is written: a worker appends behind the last
			list->queueFirst = batch->next;
			if (!list->queueFirst) list->queueLast = nullptr;
		}
		nposUnlock(&list->queueLock);
		if (!batch) break;
		int64_t before = batch->applied;
		while (batch->applied < batch->count && written < budget) {
			npApplyLabel(data, list, batch->labels[batch->applied++]);
			written++;
		}
		nposLock(&list->queueLock);
		list->queued -= batch->applied - before;
		if (batch->applied < batch->count) {
			batch->next = list->queueFirst;
			list->queueFirst = batch;
			if (!list->queueLast) list->queueLast = batch;
		} else {
			free(batch);
		}
		nposUnlock(&list->queueLock);
	}
	nposUnlock(&list->lock);
	return written;
}

void npTagUpdate(NPdata* data)
{
	NP_ASSERT_MAIN_THREAD();
	data = npData(data);
	NPtagList* list = data ? __atomic_load_n(&data->map.tagList, __ATOMIC_ACQUIRE) : nullptr;
	if (list) npApplyLabels(data, list, kNPtagApplyPerFrame);
}

void npTagApplyPending(NPdata* data)
{
	NP_ASSERT_MAIN_THREAD();
	data = npData(data);
	NPtagList* list = data ? __atomic_load_n(&data->map.tagList, __ATOMIC_ACQUIRE) : nullptr;
	if (list) npApplyLabels(data, list, INT64_MAX);
}

int64_t npTagPendingCount(NPdata* data)
{
	NPtagList* list = npTagListOf(data);
	if (!list) return 0;
	nposLock(&list->queueLock);
	int64_t queued = list->queued;
	nposUnlock(&list->queueLock);
	return queued;
}

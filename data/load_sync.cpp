// What happens after a table is in: load linking, the selection, the channel map and the
// meeting of the node and tag halves of a scene load.
// The two halves run on two workers. One lock makes their synchronisation steps run one
// at a time, so exactly one of them finds both halves ready and runs the tag step. The
// node-table worker also holds it from the reset of the load tables to the end of its
// synchronisation: the tables by loaded id exist once, so two node tables must not be
// read into them at the same time.
#include <stdio.h>
#include "data/file_load.h"
#include "scene/node_id_map.h"
#include "core/data.h"
#include "core/os/os.h"

static NPosLock sLoadSyncLock = kNPosRecursiveLock;

void npLoadSyncLock()
{
	nposLock(&sLoadSyncLock);
}

void npLoadSyncUnlock()
{
	nposUnlock(&sLoadSyncLock);
}


// The frame reads the current-node pointers all the time; a worker leaves its choice for
// the next frame to apply (npMapApplyStaged) instead of writing them itself.
static void npLoadSelect(NPdata* data, NPnode* node)
{
	if (!node) return;
	if (nposIsMainThread()) npSelectNode(node, data);
	else __atomic_store_n(&data->map.loadSelectId, node->id, __ATOMIC_RELEASE);
}

// Rows the linking pass had to delete were reported one by one for the first few only; the
// totals say how many the load lost.
static void npLoadLinkSummary(NPdata* data)
{
	NPmap* map = &data->map;
	if (map->loadNodeDropped > 0 || map->loadLinkDropped > 0)
		npPostMsgf(data, kNPmsgWarn, "warn 4862 - linking dropped nodes: %d  links: %d",
			map->loadNodeDropped, map->loadLinkDropped);
}

static void npTagStep(NPdata* data)
{
	NPmap* map = &data->map;
	printf("Sort Tags... \n");
	if (!map->syncNodesReady) {
		map->syncTagsReady = 1;
		return;
	}
	printf("Sync Tags...\n");
	if (gNPloadHooks.syncTags) {
		gNPloadHooks.syncTags(data);
	} else {
		map->syncNodesReady = 0;
		map->syncTagsReady = 0;
	}
	npPostMsg(data, "Sync Done!", kNPmsgStatus);
}

void npPostLoadSync(NPloadResult* result, NPdata* data)
{
	data = npData(data);
	if (!result) return;
	NPmap* map = &data->map;
	nposLock(&sLoadSyncLock);

	if (result->type == kNPtableNode) {
		// the user may be adding and deleting roots meanwhile: the list is read under the
		// lock it changes under
		npNodeTreeLock(data);
		int roots = map->nodeRootCount;
		if (roots > 0) npLoadSelect(data, map->nodeRoot[roots - 1]);
		npNodeTreeUnlock(data);
		printf("Map Sort...\n");
		npMapSortLink(data);
		npLoadLinkSummary(data);
		npFileSetLoading(&data->io.file, 0);
		npNodeTreeLock(data);
		roots = map->nodeRootCount;
		if (roots > kNPnodeRootUser) npLoadSelect(data, map->nodeRoot[kNPnodeRootUser]);
		npNodeTreeUnlock(data);
		map->syncNodesReady = 1;
		printf("Sync Channel Map...\n");
		if (gNPloadHooks.syncChMap) gNPloadHooks.syncChMap(data);
		if (map->syncTagsReady) {
			printf("Tags are READY before nodes...\n");
			npTagStep(data);
		}
	} else if (result->type == kNPtableTag) {
		map->syncTagsReady = 1;
		if (map->syncNodesReady) npTagStep(data);
	}
	nposUnlock(&sLoadSyncLock);
}

// The scene side of AUTO and SYNC, on the main thread: the writer's scan, which finds the
// nodes whose values changed since the last committed round by a hash of what a row
// carries, and the reader's applying of the rows a round read.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "db/db_sync.h"
#include "db/db_rows.h"
#include "db/db_sql.h"
#include "core/data.h"
#include "data/csv_node_table.h"
#include "data/csv_number.h"
#include "scene/node_id_map.h"
#include "scene/tag.h"

// --- batches ---------------------------------------------------------------------------------

NPdbSyncBatch* npdbSyncNewBatch()
{
	NPdbSyncBatch* batch = (NPdbSyncBatch*)calloc(1, sizeof(NPdbSyncBatch));
	if (batch) batch->keyed = -1;
	return batch;
}

bool npdbSyncBatchAdd(NPdbSyncBatch* batch, const NPdbSyncChange* change)
{
	if (batch->count == batch->capacity) {
		int grown = batch->capacity ? batch->capacity * 2 : 1024;
		NPdbSyncChange* bigger = (NPdbSyncChange*)realloc(batch->changes, sizeof(NPdbSyncChange) * (size_t)grown);
		if (!bigger) return false;
		batch->changes = bigger;
		batch->capacity = grown;
	}
	batch->changes[batch->count++] = *change;
	return true;
}

void npdbSyncFreeBatch(NPdbSyncBatch* batch)
{
	if (!batch) return;
	for (int i = 0; i < batch->count && batch->changes; i++) {
		free(batch->changes[i].row);
		free(batch->changes[i].title);
		free(batch->changes[i].description);
	}
	free(batch->changes);
	if (batch->result && batch->funcSet) batch->funcSet->free_result(batch->result);
	free(batch);
}

// --- the writer's scan -----------------------------------------------------------------------

static inline uint64_t npdbSyncMix(uint64_t h, uint64_t v)
{
	h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
	return h * 0xff51afd7ed558ccdull;
}

uint64_t npdbSyncNodeHash(NPnode* node)
{
	uint64_t h = 0xcbf29ce484222325ull;
	NPnode* target = node->type == kNPnodeLink ? npNodeChild(node, 0) : nullptr;
	h = npdbSyncMix(h, (uint64_t)(uint32_t)node->type | (uint64_t)node->selected << 32);
	h = npdbSyncMix(h, (uint64_t)(uint32_t)(node->parent ? node->parent->id : 0) |
		(uint64_t)(uint32_t)node->branch_level << 32);
	h = npdbSyncMix(h, (uint64_t)(uint32_t)(target ? target->id : 0) | (uint64_t)(uint32_t)node->child_index << 32);
	const char* fields = (const char*)node;
	for (const NPnodeColumn& c : kNPnodeColumns) {
		uint32_t v = 0;
		if (c.kind == kNPcolumnByte) v = *(const uint8_t*)(fields + c.offset);
		else memcpy(&v, fields + c.offset, 4);
		h = npdbSyncMix(h, v);
	}
	if (node->tag && node->tag->title) {
		for (const char* p = node->tag->title; *p; p++) h = npdbSyncMix(h, (unsigned char)*p);
		h = npdbSyncMix(h, 0x100);
		for (const char* p = node->tag->description; *p; p++) h = npdbSyncMix(h, (unsigned char)*p);
	}
	return h | 1;	// 0 is "never written"
}

// A fixed root (null root, main camera, main grid, HUD root) has the same id in every
// program and keeps it in the database.
static bool npdbSyncFixedRoot(NPdata* data, NPnode* node)
{
	if (!node || node->parent) return false;
	for (int r = 0; r < kNPnodeRootUser && r < data->map.nodeRootCount; r++)
		if (data->map.nodeRoot[r] == node) return true;
	return false;
}

// The stored id of a node, taking one for a node that has none: its own id in a whole
// save of the ids that were there before it, else the next of the block. -1 when none can
// be had now.
static int32_t npdbSyncStoredId(NPdata* data, NPdbSync* sync, NPnode* node, NPdbSyncBatch* batch)
{
	if (!node) return 0;
	int32_t id = node->id;
	if (id <= 0 || id >= kNPnodeMax) return -1;
	if (sync->storedOf[id] >= 0) return sync->storedOf[id];
	int32_t stored = -1;
	if (npdbSyncFixedRoot(data, node) || (batch->whole && id < sync->wholeFloor)) {
		stored = id;
	} else if (sync->idNext < sync->idEnd && sync->idNext < kNPnodeMax) {
		stored = sync->idNext++;
	} else {
		batch->needIds = true;
		if (sync->idNext >= kNPnodeMax && !sync->idSpaceReported) {
			sync->idSpaceReported = true;
			printf("err 5721 - AUTO: the database's %d node ids are all taken, new nodes are not saved\n",
				kNPnodeMax);
		}
		return -1;
	}
	if (sync->idEnd - sync->idNext < kNPdbSyncIdBlock / 4) batch->needIds = true;
	sync->storedOf[id] = stored;
	if (sync->localOf[stored] >= 0 && sync->localOf[stored] != id) {
		int32_t former = sync->localOf[stored];
		if (former > 0 && former < kNPnodeMax && sync->storedOf[former] == stored) sync->storedOf[former] = -1;
	}
	sync->localOf[stored] = id;
	return stored;
}

static char* npdbSyncCopy(const char* text)
{
	size_t n = strlen(text);
	char* copy = (char*)malloc(n + 1);
	if (copy) memcpy(copy, text, n + 1);
	return copy;
}

// The node's row with stored ids in its id, data, parent_id and child_id columns.
static char* npdbSyncRowText(NPdata* data, NPnode* node, int32_t stored, int32_t parent,
	int32_t target, char* buffer)
{
	int length = npdbNodeRowText(node, buffer, data);
	int commas = 0, at = 0;
	while (at < length && commas < 7) if (buffer[at++] == ',') commas++;
	char head[160];
	int n = snprintf(head, sizeof(head), "%d,%d,%d,%d,%d,%d,%d,", stored, node->type, stored,
		node->selected, parent, node->branch_level, target);
	char* row = (char*)malloc((size_t)(n + length - at + 1));
	if (!row) return nullptr;
	memcpy(row, head, (size_t)n);
	memcpy(row + n, buffer + at, (size_t)(length - at));
	row[n + length - at] = '\0';
	return row;
}

bool npdbSyncScan(NPdata* data, NPdbSync* sync, int budget)
{
	data = npData(data);
	NPdbSyncBatch* batch = sync->building;
	int last = npNodeIdLast();
	if (last >= kNPnodeMax) last = kNPnodeMax - 1;
	static thread_local char buffer[kNPdbRowTextMax + 64];
	for (; budget > 0 && sync->scanNext <= last; budget--) {
		int id = sync->scanNext++;
		NPnode* node = __atomic_load_n(&data->map.nodeID[id], __ATOMIC_ACQUIRE);
		if (!node || node->type == kNPnodeHUD || node->type == kNPnodeCamera || node->type == kNPnodeNull)
			continue;
		uint64_t hash = npdbSyncNodeHash(node);
		if (hash == sync->hashOf[id] && !batch->whole) continue;
		int32_t stored = npdbSyncStoredId(data, sync, node, batch);
		if (stored < 0) continue;
		NPnode* target = node->type == kNPnodeLink ? npNodeChild(node, 0) : nullptr;
		int32_t parent = node->parent ? npdbSyncStoredId(data, sync, node->parent, batch) : 0;
		int32_t far = target ? npdbSyncStoredId(data, sync, target, batch) : 0;
		if (parent < 0 || far < 0) continue;	// next round, once the ends have ids
		NPdbSyncChange change = {};
		change.storedId = stored;
		change.localId = id;
		change.kind = kNPdbSyncChanged;
		change.recordId = node->record_id;
		change.tableId = node->table_id;	// a load joins labels by the node's pair
		change.hash = hash;
		change.row = npdbSyncRowText(data, node, stored, parent, far, buffer);
		if (node->tag && node->tag->title && strncmp(node->tag->title, "id: ", 4) != 0) {
			change.title = npdbSyncCopy(node->tag->title);
			change.description = npdbSyncCopy(node->tag->description);
		}
		budget -= kNPdbSyncRowCost - 1;	// a row costs far more than a look at a node
		if (!change.row || !npdbSyncBatchAdd(batch, &change)) {
			free(change.row);
			free(change.title);
			free(change.description);
			printf("err 5722 - AUTO: out of memory for the round's rows\n");
			return true;
		}
	}
	return sync->scanNext > last;
}

// --- the reader's applying -------------------------------------------------------------------

static int32_t npdbSyncCellInt(const NPdbRow* row, int column)
{
	int length = 0;
	const char* p = npdbCell(row, column, &length);
	return length > 0 ? npCSVint(&p, p + length) : 0;
}

// The node this program holds for a stored id, or null.
static NPnode* npdbSyncLocal(NPdata* data, NPdbSync* sync, int32_t stored)
{
	if (stored <= 0 || stored >= kNPnodeMax) return nullptr;
	int32_t local = sync->localOf[stored];
	if (local > 0 && local < kNPnodeMax && sync->storedOf[local] == stored)
		return data->map.nodeID[local];
	// fixed roots keep their ids everywhere
	NPnode* node = stored < kNPnodeMax ? data->map.nodeID[stored] : nullptr;
	return npdbSyncFixedRoot(data, node) ? node : nullptr;
}

static void npdbSyncMap(NPdbSync* sync, int32_t stored, NPnode* node)
{
	sync->storedOf[node->id] = stored;
	sync->localOf[stored] = node->id;
}

static void npdbSyncLabel(NPnode* node, const NPdbRow* row, bool created)
{
	if (!node->tag) return;
	int length = 0;
	const char* title = npdbCell(row, kNPdbNodeColumns + 3, &length);
	if (row->cells[kNPdbNodeColumns + 3]) {
		char text[kNPtagTitleMax + 1];
		if (length > kNPtagTitleMax) length = kNPtagTitleMax;
		memcpy(text, title, (size_t)length);
		text[length] = '\0';
		npSetTagTitle(node->tag, text);
		const char* description = npdbCell(row, kNPdbNodeColumns + 4, &length);
		if (length > kNPtagDescMax) length = kNPtagDescMax;
		memcpy(node->tag->description, description, (size_t)length);
		node->tag->description[length] = '\0';
		node->tag->record_id = node->record_id;
		npUpdateTextTag(node->tag);
	} else if (!created && node->tag->title && strncmp(node->tag->title, "id: ", 4) != 0) {
		npTagLabelId(node->tag, node->id);
		npUpdateTextTag(node->tag);
	}
}

// One changed row; false when an end it needs is not there yet (tried again at the end).
static bool npdbSyncApplyRow(NPdata* data, NPdbSync* sync, const NPdbRow* full, int* refused)
{
	int32_t stored = npdbSyncCellInt(full, 0);
	NPdbRow row = {full->cells + 3, full->lengths + 3, full->count - 3};
	int32_t type = npdbSyncCellInt(&row, 1);
	int32_t parentStored = npdbSyncCellInt(&row, 4);
	int32_t targetStored = npdbSyncCellInt(&row, 6);
	NPnode* node = npdbSyncLocal(data, sync, stored);
	NPnode* parent = parentStored > 0 ? npdbSyncLocal(data, sync, parentStored) : nullptr;
	if (parentStored > 0 && !parent) return false;
	bool created = false;
	if (node && node->type != type) {
		// the id names another kind of node now: the old one goes
		sync->storedOf[node->id] = -1;
		npNodeDelete(data, node);
		node = nullptr;
	}
	if (!node) {
		if (type == kNPnodeLink) {
			NPnode* far = npdbSyncLocal(data, sync, targetStored);
			if (!parent || !far) return false;
			node = npNodeNewLink(far, data, parent);
		} else if (type == kNPnodeCamera || type == kNPnodeHUD || type == kNPnodeNull) {
			return true;
		} else {
			node = npNodeNew(data, parent, type);
		}
		if (!node) {
			(*refused)++;
			return true;
		}
		npdbSyncMap(sync, stored, node);
		created = true;
	} else if (node->type != kNPnodeLink && node->parent != parent && !npdbSyncFixedRoot(data, node)) {
		npNodeReparent(data, node, parent);
	}
	npdbRowToNode(node, &row, false);
	npdbSyncLabel(node, full, created);
	sync->hashOf[node->id] = npdbSyncNodeHash(node);
	return true;
}

static void npdbSyncWait(NPdbSync* sync, const NPdbRow* row)
{
	if (sync->waitingCount == sync->waitingCapacity) {
		int grown = sync->waitingCapacity ? sync->waitingCapacity * 2 : 256;
		NPdbRow* bigger = (NPdbRow*)realloc(sync->waiting, sizeof(NPdbRow) * (size_t)grown);
		if (!bigger) {
			sync->orphansDropped++;
			return;
		}
		sync->waiting = bigger;
		sync->waitingCapacity = grown;
	}
	sync->waiting[sync->waitingCount++] = *row;	// its cells live as long as the result
}

int npdbSyncApply(NPdata* data, NPdbSync* sync, NPdbSyncBatch* batch, int* next, int budget)
{
	data = npData(data);
	if (!batch->result) return 0;
	NPdbFuncSet* f = batch->funcSet;
	int applied = 0;
	int refused = 0;
	sync->applyingRows = true;
	NPdbRow row;
	while (applied < budget && npdbFetch(f, batch->result, &row)) {
		(*next)++;
		if (row.count < kNPdbNodeColumns + 5) continue;
		int32_t stored = npdbSyncCellInt(&row, 0);
		if (stored <= 0 || stored >= kNPnodeMax) continue;
		if (npdbSyncCellInt(&row, 2) == 1) {
			NPnode* node = npdbSyncLocal(data, sync, stored);
			sync->localOf[stored] = -1;
			if (node && !npdbSyncFixedRoot(data, node)) {
				sync->storedOf[node->id] = -1;
				sync->hashOf[node->id] = 0;
				npNodeDelete(data, node);
				sync->deletedApplied++;
			}
			applied++;
			continue;
		}
		if (!npdbSyncApplyRow(data, sync, &row, &refused)) npdbSyncWait(sync, &row);
		else sync->changedApplied++;
		applied++;
	}
	bool ended = !row.cells || applied < budget;
	if (ended) {
		// rows whose parent or far end came later in the same round
		for (bool progress = true; progress && sync->waitingCount > 0;) {
			progress = false;
			int kept = 0;
			for (int i = 0; i < sync->waitingCount; i++) {
				if (npdbSyncApplyRow(data, sync, &sync->waiting[i], &refused)) {
					sync->changedApplied++;
					progress = true;
				} else {
					sync->waiting[kept++] = sync->waiting[i];
				}
			}
			sync->waitingCount = kept;
		}
		sync->orphansDropped += sync->waitingCount;
		sync->waitingCount = 0;
	}
	sync->refusedApplied += refused;
	sync->applyingRows = false;
	return applied;
}

// Load linking: maps the ids a node table was saved with onto the nodes a load creates,
// then moves orphans to their parents and hooks links to their far ends.
#pragma once

struct NPdata;
struct NPnode;

void npMapSortReset(NPdata* data);
// Creates (or reuses, for camera and grid roots) the node for one loaded row. The CSV
// reader passes version 36, the database loader 49; only 48 ('0') changes what is made.
// A node it creates is not yet reachable from the trees, so the loader can fill it while
// the main thread draws: call npMapNodePublish once the row is in. The next
// npMapNodeAdd, npMapSortLink or npMapSortReset on the same thread publishes it anyway.
NPnode* npMapNodeAdd(NPdata* data, int branch_level, int id, int type, int parent_id, int version);
// The same with a node made ahead by npNodePrepare (null: none), which a new node of its
// type is made from (npNodeNewPrepared with `what`). The prepared node stays the caller's
// when another is returned.
NPnode* npMapNodeAddPrepared(NPdata* data, int branch_level, int id, int type, int parent_id,
	int version, NPnode* prepared, int what);
// Makes the node last returned by npMapNodeAdd on this thread reachable (child list or
// root list); a reused node, or any other node, is left as it is.
void npMapNodePublish(NPdata* data, NPnode* node);
void npMapSortAdd(NPnode* node, NPdata* data, int id, int parent_id);
// Faults in, on the calling thread, the entries of the id tables that `rows` rows will take:
// node ids from `idFirst`, table ids from `fileIdFirst`, roots from `rootFirst` (-1: none).
// A loader's crew calls it ahead of the loading thread, which would otherwise wait for the
// kernel at each fresh page of the tables. Changes no entry; any thread.
void npMapPrefault(NPdata* data, int64_t idFirst, int64_t fileIdFirst, int64_t rootFirst, int64_t rows);
// A row for a node the main thread is already using (the main camera and its cameras, the
// main grid, a first-format child pin) is filled off the main thread into a copy. Once the
// load is linked the copies go to the main thread, and the frame moves the loaded values
// onto the nodes (npMapApplyStaged), so the two threads never touch the same node. The
// node a loader made current is selected there too.
void npMapApplyStaged(NPdata* data);
void npMapStagedFree(NPdata* data);
// Resolves the queue after the last row. Whatever cannot be resolved is deleted with its
// subtree; map.loadNodeDropped and map.loadLinkDropped count what went. No table row moves
// a fixed root or deletes a preset camera: only nodes made for the queued rows move.
void npMapSortLink(NPdata* data);
void npNodeReparent(NPdata* data, NPnode* node, NPnode* newParent);
// Sets the branch levels of `top` and its subtree from its parent's level.
void npNodeRelevel(NPnode* top);
// True when `candidate` is `node` or lies below it.
bool npNodeInSubtree(NPnode* node, NPnode* candidate);

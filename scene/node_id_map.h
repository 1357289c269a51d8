// Load linking: maps the ids a node table was saved with onto the nodes a load creates,
// then moves orphans to their parents and hooks links to their far ends.
#pragma once

struct NPdata;
struct NPnode;

void npMapSortReset(NPdata* data);
// Creates (or reuses, for camera and grid roots) the node for one loaded row. The CSV
// reader passes version 36, the database loader 49; only 48 ('0') changes what is made.
NPnode* npMapNodeAdd(NPdata* data, int branch_level, int id, int type, int parent_id, int version);
void npMapSortAdd(NPnode* node, NPdata* data, int id, int parent_id);
void npMapSortLink(NPdata* data);
void npNodeReparent(NPdata* data, NPnode* node, NPnode* newParent);

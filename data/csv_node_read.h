// Reading a chunk of node rows in two steps: the text of a row into its values (any thread,
// touching nothing shared), then the values into a node (the loading thread, row by row in
// table order). The one-thread reader does both per row; the parallel reader does the
// first for the whole chunk on the loaders' crew, then the second, so both make the same
// nodes, ids and messages.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include "scene/node.h"

struct NPdata;

// The table fields of the node record, `freeze` up to `size`, as one block.
constexpr size_t kNPnodeTableStart = offsetof(NPnode, freeze);
constexpr size_t kNPnodeTableBytes = offsetof(NPnode, size) - offsetof(NPnode, freeze);

// One row's values.
struct NPnodeRowFields {
	int32_t id, type, parentId, branchLevel, childId;
	int32_t bad;	// the end marker was wrong: the row makes no node
	const char* fieldsEnd;	// just past the row's fields
	NPnode* prepared;	// the row's node made ahead, its fields in, or null: they are in `table`
	alignas(8) unsigned char table[kNPnodeTableBytes];
};

// The identification line of a node, taken when its row is read.
struct NProwShown {
	int32_t id, type, level, colorIndex, recordId;
};

// A chunk being turned into nodes: its counts and the state of its console lines.
struct NPchunkRead {
	NPdata* data;
	int64_t length;
	const char* first;	// the first row, past a leading line break
	int count, nullRows, badRows;
	bool lineOpen;	// progress text waiting for its line break
	bool lastNull;
	NProwShown last;
	int held;	// rows made since the tree lock was taken, -1 while it is not held
};

void npCSVrowRead(const char* row, const char* limit, NPnodeRowFields* out);
// The same on a loader's crew: a row that makes a new node gets it made ahead, with the
// row's fields in it (npNodePrepare); the loading thread gives it its id and parent.
void npCSVrowReadPrepared(const char* row, const char* limit, NPnodeRowFields* out);
// The node for a row read (null when it is bad or makes none), filled and published.
NPnode* npCSVrowMake(const NPnodeRowFields* row, NPdata* data);
// The start of the next row at or after `p`: blank lines are no rows.
const char* npNextRow(const char* p, const char* limit);
void npChunkReadStart(NPchunkRead* read, const char* text, int64_t length, NPdata* data);
void npChunkReadRow(NPchunkRead* read, const NPnodeRowFields* row);
int npChunkReadEnd(NPchunkRead* read);
// The reader on the calling thread alone.
int npLoadMapFileOneThread(const char* text, int64_t length, NPdata* data);

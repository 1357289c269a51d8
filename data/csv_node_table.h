// The CSV node table: one header line of 94 columns and one row per node.
#pragma once

#include <stdint.h>

struct NPdata;
struct NPnode;

// The columns from ch_input_id to record_id, in row order: every reader and the writer of
// node rows walk this list, so they cannot drift apart. The columns before them and the
// end marker carry the row's place in the tree and are read and written by hand.
enum NPnodeColumnKind : uint8_t {
	kNPcolumnInt,
	kNPcolumnFloat,
	kNPcolumnByte,	// an 8-bit field, written and read as a whole number
	kNPcolumnTruncated	// a whole number that a file may give as a float: read with the float rule
};
struct NPnodeColumn {
	uint16_t offset;	// of the field in the node record
	NPnodeColumnKind kind;
};
constexpr int kNPnodeColumnFirst = 9;	// the 0-based column of the list's first entry
constexpr int kNPnodeColumnCount = 84;
extern const NPnodeColumn kNPnodeColumns[kNPnodeColumnCount];

int npCSVheader(char* buffer);
int npNodeToCSVrow(NPnode* node, char* buffer, NPdata* data);
int npWriteNodeFile(const char* path, NPdata* data);
// Reads a chunk of rows (header already removed); returns nodes made. A row that cannot be
// read, or makes no node, is reported and skipped alone and counted in
// `map.loadRowSkipped`; a last row without a line break is read when it is complete.
// Large chunks are read on the loaders' crew (see npLoadThreadsSet); the nodes, messages and
// counts are those of a read on one thread.
int npLoadMapFile(const char* text, int64_t length, NPdata* data);
// Threads a node table load reads with, the loading thread included: 0 (the default) for
// every thread the loaders' crew has, 1 for the loading thread alone.
void npLoadThreadsSet(int threads);
int npLoadThreads();
// Reads one row starting at `row`, never past its line break or `limit`; `*end` is set past
// the row's fields, `*badEnd` to 1 when the end marker was wrong. Returns null when the
// row yields no node: a row with a wrong end marker makes none, so a damaged row leaves
// nothing in the scene.
NPnode* npCSVrowToNode(const char* row, const char* limit, const char** end, int* badEnd, NPdata* data);
// What a row leaves unsaid, filled in after its fields are in the node, for every loader of
// node rows: a pin of the default topo takes one from its place in the tree, a grid's
// zero spacings become 30.
void npNodeRowDefaults(NPnode* node);

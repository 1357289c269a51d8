// Graph files: edge lists (plain tables with a source and a target column) and GraphML,
// both read on the loader thread under the load lock and built by data/graph_build.h.
#pragma once

#include <stdint.h>
#include <stdio.h>

struct NPdata;
struct NPplainTable;

// An edge list's nodes and links; the plain-table loader calls it for a table whose header
// has a source and a target. Returns nodes and links made, or -1 to load it as points.
int64_t npGraphLoadEdgeList(NPplainTable* table, NPdata* data);
// True for a path ending in ".graphml" (any case).
bool npGraphIsGraphml(const char* path);
// Reads a GraphML file whose first block is in `block` (`got` bytes) and builds its graph.
// Malformed XML is reported with its line and column; what was read before it stays.
// Returns the nodes made, or -1.
int64_t npGraphLoadGraphml(FILE* file, const char* block, int64_t got, int64_t* total,
	NPdata* data);

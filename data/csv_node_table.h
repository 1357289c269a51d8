// The CSV node table: one header line of 94 columns and one row per node.
#pragma once

#include <stdint.h>

struct NPdata;
struct NPnode;

int npCSVheader(char* buffer);
int npNodeToCSVrow(NPnode* node, char* buffer, NPdata* data);
int npWriteNodeFile(const char* path, NPdata* data);
// Reads a chunk that holds only whole rows (header already removed); returns nodes made.
int npLoadMapFile(const char* text, int64_t length, NPdata* data);
// Reads one row starting at `row`; `*end` is set past the row, `*badEnd` to 1 when the
// end marker was wrong. Returns null when the row yields no node.
NPnode* npCSVrowToNode(const char* row, const char* limit, const char** end, int* badEnd, NPdata* data);

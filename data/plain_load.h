// Plain tables loaded as points: a node per row, its place, colour, size, shape and label
// from the columns' roles, and the last table kept so its roles can change without the
// file being read again.
#pragma once

#include <stdint.h>

struct NPdata;
struct NPnode;

// The table id of the labels a plain table gives its nodes (record id = the node's id).
constexpr int kNPplainTagTable = 28;

// Labels a node made by a loader and not yet published (npMapNodeAdd, before
// npMapNodePublish): a tag record keyed by the node's id and kNPplainTagTable, so saves and
// later syncs keep the label, and the node's own label written at once. Any thread; false
// (the node unlabelled) when memory ran out or the tag list is full.
bool npPlainLabelNode(NPnode* node, const char* title, NPdata* data);
// True when `text` (the start of a file) is a plain table: its first line is a header of
// names and it is none of the program's own tables. A ".tsv" path makes a one-column
// header's separator a tab.
bool npPlainIsTable(const char* text, int64_t length, const char* path);
// Loader thread, under the load lock, after npMapSortReset: reads the whole text of the
// file, makes its nodes and keeps the table. Returns the nodes made, or -1.
int64_t npPlainLoadText(const char* text, int64_t length, const char* path, NPdata* data);

// The user's columns ("x=lon,y=lat,color=species"; "place=raw" keeps the values as they
// are, "place=fit" fits them to the grid) for the loads to come. False, with a message,
// when a role is unknown.
bool npPlainSetPendingColumns(const char* wanted, NPdata* data);
// The early step of --columns: 0, or the exit status 2 when a role is unknown.
int npPlainOptionColumns(char** params);
// Main thread: the same for the last plain table loaded, whose nodes are made again from
// its kept cells. Returns the nodes made, or -1 (reported) when there is no table, a load
// is running or the roles asked for are wrong.
int64_t npPlainApplyColumns(const char* wanted, NPdata* data);
// Loader thread, under the load lock: the last plain table loaded (null when none) and,
// when every row of it made a root, the id of each row's node (else null).
struct NPplainTable;
const NPplainTable* npPlainKeptTable(const int32_t** rowNodes, int64_t* rowCount);
// Shut-down: the kept table goes.
void npPlainLoadFree();
// Bytes the kept table holds (0 when none), for the memory figures.
int64_t npPlainKeptBytes();

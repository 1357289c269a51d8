// Node rows both ways: stored rows into new or existing nodes, node rows into multi-row
// INSERT statements of at most 64 KB of row text, and the walk of the scene that saves
// them.
#pragma once

#include <stdint.h>
#include "db/db_funcset.h"

struct NPdata;
struct NPnode;
struct NPdbRow;

constexpr int kNPdbNodeColumns = 94;
constexpr int kNPdbTagColumns = 5;
constexpr int kNPdbChMapColumns = 7;
// Longest row text of one node: 94 numbers of at most 48 characters and their commas.
constexpr int kNPdbRowTextMax = 94 * 49;

struct NPdbItem;
// The item's id map with every entry -1, allocated when it has none; null when out of memory.
int32_t* npdbFreshIdMap(NPdbItem* item);
int npdbNewNodesFromMysqlResult(NPdata* data, NPdbFuncSet* funcSet, void* result);
// Writes stored values into the nodes the active database's id map names; returns the rows
// applied.
int npdbUpdateNodesFromMysqlResult(NPdata* data, NPdbFuncSet* funcSet, void* result);
// One stored row into a node: `load` for a node a load just made, else a load update.
void npdbRowToNode(NPnode* node, const NPdbRow* row, bool load);

// The row text of a node, as the CSV node table has it, without its line end; a value that
// is not a finite number is written as 0 (the server rejects "nan", and the whole chunk
// with it). Returns the length.
int npdbNodeRowText(NPnode* node, char* buffer, NPdata* data);

// Collects rows into "INSERT INTO table VALUES(...),(...)" statements. A chunk holds rows
// while their texts add up to less than 65536 bytes; the row that would reach it starts the
// next chunk. `send` runs each finished statement and gives 0, or a code that stops the
// chunker.
typedef int (*NPdbSendChunk)(void* user, const char* statement, int rows);
struct NPdbChunker {
	char* statement;
	int64_t capacity;
	int64_t length;
	int64_t prefixLength;
	int64_t rowText;	// row text in the current chunk, without brackets and commas
	int rows;
	int chunks;
	int code;	// first non-zero result of `send`
	NPdbSendChunk send;
	void* user;
};
// "INSERT INTO `database`.`table` VALUES"; false when the names are refused or memory runs out.
bool npdbChunkerInit(NPdbChunker* chunker, const char* database, const char* table,
	NPdbSendChunk send, void* user);
// Adds one row's values; returns the chunker's code (0 while all went well).
int npdbChunkerAdd(NPdbChunker* chunker, const char* row, int length);
// Sends the last chunk; returns the chunker's code.
int npdbChunkerFinish(NPdbChunker* chunker);
void npdbChunkerFree(NPdbChunker* chunker);

// The scene walk of a save: every root from `firstRoot` in order (HUD roots skipped), each
// before its descendants, depth first in child order, on a stack of its own. A link is
// reached once, from its start node: its far end belongs to its own tree. Returns false
// when the walk stopped early because `visit` returned false or memory ran out.
typedef bool (*NPdbVisit)(void* user, NPnode* node);
bool npdbWalkScene(NPdata* data, int firstRoot, NPdbVisit visit, void* user);

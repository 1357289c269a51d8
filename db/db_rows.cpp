// Node rows between the server and the scene. Stored cells are read with the CSV reader's
// number rules, one cell at a time within its length; SQL NULL reads as 0. Rows going out
// are the CSV row text, packed into INSERT statements of at most 64 KB of row text.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "db/db_rows.h"
#include "db/db_sql.h"
#include "core/data.h"
#include "data/csv_number.h"
#include "data/csv_node_table.h"
#include "scene/node_id_map.h"

// --- stored rows into nodes ---------------------------------------------------------------

static int32_t npdbInt(const NPdbRow* row, int column)
{
	int length = 0;
	const char* p = npdbCell(row, column, &length);
	return length > 0 ? npCSVint(&p, p + length) : 0;
}

static float npdbFloat(const NPdbRow* row, int column)
{
	int length = 0;
	const char* p = npdbCell(row, column, &length);
	return length > 0 ? npCSVfloat(&p, p + length) : 0.0f;
}

void npdbRowToNode(NPnode* node, const NPdbRow* row, bool load)
{
	if (!node || node->type == kNPnodeCamera) return;
	node->selected = npdbInt(row, 3);
	// a link's far end travels in child_id until the linking pass after a load
	node->child_index = npdbInt(row, load && node->type == kNPnodeLink ? 6 : 7);
	char* fields = (char*)node;
	for (int i = 0; i < kNPnodeColumnCount; i++) {
		const NPnodeColumn& c = kNPnodeColumns[i];
		char* at = fields + c.offset;
		int column = kNPnodeColumnFirst + i;
		// every whole number, the truncated columns too, with the integer rule
		switch (c.kind) {
		case kNPcolumnFloat: *(float*)at = npdbFloat(row, column); break;
		case kNPcolumnByte: *(uint8_t*)at = (uint8_t)npdbInt(row, column); break;
		default: *(int32_t*)at = npdbInt(row, column); break;
		}
	}
	npNodeRowDefaults(node);
}

static int32_t* npdbNewIdMap()
{
	int32_t* idMap = (int32_t*)malloc(sizeof(int32_t) * (size_t)kNPnodeMax);
	if (!idMap) {
		printf("idMap Malloc failed\n");
		return nullptr;
	}
	memset(idMap, 0xff, sizeof(int32_t) * (size_t)kNPnodeMax);	// every entry -1
	return idMap;
}

int32_t* npdbFreshIdMap(NPdbItem* item)
{
	if (!item) return nullptr;
	if (!item->idMap) item->idMap = npdbNewIdMap();
	else memset(item->idMap, 0xff, sizeof(int32_t) * (size_t)kNPnodeMax);
	return item->idMap;
}

int npdbNewNodesFromMysqlResult(NPdata* data, NPdbFuncSet* funcSet, void* result)
{
	data = npData(data);
	NPdbs* dbs = &data->io.db;
	int32_t* idMap = npdbFreshIdMap(dbs->activeDB);
	NPdbRow row;
	int count = 0;
	int refused = 0;
	while (npdbFetch(funcSet, result, &row)) {
		if (row.count < kNPdbNodeColumns) continue;
		int32_t id = npdbInt(&row, 0);
		int32_t type = npdbInt(&row, 1);
		int32_t parentId = npdbInt(&row, 4);
		int32_t branchLevel = npdbInt(&row, 5);
		NPnode* node = npMapNodeAdd(data, branchLevel, id, type, parentId, 49);
		if (!node) {
			if (++refused <= 10) printf("err 5538 - npMapNodeAdd returned null node id: %d \n", id);
			continue;
		}
		// ids outside the table were refused by the linking table too; they map to nothing
		if (idMap && id > 0 && id < kNPnodeMax) idMap[id] = node->id;
		npdbRowToNode(node, &row, true);
		data->map.loadRowCount++;
		npMapNodePublish(data, node);
		count++;
		if (count % 10000 == 0) printf("+");
	}
	if (refused > 10) printf("err 5538 - %d rows gave no node\n", refused);
	printf("\n");
	return count;
}

int npdbUpdateNodesFromMysqlResult(NPdata* data, NPdbFuncSet* funcSet, void* result)
{
	data = npData(data);
	NPdbs* dbs = &data->io.db;
	const int32_t* idMap = dbs->activeDB ? dbs->activeDB->idMap : nullptr;
	printf("npdb: Before While\n");
	NPdbRow row;
	int applied = 0;
	int missing = 0;
	while (npdbFetch(funcSet, result, &row)) {
		if (row.count < kNPdbNodeColumns) continue;
		int32_t id = npdbInt(&row, 0);
		NPnode* node = nullptr;
		if (idMap && id > 0 && id < kNPnodeMax) {
			int32_t inMemory = idMap[id];
			if (inMemory > 0 && inMemory < kNPnodeMax) node = data->map.nodeID[inMemory];
		}
		if (!node) {
			// one line per row would flood the log when a whole table is unknown
			if (++missing <= 10) printf("\nNode is NULL ~~~111~~~");
			continue;
		}
		if (node->type == kNPnodeCamera) {
			printf("\nnode->type is 1, returning");
			continue;
		}
		npdbRowToNode(node, &row, false);
		applied++;
	}
	if (missing > 10) printf("\n%d rows without a node in memory\n", missing);
	printf("npdb: After While\n");
	return applied;
}

// --- nodes into statements ------------------------------------------------------------------

int npdbNodeRowText(NPnode* node, char* buffer, NPdata* data)
{
	int length = npNodeToCSVrow(node, buffer, data);
	if (length > 0 && buffer[length - 1] == '\n') length--;
	// "nan", "-nan", "inf" and "-inf" become 0, in place: the text only gets shorter
	int out = 0;
	for (int at = 0; at < length;) {
		int end = at;
		while (end < length && buffer[end] != ',') end++;
		char c = buffer[at] == '-' && at + 1 < end ? buffer[at + 1] : buffer[at];
		if (c == 'n' || c == 'i') {
			buffer[out++] = '0';
		} else {
			memmove(buffer + out, buffer + at, (size_t)(end - at));
			out += end - at;
		}
		if (end < length) buffer[out++] = ',';
		at = end + 1;
	}
	buffer[out] = '\0';
	return out;
}

bool npdbChunkerInit(NPdbChunker* chunker, const char* database, const char* table,
	NPdbSendChunk send, void* user)
{
	memset(chunker, 0, sizeof(*chunker));
	char name[kNPdbQualifiedMax];
	int n = npdbQualifiedName(name, sizeof(name), database, table);
	if (n < 0) return false;
	chunker->capacity = 4 * ((int64_t)kNPdbChunkMax + 1) + n + 64;
	chunker->statement = (char*)malloc((size_t)chunker->capacity);
	if (!chunker->statement) {
		printf("\nCannot allocate initial chunk structure");
		return false;
	}
	chunker->prefixLength = snprintf(chunker->statement, (size_t)chunker->capacity,
		"INSERT INTO %s VALUES", name);
	chunker->length = chunker->prefixLength;
	chunker->send = send;
	chunker->user = user;
	return true;
}

static void npdbChunkerSend(NPdbChunker* c)
{
	if (c->rows == 0) return;
	c->statement[c->length - 1] = '\0';	// the comma after the last row
	if (c->code == 0) c->code = c->send(c->user, c->statement, c->rows);
	c->chunks++;
	c->length = c->prefixLength;
	c->rowText = 0;
	c->rows = 0;
}

int npdbChunkerAdd(NPdbChunker* c, const char* row, int length)
{
	if (c->code != 0) return c->code;
	if (c->rows > 0 && c->rowText + length > kNPdbChunkMax) npdbChunkerSend(c);
	if (c->code != 0) return c->code;
	int64_t need = c->length + length + 4;
	if (need > c->capacity) {
		// one row longer than a chunk still goes, in a chunk of its own
		char* grown = (char*)realloc(c->statement, (size_t)need);
		if (!grown) {
			printf("\nExceeded allocated chunks");
			c->code = 2893;
			return c->code;
		}
		c->statement = grown;
		c->capacity = need;
	}
	char* p = c->statement + c->length;
	*p++ = '(';
	memcpy(p, row, (size_t)length);
	p += length;
	*p++ = ')';
	*p++ = ',';
	c->length = p - c->statement;
	c->rowText += length;
	c->rows++;
	return 0;
}

int npdbChunkerFinish(NPdbChunker* c)
{
	npdbChunkerSend(c);
	return c->code;
}

void npdbChunkerFree(NPdbChunker* c)
{
	free(c->statement);
	c->statement = nullptr;
}

// --- the walk ---------------------------------------------------------------------------------

struct NPdbWalkFrame {
	NPnode* node;
	int next;
};

bool npdbWalkScene(NPdata* data, int firstRoot, NPdbVisit visit, void* user)
{
	data = npData(data);
	NPmap* map = &data->map;
	int capacity = 64;
	NPdbWalkFrame* stack = (NPdbWalkFrame*)malloc(sizeof(NPdbWalkFrame) * (size_t)capacity);
	if (!stack) return false;
	bool whole = true;
	int roots = __atomic_load_n(&map->nodeRootCount, __ATOMIC_ACQUIRE);
	for (int r = firstRoot < 0 ? 0 : firstRoot; r < roots && whole; r++) {
		NPnode* root = __atomic_load_n(&map->nodeRoot[r], __ATOMIC_ACQUIRE);
		if (!root || root->type == kNPnodeHUD) continue;
		if (!visit(user, root)) {
			whole = false;
			break;
		}
		int depth = 0;
		stack[depth++] = {root, 0};
		while (depth > 0) {
			NPdbWalkFrame* top = &stack[depth - 1];
			NPnode* parent = top->node;
			// a link's only child is its far end, which its own tree writes
			if (parent->type == kNPnodeLink || top->next >= npNodeChildCount(parent)) {
				depth--;
				continue;
			}
			NPnode* child = npNodeChild(parent, top->next++);
			if (!child) continue;
			// a link hangs in its far end's child list too: it is written from its start
			if (child->type == kNPnodeLink && child->parent != parent) continue;
			if (!visit(user, child)) {
				whole = false;
				break;
			}
			if (depth == capacity) {
				NPdbWalkFrame* grown = (NPdbWalkFrame*)realloc(stack,
					sizeof(NPdbWalkFrame) * (size_t)capacity * 2);
				if (!grown) {
					whole = false;
					break;
				}
				stack = grown;
				capacity *= 2;
			}
			stack[depth++] = {child, 0};
		}
	}
	free(stack);
	return whole;
}

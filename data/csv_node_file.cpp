// The node table file writer: the whole scene, root by root and depth first, formatted into
// one large buffer and written in chunks of about 8 MB that end at root boundaries.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "core/data.h"
#include "data/csv_node_table.h"
#include "data/file_load.h"

constexpr int64_t kNPwriteBufferSize = 67108864;	// 64 MB
constexpr int64_t kNPwriteChunkSize = 8388608;	// a chunk ends after the root that passes 8 MB
// Room kept free for the next row. A row is at most 94 fields of at most 48 characters, so
// one root whose subtree outgrows the buffer is written out mid-subtree instead of overrunning.
constexpr int64_t kNPwriteRowRoom = 65536;

struct NPwalkFrame {
	NPnode* node;
	int next;	// index of the next child to look at
};

struct NPnodeWriter {
	NPdata* data;
	NPwalkFrame* stack;	// the depth-first walk's own stack, grown as deep trees need
	int stackCapacity;
	FILE* file;
	char* buffer;
	int64_t fill;
	int64_t total;
	int chunks;
	bool selectedOnly;
	bool failed;	// a short write: the file is not going to take more
};

static void npWriterFlush(NPnodeWriter* w)
{
	if (w->fill <= 0 || w->failed) return;
	size_t wrote = fwrite(w->buffer, 1, (size_t)w->fill, w->file);
	// bytes still in the stream's buffer are not written yet: a full disk shows at the flush
	if (fflush(w->file) != 0) wrote = 0;
	w->total += (int64_t)wrote;
	if ((int64_t)wrote < w->fill) w->failed = true;
	w->fill = 0;
	printf(".");
	w->chunks++;
}

// Before a row is produced: a chunk already written means the next one begins here.
static void npWriterRow(NPnodeWriter* w, NPnode* node)
{
	if (w->fill == 0 && w->chunks > 0) printf("-");
	w->fill += npNodeToCSVrow(node, w->buffer + w->fill, w->data);
	if (w->fill > kNPwriteBufferSize - kNPwriteRowRoom) npWriterFlush(w);
}

// Out of memory for the walk: what is written stays a readable table, and the rest is not
// lost without a word.
static void npWriterStop(NPnodeWriter* w, NPnode* node)
{
	printf("err 4223 - out of memory, the table ends before the subtree of id: %d\n", node->id);
	npWriterFlush(w);
	w->failed = true;
}

// The descendants of `root`, depth first in child order, each row after its parent's. The
// walk keeps its own stack so a tree as deep as the node limit cannot exhaust the thread's.
static void npWriterSubtree(NPnodeWriter* w, NPnode* root)
{
	if (!w->stack) {
		w->stackCapacity = 64;
		w->stack = (NPwalkFrame*)malloc(sizeof(NPwalkFrame) * (size_t)w->stackCapacity);
		if (!w->stack) {
			w->stackCapacity = 0;
			npWriterStop(w, root);
			return;
		}
	}
	int depth = 0;
	w->stack[depth++] = {root, 0};
	while (depth > 0 && !w->failed) {
		NPwalkFrame* top = &w->stack[depth - 1];
		NPnode* parent = top->node;
		int count = npNodeChildCount(parent);
		// a link's only child is its far end, which belongs to its own tree
		if (parent->type == kNPnodeLink || top->next >= count) {
			depth--;
			continue;
		}
		NPnode* child = npNodeChild(parent, top->next++);
		if (!child) continue;
		if (w->selectedOnly && !child->selected) continue;
		bool hasFirst = child->type == kNPnodeLink || npNodeChildCount(child) > 0;
		if (hasFirst && npNodeChild(child, 0) == parent) continue;	// a link seen from its far end
		if (child->branch_level < 1) continue;
		npWriterRow(w, child);
		if (depth == w->stackCapacity) {
			int grown = w->stackCapacity * 2;
			NPwalkFrame* bigger = (NPwalkFrame*)realloc(w->stack, sizeof(NPwalkFrame) * (size_t)grown);
			if (!bigger) {
				npWriterStop(w, child);
				break;
			}
			w->stack = bigger;
			w->stackCapacity = grown;
		}
		w->stack[depth++] = {child, 0};
	}
}

int npWriteNodeFile(const char* path, NPdata* data)
{
	data = npData(data);
	if (!path || !data) return 0;
	char* buffer = (char*)malloc((size_t)kNPwriteBufferSize);
	if (!buffer) {
		printf("4214 error - malloc failed, cannot write file\n");
		return 0;
	}
	NPnodeWriter w = {};
	w.data = data;
	w.buffer = buffer;
	w.selectedOnly = data->io.key.alt != 0;

	printf("Save File: %s\n", path);
	w.file = npOpenFile(path, "w+", data);
	if (!w.file) {
		printf("err 4215 - file open failed, cannot write file\n");
		free(buffer);
		return 0;
	}

	printf("Writing...");
	w.fill = npCSVheader(buffer);
	NPmap* map = &data->map;
	int rootCount = __atomic_load_n(&map->nodeRootCount, __ATOMIC_ACQUIRE);
	for (int i = 0; i < rootCount && !w.failed; i++) {
		NPnode* root = __atomic_load_n(&map->nodeRoot[i], __ATOMIC_ACQUIRE);
		if (!root || root->type == kNPnodeHUD) continue;
		if (w.selectedOnly && !root->selected) continue;
		npWriterRow(&w, root);
		npWriterSubtree(&w, root);
		if (w.fill > kNPwriteChunkSize) npWriterFlush(&w);
	}
	npWriterFlush(&w);
	printf("\n");

	if (w.total > 0)
		printf("Bytes Written: %lld\n", (long long)w.total);
	else
		printf("err 4216 - file write failure, zero bytes written\n");

	char head[80];
	rewind(w.file);
	size_t got = fread(head, 1, 79, w.file);
	head[got] = '\0';
	if (got > 0)
		printf("File Contents:\n%s\n", head);
	else
		printf(" warn 7218 - empty file\n");

	int closed = fclose(w.file);
	if (closed != 0) {
		printf(" err 4286 - file close result: %d\n", closed);
		printf("err 4217 - file close failed, return: %d\n", closed);
	}
	printf("Done\n");
	free(w.stack);
	free(buffer);
	return 1;
}

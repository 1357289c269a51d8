// The text of one node table row, both ways: the header, the row writer, the row reader
// and the chunk reader that turns whole rows into nodes. Rows are parsed in place; the
// only allocation per row is the node itself.
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include "core/data.h"
#include "data/csv_node_table.h"
#include "data/line_break.h"
#include "data/csv_number.h"
#include "data/map.h"
#include "scene/node_id_map.h"
#include "scene/node_prepare.h"
#include "data/csv_node_read.h"

int npCSVheader(char* buffer)
{
	int n = npMapHeaderNames(buffer, kNPnodeDesc, kNPnodeDescCount);
	buffer[n++] = '\n';
	buffer[n] = '\0';
	return n;
}

// The loops over the column list are unrolled, so the constant table folds into straight
// code, as fast over a million rows as reads written out one by one.
#define NP_COLUMN(field, kind) {(uint16_t)offsetof(NPnode, field), kind}
#define NP_COLUMN3(field, kind) NP_COLUMN(field.x, kind), NP_COLUMN(field.y, kind), \
	NP_COLUMN(field.z, kind)

constexpr NPnodeColumn kNPnodeColumns[kNPnodeColumnCount] = {
	NP_COLUMN(ch_input_id, kNPcolumnInt),
	NP_COLUMN(ch_output_id, kNPcolumnInt),
	NP_COLUMN(ch_last_updated, kNPcolumnInt),
	NP_COLUMN(average, kNPcolumnInt),
	NP_COLUMN(samples, kNPcolumnInt),
	NP_COLUMN3(aux_a, kNPcolumnFloat),
	NP_COLUMN3(aux_b, kNPcolumnFloat),
	NP_COLUMN(color_shift, kNPcolumnFloat),
	NP_COLUMN3(rotate_vec, kNPcolumnFloat),
	NP_COLUMN(rotate_vec.s, kNPcolumnFloat),
	NP_COLUMN3(scale, kNPcolumnFloat),
	NP_COLUMN3(translate, kNPcolumnFloat),
	NP_COLUMN3(tag_offset, kNPcolumnFloat),
	NP_COLUMN3(rotate_rate, kNPcolumnFloat),
	NP_COLUMN3(rotate, kNPcolumnFloat),
	NP_COLUMN3(scale_rate, kNPcolumnFloat),
	NP_COLUMN3(translate_rate, kNPcolumnFloat),
	NP_COLUMN3(translate_vec, kNPcolumnFloat),
	NP_COLUMN(shader, kNPcolumnInt),
	NP_COLUMN(geometry, kNPcolumnInt),
	NP_COLUMN(line_width, kNPcolumnFloat),
	NP_COLUMN(point_size, kNPcolumnFloat),
	NP_COLUMN(ratio, kNPcolumnFloat),
	NP_COLUMN(color_index, kNPcolumnInt),
	NP_COLUMN(color.r, kNPcolumnByte),
	NP_COLUMN(color.g, kNPcolumnByte),
	NP_COLUMN(color.b, kNPcolumnByte),
	NP_COLUMN(color.a, kNPcolumnByte),
	NP_COLUMN(color_fade, kNPcolumnInt),
	NP_COLUMN(texture_id, kNPcolumnInt),
	NP_COLUMN(hide, kNPcolumnByte),
	NP_COLUMN(freeze, kNPcolumnByte),
	NP_COLUMN(topo, kNPcolumnInt),
	NP_COLUMN(facet, kNPcolumnInt),
	NP_COLUMN3(auto_zoom, kNPcolumnInt),
	NP_COLUMN3(trigger_hi, kNPcolumnInt),
	NP_COLUMN3(trigger_lo, kNPcolumnInt),
	NP_COLUMN3(set_hi, kNPcolumnFloat),
	NP_COLUMN3(set_lo, kNPcolumnFloat),
	NP_COLUMN3(proximity, kNPcolumnFloat),
	NP_COLUMN3(proximity_mode, kNPcolumnTruncated),
	NP_COLUMN3(segments, kNPcolumnTruncated),
	NP_COLUMN(tag_mode, kNPcolumnInt),
	NP_COLUMN(format_id, kNPcolumnInt),
	NP_COLUMN(table_id, kNPcolumnInt),
	NP_COLUMN(record_id, kNPcolumnInt),
};

#undef NP_COLUMN3
#undef NP_COLUMN

static_assert(kNPnodeColumnFirst + kNPnodeColumnCount + 1 == 94, "the node row has 94 columns");
// a list one entry short would still compile, its last entry writing the node's type
static_assert(kNPnodeColumns[kNPnodeColumnCount - 1].offset == offsetof(NPnode, record_id),
	"the column list ends with record_id");

static inline char* npRowInt(char* p, int32_t value)
{
	p += npFormatInt(p, value);
	*p = ',';
	return p + 1;
}

static inline char* npRowFloat(char* p, float value)
{
	p += npFormatFloat(p, value);
	*p = ',';
	return p + 1;
}

int npNodeToCSVrow(NPnode* node, char* buffer, NPdata* data)
{
	char* p = buffer;
	NPnode* target = node->type == kNPnodeLink ? npNodeChild(node, 0) : nullptr;
	p = npRowInt(p, node->id);
	p = npRowInt(p, node->type);
	p = npRowInt(p, node->id);	// the data column repeats the id
	p = npRowInt(p, node->selected);
	p = npRowInt(p, node->parent ? node->parent->id : 0);
	p = npRowInt(p, node->branch_level);
	p = npRowInt(p, target ? target->id : 0);
	p = npRowInt(p, node->child_index);
	p = npRowInt(p, npNodeChildCount(node));
	const char* fields = (const char*)node;
#pragma GCC unroll 128
	for (const NPnodeColumn& c : kNPnodeColumns) {
		const char* at = fields + c.offset;
		switch (c.kind) {
		case kNPcolumnFloat: p = npRowFloat(p, *(const float*)at); break;
		case kNPcolumnByte: p = npRowInt(p, *(const uint8_t*)at); break;
		default: p = npRowInt(p, *(const int32_t*)at); break;	// truncated ones too
		}
	}
	p += npFormatInt(p, kNPnodeRowSize);
	*p++ = '\n';
	int length = (int)(p - buffer);
	data = npData(data);
	// a running total over every save: it wraps like the 32-bit counter it is, never traps
	if (data) data->io.bytesWritten = (int32_t)((uint32_t)data->io.bytesWritten + (uint32_t)length);
	return length;
}

// Columns stored as integers but read with the float rule, truncated toward zero; values
// beyond 32 bits saturate instead of being undefined.
static inline int32_t npReadTruncated(const char** p, const char* limit)
{
	float f = npCSVfloat(p, limit);
	if (!(f > -2147483648.0f)) return f != f ? 0 : INT32_MIN;
	if (f >= 2147483648.0f) return INT32_MAX;
	return (int32_t)f;
}

void npNodeRowDefaults(NPnode* node)
{
	if (node->type == kNPnodePin && node->topo == kNPtopoDefault) {
		if (node->branch_level <= 0) {
			node->topo = kNPtopoPin;
		} else {
			int parentTopo = node->parent ? node->parent->topo : kNPtopoDefault;
			bool torusParent = parentTopo == kNPtopoDefault || parentTopo == kNPtopoTorus
				|| parentTopo == kNPtopoPin;
			node->topo = torusParent ? kNPtopoTorus : kNPtopoPin;
		}
	} else if (node->type == kNPnodeGrid) {
		if (node->aux_a.x == 0.0f) node->aux_a.x = 30.0f;
		if (node->aux_a.y == 0.0f) node->aux_a.y = 30.0f;
		if (node->aux_a.z == 0.0f) node->aux_a.z = 30.0f;
	}
}

// The fields before the column list: the row's place in the tree, read into `out`.
static inline const char* npCSVrowHead(const char* p, const char* limit, NPnodeRowFields* out,
	int32_t* selected, int32_t* childIndex)
{
	out->id = npCSVint(&p, limit);
	out->type = npCSVint(&p, limit);
	npCSVint(&p, limit);	// data: the id again
	*selected = npCSVint(&p, limit);
	out->parentId = npCSVint(&p, limit);
	out->branchLevel = npCSVint(&p, limit);
	out->childId = npCSVint(&p, limit);
	*childIndex = npCSVint(&p, limit);
	npCSVint(&p, limit);	// child_count: the children say it themselves
	return p;
}

// The column list's fields into the node record at `fields`, then the end marker.
static inline const char* npCSVrowColumns(const char* p, const char* limit, char* fields,
	int32_t* marker)
{
#pragma GCC unroll 128
	for (const NPnodeColumn& c : kNPnodeColumns) {
		char* at = fields + c.offset;
		switch (c.kind) {
		case kNPcolumnInt: *(int32_t*)at = npCSVint(&p, limit); break;
		case kNPcolumnFloat: *(float*)at = npCSVfloat(&p, limit); break;
		case kNPcolumnByte: *(uint8_t*)at = (uint8_t)npCSVint(&p, limit); break;
		case kNPcolumnTruncated: *(int32_t*)at = npReadTruncated(&p, limit); break;
		}
	}
	*marker = npCSVint(&p, limit);
	return p;
}

void npCSVrowRead(const char* row, const char* limit, NPnodeRowFields* out)
{
	// the whole row is read before a node exists, so a row that proves unreadable
	// leaves nothing behind. Every table field of `v` is set below; nothing else of it
	// is read.
	NPnode v;
	const char* p = npCSVrowHead(row, limit, out, &v.selected, &v.child_index);
	int32_t marker;
	p = npCSVrowColumns(p, limit, (char*)&v, &marker);
	out->prepared = nullptr;
	out->fieldsEnd = p;
	out->bad = marker != kNPnodeRowSize;
	if (!out->bad) memcpy(out->table, (const char*)&v + kNPnodeTableStart, kNPnodeTableBytes);
}

void npCSVrowReadPrepared(const char* row, const char* limit, NPnodeRowFields* out)
{
	int32_t selected, childIndex;
	const char* p = npCSVrowHead(row, limit, out, &selected, &childIndex);
	// the rows that name a fixed root or a HUD item make no new node
	bool fixed = out->branchLevel <= 0 && (out->type == kNPnodeCamera
		|| out->type == kNPnodeGrid || (out->type == kNPnodeNull && out->id == 1));
	NPnode* node = fixed || out->type == kNPnodeHUD ? nullptr : npNodePrepare(out->type);
	if (!node) {
		npCSVrowRead(row, limit, out);
		return;
	}
	int32_t marker;
	p = npCSVrowColumns(p, limit, (char*)node, &marker);
	node->selected = selected;
	node->child_index = childIndex;
	out->fieldsEnd = p;
	out->bad = marker != kNPnodeRowSize;
	if (out->bad) {
		npNodeFreeRecord(node);
		node = nullptr;
	} else if (node->type == kNPnodeLink) {
		node->child_index = out->childId;	// the far end's file id until linking
	}
	out->prepared = node;
}

NPnode* npCSVrowMake(const NPnodeRowFields* row, NPdata* data)
{
	if (row->bad) return nullptr;
	NPnode* prepared = row->prepared;
	NPnode* node = npMapNodeAddPrepared(data, row->branchLevel, row->id, row->type,
		row->parentId, kNPmapNode, prepared, kNPpreparedLabelId);
	if (!node || node != prepared) {
		// the table's fields are in the prepared node when the row brought one
		const char* table = prepared ? (const char*)prepared + kNPnodeTableStart
			: (const char*)row->table;
		if (node) memcpy((char*)node + kNPnodeTableStart, table, kNPnodeTableBytes);
		if (prepared) npNodeFreeRecord(prepared);
		if (!node) return nullptr;
		// a link's far end stays a file id until the linking pass resolves it
		if (node->type == kNPnodeLink) node->child_index = row->childId;
	}
	npNodeRowDefaults(node);
	data->map.loadRowCount++;
	npMapNodePublish(data, node);	// filled: now the trees may show it
	return node;
}

NPnode* npCSVrowToNode(const char* row, const char* limit, const char** end, int* badEnd, NPdata* data)
{
	data = npData(data);
	NPnodeRowFields fields;
	npCSVrowRead(row, limit, &fields);
	if (end) *end = fields.fieldsEnd;
	if (badEnd) *badEnd = fields.bad;
	return npCSVrowMake(&fields, data);
}

// Rows a chunk reports one by one before it only counts them, for each kind of failure.
constexpr int kNProwReportMax = 3;

static void npPrintNodeLine(const NProwShown& n)
{
	printf("node_id: %d  type: %d  level: %d  color_id: %d  record_id: %d\n", n.id, n.type,
		n.level, n.colorIndex, n.recordId);
}

void npChunkReadStart(NPchunkRead* read, const char* text, int64_t length, NPdata* data)
{
	memset(read, 0, sizeof(*read));
	read->data = data;
	read->length = length;
	read->held = -1;
	const char* limit = text + length;
	const char* p = npSkipLineBreak(text, limit);
	read->first = p;
	int shown = (int)(limit - p < 40 ? limit - p : 40);
	printf("File Version %d Contents: %.*s\n", kNPmapNode, shown, p);
	printf("Processing Nodes...\n");
}

// What each row read does to the counts and the console, in table order.
// Rows made between two takings of the tree lock: a batch costs the user's edits at most a
// fraction of a millisecond of waiting, and the loader one lock for many rows.
constexpr int kNProwsPerTreeLock = 256;

void npChunkReadRow(NPchunkRead* read, const NPnodeRowFields* row)
{
	NPdata* data = read->data;
	if (read->held < 0 || read->held >= kNProwsPerTreeLock) {
		if (read->held >= 0) npNodeTreeUnlock(data);
		npNodeTreeLock(data);
		read->held = 0;
	}
	read->held++;
	int64_t refusedBefore = data->map.loadLimitRefused;
	NPnode* node = npCSVrowMake(row, data);
	if (node) {
		int count = ++read->count;
		// what the identification line shows, taken now: by the end of the chunk the main
		// thread may have changed or deleted that node
		read->last = {node->id, node->type, node->branch_level, node->color_index, node->record_id};
		read->lastNull = false;
		if (count <= 3) {
			npPrintNodeLine(read->last);
			if (count == 3) {
				printf("... ");
				read->lineOpen = true;
			}
		} else if (count % 1000 == 0) {
			printf("%d ", count);
			read->lineOpen = true;
		}
		return;
	}
	read->lastNull = true;
	data->map.loadRowSkipped++;
	// past the node limit every row is refused: the load's summary says so once
	if (data->map.loadLimitRefused != refusedBefore) return;
	// the first few of each kind are shown; the load's summary counts them all
	if (row->bad) {
		if (++read->badRows > kNProwReportMax) return;
		printf("%serr 4257 - unexpected end line size: %lld\n", read->lineOpen ? "\n" : "",
			(long long)read->length);
	} else {
		if (++read->nullRows > kNProwReportMax) return;
		printf("%serr 2441 - npLoadMapFile node is null\n", read->lineOpen ? "\n" : "");
	}
	read->lineOpen = false;
}

int npChunkReadEnd(NPchunkRead* read)
{
	if (read->held >= 0) npNodeTreeUnlock(read->data);
	read->held = -1;
	if (read->lineOpen) printf("\n");
	if (read->lastNull) {
		npPostMsg(read->data, "err 2350 - last node loaded from file is NULL", kNPmsgErr);
	} else if (read->count > 3) {
		npPrintNodeLine(read->last);
	}
	return read->count;
}

const char* npNextRow(const char* p, const char* limit)
{
	// a blank line is no row: read as one it would take the next line's fields and make
	// that row's node twice
	while (p < limit && npIsLineBreak(*p)) p = npSkipLineBreak(p, limit);
	return p;
}

int npLoadMapFileOneThread(const char* text, int64_t length, NPdata* data)
{
	data = npData(data);
	if (!text || length <= 0) return 0;
	const char* limit = text + length;
	NPchunkRead read;
	npChunkReadStart(&read, text, length, data);
	for (const char* p = npNextRow(read.first, limit); p < limit; p = npNextRow(p, limit)) {
		// no field reads past a line break, so a row that is short, cut off or damaged
		// is skipped alone and the rows after it are read as they are; the row's end
		// is looked for from where its fields end, mostly right there
		NPnodeRowFields row;
		npCSVrowRead(p, limit, &row);
		npChunkReadRow(&read, &row);
		p = npSkipLineBreak(npFindLineBreak(row.fieldsEnd, limit), limit);
	}
	return npChunkReadEnd(&read);
}

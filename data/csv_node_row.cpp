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

int npCSVheader(char* buffer)
{
	int n = npMapHeaderNames(buffer, kNPnodeDesc, kNPnodeDescCount);
	buffer[n++] = '\n';
	buffer[n] = '\0';
	return n;
}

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

static inline char* npRowFloat3(char* p, const NPfloatXYZ& v)
{
	p = npRowFloat(p, v.x);
	p = npRowFloat(p, v.y);
	return npRowFloat(p, v.z);
}

static inline char* npRowInt3(char* p, const NPintXYZ& v)
{
	p = npRowInt(p, v.x);
	p = npRowInt(p, v.y);
	return npRowInt(p, v.z);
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
	p = npRowInt(p, node->ch_input_id);
	p = npRowInt(p, node->ch_output_id);
	p = npRowInt(p, node->ch_last_updated);
	p = npRowInt(p, node->average);
	p = npRowInt(p, node->samples);
	p = npRowFloat3(p, node->aux_a);
	p = npRowFloat3(p, node->aux_b);
	p = npRowFloat(p, node->color_shift);
	p = npRowFloat(p, node->rotate_vec.x);
	p = npRowFloat(p, node->rotate_vec.y);
	p = npRowFloat(p, node->rotate_vec.z);
	p = npRowFloat(p, node->rotate_vec.s);
	p = npRowFloat3(p, node->scale);
	p = npRowFloat3(p, node->translate);
	p = npRowFloat3(p, node->tag_offset);
	p = npRowFloat3(p, node->rotate_rate);
	p = npRowFloat3(p, node->rotate);
	p = npRowFloat3(p, node->scale_rate);
	p = npRowFloat3(p, node->translate_rate);
	p = npRowFloat3(p, node->translate_vec);
	p = npRowInt(p, node->shader);
	p = npRowInt(p, node->geometry);
	p = npRowFloat(p, node->line_width);
	p = npRowFloat(p, node->point_size);
	p = npRowFloat(p, node->ratio);
	p = npRowInt(p, node->color_index);
	p = npRowInt(p, node->color.r);
	p = npRowInt(p, node->color.g);
	p = npRowInt(p, node->color.b);
	p = npRowInt(p, node->color.a);
	p = npRowInt(p, node->color_fade);
	p = npRowInt(p, node->texture_id);
	p = npRowInt(p, node->hide);
	p = npRowInt(p, node->freeze);
	p = npRowInt(p, node->topo);
	p = npRowInt(p, node->facet);
	p = npRowInt3(p, node->auto_zoom);
	p = npRowInt3(p, node->trigger_hi);
	p = npRowInt3(p, node->trigger_lo);
	p = npRowFloat3(p, node->set_hi);
	p = npRowFloat3(p, node->set_lo);
	p = npRowFloat3(p, node->proximity);
	p = npRowInt3(p, node->proximity_mode);
	p = npRowInt3(p, node->segments);
	p = npRowInt(p, node->tag_mode);
	p = npRowInt(p, node->format_id);
	p = npRowInt(p, node->table_id);
	p = npRowInt(p, node->record_id);
	p += npFormatInt(p, kNPnodeRowSize);
	*p++ = '\n';
	int length = (int)(p - buffer);
	data = npData(data);
	// a running total over every save: it wraps like the 32-bit counter it is, never traps
	if (data) data->io.bytesWritten = (int32_t)((uint32_t)data->io.bytesWritten + (uint32_t)length);
	return length;
}

static inline void npReadFloat3(NPfloatXYZ* v, const char** p, const char* limit)
{
	v->x = npCSVfloat(p, limit);
	v->y = npCSVfloat(p, limit);
	v->z = npCSVfloat(p, limit);
}

static inline void npReadInt3(NPintXYZ* v, const char** p, const char* limit)
{
	v->x = npCSVint(p, limit);
	v->y = npCSVint(p, limit);
	v->z = npCSVint(p, limit);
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

// The table fields run from `freeze` to `size` in the node record (see scene/node.h).
static void npCopyTableFields(NPnode* to, const NPnode* from)
{
	size_t start = offsetof(NPnode, freeze);
	size_t end = offsetof(NPnode, size);
	memcpy((char*)to + start, (const char*)from + start, end - start);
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

NPnode* npCSVrowToNode(const char* row, const char* limit, const char** end, int* badEnd, NPdata* data)
{
	data = npData(data);
	const char* p = row;
	if (badEnd) *badEnd = 0;
	int32_t id = npCSVint(&p, limit);
	int32_t type = npCSVint(&p, limit);
	npCSVint(&p, limit);	// data: the id again
	// the whole row is read before a node exists, so a row that proves unreadable
	// leaves nothing behind. Every table field of `v` is set below; nothing else of it
	// is read.
	NPnode v;
	v.selected = npCSVint(&p, limit);
	int32_t parentId = npCSVint(&p, limit);
	int32_t branchLevel = npCSVint(&p, limit);
	int32_t childId = npCSVint(&p, limit);
	v.child_index = npCSVint(&p, limit);
	npCSVint(&p, limit);	// child_count: the children say it themselves
	v.ch_input_id = npCSVint(&p, limit);
	v.ch_output_id = npCSVint(&p, limit);
	v.ch_last_updated = npCSVint(&p, limit);
	v.average = npCSVint(&p, limit);
	v.samples = npCSVint(&p, limit);
	npReadFloat3(&v.aux_a, &p, limit);
	npReadFloat3(&v.aux_b, &p, limit);
	v.color_shift = npCSVfloat(&p, limit);
	v.rotate_vec.x = npCSVfloat(&p, limit);
	v.rotate_vec.y = npCSVfloat(&p, limit);
	v.rotate_vec.z = npCSVfloat(&p, limit);
	v.rotate_vec.s = npCSVfloat(&p, limit);
	npReadFloat3(&v.scale, &p, limit);
	npReadFloat3(&v.translate, &p, limit);
	npReadFloat3(&v.tag_offset, &p, limit);
	npReadFloat3(&v.rotate_rate, &p, limit);
	npReadFloat3(&v.rotate, &p, limit);
	npReadFloat3(&v.scale_rate, &p, limit);
	npReadFloat3(&v.translate_rate, &p, limit);
	npReadFloat3(&v.translate_vec, &p, limit);
	v.shader = npCSVint(&p, limit);
	v.geometry = npCSVint(&p, limit);
	v.line_width = npCSVfloat(&p, limit);
	v.point_size = npCSVfloat(&p, limit);
	v.ratio = npCSVfloat(&p, limit);
	v.color_index = npCSVint(&p, limit);
	v.color.r = (uint8_t)npCSVint(&p, limit);
	v.color.g = (uint8_t)npCSVint(&p, limit);
	v.color.b = (uint8_t)npCSVint(&p, limit);
	v.color.a = (uint8_t)npCSVint(&p, limit);
	v.color_fade = npCSVint(&p, limit);
	v.texture_id = npCSVint(&p, limit);
	v.hide = (uint8_t)npCSVint(&p, limit);
	v.freeze = (uint8_t)npCSVint(&p, limit);
	v.topo = npCSVint(&p, limit);
	v.facet = npCSVint(&p, limit);
	npReadInt3(&v.auto_zoom, &p, limit);
	npReadInt3(&v.trigger_hi, &p, limit);
	npReadInt3(&v.trigger_lo, &p, limit);
	npReadFloat3(&v.set_hi, &p, limit);
	npReadFloat3(&v.set_lo, &p, limit);
	npReadFloat3(&v.proximity, &p, limit);
	v.proximity_mode.x = npReadTruncated(&p, limit);
	v.proximity_mode.y = npReadTruncated(&p, limit);
	v.proximity_mode.z = npReadTruncated(&p, limit);
	v.segments.x = npReadTruncated(&p, limit);
	v.segments.y = npReadTruncated(&p, limit);
	v.segments.z = npReadTruncated(&p, limit);
	v.tag_mode = npCSVint(&p, limit);
	v.format_id = npCSVint(&p, limit);
	v.table_id = npCSVint(&p, limit);
	v.record_id = npCSVint(&p, limit);
	int32_t marker = npCSVint(&p, limit);
	if (end) *end = p;
	if (marker != kNPnodeRowSize) {
		if (badEnd) *badEnd = 1;
		return nullptr;
	}

	NPnode* node = npMapNodeAdd(data, branchLevel, id, type, parentId, kNPmapNode);
	if (!node) return nullptr;
	npCopyTableFields(node, &v);
	// a link's far end stays a file id until the linking pass resolves it
	if (node->type == kNPnodeLink) node->child_index = childId;
	npNodeRowDefaults(node);
	data->map.loadRowCount++;
	npMapNodePublish(data, node);	// filled: now the trees may show it
	return node;
}

// Rows a chunk reports one by one before it only counts them, for each kind of failure.
constexpr int kNProwReportMax = 3;

// What the identification line shows, taken when the row is read: by the end of the chunk
// the main thread may have changed or deleted that node.
struct NProwShown {
	int32_t id, type, level, colorIndex, recordId;
};

static NProwShown npRowShown(const NPnode* node)
{
	return {node->id, node->type, node->branch_level, node->color_index, node->record_id};
}

static void npPrintNodeLine(const NProwShown& n)
{
	printf("node_id: %d  type: %d  level: %d  color_id: %d  record_id: %d\n", n.id, n.type,
		n.level, n.colorIndex, n.recordId);
}

int npLoadMapFile(const char* text, int64_t length, NPdata* data)
{
	data = npData(data);
	if (!text || length <= 0) return 0;
	const char* limit = text + length;
	const char* p = npSkipLineBreak(text, limit);

	int shown = (int)(limit - p < 40 ? limit - p : 40);
	printf("File Version %d Contents: %.*s\n", kNPmapNode, shown, p);
	printf("Processing Nodes...\n");

	int count = 0;
	int nullRows = 0;
	int badRows = 0;
	bool lineOpen = false;	// progress text waiting for its line break
	bool lastNull = false;
	NProwShown last = {};
	while (p < limit) {
		// a blank line is no row: read as one it would take the next line's fields and
		// make that row's node twice
		if (npIsLineBreak(*p)) {
			p = npSkipLineBreak(p, limit);
			continue;
		}
		// no field reads past a line break, so a row that is short, cut off or damaged
		// is skipped alone and the rows after it are read as they are; the row's end
		// is looked for from where its fields end, mostly right there
		const char* fieldsEnd = p;
		int bad = 0;
		NPnode* node = npCSVrowToNode(p, limit, &fieldsEnd, &bad, data);
		p = npSkipLineBreak(npFindLineBreak(fieldsEnd, limit), limit);
		if (node) {
			count++;
			last = npRowShown(node);
			lastNull = false;
			if (count <= 3) {
				npPrintNodeLine(last);
				if (count == 3) {
					printf("... ");
					lineOpen = true;
				}
			} else if (count % 1000 == 0) {
				printf("%d ", count);
				lineOpen = true;
			}
			continue;
		}
		lastNull = true;
		data->map.loadRowSkipped++;
		// the first few of each kind are shown; the load's summary counts them all
		if (bad) {
			if (++badRows > kNProwReportMax) continue;
			printf("%serr 4257 - unexpected end line size: %lld\n", lineOpen ? "\n" : "",
				(long long)length);
		} else {
			if (++nullRows > kNProwReportMax) continue;
			printf("%serr 2441 - npLoadMapFile node is null\n", lineOpen ? "\n" : "");
		}
		lineOpen = false;
	}

	if (lineOpen) printf("\n");
	if (lastNull) {
		npPostMsg(data, "err 2350 - last node loaded from file is NULL", kNPmsgErr);
	} else if (count > 3) {
		npPrintNodeLine(last);
	}
	return count;
}

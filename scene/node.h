// The node record shared by every node type, its codes, and the per-type data records.
// Field names follow the columns of the node table (the row writer and reader give the
// column order); the fields are ordered for the frame walk instead.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include "core/limits.h"

struct NPdata;
struct NPtag;

struct NPfloatXYZ { float x, y, z; };
struct NPfloatXYZS { float x, y, z, s; };
struct NPintXYZ { int32_t x, y, z; };
struct NPubyteRGBA { uint8_t r, g, b, a; };
struct NPfloatRGBA { float r, g, b, a; };

enum {
	kNPnodeNull = 0,
	kNPnodeCamera = 1,
	kNPnodeType2 = 2,
	kNPnodeType3 = 3,
	kNPnodeType4 = 4,
	kNPnodePin = 5,
	kNPnodeGrid = 6,
	kNPnodeLink = 7,
	kNPnodeHUD = 8
};

enum {
	kNPtopoDefault = 0, kNPtopoCube, kNPtopoSphere, kNPtopoTorus, kNPtopoCylinder,
	kNPtopoPin, kNPtopoRod, kNPtopoPoint, kNPtopoGrid, kNPtopoZCube, kNPtopoZSphere,
	kNPtopoZTorus, kNPtopoZCylinder, kNPtopoNone, kNPtopoCone, kNPtopoPlot,
	kNPtopoSurface, kNPtopoMesh, kNPtopoCount
};

enum {
	kNPgeoCubeWire = 0, kNPgeoCube, kNPgeoSphereWire, kNPgeoSphere, kNPgeoConeWire, kNPgeoCone,
	kNPgeoTorusWire, kNPgeoTorus, kNPgeoDodecahedronWire, kNPgeoDodecahedron,
	kNPgeoOctahedronWire, kNPgeoOctahedron, kNPgeoTetrahedronWire, kNPgeoTetrahedron,
	kNPgeoIcosahedronWire, kNPgeoIcosahedron, kNPgeoPin, kNPgeoPinWire, kNPgeoCylinderWire,
	kNPgeoCylinder, kNPgeoCount,
	kNPgeoPlot = 21, kNPgeoSurface = 22, kNPgeoMesh = 23, kNPgeoGrid = 24
};

constexpr int kNPpaletteSize = 20;
constexpr int kNPnodeRowSize = 420;	// the `size` marker every node table row ends with

// A child list that grows with the children a node really has. A fixed inline array of
// kNPnodeChildMax pointers would cost 4 KB per node (32 KB in the wide build), which a
// million-node scene cannot afford. Storage comes in segments of 4, 8, 16 ... pointers
// that never move once allocated, so the main thread may walk a list while a loader
// thread appends to it: a reader loads child_count (acquire) and only reads below it.
constexpr int kNPchildSegBase = 4;
constexpr int npChildSegCount(int max)
{
	int n = 0, total = 0;
	while (total < max) { total += kNPchildSegBase << n; n++; }
	return n;
}
constexpr int kNPchildSegMax = npChildSegCount(kNPnodeChildMax);

// Where a node's segments are: made with its first child, so the many nodes without
// children carry one pointer instead of a table. The first segment lives in the table
// itself, so a node with a few children costs one block.
struct NPnode;
struct NPchildTable {
	NPnode* first[kNPchildSegBase];	// segment 0
	NPnode** more[kNPchildSegMax - 1];	// segments 1 on, allocated as the list grows
};

struct NPnode {
	// The first two cache lines hold what the per-frame motion reads of a plain node, so a
	// walk over a million nodes streams 128 bytes of each instead of most of the record.
	// `set_hi` and `topo` follow: read only when an upper limit is set or the parent's
	// shape leaves the wrap to the node's own.
	int32_t type;
	int32_t child_count;
	// the table fields run from `freeze` to `size`; a staged copy applies that range
	uint8_t freeze;
	uint8_t hide;
	int32_t selected;
	float color_shift;
	NPfloatXYZ translate_rate;
	NPfloatXYZ rotate_rate;
	NPfloatXYZ scale_rate;
	NPfloatXYZ translate;
	NPfloatXYZ rotate;
	NPfloatXYZ scale;
	NPintXYZ trigger_hi;
	NPintXYZ trigger_lo;
	NPfloatXYZ set_lo;
	NPfloatXYZ set_hi;
	int32_t topo;
	int32_t facet;
	// what drawing reads next to the placement above
	int32_t geometry;
	float ratio;
	NPubyteRGBA color;
	int32_t color_index;
	int32_t texture_id;
	float line_width;
	float point_size;
	int32_t shader;
	int32_t color_fade;
	NPfloatXYZS rotate_vec;
	NPfloatXYZ translate_vec;
	NPfloatXYZ tag_offset;
	int32_t child_index;
	int32_t ch_input_id;
	int32_t ch_output_id;
	int32_t ch_last_updated;
	int32_t average;
	int32_t samples;
	NPfloatXYZ aux_a;
	NPfloatXYZ aux_b;
	NPintXYZ auto_zoom;
	NPfloatXYZ proximity;
	NPintXYZ proximity_mode;
	NPintXYZ segments;
	int32_t tag_mode;
	int32_t format_id;
	int32_t table_id;
	int32_t record_id;
	int32_t size;
	// identity and tree links, which a load settles itself
	int32_t id;
	int32_t branch_level;
	void* data;
	NPnode* parent;
	NPchildTable* childTable;	// `child`: read through npNodeChild(); null before a first child
	// run-time state, never written to tables
	NPtag* tag;
	NPfloatXYZ screen;
	NPfloatXYZ world;
	int32_t hudType;
	uint8_t linkDrawn;
	uint8_t removed;	// atomic: deleted, waiting to be freed; a loader adds nothing below it
	NPnode* retiredNext;	// the list of removed nodes waiting to be freed
};
// The motion walk's part of the record (see its prefetch).
constexpr size_t kNPnodeMotionBytes = 128;
static_assert(offsetof(NPnode, set_lo) + sizeof(NPfloatXYZ) <= kNPnodeMotionBytes,
	"the fields every frame reads of a plain node fit in two cache lines");
static_assert(offsetof(NPnode, freeze) == offsetof(NPnode, child_count) + sizeof(int32_t)
	&& offsetof(NPnode, id) > offsetof(NPnode, size),
	"the table fields run from freeze to size, and nothing else lies between them");

struct NPcamera {
	int32_t id;
	int32_t type;
	int32_t format;
	int32_t interlaced;
	int32_t stereo_3d;
	float aspect_ratio;
	float fps;
	int32_t color_space;
	int32_t width;
	int32_t height;
	float fov;
	float clip_near;
	float clip_far;
	float aperture;
	float exposure;
	int32_t sensor_type;
	float matrix[16];
	float inverseMatrix[16];
	int32_t size;
};

// The data records of node types 2 to 4, which tables may hold but no command makes. Their
// fields have no use in the program: they keep the records' layout and defaults only. Type
// 2's first fields mirror the camera's format fields; the four `reserved` ones default to 1.
struct NPtype2 {
	int32_t id, type;
	int32_t format, interlaced, stereo_3d;
	float aspect_ratio, fps;
	int32_t color_space, width, height;
	float reserved1, reserved2;
	int32_t zero1;
	float reserved3;
	int32_t zero2[5];
	float reserved4[4];
	int32_t size;
};

struct NPtype3 { int32_t id, type; int32_t v[6]; int32_t size; };
struct NPtype4 { int32_t id, type; int32_t v[4]; int32_t size; };

struct NPpin {
	int32_t id;
	int32_t type;
	float inner_radius;
	float outer_radius;
	int32_t radius_ratio;
	int32_t screen_size;
	int32_t slices;
	int32_t stacks;
	NPfloatXYZ translate_tex;
	NPfloatXYZ scale_tex;
	NPfloatXYZS rotate_tex;
	int32_t size;
};
// The one record every pin's `data` points at (scene/node_defaults.cpp); never freed.
extern const NPpin kNPpinDefaults;

struct NPgrid {
	int32_t id;
	int32_t type;
	NPintXYZ segments;
	uint8_t overlay;
	int32_t size;
};

// --- child list (scene/node_child.cpp) ---------------------------------------------
// Acquire loads pair with the release stores of the writer, so a child that a reader can
// see was fully initialised before it was published.
inline int npNodeChildCount(const NPnode* node)
{
	return __atomic_load_n(&node->child_count, __ATOMIC_ACQUIRE);
}
inline void npChildSlot(int index, int* seg, int* offset)
{
	unsigned j = (unsigned)index + kNPchildSegBase;
	int top = 31 - __builtin_clz(j);	// highest set bit
	*seg = top - 2;	// kNPchildSegBase is 1 << 2
	*offset = (int)(j - (1u << top));
}
// Segment `seg` of the node's child list, or null while it does not exist.
inline NPnode** npNodeChildBlock(const NPnode* node, int seg)
{
	NPchildTable* table = __atomic_load_n(&node->childTable, __ATOMIC_ACQUIRE);
	if (!table) return nullptr;
	return seg == 0 ? table->first : __atomic_load_n(&table->more[seg - 1], __ATOMIC_ACQUIRE);
}
// Child `index` of a table a walk holds on to (loaded after the child count), or null.
inline NPnode* npChildTableAt(const NPchildTable* table, int index)
{
	if (!table || index < 0 || index >= kNPnodeChildMax) return nullptr;
	int seg, off;
	npChildSlot(index, &seg, &off);
	NPnode* const* block = seg == 0 ? table->first
		: __atomic_load_n(&table->more[seg - 1], __ATOMIC_ACQUIRE);
	if (!block) return nullptr;
	return __atomic_load_n(&block[off], __ATOMIC_RELAXED);
}
inline NPnode* npNodeChild(const NPnode* node, int index)
{
	return npChildTableAt(__atomic_load_n(&node->childTable, __ATOMIC_ACQUIRE), index);
}
// Walks the children in order, segment by segment, without the per-child slot arithmetic of
// npNodeChild: the frame visits every node of the scene this way. Null slots (a child being
// taken out on another thread) are skipped.
template <typename Visit>
inline void npNodeEachChild(const NPnode* node, Visit&& visit)
{
	int count = npNodeChildCount(node);
	NPchildTable* table = count > 0 ? __atomic_load_n(&node->childTable, __ATOMIC_ACQUIRE) : nullptr;
	for (int seg = 0, base = 0; table && base < count && seg < kNPchildSegMax; seg++) {
		NPnode** block = seg == 0 ? table->first : __atomic_load_n(&table->more[seg - 1], __ATOMIC_ACQUIRE);
		int size = kNPchildSegBase << seg;
		if (!block) break;
		int n = count - base < size ? count - base : size;
		for (int k = 0; k < n; k++) {
			NPnode* child = __atomic_load_n(&block[k], __ATOMIC_RELAXED);
			if (child) visit(child);
		}
		base += size;
	}
}
// Stores `child` at `index`, allocating the segment when needed; false when out of memory.
bool npNodeChildSet(NPnode* node, int index, NPnode* child);
// Appends and publishes: the count is raised with release order after the slot is filled.
bool npNodeChildAppend(NPnode* node, NPnode* child);
// Takes `child` out of the list, shifting later entries down; false when not listed.
bool npNodeChildTakeOut(NPnode* node, NPnode* child);
void npNodeChildFree(NPnode* node);

// --- defaults, ids, type set-up, palette, presets (scene/node_defaults.cpp) ---------
void npNodeDefaults(NPnode* node);
void npSetIndexColor(int* colorIndex, NPubyteRGBA* color);
void npSetPaletteColor(NPnode* node, int colorIndex);
void npUpdateTagOffset(NPnode* node);
void npInitCamData(NPnode* node);
void npSetCamPreset(NPnode* camera, int preset);
bool npSetNodeElement(NPnode* node, int element, int value, NPdata* data);
extern const NPubyteRGBA kNPpalette[kNPpaletteSize];
constexpr int kNPnodeElementTextureID = 86;
// Ids: the next one for a new node (any thread; 0 when every id is taken), the last one
// the counter handed out, a restart from `last` for a new scene, the return of a deleted
// node's id (once its id table entry is cleared), and how many ids are still to be had.
int npNodeNextId();
int npNodeIdLast();
void npNodeIdReset(int last);
void npNodeIdRelease(int id);
int npNodeIdFreeCount();
// Cell `n` of the square spiral around the origin, `spacing` apart; 0, 0 past its end.
void npSpiralPosition(int n, float spacing, float* x, float* y);
// A new node's type record, look and place, once its type and parent are set; `n` is its
// position in its list, counting itself.
void npNodeTypeSetUp(NPnode* node, NPnode* parent, int n);

// --- lifecycle (scene/node_lifecycle.cpp) -------------------------------------------
NPnode* npNodeNew(NPdata* data, NPnode* parent, int type);
// Two halves of npNodeNew for loaders that fill a node before anyone may see it:
// npNodeNewUnlisted builds and places the node but leaves it out of every list;
// npNodeList makes it reachable (child list or root list) in one release store.
NPnode* npNodeNewUnlisted(NPdata* data, NPnode* parent, int type);
void npNodeList(NPdata* data, NPnode* node);
bool npNodeAttach(NPnode* parent, NPnode* child, NPdata* data);
// Refusals at kNPnodeChildMax come in bursts (a table with thousands of children for one
// parent): the first few print their line, the rest are only counted. This ends the burst:
// when lines were held back, one line says how many refusals there were in all. Returns the
// refusals of the burst. The frame calls it when no table is loading.
int npNodeLimitSummary(NPdata* data);
NPnode* npNodeNewLink(NPnode* nodeB, NPdata* data, NPnode* nodeA);
void npNodeDelete(NPdata* data, NPnode* node);
void npNodeRemove(int free, NPnode* node, NPdata* data);
int npNodeRootIndex(NPnode* node, NPdata* data);
// Frees a node's memory (its type record, tag and child list too) without touching any
// list it may be in: for tear-down and for nodes already taken out of the scene.
void npNodeFreeRecord(NPnode* node);
// Frees removed nodes once nobody can be touching them: the main thread calls it between
// frames, and it frees nothing while a loader runs (a load keeps pointers to the nodes it
// made, and to parents, until it ends).
void npNodeFreeRetired(NPdata* data);
// A loader thread's run, from before its first node to after its last look at one.
void npNodeLoadBegin(NPdata* data);
void npNodeLoadEnd(NPdata* data);
// The lock every change of the root list and child lists is made under (recursive).
void npNodeTreeLock(NPdata* data);
void npNodeTreeUnlock(NPdata* data);
inline bool npNodeRemoved(const NPnode* node)
{
	return node && __atomic_load_n(&node->removed, __ATOMIC_ACQUIRE) != 0;
}

// --- selection (scene/select.cpp) ---------------------------------------------------
void npSelectNode(NPnode* node, NPdata* data);

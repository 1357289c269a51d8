// What a new node starts as: its id, the defaults of every field, its type's data record and
// look, and its place (the square spiral of roots and grid children, rings on a parent, the
// faces of a cube for sub-grids); also the palette, the tag offset and camera presets.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "scene/node.h"
#include "scene/node_pool.h"
#include "scene/node_prepare.h"
#include "core/data.h"
#include "core/os/os.h"

// Turns a zeroed node record into a usable one in steps that build on each other. npNodeDefaults
// clears the record, so the caller sets the id, type and parent after it and then calls
// npNodeTypeSetUp. That dispatches on the type: an initialiser hangs a record holding a copy of
// the node's id on `data`, and pins and sub-grids then get a place from their list position. The
// id counter is the one piece of changing shared state and is touched only atomically; the palette
// and spiral table are constant.
const NPubyteRGBA kNPpalette[kNPpaletteSize] = {
	{50, 101, 101, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255},
	{255, 255, 0, 255}, {152, 0, 255, 255}, {255, 168, 0, 255}, {0, 255, 255, 255},
	{255, 0, 255, 255}, {0, 153, 0, 255}, {185, 153, 102, 255}, {255, 180, 255, 255},
	{0, 152, 255, 255}, {185, 255, 0, 255}, {152, 0, 0, 255}, {127, 127, 127, 255},
	{127, 127, 255, 255}, {197, 82, 0, 255}, {0, 0, 0, 255}, {255, 255, 255, 255},
};

// Clears pointers too, so it suits only a node that owns nothing yet: a type record or child
// segments already attached would be lost without being freed.
void npNodeDefaults(NPnode* node)
{
	memset(node, 0, sizeof(NPnode));
	node->samples = 1;
	node->rotate_vec = {0.0f, 0.0f, 1.0f, 0.0f};
	node->scale = {1.0f, 1.0f, 1.0f};
	node->line_width = 1.0f;
	node->ratio = 0.1f;
	node->color = kNPpalette[0];
	// The camera, grid and HUD set-ups put z back to 0; the other types keep this 1.
	node->trigger_lo = {0, 0, 1};
	node->segments = {16, 16, 0};
	node->size = kNPnodeRowSize;
	node->world = {0.0f, 0.0f, 5.0f};
}

// The index wraps modulo the palette; a negative index counts back from the last entry.
void npSetIndexColor(int* colorIndex, NPubyteRGBA* color)
{
	// C++ remainder keeps the sign of the dividend, hence the correction below: 23 gives 3, -1
	// gives -1 and then 19, -20 gives 0 and needs none.
	int index = *colorIndex % kNPpaletteSize;
	if (index < 0) index += kNPpaletteSize;
	*colorIndex = index;
	// Alpha is left alone, so a translucent node stays translucent when its colour changes.
	color->r = kNPpalette[index].r;
	color->g = kNPpalette[index].g;
	color->b = kNPpalette[index].b;
}

void npSetPaletteColor(NPnode* node, int colorIndex)
{
	node->color_index = colorIndex;
	npSetIndexColor(&node->color_index, &node->color);
}

// Depends on type, topo and geometry, so it must run again after any of them changes. The rod test
// comes first: a rod with torus geometry gets z 10, not y 1.5.
void npUpdateTagOffset(NPnode* node)
{
	NPfloatXYZ offset = {0.0f, 0.0f, 0.0f};
	if (node->type == kNPnodePin) {
		if (node->topo == kNPtopoRod) offset.z = 10.0f;
		else if (node->geometry == kNPgeoTorusWire || node->geometry == kNPgeoTorus) offset.y = 1.5f;
		else if (node->geometry == kNPgeoPin || node->geometry == kNPgeoPinWire) offset.z = 5.5f;
		else offset.z = 1.0f;
	}
	node->tag_offset = offset;
}

static void npCamDataDefaults(NPcamera* cam, int id)
{
	memset(cam, 0, sizeof(NPcamera));
	cam->id = id;
	cam->type = kNPnodeCamera;
	cam->format = 3;
	cam->aspect_ratio = 1.7777778f;
	cam->fps = 59.94f;
	cam->color_space = 1;
	cam->width = 1280;
	cam->height = 720;
	cam->fov = 35.0f;
	cam->clip_near = 0.2f;
	cam->clip_far = 2000.0f;
	cam->aperture = 1.0f;
	cam->exposure = 0.01f;
	// Steps of 5 hit elements 0, 5, 10 and 15, the diagonal of a 4 x 4 matrix, making both
	// matrices the identity.
	for (int i = 0; i < 16; i += 5) cam->matrix[i] = cam->inverseMatrix[i] = 1.0f;
	cam->size = (int32_t)sizeof(NPcamera);
}

// An existing record is reset in place, so repeated calls do not leak; `data` must therefore be
// null or already a camera record. If allocation fails the node is left unchanged.
void npInitCamData(NPnode* node)
{
	NPcamera* cam = (NPcamera*)node->data;
	if (!cam) {
		cam = (NPcamera*)malloc(sizeof(NPcamera));
		if (!cam) {
			printf("err 4490 - malloc failed, out of memory\n");
			return;
		}
		node->data = cam;
	}
	npCamDataDefaults(cam, node->id);
	node->rotate_vec = {0.0f, 0.0f, 1.0f, 0.0f};
	node->trigger_lo.z = 0;
}

void npSetCamPreset(NPnode* camera, int preset)
{
	npInitCamData(camera);
	static const float kTranslate[5][3] = {
		{-27.0f, -25.0f, 9.0f}, {-0.5f, 0.0f, 571.75f}, {0.0f, -90.0f, 7.0f},
		{85.0f, 0.0f, 7.0f}, {-27.0f, -25.0f, 9.0f}};
	static const float kRotate[5][3] = {
		{75.0f, 30.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {90.0f, 0.0f, 0.0f},
		{90.0f, -90.0f, 0.0f}, {75.0f, 15.0f, 0.0f}};
	// Any preset outside 0 to 3 takes row 4, which stands where preset 0 does but has a y rotation
	// of 15 instead of 30.
	int p = (preset >= 0 && preset <= 3) ? preset : 4;
	camera->translate = {kTranslate[p][0], kTranslate[p][1], kTranslate[p][2]};
	camera->rotate = {kRotate[p][0], kRotate[p][1], kRotate[p][2]};
}

bool npSetNodeElement(NPnode* node, int element, int value, NPdata* data)
{
	if (!node) return false;
	if (element != kNPnodeElementTextureID) {
		npPostMsg(data, "err 4486 - unknown node element", kNPmsgErr);
		return false;
	}
	node->texture_id = value;
	return true;
}

// --- ids ------------------------------------------------------------------------------
// Ids are handed out in order from 1; only once the last usable id is gone are the ids of
// deleted nodes taken again, newest freed first. So a session that never runs out numbers
// its nodes as it always did, and a long one never gives two living nodes one id.
static int sNodeIdLast = 0;
static NPosLock sNodeIdLock;	// the freed ids
static int32_t sNodeIdFree[kNPnodeMax];	// stack of freed ids, untouched until ids are freed
static int sNodeIdFreeCount = 0;

int npNodeIdLast()
{
	return __atomic_load_n(&sNodeIdLast, __ATOMIC_RELAXED);
}

void npNodeIdReset(int last)
{
	nposLock(&sNodeIdLock);
	__atomic_store_n(&sNodeIdLast, last, __ATOMIC_RELAXED);
	// ids past the new last one come from the counter again
	int kept = 0;
	for (int i = 0; i < sNodeIdFreeCount; i++)
		if (sNodeIdFree[i] <= last) sNodeIdFree[kept++] = sNodeIdFree[i];
	sNodeIdFreeCount = kept;
	nposUnlock(&sNodeIdLock);
}

int npNodeNextId()
{
	int old = __atomic_load_n(&sNodeIdLast, __ATOMIC_RELAXED);
	while (old < kNPnodeMax - 1) {
		if (__atomic_compare_exchange_n(&sNodeIdLast, &old, old + 1, true, __ATOMIC_RELAXED,
			__ATOMIC_RELAXED))
			return old + 1;
	}
	int id = 0;
	nposLock(&sNodeIdLock);
	if (sNodeIdFreeCount > 0) id = sNodeIdFree[--sNodeIdFreeCount];
	nposUnlock(&sNodeIdLock);
	return id;
}

void npNodeIdRelease(int id)
{
	if (id < 1 || id > kNPnodeMax - 1) return;
	nposLock(&sNodeIdLock);
	// an id is out at most once, so the stack never holds more than every id
	if (id <= __atomic_load_n(&sNodeIdLast, __ATOMIC_RELAXED) && sNodeIdFreeCount < kNPnodeMax)
		sNodeIdFree[sNodeIdFreeCount++] = id;
	nposUnlock(&sNodeIdLock);
}

int npNodeIdFreeCount()
{
	nposLock(&sNodeIdLock);
	int n = sNodeIdFreeCount + (kNPnodeMax - 1 - __atomic_load_n(&sNodeIdLast, __ATOMIC_RELAXED));
	nposUnlock(&sNodeIdLock);
	return n;
}

// --- square spiral ----------------------------------------------------------------
// The spiral visits the 49 x 25 cells around the origin; the walk is done once and kept.
constexpr int kNPspiralHalfX = 24;
constexpr int kNPspiralHalfY = 12;
constexpr int kNPspiralCells = (2 * kNPspiralHalfX + 1) * (2 * kNPspiralHalfY + 1);
// 49 x 49: the spiral has to run through the full square to reach the far left and right columns.
// Cells beyond 12 in y are walked but not stored, leaving 49 x 25 = 1225.
constexpr int kNPspiralSteps = 2401;

struct NPspiral {
	signed char i[kNPspiralCells];
	signed char j[kNPspiralCells];
	int count;
	NPspiral() : count(0)
	{
		int x = 0, y = 0, dx = 0, dy = -1;
		for (int step = 0; step < kNPspiralSteps && count < kNPspiralCells; step++) {
			if (x >= -kNPspiralHalfX && x <= kNPspiralHalfX && y >= -kNPspiralHalfY
				&& y <= kNPspiralHalfY) {
				i[count] = (signed char)x;
				j[count] = (signed char)y;
				count++;
			}
			// At a corner the direction makes a quarter turn to the left. The start counts as a
			// corner, turning (0, -1) into (1, 0), so the cells run (0,0), (1,0), (1,1), (0,1),
			// (-1,1), (-1,0) and on outwards.
			if (x == y || (x < 0 && x == -y) || (x > 0 && x == 1 - y)) {
				int t = dx;
				dx = -dy;
				dy = t;
			}
			x += dx;
			y += dy;
		}
	}
};
static const NPspiral kNPspiralTable;

void npSpiralPosition(int n, float spacing, float* x, float* y)
{
	if (n < 0 || n >= kNPspiralTable.count) {
		*x = 0.0f;
		*y = 0.0f;
		return;
	}
	*x = (float)kNPspiralTable.i[n] * spacing;
	*y = (float)kNPspiralTable.j[n] * spacing;
}

// Both 180 and -180 are kept as they are, so the outermost root column, 24 x 7.5 = 180, does not
// jump to the other side.
static float npWrap180(float v)
{
	while (v > 180.0f) v -= 360.0f;
	while (v < -180.0f) v += 360.0f;
	return v;
}

// --- type initialisers --------------------------------------------------------------
// Every pin shares this record: nothing sets a pin's own radii or texture placement, so a
// record per pin (80 bytes a node at a million pins) would only repeat these defaults. It
// is read-only; its id is 0, as no single pin owns it.
const NPpin kNPpinDefaults = {
	0, kNPnodePin, 0.1f, 1.0f, 40, 8, 7, 16,
	{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, (int32_t)sizeof(NPpin)
};

static void npInitNodePin(NPnode* node)
{
	node->data = (void*)&kNPpinDefaults;
	node->topo = kNPtopoPin;
	node->geometry = kNPgeoPin;
}

static void npInitNodeGrid(NPnode* node)
{
	NPgrid* grid = (NPgrid*)malloc(sizeof(NPgrid));
	if (!grid) {
		printf("\n 4219 error malloc failed cannot write file \n");
	} else {
		memset(grid, 0, sizeof(NPgrid));
		grid->id = node->id;
		grid->type = kNPnodeGrid;
		grid->size = (int32_t)sizeof(NPgrid);
	}
	// Null when allocation failed: the node still gets its grid look and the caller is not told,
	// unlike with a pin.
	node->data = grid;
	node->color_index = 3;
	node->color = {0, 0, 255, 150};
	node->aux_a = {30.0f, 30.0f, 30.0f};
	node->segments = {12, 6, 0};
	node->trigger_lo.z = 0;
}

static void npInitNodeType2(NPnode* node)
{
	NPtype2* rec = (NPtype2*)malloc(sizeof(NPtype2));
	if (!rec) {
		printf("\n 4214 error malloc failed cannot write file \n");
		return;
	}
	memset(rec, 0, sizeof(NPtype2));
	rec->id = node->id;
	rec->type = 2;
	rec->format = 3;
	rec->aspect_ratio = 1.77778f;
	rec->fps = 59.97f;
	rec->color_space = 1;
	rec->width = 1280;
	rec->height = 720;
	rec->reserved1 = rec->reserved2 = rec->reserved3 = 1.0f;
	for (int i = 0; i < 4; i++) rec->reserved4[i] = 1.0f;
	rec->size = (int32_t)sizeof(NPtype2);
	node->data = rec;
}

static void npInitNodeType3(NPnode* node)
{
	NPtype3* rec = (NPtype3*)calloc(1, sizeof(NPtype3));
	if (!rec) {
		printf("\n 4215 error malloc failed cannot write file \n");
		return;
	}
	rec->id = node->id;
	rec->type = 3;
	rec->size = (int32_t)sizeof(NPtype3);
	node->data = rec;
}

static void npInitNodeType4(NPnode* node)
{
	NPtype4* rec = (NPtype4*)calloc(1, sizeof(NPtype4));
	if (!rec) {
		printf("\n 4317 error malloc failed cannot write file \n");
		return;
	}
	rec->id = node->id;
	rec->type = 4;
	rec->size = (int32_t)sizeof(NPtype4);
	node->data = rec;
}

static void npInitNodeHUD(NPnode* node)
{
	node->color_index = 15;
	node->color = {127, 127, 127, 127};
	node->tag_mode = 1;
	node->trigger_lo.z = 0;
}

// Placement of a new pin: the root spiral, the grid spiral, or rings of 24 on the parent.
// `n` is the node's position in its list, counting the node itself.
void npPlacePin(NPnode* node, NPnode* parent, int n)
{
	float x = 0.0f, y = 0.0f;
	if (!parent) {
		npSpiralPosition(n, 7.5f, &x, &y);
	} else if (parent->topo == kNPtopoGrid) {
		npSpiralPosition(n, 1.0f, &x, &y);
	} else {
		if (parent->topo == kNPtopoTorus || parent->topo == kNPtopoPin
			|| parent->topo == kNPtopoRod) {
			node->topo = kNPtopoTorus;
			node->geometry = kNPgeoTorus;
		}
		x = (float)(n - 1) * -15.0f;
		if (n <= 145) {
			y = (float)((n - 1) / 24) * 15.0f;
		} else if (n <= 266) {
			x += 15.0f;
			y = 75.0f - (float)((n - 2) / 24) * 15.0f;
		}
	}
	node->translate.x = npWrap180(x);
	node->translate.y = npWrap180(y);
}

// A sub-grid becomes one face of a cube around its parent, by its position n.
static void npPlaceSubGrid(NPnode* node, int n)
{
	// Adds to the zeroes of npNodeDefaults, so it must run once per node. From the ninth on,
	// sub-grids stay unturned at the parent's origin.
	switch (n) {
	case 1: case 3: case 4:
		node->rotate.x += 90.0f;
		node->rotate.y += 90.0f;
		node->rotate.z += 180.0f;
		if (n == 3) node->translate.x += 90.0f;
		if (n == 4) node->translate.x -= 90.0f;
		break;
	case 2:
		node->rotate.x += 90.0f;
		node->rotate.z += 180.0f;
		break;
	case 5: case 6:
		node->rotate.x += 90.0f;
		node->rotate.z += 180.0f;
		node->translate.y += (n == 5) ? 90.0f : -90.0f;
		break;
	case 7: node->translate.z += 90.0f; break;
	case 8: node->translate.z -= 90.0f; break;
	default: break;
	}
}

// The type's own record and look, and the place a new pin or sub-grid takes.
void npNodeTypeSetUp(NPnode* node, NPnode* parent, int n)
{
	switch (node->type) {
	case kNPnodeCamera: npInitCamData(node); break;
	case kNPnodeType2: npInitNodeType2(node); break;
	case kNPnodeType3: npInitNodeType3(node); break;
	case kNPnodeType4: npInitNodeType4(node); break;
	case kNPnodePin:
		npInitNodePin(node);
		npPlacePin(node, parent, parent ? n : n - 5);
		break;
	case kNPnodeGrid:
		npInitNodeGrid(node);
		if (parent) npPlaceSubGrid(node, n);
		break;
	case kNPnodeLink:
		node->topo = kNPtopoDefault;
		node->geometry = kNPgeoCylinder;
		break;
	case kNPnodeHUD: npInitNodeHUD(node); break;
	default: break;
	}
}

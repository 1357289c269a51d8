// The directory-tree view. The walk keeps one listing per open folder on a heap stack, so
// the order of visits is that of a depth-first walk and no call nests per level.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "web/fileviz.h"
#include "core/data.h"
#include "data/map.h"
#include "core/os/os.h"
#include "data/file_load.h"
#include "scene/tag.h"

// Joins folder and name with one "/"; false when the result would not fit.
static bool npFileVizJoin(char* out, size_t size, const char* path, const char* name)
{
	size_t length = strlen(path);
	// Either slash at the end of the folder counts as a separator, so "/a/" and "b" give "/a/b",
	// not "/a//b". An empty folder gives "/b".
	bool separator = length > 0 && (path[length - 1] == '/' || path[length - 1] == '\\');
	int n = snprintf(out, size, separator ? "%s%s" : "%s/%s", path, name);
	return n >= 0 && (size_t)n < size;
}

void npFileVizTag(NPnode* node, const char* fullPath, NPdata* data)
{
	data = npData(data);
	if (!node || !fullPath) return;
	if (!node->tag) node->tag = npNewNodeTag(data);
	if (!node->tag) return;
	NPtag* tag = node->tag;
	// Only a node without a record id takes its own id and table 0; identifiers set earlier are
	// kept and copied to the tag.
	if (node->record_id == 0) {
		node->record_id = node->id;
		node->table_id = 0;
	}
	tag->record_id = node->record_id;
	tag->table_id = node->table_id;

	int length = (int)strlen(fullPath);
	int separator = -1;
	// With no separator in the path the index stays -1, so the name below starts at 0 and is the
	// whole path.
	for (int i = length - 1; i >= 0; i--)
		if (fullPath[i] == '/' || fullPath[i] == '\\') {
			separator = i;
			break;
		}
	const char* name = fullPath + separator + 1;
	// a double quote would end the link's address early: it and "%" are written as %22, %25
	char href[kNPtagTitleMax + 1];
	int hrefLength = 0;
	// One escape takes three bytes, so stopping at kNPtagTitleMax - 3 leaves room for it and the
	// terminator. A path cut short here also fails the length test below, so a partial address
	// never becomes a link.
	for (const char* p = fullPath; *p && hrefLength < kNPtagTitleMax - 3; p++) {
		if (*p == '"' || *p == '%') {
			hrefLength += snprintf(href + hrefLength, 4, "%%%02X", (unsigned char)*p);
		} else {
			href[hrefLength++] = *p;
		}
	}
	href[hrefLength] = '\0';
	// The 15 counts the fixed link markup. "/a/b.c" gives 6 + 3 + 15 = 24; the other test works on
	// the unescaped length and gives 2 * 6 - 2 + 16 = 26. This one also catches growth by escapes.
	int titleLength = hrefLength + (int)strlen(name) + 15;
	char title[kNPtagTitleMax + 1];
	if (2 * length - separator + 16 > kNPtagTitleMax || titleLength > kNPtagTitleMax) {
		// The fallback is plain text, not a link: the name is appended to the title the tag
		// already has, and cut if it does not fit.
		size_t at = strlen(tag->title);
		memcpy(title, tag->title, at);
		snprintf(title + at, sizeof(title) - at, "%s", name);
		npPostMsg(data, "warn 7502 - file tag exceeds kNPtagTitleMax", kNPmsgWarn);
	} else {
		if (snprintf(title, sizeof(title), "<a href=\"%s\">%s</a>", href, name) < 0)
			title[0] = '\0';
	}
	npSetTagTitle(tag, title);
}

static void npFileVizPalette(NPnode* node)
{
	npSetPaletteColor(node, node->color_index);
	npUpdateTagOffset(node);
}

NPnode* npFileVizNode(const char* path, NPosDirList* listing, NPnode* parent, NPdata* data)
{
	data = npData(data);
	char full[kNPmaxPath];
	if (!path || !listing || !npFileVizJoin(full, sizeof(full), path, listing->name)) return nullptr;
	NPnode* pin = npNodeNew(data, parent, kNPnodePin);
	if (!pin) return nullptr;
	npFileVizTag(pin, full, data);
	// The level is the default color index; folders and files without a case of their own below
	// keep it.
	pin->color_index = pin->branch_level;

	if (listing->isDirectory) {
		if (pin->branch_level > 0 && parent && npNodeChildCount(parent) > 1) {
			pin->rotate.x = 35.0f;
			// Spreads sibling folders around their parent by id: ids 3 and 4 give 420 and 560
			// degrees, which is 60 and 200 after full turns.
			pin->rotate.y = (float)pin->id * 140.0f;
		}
		pin->topo = kNPtopoRod;
		pin->geometry = kNPgeoCylinder;
		pin->tag_mode = 1;
		npFileVizPalette(pin);
		return pin;
	}

	pin->color.a = 180;
	// the shown text of the label: the entry's name for a link, else its first character
	char shown[kNPtagTitleMax + 1] = "";
	if (pin->tag) {
		NPtag* tag = pin->tag;
		int start = 0, end = 0;
		if (strncmp(tag->title, "<a href=\"", 9) == 0) {
			start = tag->linkTextStart;
			end = tag->linkTextEnd;
		}
		// The end index is inclusive, hence the + 1: a text from 20 to 22 has 3 characters.
		int n = end - start + 1;
		if (start >= 0 && n > 0 && start + n <= kNPtagTitleMax) {
			memcpy(shown, tag->title + start, (size_t)n);
			shown[n] = '\0';
		}
	}
	int category = kNPfileCatNone;
	int format = npGetFileType(shown, &category, data);
	uint64_t size = ((uint64_t)listing->sizeHigh << 32) | listing->sizeLow;
	switch (category) {
	case kNPfileCatSource:
		if (format == 7) {
			pin->geometry = kNPgeoTetrahedronWire;
			pin->color_index = 2;
		} else if (format == 8) {
			pin->geometry = kNPgeoDodecahedron;
			pin->color_index = 1;
			// Size grows linearly from a floor of 0.3: 50,000 bytes give 0.8, and 250,000 give
			// 2.8.
			float s = (float)((double)size / 100000.0 + 0.3);
			pin->scale = {s, s, s};
		} else if (format == 9) {
			pin->geometry = kNPgeoOctahedron;
			pin->color_index = 1;
		} else {
			pin->geometry = kNPgeoOctahedronWire;
			pin->color_index = 3;
		}
		break;
	case kNPfileCatImage:
		pin->geometry = kNPgeoCube;
		pin->topo = kNPtopoCube;
		if (pin->branch_level > 0) {
			pin->scale = {0.5f, 0.5f, 0.5f};
			pin->translate_rate.x = 0.1f;
			pin->translate_rate.y = 0.05f;
			pin->rotate_rate.z = pin->id % 2 == 0 ? 0.125f : -0.125f;
		}
		break;
	case kNPfileCatTable:
		pin->geometry = kNPgeoSphere;
		break;
	case kNPfileCatText:
		pin->geometry = kNPgeoCube;
		pin->color_index = 0;
		pin->scale = {0.5f, 0.5f, 0.5f};
		break;
	default:
		break;
	}
	npFileVizPalette(pin);
	// Runs after the palette step, so the tag offset is updated while z is still positive. A scale
	// of 2.8 ends with z at -2.8 and x and y unchanged.
	if (pin->scale.z > 1.1f) pin->scale.z = -pin->scale.z;
	return pin;
}

// One open folder of the walk.
struct NPfileVizFrame {
	// The frame owns the listing and the path copy, and npFileVizPop releases both; the parent
	// node is only referenced.
	NPosDirList* list;
	char* path;
	NPnode* parent;
	int count;	// the running count, shared down the path
	bool entryDone;	// the current entry is made (and walked): advance before the next
};

struct NPfileVizStack {
	NPfileVizFrame* frames;
	int count;
	int capacity;
};

static void npFileVizPop(NPfileVizStack* stack)
{
	NPfileVizFrame* frame = &stack->frames[--stack->count];
	nposFreeDirList(frame->list);
	free(frame->path);
}

// Starts listing a folder; false (nothing pushed) when it cannot be listed or is empty.
static bool npFileVizOpen(NPfileVizStack* stack, const char* path, NPnode* parent, int count,
	NPdata* data)
{
	// Capacity goes 8, 16, 32 and so on. If realloc fails, the old block is still in the stack, so
	// the open frames stay usable and the caller can free it.
	if (stack->count == stack->capacity) {
		int capacity = stack->capacity ? stack->capacity * 2 : 8;
		NPfileVizFrame* grown = (NPfileVizFrame*)realloc(stack->frames,
			(size_t)capacity * sizeof(NPfileVizFrame));
		if (!grown) {
			npPostMsgAllocFailed(data, (long long)capacity * (long long)sizeof(NPfileVizFrame));
			return false;
		}
		stack->frames = grown;
		stack->capacity = capacity;
	}
	NPosDirList* list = nposNewDirList(data);
	if (!list) return false;
	// The walk passes its reused `sub` buffer, so each frame needs a copy that survives later
	// joins.
	char* copy = npNewStrcpy(path, data);
	if (!copy || nposFindFirstFile(list, path, "*.*") != 1) {
		free(copy);
		nposFreeDirList(list);
		return false;
	}
	stack->frames[stack->count++] = {list, copy, parent, count, false};
	return true;
}

int npFileVizDir(const char* path, NPnode* parent, int count, NPdata* data)
{
	data = npData(data);
	NPnode* grid = data->map.nodeRootCount > kNPnodeRootGrid ? data->map.nodeRoot[kNPnodeRootGrid] : nullptr;
	if (grid) grid->texture_id = 0;
	if (!path) return 0;

	NPfileVizStack stack = {nullptr, 0, 0};
	if (!npFileVizOpen(&stack, path, parent, count, data)) {
		free(stack.frames);
		return 0;
	}
	char sub[kNPmaxPath];
	while (stack.count > 0) {
		// Valid only until the next npFileVizOpen, which may move the array, so it is fetched anew
		// on each round and not used after a push.
		NPfileVizFrame* frame = &stack.frames[stack.count - 1];
		if (frame->entryDone) {
			// The count starts at the value inherited from the parent: a folder opened at 100
			// stops after 412 more counted entries, at 512. The limits are tested before the
			// listing is advanced.
			if (frame->count >= kNPfileVizBudget || data->map.nodeCount >= kNPnodeMax
				|| !nposFindNextFile(frame->list)) {
				npFileVizPop(&stack);
				continue;
			}
			frame->entryDone = false;
		}
		NPosDirList* list = frame->list;
		// Tested before the pin is made, so an overlong entry costs no node and no count. It must
		// still be marked done, or the loop would meet it forever.
		if (!npFileVizJoin(sub, sizeof(sub), frame->path, list->name)) {
			npPostMsgf(data, kNPmsgWarn, "warn 7503 - path too long, skipped: %.40s...%s",
				frame->path, list->name);
			frame->entryDone = true;
			continue;
		}
		frame->count++;
		NPnode* pin = npFileVizNode(frame->path, list, frame->parent, data);
		// Without a pin the rest of this folder is given up, while the folders above it continue
		// with their next entries.
		if (!pin) {
			npFileVizPop(&stack);
			continue;
		}
		if (frame->count <= 5)
			printf("id: %7d level: %2d name: %.50s\n", pin->id, pin->branch_level, list->name);
		else if (frame->count % 100 == 0)
			printf(".");
		// Set before the subfolder is pushed: when that one is popped, this frame must move on to
		// its next entry instead of making the same pin again.
		frame->entryDone = true;
		// a link is shown, never entered: it may lead back up or out of the tree
		if (list->isDirectory && !list->isLink && pin->branch_level < kNPfileVizDepth)
			npFileVizOpen(&stack, sub, pin, frame->count, data);
	}
	free(stack.frames);
	return 1;
}

int npFileVizBuild(NPdata* data, const char* path)
{
	data = npData(data);
	npPostMsg(data, "Building FileViz Directory Tree", kNPmsgStatus);
	// A null parent makes the entries roots. The closing message is posted even if nothing could
	// be listed; only the return value tells the difference.
	int listed = npFileVizDir(path, nullptr, 0, data);
	npPostMsg(data, "FileViz Done!", kNPmsgStatus);
	return listed;
}

// The Camera, Grid and Pin commands: each switches the selection mode and then steps
// through the cameras, the grids or the pins.
#include "core/data.h"
#include "input/tool.h"
#include "scene/select.h"

// Camera and Grid run a cycle of main node, first child, each next sibling and back to main, while
// Pin wraps in either direction among siblings or user roots. The place among siblings is kept in
// the parent's child_index, which arrow-key stepping also reads and moves. When the current node
// lies outside the wanted trees, a command returns to the last node chosen there instead of
// stepping. Camera and Grid select directly and post their own line; Pin mostly goes through
// npSelectReach, which also re-aims the orbit.
static NPnode* npFixedRoot(NPdata* data, int index)
{
	return data->map.nodeRootCount > index ? data->map.nodeRoot[index] : nullptr;
}

// The next child of `node`'s parent, or null after the last.
static NPnode* npNextSibling(NPnode* node)
{
	NPnode* parent = node->parent;
	// Counts on from the parent's stored index, not from a search for the node. With three
	// children and child_index 2, next is 3: null is returned and the index stays 2.
	int next = parent->child_index + 1;
	if (next < 0 || next >= npNodeChildCount(parent)) return nullptr;
	parent->child_index = next;
	return npNodeChild(parent, next);
}

// The first child of a main camera or grid, or the node itself when it has none.
static NPnode* npFirstChild(NPnode* node)
{
	if (npNodeChildCount(node) == 0) return node;
	// Starting at 0 lets the following press go on to child 1 through npNextSibling.
	node->child_index = 0;
	NPnode* child = npNodeChild(node, 0);
	return child ? child : node;
}

// A camera back to its preset: the child index of its parent, 0 for the main camera.
static void npCameraReset(NPnode* camera)
{
	npSetCamPreset(camera, camera->parent ? camera->parent->child_index : 0);
}

void npSelectCamera(NPdata* data)
{
	NPmap* map = &data->map;
	NPmouse* mouse = &data->io.mouse;
	bool shift = data->io.key.shift != 0;
	mouse->tool = kNPtoolMove;
	if (mouse->pick_mode != kNPpickCamera) {
		mouse->pick_mode = kNPpickCamera;
		npPostMsg(data, "mode: Camera", kNPmsgStatus);
	}
	NPnode* main = npFixedRoot(data, kNPnodeRootCamera);
	if (!main) return;
	const char* prefix = "";
	NPnode* camera = nullptr;
	NPnode* q = map->currentNode;
	// With two children, repeated presses give main, child 0, child 1, main.
	if (map->nodeRootIndex == kNPnodeRootCamera && q && q->type == kNPnodeCamera) {
		if (shift) {
			camera = q;
			npCameraReset(camera);
			prefix = "Reset ";
		} else if (q == main) {
			camera = npFirstChild(main);
		} else if (q->parent) {
			camera = npNextSibling(q);
			if (!camera) camera = main;
		} else {
			npPostMsg(data, "Select auxillary root", kNPmsgStatus);
			camera = main;
		}
	} else {
		camera = map->currentCam;
		if (!camera) {
			camera = main;
			npPostMsg(data, "err 7289 - currentCam is NULL", kNPmsgErr);
		}
		// Coming from another tree, Shift both returns to the last camera and resets it.
		if (shift) {
			npCameraReset(camera);
			prefix = "Reset ";
		}
	}
	npSelectNode(camera, data);
	npPostMsgf(data, kNPmsgStatus, "%scamera id: %d", prefix, camera->id);
}

void npSelectGrid(NPdata* data)
{
	NPmap* map = &data->map;
	NPmouse* mouse = &data->io.mouse;
	if (mouse->pick_mode != kNPpickGrid) {
		mouse->pick_mode = kNPpickGrid;
		npPostMsg(data, "mode: Grid", kNPmsgStatus);
		npToolText(nullptr, data);
	}
	NPnode* main = npFixedRoot(data, kNPnodeRootGrid);
	if (!main) return;
	const char* prefix = "";
	NPnode* grid = nullptr;
	NPnode* q = map->currentNode;
	if (map->nodeRootIndex == kNPnodeRootGrid && q && q->type == kNPnodeGrid) {
		if (q == main) {
			grid = npFirstChild(main);
		} else if (q->parent) {
			grid = npNextSibling(q);
			if (!grid) grid = main;
		} else {
			prefix = "Select root ";
			grid = main;
		}
	} else {
		// Falling back to main, already checked, keeps grid non-null for the message below.
		grid = map->currentGrid ? map->currentGrid : main;
	}
	npSelectNode(grid, data);
	npPostMsgf(data, kNPmsgStatus, "%sgrid id: %d", prefix, grid->id);
}

void npSelectPin(NPdata* data)
{
	NPmap* map = &data->map;
	NPmouse* mouse = &data->io.mouse;
	int step = data->io.key.shift ? -1 : 1;
	if (mouse->pick_mode != kNPpickPin) {
		mouse->pick_mode = kNPpickPin;
		npPostMsg(data, "mode: Pin", kNPmsgStatus);
		npToolText(nullptr, data);
	}
	// One read serves both the test for user roots and the wrap at the end.
	int count = __atomic_load_n(&map->nodeRootCount, __ATOMIC_ACQUIRE);
	if (count <= kNPnodeRootUser) {
		npSelectNode(map->currentCam, data);
		return;
	}
	NPnode* q = map->currentNode;
	if (map->nodeRootIndex < kNPnodeRootUser || !q) {
		// the last pin chosen, or the first user root when it is gone
		npSelectReach(data, map->currentPin ? map->currentPin : map->nodeRoot[kNPnodeRootUser], nullptr);
		return;
	}
	if (q->parent) {
		NPnode* parent = q->parent;
		int children = npNodeChildCount(parent);
		// A parent listing no children offers nothing to step through, so the node is selected
		// again.
		if (children == 0) {
			npSelectReach(data, q, nullptr);
			return;
		}
		int index = parent->child_index;
		// Clamping comes before the step: with four children, a stored 9 becomes 3, and a forward
		// step then wraps to 0.
		index = (index < 0 ? 0 : index >= children ? children - 1 : index) + step;
		if (index >= children) index = 0;
		if (index < 0) index = children - 1;
		parent->child_index = index;
		NPnode* child = npNodeChild(parent, index);
		npSelectReach(data, child ? child : q, nullptr);
		return;
	}
	int index = map->nodeRootIndex + step;
	// Wrapping stays within the user roots, so the fixed roots below them are not reached from
	// here.
	if (index >= count) index = kNPnodeRootUser;
	if (index < kNPnodeRootUser) index = count - 1;
	npSelectReach(data, map->nodeRoot[index], nullptr);
}

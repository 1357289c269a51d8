// A mouse button event: click or drag, the Select tool's region box, picking on a press,
// creating and deleting on a click's release, and the drag mode that the frame applies.
#include <stdio.h>
#include "core/command.h"
#include "core/data.h"
#include "input/mouse_gesture.h"
#include "scene/select.h"

// A new root pin with one child pin, made current; a root that could not be made gets no
// child (without a parent the child would become a root of its own).
static void npMouseCreateTree(NPdata* data)
{
	NPnode* root = npNodeNew(data, nullptr, kNPnodePin);
	if (!root) return;
	npNodeNew(data, root, kNPnodePin);
	npSelectNode(root, data);
	npOrbitTarget(data);
	npPostMsgf(data, kNPmsgStatus, "%s id: %6d level: %d",
		root->type == kNPnodeGrid ? "New grid" : "New pin", root->id, root->branch_level + 1);
	npPostMsg(data, "Mouse IF", kNPmsgStatus);
}

// The release of a Create click: a new tree from the background, a child of the pin the
// press picked.
static void npMouseCreate(NPdata* data)
{
	NPmap* map = &data->map;
	NPnode* node = map->currentNode;
	if (!node || node != map->currentPin) {
		npMouseCreateTree(data);
		return;
	}
	if (node->parent) {
		npCtrlCommand(kNPcmdNew, data);
		return;
	}
	NPnode* child = npNodeNew(data, node, node->type);
	if (!child) return;
	npOrbitTarget(data);
	npPostMsgf(data, kNPmsgStatus, "%sid: %6d level: %d",
		child->type == kNPnodeGrid ? "New grid " : "New pin ", child->id, child->branch_level + 1);
	npPostMsg(data, "Mouse IF", kNPmsgStatus);
}

// The release of a Create right click deletes the node its press picked, and nothing else:
// after a press on the background the current node is the camera.
static void npMouseDeletePicked(NPdata* data)
{
	int id = npMouseGesture()->rightPickId;
	NPnode* node = id > 0 && id < kNPnodeMax ? data->map.nodeID[id] : nullptr;
	if (!node || node->type == kNPnodeHUD) return;
	if (data->map.currentNode != node) npSelectNode(node, data);
	npCtrlCommand(kNPcmdDelete, data);
}

// The region box: a press starts it where the pointer is, the release ends it.
static void npMouseRegion(NPdata* data, bool press, int x, int y)
{
	NPnode* box = npRegionBox(data);
	if (!box) return;
	int h = data->io.gl.windowSize[1];
	if (press) {
		bool column = x >= kNPhudColumnLeft && x <= kNPhudColumnRight && y >= kNPhudColumnTop
			&& y <= kNPhudColumnBottom;
		// shown only once the pointer has moved: a click never runs the region test
		npRegionBoxStart(data, x, h - y, false);
		npMouseGesture()->regionArmed = !column;
		printf("%d  %d \n", x, y);
		npPostMsgf(data, kNPmsgStatus, "Origin X: %4d  Y: %d", x, (int)box->translate.y);
		return;
	}
	npRegionBoxSpan(data, x, h - y);
	box->hide = 1;
	npPostMsgf(data, kNPmsgStatus, "Region W: %4d  H: %d", (int)box->translate_vec.x,
		(int)box->translate_vec.y);
	box->trigger_hi.x = 1;	// the node update clears it again
}

// The drag mode from what is held after the event and whether the press picked a node.
static void npMouseDragMode(NPdata* data, bool press)
{
	NPmouse* mouse = &data->io.mouse;
	NPmap* map = &data->map;
	bool picked = data->io.gl.pickID != 0;
	bool left = mouse->buttonLeft, right = mouse->buttonRight;
	if (left && !right) {
		mouse->cam_mode = picked ? kNPcamModeDragLeft : kNPcamModeExamine;
	} else if (left && right) {
		mouse->cam_mode = picked ? kNPcamModeDragRight : kNPcamModeZoom;
		if (!picked) npOrbitTarget(data);
	} else if (right) {
		if (picked) {
			mouse->cam_mode = kNPcamModeDragRight;
		} else if (mouse->cam_mode == kNPcamModeNone || mouse->cam_mode == kNPcamModeLook
			|| mouse->cam_mode == kNPcamModeFly) {
			mouse->cam_mode = kNPcamModeFly;
			if (map->currentCam) map->currentCam->proximity.x = 0.0f;
		}
	}
	// the camera navigation acts on the current node: hand it the camera for the drag
	if (press && !picked && map->currentCam && map->currentNode != map->currentCam)
		npSelectNode(map->currentCam, data);
}

// With both buttons up the selection goes back to the pin or grid the drag started from.
static void npMouseHandBack(NPdata* data)
{
	NPmouse* mouse = &data->io.mouse;
	NPmap* map = &data->map;
	bool picked = data->io.gl.pickID != 0;
	bool flying = mouse->cam_mode == kNPcamModeLook || mouse->cam_mode == kNPcamModeFly;
	if (mouse->pick_mode != kNPpickCamera && !picked && !flying) {
		if (mouse->pick_mode == kNPpickGrid) npCtrlCommand(kNPcmdGrid, data);
		else if (mouse->pick_mode == kNPpickPin && map->currentPin) npSelectNode(map->currentPin, data);
	}
	if (mouse->cam_mode == kNPcamModeFly && map->currentCam) map->currentCam->proximity.x = 0.0f;
	mouse->cam_mode = kNPcamModeNone;
}

// Press and release of one button: the held flag, the press time and the click.
static void npMouseButtonState(NPmouse* mouse, NPmouseGesture* g, bool right, bool press,
	double seconds)
{
	uint8_t* held = right ? &mouse->buttonRight : &mouse->buttonLeft;
	double* pressTime = right ? &g->pressRight : &g->pressLeft;
	if (press) {
		// a gesture starts with the first button down; movement before it does not count
		if (!mouse->buttonLeft && !mouse->buttonRight) {
			g->cancelSum = 0.0f;
			g->dragged = false;
			g->pressTool = mouse->tool;
			g->regionArmed = false;
		}
		*held = 1;
		*pressTime = seconds;
		mouse->click = 0;
		if (right) g->rightPickId = 0;
		return;
	}
	*held = 0;
	if (seconds - *pressTime < kNPclickSeconds && !g->dragged) mouse->click = 1;
}

void npMouseButtonEvent(NPdata* data, int button, int state, int x, int y, int modifiers,
	double seconds)
{
	data = npData(data);
	npKeyModifiers(data, modifiers);
	NPmouse* mouse = &data->io.mouse;
	NPgl* gl = &data->io.gl;
	NPmouseGesture* g = npMouseGesture();
	bool press = state == kNPbuttonDown;
	bool right = button == kNPbuttonRight;
	int h = gl->windowSize[1];

	mouse->flySpeed = 0.0f;
	mouse->smoothX = mouse->smoothY = 0.0f;
	mouse->mouseX = x;
	mouse->mouseY = y;
	// the middle button has no part in clicks, picks or drags
	if (button != kNPbuttonLeft && !right) return;
	npMouseButtonState(mouse, g, right, press, seconds);

	// the pixel under the pointer: rows count upward from 0 at the bottom
	int row = h - 1 - y;
	bool picked = false;
	// a click whose press chose the Select tool (a HUD item) has acted already
	bool selectGesture = mouse->tool == kNPtoolSelect && (press || g->pressTool == kNPtoolSelect);
	if (selectGesture) {
		if (!mouse->click) {
			npMouseRegion(data, press, x, y);
			return;
		}
		NPnode* box = npRegionBox(data);
		if (box) box->hide = 1;
		g->pickRight = right;	// the button is up already: the click says which it was
		npPickAt(data, x, row);
		g->pickRight = false;
		picked = true;
	} else if (press && !(mouse->buttonLeft && mouse->buttonRight)) {
		if (npPickAt(data, x, row) < 0) return;	// the press cancelled Link A: nothing more
		if (right) g->rightPickId = gl->pickID;
		picked = true;
	}
	if (picked && gl->pickID) {
		npOrbitTarget(data);
		if (mouse->pick_mode == kNPpickCamera) gl->pickID = 0;
	}

	if (mouse->click && mouse->createPending) {
		mouse->click = 0;
		mouse->createPending = 0;
		if (!press && !right) npMouseCreate(data);
		else if (!press && right) npMouseDeletePicked(data);
	}

	npMouseDragMode(data, press);
	if (!mouse->buttonLeft && !mouse->buttonRight) npMouseHandBack(data);
}

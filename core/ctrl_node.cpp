// The node and selection group of the control commands: new and delete, navigation (or
// turning the camera in camera mode), the selection modes and flags, select all and none,
// the edit axes and tool stepping.
#include "core/command.h"
#include "core/ctrl_group.h"
#include "core/data.h"
#include "input/tool.h"
#include "scene/select.h"

// A new root pin with one child pin, made current. The child is made only under a root
// that exists: without a parent it would become a root of its own.
static NPnode* npCtrlNewTree(NPdata* data)
{
	NPnode* root = npNodeNew(data, nullptr, kNPnodePin);
	if (!root) return nullptr;
	npNodeNew(data, root, kNPnodePin);
	npSelectNode(root, data);
	npOrbitTarget(data);
	return root;
}

static void npCtrlNew(NPdata* data)
{
	NPmap* map = &data->map;
	NPnode* node = map->currentNode;
	bool shift = data->io.key.shift != 0;
	NPnode* made = nullptr;
	if (map->nodeRootCount <= kNPnodeRootUser) {
		made = npCtrlNewTree(data);
	} else if (!node) {
		return;
	} else if (node->type == kNPnodeCamera || node->type == kNPnodeGrid) {
		NPnode* parent = node;
		if (node->branch_level == 1 && !shift && node->parent) parent = node->parent;
		made = npNodeNew(data, parent, node->type);
		if (made) {
			npSelectNode(made, data);
			npOrbitTarget(data);
		}
	} else if (node->type == kNPnodePin) {
		if (node->branch_level > 0 || shift || node->child_count == 0)
			made = npNodeNew(data, node, kNPnodePin);	// the selection stays
		else
			made = npCtrlNewTree(data);
	}
	// a link or a HUD item gets nothing: the line names the node itself, without a kind, so
	// the key is seen to have been taken
	if (node && !made && (node->type == kNPnodeLink || node->type == kNPnodeHUD)) {
		npPostMsgf(data, kNPmsgStatus, "id: %-7d level: %d", node->id, node->branch_level + 1);
		return;
	}
	if (!made) return;	// a refusal has posted its own line
	const char* prefix = made->type == kNPnodeCamera ? "New camera "
		: made->type == kNPnodeGrid ? "New grid " : "New pin ";
	npPostMsgf(data, kNPmsgStatus, "%sid: %-7d level: %d", prefix, made->id, made->branch_level + 1);
}

// The axes cycle XYZ, XY, X, Y, Z; any other combination starts again at XYZ.
static void npCtrlAxes(NPdata* data)
{
	uint8_t* a = data->io.axes;
	int bits = (a[0] ? 4 : 0) | (a[1] ? 2 : 0) | (a[2] ? 1 : 0);
	int next;
	switch (bits) {
	case 7: next = 6; break;
	case 6: next = 4; break;
	case 4: next = 2; break;
	case 2: next = 1; break;
	default: next = 7; break;
	}
	a[0] = (next & 4) ? 1 : 0;
	a[1] = (next & 2) ? 1 : 0;
	a[2] = (next & 1) ? 1 : 0;
	npAxesText(data);
}

static void npCtrlTool(NPdata* data, int step)
{
	data->io.mouse.tool = npToolStep(data->io.mouse.tool, step);
	npToolText(nullptr, data);
}

// In camera mode the navigation keys turn the camera: press and release map onto the
// turning rate codes.
static bool npCtrlCameraTurn(int command, NPdata* data)
{
	if (command < kNPcmdNext || command > kNPcmdParentStop) return false;
	if (data->io.mouse.pick_mode != kNPpickCamera) return command % 2 == 1;	// stops: nothing
	npCtrlRate(kNPcmdRotateYMinus + (command - kNPcmdNext), data);
	return true;
}

void npCtrlNode(int command, NPdata* data)
{
	if (npCtrlCameraTurn(command, data)) return;
	bool shift = data->io.key.shift != 0;
	switch (command) {
	case kNPcmdNew: npCtrlNew(data); break;
	case kNPcmdDelete:
		npNodeDelete(data, data->map.currentNode);
		npOrbitTarget(data);
		break;
	case kNPcmdNext: npSelectStep(data, 1); break;
	case kNPcmdPrev: npSelectStep(data, -1); break;
	case kNPcmdChild: npSelectChild(data); break;
	case kNPcmdParent: npSelectParent(data); break;
	case kNPcmdCamera: npSelectCamera(data); break;
	case kNPcmdGrid: npSelectGrid(data); break;
	case kNPcmdPin: npSelectPin(data); break;
	case kNPcmdSelect:
	case kNPcmdDeselect:
	case kNPcmdSelectToggle: npCtrlAttribute(command, data); break;
	case kNPcmdSelectAll: npCtrlSelectAll(data); break;
	case kNPcmdSelectNone: npCtrlSelectNone(data); break;
	case kNPcmdAxes: npCtrlAxes(data); break;
	case kNPcmdToolNext: npCtrlTool(data, shift ? -1 : 1); break;
	case kNPcmdToolPrev: npCtrlTool(data, -1); break;
	default: break;	// 4265 to 4268 have no visible effect
	}
}

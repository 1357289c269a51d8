// What a clicked HUD item does: display choices of the heading and tilt readouts, the edit
// axes, the selection mode, the tool, saving the selection, and the tool buttons.
#include "core/command.h"
#include "core/data.h"
#include "input/tool.h"

// Pin mode with the current pin selected, unless Pin mode is on already.
static void npHudPinMode(NPdata* data)
{
	NPmouse* mouse = &data->io.mouse;
	if (mouse->pick_mode == kNPpickPin) return;
	mouse->pick_mode = kNPpickPin;
	if (data->map.currentPin) npSelectNode(data->map.currentPin, data);
}

// Camera, Grid, Pin, and round again; Camera mode comes with the Move tool.
static void npHudModeStep(NPdata* data, NPnode* item)
{
	NPmouse* mouse = &data->io.mouse;
	NPmap* map = &data->map;
	int mode = mouse->pick_mode + 1;
	if (mode < kNPpickCamera || mode > kNPpickPin) mode = kNPpickCamera;
	mouse->pick_mode = mode;
	NPnode* chosen = nullptr;
	if (mode == kNPpickCamera) {
		chosen = map->currentCam;
		mouse->tool = kNPtoolMove;
	} else if (mode == kNPpickGrid) {
		// no grid chosen yet: the main grid, as the Grid command takes it
		chosen = map->currentGrid;
		if (!chosen && map->nodeRootCount > kNPnodeRootGrid) chosen = map->nodeRoot[kNPnodeRootGrid];
	} else {
		chosen = map->currentPin;
	}
	if (chosen) npSelectNode(chosen, data);
	npModeText(item, data);
	npToolText(nullptr, data);
}

// The button shows "Saving....." while the flag is set; the save runs to its end inside
// the command, so the flag drops again when it returns.
static void npHudSaveSelected(NPdata* data)
{
	npPostMsg(data, "Save Selected Items", kNPmsgStatus);
	NPkey* key = &data->io.key;
	uint8_t alt = key->alt;
	key->alt = 1;
	data->io.file.saving = 1;
	npCtrlCommand(kNPcmdSaveTimestamp, data);
	data->io.file.saving = 0;
	key->alt = alt;
}

void npHudAction(NPdata* data, NPnode* item)
{
	data = npData(data);
	if (!item) return;
	NPmouse* mouse = &data->io.mouse;
	int kind = item->hudType;
	switch (kind) {
	case kNPhudHeading:
		item->child_index = item->child_index ? 0 : 1;
		npPostMsg(data, item->child_index ? "Display Heading" : "Display Compass", kNPmsgStatus);
		break;
	case kNPhudTilt:
		item->child_index = item->child_index ? 0 : 1;
		npPostMsg(data, item->child_index ? "Display Roll" : "Display Tilt", kNPmsgStatus);
		break;
	case kNPhudAxisX:
	case kNPhudAxisY:
	case kNPhudAxisZ: {
		uint8_t* axis = &data->io.axes[kind - kNPhudAxisX];
		*axis = *axis ? 0 : 1;
		npAxesText(data);
		break;
	}
	case kNPhudMode:
		npHudModeStep(data, item);
		break;
	case kNPhudTool:
		if (mouse->pick_mode == kNPpickCamera) break;
		mouse->tool = npToolStep(mouse->tool, npPickRight(data) ? -1 : 1);
		npToolText(nullptr, data);
		break;
	case kNPhudSave:
		npHudSaveSelected(data);
		break;
	case kNPhudSelect:
		npHudPinMode(data);
		mouse->tool = kNPtoolSelect;
		npToolText(nullptr, data);
		break;
	case kNPhudTag:
		npHudPinMode(data);
		mouse->tool = kNPtoolTag;
		npToolText(nullptr, data);
		npToolTagEditStart(data);
		break;
	default:
		if (kind < kNPhudToolFirst || kind > kNPhudToolLast) break;
		npHudPinMode(data);
		mouse->tool = kind - 12;	// Create (2) .. Hide (12)
		npToolText(nullptr, data);
		break;
	}
}

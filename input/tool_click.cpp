// The click action of each tool on a picked node, and the start of a tag edit. A pick with
// the right button counts as a right click.
#include "core/command.h"
#include "core/data.h"
#include "input/tool.h"

// Commands of the tools that step an attribute: left and right click.
struct NPtoolCommands {
	int tool;
	int left, right;
};
static const NPtoolCommands kNPtoolCommands[] = {
	{kNPtoolTopo, kNPcmdTopoNext, kNPcmdTopoPrev},
	{kNPtoolGeometry, kNPcmdGeometryNext, kNPcmdGeometryPrev},
	{kNPtoolColor, kNPcmdColorNext, kNPcmdColorPrev},
	{kNPtoolTexture, kNPcmdTextureNext, kNPcmdTexturePrev},
	{kNPtoolAlpha, kNPcmdAlphaDown, kNPcmdAlphaUp},
	{kNPtoolChannel, kNPcmdChannelNext, kNPcmdChannelPrev},
	{kNPtoolFreeze, kNPcmdFreeze, kNPcmdFreeze},
	{kNPtoolSetHigh, kNPcmdSetHigh, kNPcmdSetHighOff},
	{kNPtoolSetLow, kNPcmdSetLow, kNPcmdSetLowOff},
};

static void npConsoleClose(NPconsole* console)
{
	console->mode = kNPconsoleModeOff;
	console->inputShown = 0;
}

void npToolTagEditStart(NPdata* data)
{
	data = npData(data);
	NPconsole* console = &data->io.hud.console;
	data->map.previousNode = data->map.currentNode;
	console->mode = kNPconsoleModeTag;
	console->inputShown = 1;
	npConsoleCmd(data, console);
	npConsoleShowInput(data, console);
}

// A first click shows a node's tag in mode 1; clicks on the same node go on to 2, then 1.
static void npToolTag(NPdata* data, NPnode* node, bool right)
{
	NPmap* map = &data->map;
	NPconsole* console = &data->io.hud.console;
	if (right) {
		node->tag_mode = 0;
		npConsoleClose(console);
		return;
	}
	// a click on another node while a label is edited: the pick has committed that label,
	// and the editor moves on to this node's
	if (console->mode != kNPconsoleModeTag || console->tagNode != map->currentNode)
		npToolTagEditStart(data);
	if (map->currentNode == map->previousNode) node->tag_mode++;
	if (node->tag_mode <= 0 || node->tag_mode >= 3) node->tag_mode = 1;
}

// Select and the drag tools: a left click selects the node alone, a right click adds it to
// the selection or takes it out.
static void npToolSelectClick(NPdata* data, NPnode* node, bool right)
{
	if (right) {
		node->selected = 1 - node->selected;
		return;
	}
	if (!node->selected) npCtrlCommand(kNPcmdSelectNone, data);
	node->selected = 1;
}

void npToolClick(NPdata* data, NPnode* node)
{
	data = npData(data);
	if (!node) return;
	NPmouse* mouse = &data->io.mouse;
	if (node->type == kNPnodeHUD) {
		if (mouse->tool == kNPtoolTag) npConsoleClose(&data->io.hud.console);
		npHudAction(data, node);
		return;
	}
	int tool = mouse->tool;
	if (mouse->pick_mode == kNPpickCamera || tool < 1 || tool > kNPtoolMax) return;
	bool right = npPickRight(data);
	switch (tool) {
	case kNPtoolSelect:
	case kNPtoolCombo:
	case kNPtoolMove:
	case kNPtoolRotate:
	case kNPtoolSize:
		npToolSelectClick(data, node, right);
		return;
	case kNPtoolCreate:
		if (!node->selected) npCtrlCommand(kNPcmdSelectNone, data);
		mouse->createPending = 1;	// the release creates
		return;
	case kNPtoolLink:
		npToolLink(data, node);
		return;
	case kNPtoolHide:
		npToolHide(data, node, right);
		return;
	case kNPtoolTag:
		npToolTag(data, node, right);
		return;
	default:
		break;
	}
	for (const NPtoolCommands& c : kNPtoolCommands) {
		if (c.tool != tool) continue;
		npCtrlCommand(right ? c.right : c.left, data);
		return;
	}
}

// Picking: one frame drawn in identifier colours, one pixel read back, and what the node it
// names gets: the selection, its description and the tool's click action.
#include "core/data.h"
#include "input/tool.h"
#include "render/draw.h"
#include "scene/select.h"

int npPickAt(NPdata* data, int x, int y)
{
	data = npData(data);
	NPmouse* mouse = &data->io.mouse;
	if (mouse->buttonRight && mouse->tool == kNPtoolLink && mouse->linkA) {
		mouse->linkA = nullptr;
		npPostMsg(data, "Cancelled, select a new Link A", kNPmsgStatus);
		return -1;
	}
	npPickNode(data, npPickRender(data, x, y));
	return data->io.gl.pickID;
}

void npPickNode(NPdata* data, int id)
{
	data = npData(data);
	NPmap* map = &data->map;
	NPmouse* mouse = &data->io.mouse;
	NPconsole* console = &data->io.hud.console;
	NPnode* node = id > 0 && id < kNPnodeMax ? __atomic_load_n(&map->nodeID[id], __ATOMIC_ACQUIRE)
		: nullptr;
	data->io.gl.pickID = node ? id : 0;
	if (node) {
		// a tag being edited is finished before anything else changes
		if (console->mode == kNPconsoleModeTag) npConsoleCommand(console, data);
		if (node->type != kNPnodeHUD) {
			bool wasCurrent = map->currentNode == node;
			npSelectNode(node, data);
			if (!wasCurrent && console->mode != kNPconsoleModeTag) npNodeDescribe(data, node);
		}
		npToolClick(data, node);
		npConsoleInputReset(console, data);
		return;
	}
	if (mouse->tool == kNPtoolCreate && !npPickRight(data) && mouse->pick_mode != kNPpickCamera)
		mouse->createPending = 1;
}

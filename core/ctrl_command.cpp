// The control command dispatcher: every key, tool, console word and OSC binding ends here.
// Codes go to their group in a fixed order; whatever no group takes is an attribute or
// rate command, applied to the current node or, through the selection walk, to every
// selected node.
#include <stdio.h>
#include "core/command.h"
#include "core/ctrl_group.h"
#include "core/data.h"
#include "core/frame.h"

static bool npCtrlIsFile(int c)
{
	return (c >= kNPcmdOpenDialog && c <= kNPcmdBrowse) || c == kNPcmdFileNone18
		|| c == kNPcmdFileNone19 || c == kNPcmdDbMenu || c == kNPcmdDbUpdate || c == kNPcmdRecord;
}

static bool npCtrlIsView(int c)
{
	return c == kNPcmdConsole || c == kNPcmdConsoleSize || c == kNPcmdViewNone4304
		|| c == kNPcmdBackground || (c >= kNPcmdPause && c <= kNPcmdAlphaMode)
		|| c == kNPcmdFullscreen || c == kNPcmdSubsample;
}

static bool npCtrlIsNode(int c)
{
	return (c >= kNPcmdNew && c <= kNPcmdGrid) || c == kNPcmdPin
		|| (c >= kNPcmdSelect && c <= kNPcmdSelectNone)
		|| (c >= kNPcmdViewNoneFirst && c <= kNPcmdViewNoneLast) || c == kNPcmdAxes
		|| c == kNPcmdToolNext || c == kNPcmdToolPrev;
}

static bool npCtrlIsDemo(int c)
{
	return c >= kNPcmdDemo1 && c <= kNPcmdCameraAltLast;
}

void npCtrlCommand(int command, NPdata* data)
{
	if (!gNPinitialized) {
		printf("err 6238 -  npCtrlCommand called before initialized\n");
		return;
	}
	data = npData(data);
	if (!data) return;
	npFrameWake();	// whatever it changes, the next frame shows
	if (npCtrlIsFile(command)) npCtrlFile(command, data);
	else if (npCtrlIsView(command)) npCtrlView(command, data);
	else if (npCtrlIsNode(command)) npCtrlNode(command, data);
	else if (npCtrlIsDemo(command)) npCtrlDemo(command, data);
	else {
		NPmap* map = &data->map;
		NPnode* node = map->currentNode;
		bool selectedUser = node && node->selected && map->nodeRootIndex >= kNPnodeRootUser;
		if (selectedUser || data->io.mouse.tool == kNPtoolSelect)
			npCtrlSelectionWalk(command, data);
		else
			npCtrlAttribute(command, data);
	}
}

// The tools: their labels and hint lines, the click action on a picked node, the actions
// of the clickable HUD items, and the codes these share.
#pragma once

struct NPdata;
struct NPnode;

constexpr int kNPtoolMax = 18;	// tools run from 1 to kNPtoolMax
constexpr int kNPhudItemMode = 10;	// children of the HUD root
constexpr int kNPhudItemTool = 11;

// HUD item kinds (hudType) that act when clicked
enum {
	kNPhudHeading = 5, kNPhudTilt = 6, kNPhudAxisX = 7, kNPhudAxisY = 8, kNPhudAxisZ = 9,
	kNPhudMode = 10, kNPhudTool = 11, kNPhudSave = 12, kNPhudSelect = 13,
	kNPhudToolFirst = 14,	// 14 .. 24: Create .. Hide; the tool is hudType - 12
	kNPhudToolLast = 24,
	kNPhudTag = 25
};

// The tool after `tool` stepped by `step` (+1 or -1), wrapping within 1 .. kNPtoolMax. A
// value from outside the range (a globals file may hold one) steps back into it: forward
// to the first tool, back to the last.
inline int npToolStep(int tool, int step)
{
	if (tool < 0 || tool > kNPtoolMax) return step >= 0 ? 1 : kNPtoolMax;
	int next = tool + step;
	if (next > kNPtoolMax) return 1;
	if (next < 1) return kNPtoolMax;
	return next;
}

// Main thread. Each posts its hint lines (tool hints) and then the label, and writes the
// label into `hudItem` (null: the HUD's own tool or mode item).
void npToolText(NPnode* hudItem, NPdata* data);
void npModeText(NPnode* hudItem, NPdata* data);
// Posts the enabled edit axes: "axes: XYZ" ... "axes: None".
void npAxesText(NPdata* data);

// The click action of the current tool on a node just picked (input/tool_click.cpp); a HUD
// item runs its own action instead (input/hud_action.cpp). Main thread.
void npToolClick(NPdata* data, NPnode* node);
void npHudAction(NPdata* data, NPnode* hudItem);
// The Link tool's click (input/tool_link.cpp) and the Hide tool's (input/tool_hide.cpp).
void npToolLink(NPdata* data, NPnode* node);
void npToolHide(NPdata* data, NPnode* node, bool hide);
// Starts editing the current node's tag in the console (Text Tag tool and button).
void npToolTagEditStart(NPdata* data);

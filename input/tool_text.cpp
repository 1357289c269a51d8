// The labels and hint lines of the tools and selection modes, and the edit axes line.
#include <string.h>
#include "core/data.h"
#include "input/tool.h"
#include "scene/tag.h"

// One row of a label table. Aggregate initialisation sets omitted hints to null, so the Combo row
// ends after two; the Hide row fills all three and has no null, which leaves the bound in
// npPostLabel to end it.
struct NPtoolLabel {
	const char* label;
	const char* hints[3];	// posted before the label, in order; null ends the list
};

// Indexed directly by the tool number, so the rows must stay in the order of the kNPtool values, 0
// to 18. A row left out at the end would still compile, with a null label.
static const NPtoolLabel kNPtoolLabels[kNPtoolMax + 1] = {
	{"tool: None     ", {nullptr}},
	{"tool: Select   ", {"", "L-click picks object, R-click group, Drag Region", nullptr}},
	{"tool: Create   ", {"L-drag or R-drag objects (same as Combo Tool), mouse-drag background for Camera",
		"L-click creates New node, R-click to Delete", nullptr}},
	{"tool: Link     ", {"", "L-click to Select A then Select B, R-click to Cancel (re-select A)", nullptr}},
	{"tool: Combo    ", {"L-drag background for Camera Examiner XY, L+R-drag for XZ, R-drag for Fly",
		"L-click Pin select, R-click multiple, L/R/L+R-drag to move, rotate, scale, ratio"}},
	{"tool: Move     ", {"", "L-drag Move in XY, R-drag for XZ", nullptr}},
	{"tool: Rotate   ", {"", "L-drag Rotate XY, R-drag for Z", nullptr}},
	{"tool: Size     ", {"", "L-drag Scale XYZ axes or R-drag for torus Ratio", nullptr}},
	{"tool: Topo     ", {"", "L-click next Topo type, R-click previous", nullptr}},
	{"tool: Geometry ", {"Geometry does not effect Topology",
		"L-click next Geometry type, R-click previous", nullptr}},
	{"tool: Color    ", {"", "L-click next Color index, R-click previous", nullptr}},
	{"tool: Texture  ", {"", nullptr}},
	{"tool: Hide     ", {"", "'~' key to Show ALL, '4' Hide ALL at branch level > 1",
		"L-click Show branches, R-click Hide branches"}},
	{"tool: Text Tag ", {"", "L-click selects tag to edit, R-click hides Tag", nullptr}},
	{"tool: Alpha    ", {"", "L-click reduces Alpha tranparency color, R-click increases opacity",
		nullptr}},
	{"tool: Channel  ", {"", "L-click next Channel, R-click previous", nullptr}},
	{"tool: Freeze   ", {"", "L-click Freezes node, R-click un-Freezes", nullptr}},
	{"tool: Set High ", {"", "L-click to Set Upper Limit, R-click clears Setpoint", nullptr}},
	{"tool: Set Low  ", {"", "L-click to Set Lower Limit, R-click clears Setpoint", nullptr}},
};
static const NPtoolLabel kNPtoolOther = {"tool: Other    ", {nullptr}};

// Indexed by pick_mode, 0 to 3. The array takes its size from its rows, but npModeText checks
// against kNPpickPin, so a new mode has to change both.
static const NPtoolLabel kNPmodeLabels[] = {
	{"mode: None     ", {nullptr}},
	{"mode: Camera   ", {"Camera mode allows navigating without effecting objects",
		"'N' key will create New sub-object Cameras", nullptr}},
	{"mode: Grid     ", {"the Grid currently only responds to keyboard commands",
		"pressing 'Z' or Shift+Z will expand or compact entire scene height", nullptr}},
	{"mode: Pin      ", {"use either the mouse or keyboard to create, delete or modify objects",
		"all 'tool' types effect Pin objects", nullptr}},
};
static const NPtoolLabel kNPmodeOther = {"mode: Other    ", {nullptr}};

// Finds a child of the HUD root by its position, or gives null while the root table does not yet
// reach that root.
static NPnode* npHudItem(NPdata* data, int index)
{
	NPmap* map = &data->map;
	// a loading worker appends roots meanwhile: the count and the slot are its atomics
	if (__atomic_load_n(&map->nodeRootCount, __ATOMIC_ACQUIRE) <= kNPnodeRootHUD) return nullptr;
	// The slot is read only after the acquire load of the count; that order is what lets a relaxed
	// load do here.
	return npNodeChild(__atomic_load_n(&map->nodeRoot[kNPnodeRootHUD], __ATOMIC_RELAXED), index);
}

static void npPostLabel(NPdata* data, NPnode* item, const NPtoolLabel* label)
{
	// An empty string is not null, so it is posted as a blank hint line and does not end the list.
	for (int i = 0; i < 3 && label->hints[i]; i++)
		npPostMsg(data, label->hints[i], kNPmsgToolHint);
	// Without an item only the tag is skipped; the hints and the label still go out as messages.
	if (item) npSetTagTitle(item->tag, label->label);
	npPostMsg(data, label->label, kNPmsgStatus);
}

void npToolText(NPnode* hudItem, NPdata* data)
{
	data = npData(data);
	NPconsole* console = &data->io.hud.console;
	// choosing another tool ends a text tag edit
	if (console->mode == kNPconsoleModeTag && data->io.mouse.tool != kNPtoolTag) {
		// Left in tag mode, the console would have the next picked node run npConsoleCommand
		// first, in npPickNode.
		console->mode = kNPconsoleModeOff;
		console->inputShown = 0;
	}
	int tool = data->io.mouse.tool;
	// Row 0 is a valid tool here, though npToolStep never yields it; 19 or -1 gets the "Other"
	// label.
	const NPtoolLabel* label = tool >= 0 && tool <= kNPtoolMax ? &kNPtoolLabels[tool] : &kNPtoolOther;
	npPostLabel(data, hudItem ? hudItem : npHudItem(data, kNPhudItemTool), label);
}

void npModeText(NPnode* hudItem, NPdata* data)
{
	data = npData(data);
	int mode = data->io.mouse.pick_mode;
	const NPtoolLabel* label = mode >= 0 && mode <= kNPpickPin ? &kNPmodeLabels[mode] : &kNPmodeOther;
	npPostLabel(data, hudItem ? hudItem : npHudItem(data, kNPhudItemMode), label);
}

void npAxesText(NPdata* data)
{
	data = npData(data);
	char text[16] = "axes: ";
	// The length of "axes: ", where the letters start. With X and Z enabled they land at 6 and 7,
	// and the terminator at 8.
	int at = 6;
	const char letters[3] = {'X', 'Y', 'Z'};
	for (int i = 0; i < 3; i++)
		if (data->io.axes[i]) text[at++] = letters[i];
	// An unmoved index means no axis is on. "axes: None" is the longest result, 11 bytes with its
	// terminator, so 16 suffice.
	if (at == 6) strcpy(text + at, "None");
	else text[at] = '\0';
	npPostMsg(data, text, kNPmsgStatus);
}

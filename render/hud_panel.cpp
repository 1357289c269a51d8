// The HUD panel: 21 clickable items in a column at the top left. Their texts and colours
// follow the current node, the edit axes, the tool and the selection mode every frame; a
// label is rewritten (and its metrics recomputed) only when its text changes.
#include <stdio.h>
#include <string.h>
#include "core/data.h"
#include "render/hud.h"

// Refreshes the panel's tags from the current node, the mouse and the edit axes, then draws them
// as a column. npDrawHudPanel runs npUpdateHudPanel first, which fetches the items, fills the
// heading and readouts if there is a current node, and sets the mode, save, region and tool items
// either way. The readouts show their state in the tag's box colour, the buttons in the node's own
// colour. The small setters skip a null item, so an incomplete panel can still be updated.
static const NPubyteRGBA kNPhudBlack = {0, 0, 0, 85};
static const NPubyteRGBA kNPhudGreen = {0, 100, 0, 127};
static const NPubyteRGBA kNPhudGrey = {127, 127, 127, 127};
static const NPubyteRGBA kNPhudYellow = {255, 255, 0, 220};
static const NPubyteRGBA kNPhudRed = {255, 0, 0, 200};

// The panel items by their place under the HUD root.
enum {
	// X, Y and Z must stay consecutive, because npPanelXYZ adds 0 to 2 to kNPhudX.
	kNPhudHeading = 5, kNPhudTilt = 6, kNPhudX = 7, kNPhudY = 8, kNPhudZ = 9, kNPhudMode = 10,
	kNPhudTool = 11, kNPhudSave = 12, kNPhudRegion = 13, kNPhudToolFirst = 14,
	kNPhudPanelLast = 25
};

// One name for each place from 14 to 25, in that order. They are padded to 15 characters, the
// length of a readout whose number fits its field: 8 for "Scale X:" and 7 for the value.
static const char* const kNPhudToolNames[kNPhudPanelLast - kNPhudToolFirst + 1] = {
	"Create         ", "Link           ", "Combo          ", "Move           ",
	"Rotate         ", "Size           ", "Topo           ", "Geometry       ",
	"Color          ", "Texture        ", "Hide           ", "Text Tag       "};

// Filled anew by each caller, so no node pointer is kept from one frame to the next.
struct NPpanel {
	NPnode* item[kNPhudPanelLast + 1];
};

static void npPanelText(NPnode* item, const char* text)
{
	if (!item || !item->tag) return;
	if (strcmp(item->tag->title, text) != 0) npSetTagTitle(item->tag, text);
}

static void npPanelBox(NPnode* item, NPubyteRGBA color)
{
	if (item && item->tag) item->tag->boxColor = color;
}

static void npPanelBorder(NPnode* item, NPubyteRGBA color)
{
	if (item) item->color = color;
}

// Compass line of a heading; null exactly at 22.5, where the text stays as it was.
static const char* npCompassFormat(float heading)
{
	// North spans the wrap at 360, so it is tested first. The rest run downwards and need only a
	// lower bound: 300 fails 337.5, passes 292.5 and reads NW, while exactly 67.5 falls through to
	// NE.
	if (heading > 337.5f || heading < 22.5f) return "   %6.2f N    ";
	if (heading > 292.5f) return "   %6.2f NW   ";
	if (heading > 247.5f) return "   %6.2f W    ";
	if (heading > 202.5f) return "   %6.2f SW   ";
	if (heading > 157.5f) return "   %6.2f S    ";
	if (heading > 112.5f) return "   %6.2f SE   ";
	if (heading > 67.5f) return "   %6.2f E    ";
	if (heading > 22.5f) return "   %6.2f NE   ";
	return nullptr;
}

static void npPanelHeading(NPnode* item, const NPnode* node)
{
	if (!item) return;
	char text[64];
	float heading = node->rotate.y;
	// The item's child_index chooses what it shows: 1 the plain heading, anything else the compass
	// line.
	if (item->child_index == 1) {
		snprintf(text, sizeof(text), "Heading: %6.2f", heading);
	} else {
		const char* format = npCompassFormat(heading);
		if (!format) return;
		snprintf(text, sizeof(text), format, heading);
	}
	npPanelText(item, text);
}

static void npPanelTilt(NPnode* item, const NPnode* node)
{
	if (!item) return;
	char text[64];
	if (item->child_index == 1) snprintf(text, sizeof(text), "Roll:   %7.2f", node->rotate.z);
	else snprintf(text, sizeof(text), "Tilt:   %7.2f", node->rotate.x);
	npPanelText(item, text);
	// The ratio readout colours this same item green or grey, and that colour would stay after
	// scaling ends.
	npPanelBox(item, kNPhudBlack);
}

static void npPanelXYZ(NPpanel* panel, const char* const labels[3], NPfloatXYZ v,
	const NPubyteRGBA colors[3])
{
	const float values[3] = {v.x, v.y, v.z};
	for (int i = 0; i < 3; i++) {
		NPnode* item = panel->item[kNPhudX + i];
		char text[64];
		snprintf(text, sizeof(text), "%s%7.2f", labels[i], values[i]);
		npPanelText(item, text);
		npPanelBox(item, colors[i]);
	}
}

static bool npTopoPinOrRod(int topo)
{
	return topo == kNPtopoPin || topo == kNPtopoRod;
}

// Items 6 to 9: what the current drag would change is green, what it keeps grey, what a
// disabled axis keeps black.
static void npPanelReadouts(NPpanel* panel, NPdata* data, const NPnode* node)
{
	static const char* const kScale[3] = {"Scale X:", "Scale Y:", "Scale Z:"};
	static const char* const kRotate[3] = {"RotateX:", "RotateY:", "RotateZ:"};
	static const char* const kCoord[3] = {"Coord X:", "Coord Y:", "Coord Z:"};
	const NPmouse* mouse = &data->io.mouse;
	const uint8_t* axes = data->io.axes;
	bool X = axes[0] != 0, Y = axes[1] != 0, Z = axes[2] != 0;
	bool R = mouse->buttonRight != 0;
	int tool = mouse->tool;
	bool camera = node == data->map.currentCam;
	// Loaded once, so child and the parent's topo come from the same parent even if the link
	// changes meanwhile.
	const NPnode* parent = __atomic_load_n(&node->parent, __ATOMIC_RELAXED);
	bool child = parent != nullptr;
	int b = parent ? parent->topo : 0;
	// Any of three things brings up the scale readout: a scale rate that is not zero, the size
	// tool on a node other than the current camera, or the right button held on a child in pin
	// mode with the combo or create tool.
	bool scaling = node->scale_rate.x != 0.0f || node->scale_rate.y != 0.0f
		|| node->scale_rate.z != 0.0f || (tool == kNPtoolSize && !camera)
		|| (child && R && mouse->pick_mode == kNPpickPin
			&& (tool == kNPtoolCombo || tool == kNPtoolCreate));
	NPubyteRGBA colors[3];

	// Ratio takes the place of tilt here. The right button moves the green from the enabled axes
	// to the ratio, and the axes turn grey.
	if (scaling) {
		NPnode* ratio = panel->item[kNPhudTilt];
		if (ratio) {
			char text[64];
			snprintf(text, sizeof(text), "Ratio:  %7.2f", node->ratio);
			npPanelText(ratio, text);
			npPanelBox(ratio, R ? kNPhudGreen : kNPhudGrey);
		}
		for (int i = 0; i < 3; i++)
			colors[i] = !axes[i] ? kNPhudBlack : R ? kNPhudGrey : kNPhudGreen;
		npPanelXYZ(panel, kScale, node->scale, colors);
		return;
	}
	npPanelTilt(panel->item[kNPhudTilt], node);
	if (tool == kNPtoolRotate && !camera) {
		// With all three axes on, X and Y are green and Z grey; holding the right button swaps
		// them, X and Y grey and Z green.
		colors[0] = !X ? kNPhudBlack : R ? kNPhudGrey : kNPhudGreen;
		colors[1] = !Y ? kNPhudBlack : R ? kNPhudGrey : kNPhudGreen;
		if (Z) colors[2] = !R && X && Y ? kNPhudGrey : kNPhudGreen;
		else colors[2] = R ? kNPhudGreen : kNPhudBlack;
		npPanelXYZ(panel, kRotate, node->rotate, colors);
		return;
	}
	if ((tool == kNPtoolCreate || tool == kNPtoolCombo || tool == kNPtoolMove) && !camera) {
		bool onAxis = npTopoPinOrRod(b);	// a child slides along a pin or rod
		colors[0] = X ? kNPhudGreen : kNPhudBlack;
		colors[1] = !Y ? kNPhudBlack : X && onAxis ? kNPhudGrey : kNPhudGreen;
		// With X off and Y and Z on, a node without a parent shows Z grey, while a child of
		// neither pin nor rod shows it green.
		if (Z) colors[2] = (X && Y) || onAxis || (!child && Y) ? kNPhudGrey : kNPhudGreen;
		else colors[2] = R && !onAxis && child ? kNPhudGreen : kNPhudBlack;
		npPanelXYZ(panel, kCoord, node->translate, colors);
		return;
	}
	// Reached by the current camera and by the tools not handled above; the right button makes no
	// difference here.
	for (int i = 0; i < 3; i++) colors[i] = axes[i] ? kNPhudGreen : kNPhudBlack;
	npPanelXYZ(panel, kCoord, node->translate, colors);
}

static void npPanelModeAndTools(NPpanel* panel, NPdata* data)
{
	const NPmouse* mouse = &data->io.mouse;
	bool pinMode = mouse->pick_mode == kNPpickPin;
	NPnode* mode = panel->item[kNPhudMode];
	if (mouse->pick_mode == kNPpickCamera) {
		npPanelText(mode, "mode: Camera   ");
		npPanelBorder(mode, kNPhudRed);
		npPanelText(panel->item[kNPhudTool], "tool: Target   ");
	} else if (mouse->pick_mode == kNPpickGrid) {
		npPanelText(mode, "mode: Grid     ");
		npPanelBorder(mode, kNPhudYellow);
	} else {
		npPanelText(mode, "mode: Pin      ");
		npPanelBorder(mode, kNPhudGrey);
	}

	NPnode* region = panel->item[kNPhudRegion];
	npPanelText(region, "Select Region  ");
	npPanelBorder(region, mouse->tool == kNPtoolSelect && pinMode ? kNPhudYellow : kNPhudGrey);

	NPnode* save = panel->item[kNPhudSave];
	if (save && save->tag) {
		bool saving = __atomic_load_n(&data->io.file.saving, __ATOMIC_RELAXED) != 0;
		npPanelText(save, saving ? "Saving.....    " : "Save Selected  ");
		// Only the red part changes, so the box keeps its other channels and its alpha.
		save->tag->boxColor.r = saving ? 255 : 127;
	}

	for (int k = kNPhudToolFirst; k <= kNPhudPanelLast; k++) {
		NPnode* button = panel->item[k];
		npPanelText(button, kNPhudToolNames[k - kNPhudToolFirst]);
		// A button's tool number is its place less 12: place 14 lights for tool 2 and place 25 for
		// tool 13. Renumbering either side breaks the highlight.
		bool active = mouse->tool == k - 12 && pinMode;
		npPanelBorder(button, active ? kNPhudYellow : kNPhudGrey);
	}
}

static bool npPanelItems(NPdata* data, NPpanel* panel)
{
	NPmap* map = &data->map;
	// The count is loaded with acquire before the root is read, so a root stored ahead of a
	// release of the count is seen complete.
	if (__atomic_load_n(&map->nodeRootCount, __ATOMIC_ACQUIRE) <= kNPnodeRootHUD) return false;
	NPnode* root = map->nodeRoot[kNPnodeRootHUD];
	if (!root) return false;
	for (int k = 0; k <= kNPhudPanelLast; k++) panel->item[k] = npNodeChild(root, k);
	return true;
}

void npUpdateHudPanel(NPdata* data)
{
	data = npData(data);
	NPpanel panel;
	if (!npPanelItems(data, &panel)) return;
	const NPnode* node = data->map.currentNode;
	// Without a current node the heading and readouts keep their last text and colours.
	if (node) {
		npPanelHeading(panel.item[kNPhudHeading], node);
		npPanelReadouts(&panel, data, node);
	}
	npPanelModeAndTools(&panel, data);
}

void npDrawHudPanel(NPdata* data)
{
	npUpdateHudPanel(data);
	NPpanel panel;
	if (!npPanelItems(data, &panel)) return;
	// a column from the top-left corner, item 5 just below it
	NPhudBatch* batch = &data->io.hud.batch;
	batch->x = 5.0f;
	batch->y = (float)data->io.gl.windowSize[1] - 5.0f;
	for (int k = kNPhudPanelFirst; k <= kNPhudPanelLast; k++) {
		// Lowered before drawing, so the first item sits one item height below the starting y,
		// which is 5 pixels under the window's top edge.
		batch->y -= (float)kNPhudItemHeight;
		npDrawTagBox(panel.item[k], data);
	}
	// Back to the zero that npHudBegin sets, so the column's offset does not carry over to later
	// drawing.
	batch->x = batch->y = 0.0f;
}

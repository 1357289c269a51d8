// Attribute commands on the current node: colour, alpha, texture, shape, limits, channel,
// the select flags and the text tag mode. The selection walk makes each selected node
// current in turn and comes here, so a line is formatted only while the burst limit lets
// it through.
#include <stdio.h>
#include <string.h>
#include "core/command.h"
#include "core/ctrl_group.h"
#include "core/data.h"
#include "web/browse.h"

// Commands come in through npCtrlAttribute, which offers them to the rate group first and
// otherwise edits fields of the current node in place. Shift, Alt and the enabled edit axes in
// data->io are read at that moment to choose the direction or variant of a step. The burst limit
// holds back only status lines, never the edit itself. The two tables here are indexed by
// node->topo and must stay in the same order; a null name or a -1 geometry marks an entry without
// one.
static const char* const kNPtopoNames[kNPtopoCount] = {
	"default", "cube", "sphere", "torus", "cylinder", "pin", "rod", "point", "grid", "zcube",
	"zsphere", "ztorus", "zcylinder", nullptr, "cone", "plot", "surface", "mesh"};
// The geometry each topology sets; -1 keeps it, and the default topology depends on level.
static const int kNPtopoGeometry[kNPtopoCount] = {
	-1, kNPgeoCube, kNPgeoSphere, kNPgeoTorus, kNPgeoCylinder, kNPgeoPin, kNPgeoCylinder,
	kNPgeoOctahedronWire, kNPgeoGrid, kNPgeoCubeWire, kNPgeoSphereWire, kNPgeoTorusWire,
	kNPgeoCylinderWire, -1, kNPgeoCone, kNPgeoPlot, kNPgeoSurface, kNPgeoMesh};

// Reads node->topo without changing it, so a caller sets topo first, as npCtrlTopoStep does.
void npCtrlTopoApply(NPnode* node, NPdata* data)
{
	int topo = node->topo;
	// Guards both table lookups. A topo outside the tables keeps the node's geometry and is posted
	// as a bare number, as is entry 13, which has no name.
	bool known = topo >= 0 && topo < kNPtopoCount;
	if (topo == kNPtopoDefault) node->geometry = node->branch_level > 0 ? kNPgeoTorus : kNPgeoPin;
	else if (known && kNPtopoGeometry[topo] >= 0) node->geometry = kNPtopoGeometry[topo];
	npUpdateTagOffset(node);
	if (npMsgLimited(data)) return;
	if (known && kNPtopoNames[topo]) npPostMsgf(data, kNPmsgStatus, "topo: %d %s", topo, kNPtopoNames[topo]);
	else npPostMsgf(data, kNPmsgStatus, "topo: %d", topo);
}

static void npCtrlColor(NPnode* node, int step, NPdata* data)
{
	// The stepped index is passed on unchecked, so stepping back from 0 hands over -1. The status
	// line reads index and colour back from the node to show what was really set.
	npSetPaletteColor(node, node->color_index + step);
	if (npMsgLimited(data)) return;
	npPostMsgf(data, kNPmsgStatus, "color index:%5d RGB: %3d %3d %3d", node->color_index,
		node->color.r, node->color.g, node->color.b);
}

static void npCtrlAlpha(NPnode* node, int step, NPdata* data)
{
	// The sum is kept in an int so that it can leave the byte range before the clamp: 250 + 10
	// gives 260 and is stored as 255, where a bare cast would wrap to 4.
	int alpha = node->color.a + step;
	node->color.a = (uint8_t)(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
	if (!npMsgLimited(data)) npPostMsgf(data, kNPmsgStatus, "alpha: %d", node->color.a);
}

static void npCtrlTexture(NPnode* node, int step, NPdata* data)
{
	int count = data->io.texture.textureCount;
	int id = node->texture_id + step;
	// Ids run from 0 to count inclusive. With a count of 3, a step up from 3 gives 0 and a step
	// down from 0 gives 3.
	if (id > count) id = 0;
	if (id < 0) id = count;
	node->texture_id = id;
	if (!npMsgLimited(data)) npPostMsgf(data, kNPmsgStatus, "textureID: %d", id);
}

static void npCtrlTopoStep(NPnode* node, int command, NPdata* data)
{
	bool shift = data->io.key.shift != 0;
	// Alt is tested before Shift, so Alt with Next moves the facet forward through 1 to 6 and
	// leaves topo alone. Prev ignores Alt.
	if (command == kNPcmdTopoNext && data->io.key.alt) {
		node->facet = node->facet >= 6 || node->facet < 1 ? 1 : node->facet + 1;
		if (!npMsgLimited(data)) npPostMsgf(data, kNPmsgStatus, "facet: %d", node->facet);
		return;
	}
	if (command == kNPcmdTopoNext && !shift) {
		// Stepping forward wraps from kNPtopoZCylinder to 1, passing over the default topology 0.
		// A node on a later one, such as cone, also goes to 1.
		node->topo = node->topo + 1 > kNPtopoZCylinder || node->topo < 0 ? 1 : node->topo + 1;
	} else {
		// Reached by Prev and by Shift with Next. From 1 or below it wraps to kNPtopoZCylinder,
		// but a later topology steps down one at a time.
		node->topo -= 1;
		if (node->topo <= 0) node->topo = kNPtopoZCylinder;
	}
	npCtrlTopoApply(node, data);
}

static void npCtrlGeometry(NPnode* node, int command, NPdata* data)
{
	int g = node->geometry;
	if (command == kNPcmdGeometryNext) {
		g += data->io.key.shift ? -1 : 1;
		if (g >= kNPgeoCount) g = 0;
		if (g < 0) g = kNPgeoCount - 1;
	} else {
		// Prev does not look at Shift, and from 0 it goes to kNPgeoPin, while Next with Shift
		// wraps to the last geometry.
		g = g - 1 < 0 ? kNPgeoPin : g - 1;
	}
	// topo is not updated, so it may name a different shape than the geometry now set.
	node->geometry = g;
	npUpdateTagOffset(node);
	if (!npMsgLimited(data)) npPostMsgf(data, kNPmsgStatus, "geometry: %d", g);
}

// Lower or upper limits from the node's position on the enabled axes; with Shift all off.
static void npCtrlLimitsFromPosition(NPnode* node, bool upper, NPdata* data)
{
	NPintXYZ* trigger = upper ? &node->trigger_hi : &node->trigger_lo;
	NPfloatXYZ* limit = upper ? &node->set_hi : &node->set_lo;
	char text[256];
	int at = snprintf(text, sizeof(text), "%s", upper ? "Set Upper Limit " : "Set Lower Limit ");
	// Only the triggers are cleared; the stored limit values stay.
	if (data->io.key.shift) {
		*trigger = {0, 0, 0};
		snprintf(text + at, sizeof(text) - (size_t)at, "OFF");
	} else {
		int32_t* triggers[3] = {&trigger->x, &trigger->y, &trigger->z};
		float* limits[3] = {&limit->x, &limit->y, &limit->z};
		const float position[3] = {node->translate.x, node->translate.y, node->translate.z};
		const char* formats[3] = {"x: %f   ", "y: %f   ", "z: %f   "};
		for (int i = 0; i < 3; i++) {
			// A disabled axis keeps both its trigger and its limit from before.
			if (!data->io.axes[i]) continue;
			*triggers[i] = 1;
			*limits[i] = position[i];
			at += snprintf(text + at, sizeof(text) - (size_t)at, formats[i], position[i]);
			// snprintf returns the length it wanted, which can exceed the buffer. Holding the
			// offset at 255 keeps the remaining size at 1 or more instead of wrapping around as a
			// size_t.
			if (at >= (int)sizeof(text)) at = (int)sizeof(text) - 1;
		}
	}
	if (!npMsgLimited(data)) npPostMsg(data, text, kNPmsgStatus);
}

// Channel stepping: the node leaves its channel first; a frozen node keeps none bound.
static void npCtrlChannelStep(NPnode* node, int command, NPdata* data)
{
	// A freeze command on a node without a channel ends here, as there is nothing to release or
	// bind again.
	if (node->ch_input_id != 0) npChUnsubscribeNode(node, data);
	else if (command == kNPcmdFreeze) return;
	// On a freeze command the caller has already flipped the flag: set, the node stays
	// unsubscribed; cleared, it goes on to subscribe again.
	if (node->freeze) return;
	if (command == kNPcmdChannelNext) node->ch_input_id = npChGetChannelAfter(node->ch_input_id, data);
	else if (command == kNPcmdChannelPrev) node->ch_input_id = npChGetChannelBefore(node->ch_input_id, data);
	npChSubscribeNode(node, data);
	if (!npMsgLimited(data)) npPostMsgf(data, kNPmsgStatus, "channel: %d", node->ch_input_id);
}

static void npCtrlSegments(NPnode* node, NPdata* data)
{
	int step = data->io.key.shift ? -1 : 1;
	int32_t* segments[3] = {&node->segments.x, &node->segments.y, &node->segments.z};
	for (int i = 0; i < 3; i++) {
		if (!data->io.axes[i]) continue;
		*segments[i] += step;
		// Zero is the floor; there is no upper bound here.
		if (*segments[i] < 0) *segments[i] = 0;
	}
	if (npMsgLimited(data)) return;
	npPostMsgf(data, kNPmsgStatus, "segments x: %d   y: %d   z: %d", node->segments.x,
		node->segments.y, node->segments.z);
}

static void npCtrlRatio(NPnode* node, NPdata* data)
{
	float ratio = node->ratio + (data->io.key.shift ? -0.01f : 0.01f);
	// The ratio stays within 0.01 and 1.0, so it never reaches zero.
	node->ratio = ratio > 1.0f ? 1.0f : ratio < 0.01f ? 0.01f : ratio;
	if (!npMsgLimited(data)) npPostMsgf(data, kNPmsgStatus, "ratio: %f", node->ratio);
}

void npCtrlAttribute(int command, NPdata* data)
{
	// This runs before the null check below, so rate commands are passed on even when no node is
	// current.
	if (npCtrlRate(command, data)) return;
	NPnode* node = data->map.currentNode;
	if (!node) return;
	bool shift = data->io.key.shift != 0;
	switch (command) {
	case kNPcmdOpenNodeFile: npOpenNodeFile(data); break;
	case kNPcmdTagMode:
		// Cycles 0, 1, 2 and back to 0; a negative mode also restarts at 0.
		node->tag_mode = node->tag_mode >= 2 || node->tag_mode < 0 ? 0 : node->tag_mode + 1;
		if (!npMsgLimited(data)) npPostMsgf(data, kNPmsgStatus, "tag mode: %d", node->tag_mode);
		break;
	case kNPcmdSelect: node->selected = 1; break;
	case kNPcmdDeselect: node->selected = 0; break;
	// The subtraction toggles correctly only while selected is 0 or 1, the values the two cases
	// above store.
	case kNPcmdSelectToggle: node->selected = 1 - node->selected; break;
	case kNPcmdChannelPrev:
	case kNPcmdChannelNext: npCtrlChannelStep(node, command, data); break;
	case kNPcmdColorNext: npCtrlColor(node, 1, data); break;
	case kNPcmdColorPrev: npCtrlColor(node, -1, data); break;
	case kNPcmdAlphaUp: npCtrlAlpha(node, 10, data); break;
	case kNPcmdAlphaDown: npCtrlAlpha(node, -10, data); break;
	case kNPcmdTextureNext: npCtrlTexture(node, shift ? -1 : 1, data); break;
	case kNPcmdTexturePrev: npCtrlTexture(node, -1, data); break;
	case kNPcmdFreeze:
		node->freeze = node->freeze ? 0 : 1;
		if (!npMsgLimited(data)) npPostMsg(data, node->freeze ? "freeze" : "unfreeze", kNPmsgStatus);
		// Must follow the flip of freeze, since the channel step decides by the new value.
		npCtrlChannelStep(node, command, data);
		break;
	case kNPcmdHide:
		node->hide = node->hide ? 0 : 1;
		if (!npMsgLimited(data)) npPostMsg(data, node->hide ? "Hide" : "Un-Hide", kNPmsgStatus);
		break;
	case kNPcmdClearLimits:
		node->trigger_hi = {0, 0, 0};
		node->trigger_lo = {0, 0, 0};
		if (!npMsgLimited(data)) npPostMsg(data, "Clear Limits", kNPmsgStatus);
		break;
	// The test is on the value after the step, so 5 is still reached and the next press gives 0.
	case kNPcmdPointSize: node->point_size = node->point_size + 1.0f > 5.0f ? 0.0f : node->point_size + 1.0f; break;
	case kNPcmdLineWidth: node->line_width = node->line_width + 1.0f > 5.0f ? 0.0f : node->line_width + 1.0f; break;
	case kNPcmdSegments: npCtrlSegments(node, data); break;
	case kNPcmdShader:
		node->shader += shift ? -1 : 1;
		if (node->shader > 6) node->shader = 0;
		if (node->shader < 0) node->shader = 6;
		break;
	case kNPcmdGeometryNext:
	case kNPcmdGeometryPrev: npCtrlGeometry(node, command, data); break;
	case kNPcmdTopoNext:
	case kNPcmdTopoPrev: npCtrlTopoStep(node, command, data); break;
	case kNPcmdSetLow: npCtrlLimitsFromPosition(node, false, data); break;
	case kNPcmdSetHigh: npCtrlLimitsFromPosition(node, true, data); break;
	case kNPcmdSetLowOff:
		node->trigger_lo = {0, 0, 0};
		if (!npMsgLimited(data)) npPostMsg(data, "Set Lower Limit OFF", kNPmsgStatus);
		break;
	case kNPcmdSetHighOff:
		node->trigger_hi = {0, 0, 0};
		if (!npMsgLimited(data)) npPostMsg(data, "Set Upper Limit OFF", kNPmsgStatus);
		break;
	case kNPcmdRatio: npCtrlRatio(node, data); break;
	default: break;	// codes without an entry change nothing
	}
}

// The globals and OSC map item tables: one item per setting or OSC binding, each holding
// the live address of its value. Built once at start-up, before the globals file is read.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "core/data.h"
#include "core/command.h"
#include "data/map.h"

// Builds the two item arrays that the look-ups in map_lookup.cpp search. npInitMapItems lists the
// rows of both tables in one local array, splits it at the rows marked kNPelementItemCount, and
// copies each part into heap items whose strings are their own. The values are not copied: an item
// points at the field inside the data record, so a write through it changes the running setting.
// npMapTables hands the tables out once they are built, and npFreeMapItems undoes the build using
// the stored counts.
struct NPmapSourceRow {
	// Null for the null rows, and for the database rows when host slot 1 is missing;
	// npMapValueToText then gives empty text.
	void* elementPtr;
	int32_t dataType;
	int32_t elementId;
	int32_t permissions;
	const char* mapPath;
	// In the command rows this is the command's code, since those rows share one elementPtr.
	int32_t itemId;
	const char* element;
	const char* typeTag;
	const char* bindMapType;
	const char* oscAddress;
	const char* oscTypeTag;
	// Bytes behind elementPtr, 0 where there is no value; a four-float colour has 4 *
	// sizeof(float).
	int32_t elementSize;
};

// The caller owns the copy and frees it. A null source gives an allocated empty string, so a null
// result means that malloc failed.
char* npNewStrcpy(const char* source, NPdata* data)
{
	if (!source) source = "";
	size_t n = strlen(source);
	char* copy = (char*)malloc(n + 1);
	if (!copy) {
		npPostMsg(data, "err 4299 - malloc failed, npNewStrcpy\n", 1);
		return nullptr;
	}
	memcpy(copy, source, n + 1);
	return copy;
}

// Gives null before npInitMapItems has run and after npFreeMapItems, so callers test the result.
NPmapTables* npMapTables(NPdata* data)
{
	data = npData(data);
	return data ? data->map.descTables : nullptr;
}

// The item takes over the row's pointer but gets its own copy of each string. A copy that fails
// leaves that field null and the item stays in the table, which is why the look-ups test a string
// before comparing it.
static void npMapCopyRow(NPmapItem* item, const NPmapSourceRow* row, NPdata* data)
{
	item->elementPtr = row->elementPtr;
	item->dataType = row->dataType;
	item->elementId = row->elementId;
	item->permissions = row->permissions;
	item->mapPath = npNewStrcpy(row->mapPath, data);
	item->itemId = row->itemId;
	item->element = npNewStrcpy(row->element, data);
	item->typeTag = npNewStrcpy(row->typeTag, data);
	item->bindMapType = npNewStrcpy(row->bindMapType, data);
	// Null is passed on here, where npNewStrcpy would turn it into an empty string: a globals row
	// has no OSC address at all.
	item->oscAddress = row->oscAddress ? npNewStrcpy(row->oscAddress, data) : nullptr;
	item->oscTypeTag = row->oscTypeTag ? npNewStrcpy(row->oscTypeTag, data) : nullptr;
	// These start as allocated empty strings, not literals, because npMapFreeItem passes them to
	// free.
	item->name = npNewStrcpy("", data);
	item->desc = npNewStrcpy("", data);
	item->value = npNewStrcpy("", data);
	item->elementSize = row->elementSize;
}

// Rows from `first` up to (not including) the row whose elementId marks the item count.
static int npMapCountRows(const NPmapSourceRow* first, int available)
{
	// The bound is tested before the row is read; with no marker row the result is `available`.
	int count = 0;
	while (count < available && first[count].elementId != kNPelementItemCount) count++;
	return count;
}

// The exit statuses of a start-up that could not build the map item tables (the globals'
// and the OSC's); scripts that start the program tell the two apart by them.
constexpr int kNPexitGlobalsTables = 8787;
constexpr int kNPexitOscTables = 8788;

void npInitMapItems(NPdata* data)
{
	data = npData(data);
	// A second call leaves the existing tables, and pointers to their items, as they are.
	if (data->map.descTables) return;
	// This block must exist before the rows are listed, because the two item_count rows take the
	// addresses of its counters.
	NPmapTables* tables = (NPmapTables*)calloc(1, sizeof(NPmapTables));
	if (!tables) exit(kNPexitGlobalsTables);
	data->map.descTables = tables;

	// the database settings are fields of host slot 1, defaulted by npdbInit; without that
	// host the rows have no value, like the null rows
	NPdbHost* db = data->io.db.hostCount > 1 ? data->io.db.hosts[1] : nullptr;
	const int kDbHostIp = db ? (int)sizeof(db->host_ip) : 0;
	const int kDbUser = db ? (int)sizeof(db->user) : 0;
	const int kDbPassword = db ? (int)sizeof(db->password) : 0;
	const int kDbType = db ? (int)sizeof(db->db_type) : 0;
	// the globals file configures the first OSC endpoint
	NPoscEndpoint* osc = &data->io.osc.endpoints[0];

	NPio* io = &data->io;
	NPgl* gl = &io->gl;
	NPmouse* mouse = &io->mouse;
	// The command bindings all point at this one field; what tells them apart is their itemId.
	int* cmd = &data->ctrl.command;
	// The whole-colour rows and the four single-channel rows share these floats, so a change
	// through one shows in the others.
	float* bg = io->background_rgba;
	const int kI = (int)sizeof(int32_t);
	const int kF = (int)sizeof(float);

	// Order matters. The null row comes first because the name search starts at index 1, and the
	// first match wins: "fullscreen" finds the globals setting, not the OSC command of the same
	// name.
	const NPmapSourceRow rows[] = {
		// globals rows 0 .. 21
		{nullptr, kNPint, 139, 0, "np", 0, "null", "i", "", nullptr, nullptr, 0},
		{&gl->alpha_mode, kNPint, 140, 0, "np_gl", 1, "alpha_mode", "i", "", nullptr, nullptr, kI},
		{bg, kNPfloatRGBA, 143, 0, "np_gl", 1, "background_rgba", "ffff", "", nullptr, nullptr, 4 * kF},
		{&gl->fullscreen, kNPint, 142, 0, "np_gl", 1, "fullscreen", "i", "", nullptr, nullptr, kI},
		{gl->window_size_xy, kNPintXY, 152, 0, "np_gl", 1, "window_size_xy", "ii", "", nullptr, nullptr, 2 * kI},
		{gl->position_xy, kNPintXY, 111, 0, "np_gl", 1, "position_xy", "ii", "", nullptr, nullptr, 2 * kI},
		{&io->hud.console.hud_level, kNPint, 155, 0, "np_gl", 1, "hud_level", "i", "", nullptr, nullptr, kI},
		{&gl->subsample, kNPint, 148, 0, "np_gl", 1, "subsample", "i", "", nullptr, nullptr, kI},
		{&mouse->tool, kNPint, 169, 0, "np_mouse", 1, "tool", "i", "", nullptr, nullptr, kI},
		{&mouse->cam_mode, kNPint, 168, 0, "np_mouse", 1, "cam_mode", "i", "", nullptr, nullptr, kI},
		{&mouse->pick_mode, kNPint, 167, 0, "np_mouse", 1, "pick_mode", "i", "", nullptr, nullptr, kI},
		{db ? db->host_ip : nullptr, kNPstring, 157, 0, "np_db", 1, "host_ip", "s", "", nullptr, nullptr, kDbHostIp},
		{db ? db->user : nullptr, kNPstring, 158, 0, "np_db", 1, "user", "s", "", nullptr, nullptr, kDbUser},
		{db ? db->password : nullptr, kNPstring, 159, 0, "np_db", 1, "password", "s", "", nullptr, nullptr, kDbPassword},
		{db ? db->db_type : nullptr, kNPstring, 160, 0, "np_db", 1, "db_type", "s", "", nullptr, nullptr, kDbType},
		{osc->tx_ip, kNPstring, 161, 0, "np_osc", 1, "tx_ip", "s", "", nullptr, nullptr, (int)sizeof(osc->tx_ip)},
		{osc->rx_ip, kNPstring, 162, 0, "np_osc", 1, "rx_ip", "s", "", nullptr, nullptr, (int)sizeof(osc->rx_ip)},
		{&osc->tx_port, kNPint, 163, 0, "np_osc", 1, "tx_port", "i", "", nullptr, nullptr, kI},
		{&osc->rx_port, kNPint, 164, 0, "np_osc", 1, "rx_port", "i", "", nullptr, nullptr, kI},
		{io->url, kNPstring, 165, 0, "np_browser", 1, "url", "s", "", nullptr, nullptr, (int)sizeof(io->url)},
		{io->repo, kNPstring, 166, 0, "np_git", 1, "repo", "s", "", nullptr, nullptr, (int)sizeof(io->repo)},
		{&tables->globalsCount, kNPint, kNPelementItemCount, 1, "np_globals", 1, "item_count", "i", "", nullptr, nullptr, kI},
		// OSC rows 0 .. 24 and the terminator
		{nullptr, kNPint, 139, 0, "osc", 0, "null", "", "osc", "/np/null", "i", 0},
		{cmd, kNPcmdBinding, kNPelementCmd, 0, "np_cmd", kNPcmdCamera, "increase_x", "i", "osc", "/2/push1", "f", kI},
		{cmd, kNPcmdBinding, kNPelementCmd, 0, "np_cmd", kNPcmdSelectToggle, "decrease_x", "i", "osc", "/2/push2", "f", kI},
		{cmd, kNPcmdBinding, kNPelementCmd, 0, "np_cmd", kNPcmdGrid, "increase_y", "i", "osc", "/2/push3", "f", kI},
		{cmd, kNPcmdBinding, kNPelementCmd, 0, "np_cmd", kNPcmdPin, "decrease_y", "i", "osc", "/2/push4", "f", kI},
		{cmd, kNPcmdBinding, kNPelementCmd, 0, "np_cmd", kNPcmdColorPrev, "increase_z", "i", "osc", "/2/push5", "f", kI},
		{cmd, kNPcmdBinding, kNPelementCmd, 0, "np_cmd", kNPcmdColorNext, "decrease_z", "i", "osc", "/2/push6", "f", kI},
		{cmd, kNPcmdBinding, kNPelementCmd, 0, "np_cmd", kNPcmdFullscreen, "fullscreen", "i", "osc", "/2/push7", "f", kI},
		{cmd, kNPcmdBinding, kNPelementCmd, 0, "np_cmd", kNPcmdTextureNext, "rotate_y_right", "i", "osc", "/2/push8", "f", kI},
		{cmd, kNPcmdBinding, kNPelementCmd, 0, "np_cmd", kNPcmdAlphaDown, "rotate_x_up", "i", "osc", "/2/push9", "f", kI},
		{cmd, kNPcmdBinding, kNPelementCmd, 0, "np_cmd", kNPcmdAlphaMode, "rotate_x_down", "i", "osc", "/2/push10", "f", kI},
		{cmd, kNPcmdBinding, kNPelementCmd, 0, "np_cmd", kNPcmdHide, "rotate_z_ccw", "i", "osc", "/2/push11", "f", kI},
		{cmd, kNPcmdBinding, kNPelementCmd, 0, "np_cmd", kNPcmdAlphaUp, "rotate_z_cw", "i", "osc", "/2/push12", "f", kI},
		{cmd, kNPcmdBinding, kNPelementCmd, 0, "np_cmd", kNPcmdNew, "new", "i", "osc", "/2/push13", "f", kI},
		{cmd, kNPcmdBinding, kNPelementCmd, 0, "np_cmd", kNPcmdTopoNext, "topo", "i", "osc", "/2/push14", "f", kI},
		{cmd, kNPcmdBinding, kNPelementCmd, 0, "np_cmd", kNPcmdGeometryNext, "geometry", "i", "osc", "/2/push15", "f", kI},
		{cmd, kNPcmdBinding, kNPelementCmd, 0, "np_cmd", kNPcmdDelete, "delete", "i", "osc", "/2/push16", "f", kI},
		{io->url, kNPstring, 165, 0, "np_browser", 1, "/np/browser/1/url", "s", "osc", "/mrmr/textinput/7/p-kv-iPhone", "s", (int)sizeof(io->url)},
		{io->url, kNPstring, 165, 0, "osc_np", 1, "/np/browser/1/url", "s", "osc", "/mrmr/textinput/7", "s", (int)sizeof(io->url)},
		{io->url, kNPstring, 165, 0, "np_globals", 1, "browser_url", "s", "osc", "/np/io/browser_url", "s", (int)sizeof(io->url)},
		{bg, kNPfloatRGBA, 143, 0, "np_gl", 1, "back_color_rgba", "ffff", "osc", "/3/xy", "ff", 4 * kF},
		{&bg[0], kNPfloat, 144, 0, "np_gl", 1, "back_color_r", "f", "osc", "/1/fader1", "f", kF},
		{&bg[1], kNPfloat, 145, 0, "np_gl", 1, "back_color_g", "f", "osc", "/1/fader2", "f", kF},
		{&bg[2], kNPfloat, 146, 0, "np_gl", 1, "back_color_b", "f", "osc", "/1/fader3", "f", kF},
		{&bg[3], kNPfloat, 147, 0, "np_gl", 1, "back_color_a", "f", "osc", "/1/fader4", "f", kF},
		{&tables->oscCount, kNPint, kNPelementItemCount, 1, "osc", 0, "item_count", "i", "osc", "/np/map/osc/item_count", "i", kI},
	};
	const int rowCount = (int)(sizeof(rows) / sizeof(rows[0]));

	// The marker is at index 21, so rows 0 to 20 are counted and the result is 21.
	int globals = npMapCountRows(rows, rowCount);
	tables->globalsCount = globals;
	printf("globals map rows: %d\n", globals);
	// the item-count row is kept as the last item
	tables->globals = (NPmapItem*)calloc((size_t)globals + 1, sizeof(NPmapItem));
	if (!tables->globals) exit(kNPexitGlobalsTables);
	// `<=` takes the marker row too: 22 items for a count of 21.
	for (int i = 0; i <= globals; i++) npMapCopyRow(&tables->globals[i], &rows[i], data);

	// Steps over the 21 counted rows and their marker, to rows[22].
	const NPmapSourceRow* oscRows = rows + globals + 1;
	// Of 48 rows, 48 - 21 - 1 = 26 remain; the last is the marker, so the count is 25.
	int oscCount = npMapCountRows(oscRows, rowCount - globals - 1);
	tables->oscCount = oscCount;
	printf("osc map rows: %d\n", oscCount);
	// Unlike the globals, the OSC marker row gets no item, so a search for its address finds
	// nothing.
	tables->osc = (NPmapItem*)calloc((size_t)oscCount, sizeof(NPmapItem));
	if (!tables->osc) exit(kNPexitOscTables);
	for (int i = 0; i < oscCount; i++) npMapCopyRow(&tables->osc[i], &oscRows[i], data);

	// Shared, not copied, so npFreeMapItems must not free it.
	tables->mapTypes = kNPmapTypes;
	// The scan has no other bound: kNPmapTypes must end with a kNPmapCount entry.
	int types = 0;
	while (kNPmapTypes[types].code != kNPmapCount) types++;
	tables->mapTypeCount = types;
	printf("table map count: %d\n", types);
}

// Frees the strings alone: the item is part of its array, and elementPtr belongs to the data
// record. Strings left null are fine, as free ignores null.
static void npMapFreeItem(NPmapItem* item)
{
	free(item->mapPath);
	free(item->element);
	free(item->typeTag);
	free(item->bindMapType);
	free(item->oscAddress);
	free(item->oscTypeTag);
	free(item->name);
	free(item->desc);
	free(item->value);
}

// The running program keeps the tables to the end; this is for the record's release.
void npFreeMapItems(NPdata* data)
{
	data = npData(data);
	NPmapTables* tables = data ? data->map.descTables : nullptr;
	if (!tables) return;
	// The bounds mirror the build: `<=` reaches the globals' marker item, while the OSC loop stops
	// at its count. Both counters must still hold their built values here.
	if (tables->globals)
		for (int i = 0; i <= tables->globalsCount; i++) npMapFreeItem(&tables->globals[i]);
	if (tables->osc)
		for (int i = 0; i < tables->oscCount; i++) npMapFreeItem(&tables->osc[i]);
	// The arrays go after their items' strings and before the block that holds their pointers.
	free(tables->globals);
	free(tables->osc);
	free(tables);
	// With this cleared, npMapTables reports no tables, a repeated release returns early, and
	// npInitMapItems can build again.
	data->map.descTables = nullptr;
}

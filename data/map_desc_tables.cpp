// The fixed descriptor tables: node, camera, grid, pin, tag and channel-map rows in column
// order. Element identifiers are one numbering across all tables, so a field that occurs
// in several tables (id, type, record_id, size) carries the same identifier everywhere.
#include "data/map.h"

// Rows are in column order, so moving one moves a column in every table row laid out by it. The
// bound comes from the header: an extra row does not compile, but a missing one leaves a zeroed
// row with a null name at the end, so change the count constant with the rows. Identifiers run
// from 52 to 102 here, then jump to 171 for the closing size row.
const NPmapDesc kNPnodeDesc[kNPnodeDescCount] = {
	{52, kNPint, "id", ""},
	{53, kNPint, "type", ""},
	{54, kNPint, "data", ""},
	{55, kNPint, "selected", ""},
	{56, kNPnodeRef, "parent_id", ""},
	{57, kNPint, "branch_level", ""},
	{58, kNPnodeRef, "child_id", ""},
	{59, kNPint, "child_index", ""},
	{60, kNPint, "child_count", ""},
	{61, kNPint, "ch_input_id", ""},
	{62, kNPint, "ch_output_id", ""},
	{63, kNPint, "ch_last_updated", ""},
	{64, kNPint, "average", ""},
	{65, kNPint, "samples", ""},
	{66, kNPintXYZ, "aux_a", ""},
	{67, kNPintXYZ, "aux_b", ""},
	{68, kNPfloat, "color_shift", ""},
	{69, kNPfloatXYZS, "rotate_vec", ""},
	{70, kNPfloatXYZ, "scale", ""},
	{71, kNPfloatXYZ, "translate", ""},
	{72, kNPfloatXYZ, "tag_offset", ""},
	{73, kNPfloatXYZ, "rotate_rate", ""},
	{74, kNPfloatXYZ, "rotate", ""},
	{75, kNPfloatXYZ, "scale_rate", ""},
	{76, kNPfloatXYZ, "translate_rate", ""},
	{77, kNPfloatXYZ, "translate_vec", ""},
	{78, kNPint, "shader", ""},
	{79, kNPint, "geometry", ""},
	{80, kNPfloat, "line_width", ""},
	{81, kNPfloat, "point_size", ""},
	{82, kNPfloat, "ratio", ""},
	{83, kNPint, "color_index", ""},
	{84, kNPubyteRGBA, "color", ""},
	{85, kNPint, "color_fade", ""},
	{86, kNPint, "texture_id", ""},
	{87, kNPbool, "hide", ""},
	{88, kNPbool, "freeze", ""},
	{89, kNPint, "topo", ""},
	{90, kNPint, "facet", ""},
	{91, kNPintXYZ, "auto_zoom", ""},
	{92, kNPintXYZ, "trigger_hi", ""},
	{93, kNPintXYZ, "trigger_lo", ""},
	{94, kNPfloatXYZ, "set_hi", ""},
	{95, kNPfloatXYZ, "set_lo", ""},
	{96, kNPfloatXYZ, "proximity", ""},
	{97, kNPintXYZ, "proximity_mode", ""},
	{98, kNPintXYZ, "segments", ""},
	{99, kNPint, "tag_mode", ""},
	{100, kNPint, "format_id", ""},
	{101, kNPint, "table_id", ""},
	{102, kNPint, "record_id", ""},
	{171, kNPint, "size", ""},
};

// An identifier is not a row index. The numbering skips 111, so fov (112) sits at index 10, where
// counting on from format (103, index 2) would give 11.
const NPmapDesc kNPcameraDesc[kNPcameraDescCount] = {
	{52, kNPint, "id", ""},
	{53, kNPint, "type", ""},
	{103, kNPint, "format", ""},
	{104, kNPint, "interlaced", ""},
	{105, kNPint, "stereo_3d", ""},
	{106, kNPfloat, "aspect_ratio", ""},
	{107, kNPfloat, "fps", ""},
	{108, kNPint, "color_space", ""},
	{109, kNPint, "width", ""},
	{110, kNPint, "height", ""},
	{112, kNPfloat, "fov", ""},
	{113, kNPfloat, "clip_near", ""},
	{114, kNPfloat, "clip_far", ""},
	{115, kNPfloat, "aperture", ""},
	{116, kNPfloat, "exposure", ""},
	{117, kNPint, "sensor_type", ""},
	{171, kNPint, "size", ""},
};

// The segments row repeats the node table's identifier 98 and its type; a change to one has to be
// made in the other.
const NPmapDesc kNPgridDesc[kNPgridDescCount] = {
	{52, kNPint, "id", ""},
	{53, kNPint, "type", ""},
	{98, kNPintXYZ, "segments", ""},
	{118, kNPbool, "overlay", ""},
	{171, kNPint, "size", ""},
};

const NPmapDesc kNPpinDesc[kNPpinDescCount] = {
	{52, kNPint, "id", ""},
	{53, kNPint, "type", ""},
	{119, kNPfloat, "inner_radius", ""},
	{120, kNPfloat, "outer_radius", ""},
	{121, kNPint, "radius_ratio", ""},
	{122, kNPint, "screen_size", ""},
	{123, kNPint, "slices", ""},
	{124, kNPint, "stacks", ""},
	{125, kNPfloatXYZ, "translate_tex", ""},
	{126, kNPfloatXYZ, "scale_tex", ""},
	{127, kNPfloatXYZS, "rotate_tex", ""},
	{171, kNPint, "size", ""},
};

// Record_id comes before table_id here, the reverse of the node table, so the rows cannot be
// sorted by identifier without swapping columns. There is no closing size row.
const NPmapDesc kNPtagDesc[kNPtagDescCount] = {
	{52, kNPint, "id", ""},
	{102, kNPint, "record_id", ""},
	{101, kNPint, "table_id", ""},
	{128, kNPtext, "title", ""},
	{129, kNPtext, "description", ""},
};

// The shared record_id (102) closes this table, after the higher identifiers 130 to 134.
const NPmapDesc kNPchMapDesc[kNPchMapDescCount] = {
	{52, kNPint, "id", ""},
	{130, kNPint, "channel_id", ""},
	{131, kNPint, "track_id", ""},
	{132, kNPtext, "attribute", ""},
	{133, kNPint, "track_table_id", ""},
	{134, kNPint, "ch_map_table_id", ""},
	{102, kNPint, "record_id", ""},
};

// The tables have no terminator row, so a caller needs the count to know where to stop. The result
// points at constant static storage and must not be freed. Code 24 gives the grid table and 5.
const NPmapDesc* npMapDescTable(int tableCode, int* count)
{
	const NPmapDesc* table = nullptr;
	int rows = 0;
	// These are the SQL table codes, not the map types: kNPmapNode (36) matches no case and gives
	// null.
	switch (tableCode) {
	case kNPdescTableNode: table = kNPnodeDesc; rows = kNPnodeDescCount; break;
	case kNPdescTableTag: table = kNPtagDesc; rows = kNPtagDescCount; break;
	case kNPdescTableCamera: table = kNPcameraDesc; rows = kNPcameraDescCount; break;
	case kNPdescTableGrid: table = kNPgridDesc; rows = kNPgridDescCount; break;
	case kNPdescTablePin: table = kNPpinDesc; rows = kNPpinDescCount; break;
	case kNPdescTableChMap: table = kNPchMapDesc; rows = kNPchMapDescCount; break;
	default: break;
	}
	// Written for an unknown code too, as 0, so a loop over the rows does not run. Callers that
	// need only the table may pass null.
	if (count) *count = rows;
	return table;
}

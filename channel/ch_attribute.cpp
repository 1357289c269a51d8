// The node properties a channel can drive: name, value form and field. Names are resolved
// once, when the map is read, so binding and playing never compare text.
#include <stddef.h>
#include <string.h>
#include "channel/ch_internal.h"
#include "scene/node.h"

// Maps the property names used in channel maps to a place inside NPnode. Each table row pairs a
// name with a value form and a byte offset, and the lookup hands back those two numbers. A caller
// can keep them and reach the field in any node without the name.
struct NPchAttribute {
	const char* name;
	// Must agree with the member's real type, since the offset alone carries no type and the
	// compiler does not check the pair.
	int form;
	int offset;
};

// offsetof accepts a nested member, so translate.x gives the offset of that one component from the
// start of the node.
#define NP_CH_FIELD(name, form, member) {name, form, (int)offsetof(NPnode, member)}

// The text is separate from the member name and may differ: "lineWidth" leads to line_width and
// "interval" to samples. Renaming a member therefore need not change the names that maps use.
static const NPchAttribute kNPchAttributes[] = {
	NP_CH_FIELD("translate_x", kNPchFormFloat, translate.x),
	NP_CH_FIELD("translate_y", kNPchFormFloat, translate.y),
	NP_CH_FIELD("translate_z", kNPchFormFloat, translate.z),
	NP_CH_FIELD("rotate_x", kNPchFormFloat, rotate.x),
	NP_CH_FIELD("rotate_y", kNPchFormFloat, rotate.y),
	NP_CH_FIELD("rotate_z", kNPchFormFloat, rotate.z),
	NP_CH_FIELD("scale_x", kNPchFormFloat, scale.x),
	NP_CH_FIELD("scale_y", kNPchFormFloat, scale.y),
	NP_CH_FIELD("scale_z", kNPchFormFloat, scale.z),
	NP_CH_FIELD("tag_offset_x", kNPchFormFloat, tag_offset.x),
	NP_CH_FIELD("tag_offset_y", kNPchFormFloat, tag_offset.y),
	NP_CH_FIELD("tag_offset_z", kNPchFormFloat, tag_offset.z),
	NP_CH_FIELD("translate_rate_x", kNPchFormFloat, translate_rate.x),
	NP_CH_FIELD("translate_rate_y", kNPchFormFloat, translate_rate.y),
	NP_CH_FIELD("translate_rate_z", kNPchFormFloat, translate_rate.z),
	NP_CH_FIELD("rotate_rate_x", kNPchFormFloat, rotate_rate.x),
	NP_CH_FIELD("rotate_rate_y", kNPchFormFloat, rotate_rate.y),
	NP_CH_FIELD("rotate_rate_z", kNPchFormFloat, rotate_rate.z),
	NP_CH_FIELD("scale_rate_x", kNPchFormFloat, scale_rate.x),
	NP_CH_FIELD("scale_rate_y", kNPchFormFloat, scale_rate.y),
	NP_CH_FIELD("scale_rate_z", kNPchFormFloat, scale_rate.z),
	NP_CH_FIELD("ratio", kNPchFormFloat, ratio),
	NP_CH_FIELD("color_shift", kNPchFormFloat, color_shift),
	NP_CH_FIELD("lineWidth", kNPchFormFloat, line_width),
	NP_CH_FIELD("pointSize", kNPchFormFloat, point_size),
	NP_CH_FIELD("geometry", kNPchFormInt, geometry),
	NP_CH_FIELD("topo", kNPchFormInt, topo),
	NP_CH_FIELD("facet", kNPchFormInt, facet),
	NP_CH_FIELD("color_index", kNPchFormInt, color_index),
	NP_CH_FIELD("texture_id", kNPchFormInt, texture_id),
	NP_CH_FIELD("tag_mode", kNPchFormInt, tag_mode),
	NP_CH_FIELD("selected", kNPchFormInt, selected),
	NP_CH_FIELD("shader", kNPchFormInt, shader),
	NP_CH_FIELD("average", kNPchFormInt, average),
	NP_CH_FIELD("interval", kNPchFormInt, samples),
	NP_CH_FIELD("color_r", kNPchFormByte, color.r),
	NP_CH_FIELD("color_g", kNPchFormByte, color.g),
	NP_CH_FIELD("color_b", kNPchFormByte, color.b),
	NP_CH_FIELD("color_a", kNPchFormByte, color.a),
	NP_CH_FIELD("hide", kNPchFormByte, hide),
};

#undef NP_CH_FIELD

// Scans the table in order and returns at the first match. When the name is null or unknown it
// returns false and leaves form and offset untouched, so the caller must check the result before
// using them.
bool npChAttributeLookup(const char* name, int* form, int* offset)
{
	if (!name) return false;
	for (const NPchAttribute& a : kNPchAttributes) {
		// The match is exact and case matters: "linewidth" does not find "lineWidth".
		if (strcmp(a.name, name) != 0) continue;
		*form = a.form;
		*offset = a.offset;
		return true;
	}
	return false;
}

// Helpers of the node table tests: a reference row built with printf and splitting of rows
// into fields (files are read with npTestReadFile).
#pragma once

#include <stdio.h>
#include <string>
#include <vector>
#include "core/data.h"
#include "tests/support.h"

// The row as printf writes it, field by field in column order; the writer must match it.
inline std::string npTestReferenceRow(const NPnode* n)
{
	std::string row;
	char t[128];
	auto i = [&](long long v) { snprintf(t, sizeof(t), "%lld,", v); row += t; };
	auto f = [&](float v) { snprintf(t, sizeof(t), "%f,", (double)v); row += t; };
	auto f3 = [&](const NPfloatXYZ& v) { f(v.x); f(v.y); f(v.z); };
	auto i3 = [&](const NPintXYZ& v) { i(v.x); i(v.y); i(v.z); };
	const NPnode* target = n->type == kNPnodeLink ? npNodeChild(n, 0) : nullptr;
	i(n->id); i(n->type); i(n->id); i(n->selected); i(n->parent ? n->parent->id : 0);
	i(n->branch_level); i(target ? target->id : 0); i(n->child_index); i(n->child_count);
	i(n->ch_input_id); i(n->ch_output_id); i(n->ch_last_updated); i(n->average); i(n->samples);
	f3(n->aux_a); f3(n->aux_b); f(n->color_shift);
	f(n->rotate_vec.x); f(n->rotate_vec.y); f(n->rotate_vec.z); f(n->rotate_vec.s);
	f3(n->scale); f3(n->translate); f3(n->tag_offset); f3(n->rotate_rate); f3(n->rotate);
	f3(n->scale_rate); f3(n->translate_rate); f3(n->translate_vec);
	i(n->shader); i(n->geometry); f(n->line_width); f(n->point_size); f(n->ratio);
	i(n->color_index); i(n->color.r); i(n->color.g); i(n->color.b); i(n->color.a);
	i(n->color_fade); i(n->texture_id); i(n->hide); i(n->freeze); i(n->topo); i(n->facet);
	i3(n->auto_zoom); i3(n->trigger_hi); i3(n->trigger_lo);
	f3(n->set_hi); f3(n->set_lo); f3(n->proximity);
	i3(n->proximity_mode); i3(n->segments);
	i(n->tag_mode); i(n->format_id); i(n->table_id); i(n->record_id);
	row += "420\n";
	return row;
}

inline std::vector<std::string> npTestSplit(const std::string& text, char by)
{
	std::vector<std::string> parts;
	size_t start = 0;
	for (size_t i = 0; i <= text.size(); i++) {
		if (i == text.size() || text[i] == by) {
			if (i > start || by == ',') parts.push_back(text.substr(start, i - start));
			start = i + 1;
		}
	}
	return parts;
}

// Rows of a node table file, header removed, each without its line break.
inline std::vector<std::string> npTestRows(const std::string& file)
{
	std::vector<std::string> lines = npTestSplit(file, '\n');
	if (!lines.empty()) lines.erase(lines.begin());
	return lines;
}

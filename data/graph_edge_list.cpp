// Edge lists: a plain table with a source and a target column (from/to, src/dst) becomes a
// node per distinct id and a link per row. A weight column sets the links' thickness, a
// colour or category column their colour. Given right after a node table (a plain table
// with an id column), the edges join that table's nodes by their ids instead.
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unordered_map>
#include "data/graph_build.h"
#include "data/graph_load.h"
#include "data/plain_load.h"
#include "data/plain_table.h"
#include "scene/node.h"
#include "core/data.h"

namespace {

// Palette entries in the order categories take them, as the point tables give them.
const int kNPgraphCategoryColors[kNPpaletteSize] = {2, 1, 3, 4, 5, 6, 7, 8, 9, 12, 13, 10, 11,
	14, 16, 17, 15, 19, 0, 18};

int npGraphHexDigit(char c)
{
	if (c >= '0' && c <= '9') return c - '0';
	if (c >= 'a' && c <= 'f') return c - 'a' + 10;
	if (c >= 'A' && c <= 'F') return c - 'A' + 10;
	return -1;
}

// "#rrggbb", or a number through the palette.
bool npGraphColorOf(const char* cell, int length, NPgraphLook* look)
{
	if (length == 7 && cell[0] == '#') {
		int v[6];
		for (int i = 0; i < 6; i++)
			if ((v[i] = npGraphHexDigit(cell[i + 1])) < 0) return false;
		look->colored = true;
		look->r = (uint8_t)(v[0] * 16 + v[1]);
		look->g = (uint8_t)(v[2] * 16 + v[3]);
		look->b = (uint8_t)(v[4] * 16 + v[5]);
		look->colorIndex = -1;
		return true;
	}
	double n = 0;
	if (!npPlainNumber(cell, length, &n)) return false;
	int index = ((int)n % kNPpaletteSize + kNPpaletteSize) % kNPpaletteSize;
	look->colored = true;
	look->r = kNPpalette[index].r;
	look->g = kNPpalette[index].g;
	look->b = kNPpalette[index].b;
	look->colorIndex = index;
	return true;
}

}	// namespace

int64_t npGraphLoadEdgeList(NPplainTable* t, NPdata* data)
{
	data = npData(data);
	const int* rc = t->header.roleColumn;
	int source = rc[kNPplainRoleSource], target = rc[kNPplainRoleTarget];
	if (source < 0 || target < 0) return -1;
	NPgraphBuild* b = npGraphBegin(data, "row");
	if (!b) return -1;

	// the node table loaded just before, when this table's edges name its ids
	const int32_t* rowNodes = nullptr;
	int64_t keptRows = 0;
	const NPplainTable* kept = npPlainKeptTable(&rowNodes, &keptRows);
	bool matched = false;
	if (kept && rowNodes && !npPlainIsEdgeList(&kept->header)
		&& kept->header.roleColumn[kNPplainRoleId] >= 0) {
		int idColumn = kept->header.roleColumn[kNPplainRoleId];
		bool placed = kept->header.roleColumn[kNPplainRoleX] >= 0
			|| kept->header.roleColumn[kNPplainRoleY] >= 0;
		for (int64_t r = 0; r < keptRows; r++) {
			int length = 0;
			const char* cell = npPlainCell(kept, r, idColumn, &length);
			NPnode* node = rowNodes[r] > 0 && rowNodes[r] < kNPnodeMax ? data->map.nodeID[rowNodes[r]] : nullptr;
			if (length > 0) npGraphKnownNode(b, cell, length, node, placed);
		}
		for (int64_t r = 0; r < t->rows && !matched; r++) {
			int length = 0;
			const char* cell = npPlainCell(t, r, source, &length);
			matched = npGraphNode(b, cell, length, false) != nullptr;
		}
		if (matched)
			npPostMsgf(data, kNPmsgStatus, "Edges join the nodes of the table loaded before, by "
				"its column \"%s\"", kept->header.columns[idColumn].name);
	}

	// weights: thickness 0.5 to 4 over the column's range
	int weight = rc[kNPplainRoleSize];
	double low = 0, high = 0;
	bool any = false;
	for (int64_t r = 0; weight >= 0 && r < t->rows; r++) {
		int length = 0;
		double w = 0;
		const char* cell = npPlainCell(t, r, weight, &length);
		if (!npPlainNumber(cell, length, &w)) continue;
		if (!any || w < low) low = w;
		if (!any || w > high) high = w;
		any = true;
	}
	if (any)
		npPostMsgf(data, kNPmsgStatus, "Link thickness from \"%s\": %g to %g",
			t->header.columns[weight].name, low, high);
	std::unordered_map<std::string, int> categories;
	int category = rc[kNPplainRoleCategory], color = rc[kNPplainRoleColor];

	for (int64_t r = 0; r < t->rows; r++) {
		int ls = 0, lt = 0;
		const char* s = npPlainCell(t, r, source, &ls);
		const char* d = npPlainCell(t, r, target, &lt);
		if (ls == 0 || lt == 0) {
			npGraphMissingEnd(b, r + 1);
			continue;
		}
		NPnode* a = npGraphNode(b, s, ls, !matched);
		NPnode* z = npGraphNode(b, d, lt, !matched);
		if (!a || !z) {
			if (matched) npGraphUnknownId(b, r + 1);
			continue;
		}
		NPgraphLook look = {0.0f, false, 0, 0, 0, -1};
		double w = 0;
		int length = 0;
		const char* cell = weight >= 0 ? npPlainCell(t, r, weight, &length) : nullptr;
		if (cell && npPlainNumber(cell, length, &w))
			look.thickness = high > low ? (float)(0.5 + 3.5 * (w - low) / (high - low)) : 1.0f;
		if (color >= 0) {
			cell = npPlainCell(t, r, color, &length);
			if (length) npGraphColorOf(cell, length, &look);
		} else if (category >= 0) {
			cell = npPlainCell(t, r, category, &length);
			if (length) {
				auto at = categories.emplace(std::string(cell, (size_t)length), (int)categories.size());
				int index = kNPgraphCategoryColors[at.first->second % kNPpaletteSize];
				look.colored = true;
				look.r = kNPpalette[index].r;
				look.g = kNPpalette[index].g;
				look.b = kNPpalette[index].b;
				look.colorIndex = index;
			}
		}
		npGraphEdge(b, a, z, &look);
	}
	const NPgraphCounts* c = npGraphCountsOf(b);
	int64_t made = c->nodes + c->links;
	npGraphEnd(b);
	return made;
}

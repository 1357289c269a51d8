// Plain tables as points: each row becomes a root pin (or a child, with a parent column),
// placed from its position columns fitted into the grid, coloured by its colour or
// category, sized by its size column, shaped by its shape column and labelled with its
// label and the values of the columns that have no role. The last table is kept, so the
// user's `--columns` can remake its nodes without reading the file again.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include "data/plain_load.h"
#include "data/plain_table.h"
#include "data/csv_node_table.h"
#include "data/file_load.h"
#include "scene/node_id_map.h"
#include "scene/node_pool.h"
#include "scene/node_prepare.h"
#include "scene/tag.h"
#include "core/data.h"
#include "core/work_crew.h"
#include "core/os/os.h"

namespace {

// The columns the user asked for, for the loads to come: the last ones given.
constexpr int kNPplainSpecMax = 1024;
char sPendingSpec[kNPplainSpecMax] = "";
NPosLock sPendingLock = {};

// The last plain table loaded and the roots its nodes hang from, by id. Loader threads
// write them under the load lock; the main thread reads them under it too.
NPplainTable* sKept = nullptr;
bool sKeptRaw = false;
std::vector<int32_t> sKeptRoots;

// Values that do not read as numbers are shown for the first few; the rest are counted.
constexpr int kNPplainBadShown = 5;
// Tables of this many rows and more say how far the making of their nodes has got.
constexpr int64_t kNPplainProgressRows = 100000;
// Rows made between two takings of the tree lock.
constexpr int kNPplainRowsPerTreeLock = 256;
// Tables of up to this many rows show their labels at once; larger ones on selection.
constexpr int64_t kNPplainLabelsShown = 2000;

// Roles read as numbers, in the order of the number arrays.
const int kNPplainNumberRoles[] = {kNPplainRoleX, kNPplainRoleY, kNPplainRoleZ,
	kNPplainRoleSize, kNPplainRoleRed, kNPplainRoleGreen, kNPplainRoleBlue};
constexpr int kNPplainNumberCount = 7;

// Palette entries in the order categories take them: the bright ones first, so the first
// values of a column are told apart at a glance.
const int kNPplainCategoryColors[kNPpaletteSize] = {2, 1, 3, 4, 5, 6, 7, 8, 9, 12, 13, 10, 11,
	14, 16, 17, 15, 19, 0, 18};

struct NPplainShapeName {
	const char* name;
	int geometry;
};
const NPplainShapeName kNPplainShapes[] = {
	{"sphere", kNPgeoSphere}, {"ball", kNPgeoSphere}, {"cube", kNPgeoCube},
	{"box", kNPgeoCube}, {"cone", kNPgeoCone}, {"torus", kNPgeoTorus}, {"ring", kNPgeoTorus},
	{"dodecahedron", kNPgeoDodecahedron}, {"octahedron", kNPgeoOctahedron},
	{"tetrahedron", kNPgeoTetrahedron}, {"pyramid", kNPgeoTetrahedron},
	{"icosahedron", kNPgeoIcosahedron}, {"cylinder", kNPgeoCylinder}, {"pin", kNPgeoPin},
};

int npPlainShapeOf(const char* text)
{
	char folded[32];
	int n = 0;
	for (const char* p = text; *p && n < 31; p++) {
		char c = *p;
		if (c == ' ' || c == '_' || c == '-') continue;
		folded[n++] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
	}
	folded[n] = '\0';
	bool wire = n > 4 && strcmp(folded + n - 4, "wire") == 0;
	if (wire) folded[n - 4] = '\0';
	for (const NPplainShapeName& s : kNPplainShapes) {
		if (strcmp(s.name, folded) == 0) {
			// each solid's wire form is the entry before it, the pin's after it
			if (!wire) return s.geometry;
			return s.geometry == kNPgeoPin ? kNPgeoPinWire : s.geometry - 1;
		}
	}
	return -1;
}

// The cells of the number roles, read on the crew a part at a time. NaN where a cell is
// empty or no number.
struct NPplainNumbers {
	const NPplainTable* table;
	int columns[kNPplainNumberCount];	// -1 when the role has no column
	float* values[kNPplainNumberCount];
};

void npPlainNumberTask(void* argument, int begin, int end)
{
	NPplainNumbers* n = (NPplainNumbers*)argument;
	const NPplainTable* t = n->table;
	const int width = t->header.columnCount;
	for (int p = begin; p < end; p++) {
		const NPplainPart& part = t->parts[p];
		for (int k = 0; k < kNPplainNumberCount; k++) {
			int column = n->columns[k];
			if (column < 0) continue;
			float* out = n->values[k] + part.firstRow;
			for (int64_t r = 0; r < part.rows; r++) {
				uint32_t at = part.cells[r * width + column];
				const char* cell = part.pool + at;
				// the cell's length is up to the next cell's start, less its terminator
				int64_t next = (column + 1 < width || r + 1 < part.rows)
					? (int64_t)part.cells[r * width + column + 1] : part.poolUsed;
				double v;
				out[r] = npPlainNumber(cell, (int)(next - at - 1), &v) ? (float)v : NAN;
			}
		}
	}
}

struct NPplainRange {
	double low = INFINITY, high = -INFINITY;
	int64_t count = 0;
};

NPplainRange npPlainRangeOf(const float* v, int64_t rows)
{
	NPplainRange r;
	if (!v) return r;
	for (int64_t i = 0; i < rows; i++) {
		float f = v[i];
		if (f != f) continue;
		if (f < r.low) r.low = f;
		if (f > r.high) r.high = f;
		r.count++;
	}
	return r;
}

// How raw values map onto the grid: grid = (value - offset) * scale for each axis.
struct NPplainPlace {
	double scale;
	double offset[3];
	bool has[3];
	bool any;
};

// The grid spans 360 by 180 around the origin; the data keep their proportions and are
// centred on it, z on the grid plane's middle.
constexpr double kNPgridHalfX = 180.0, kNPgridHalfY = 90.0;
constexpr double kNPplainFill = 0.9;	// of the grid the data may take, a margin around

NPplainPlace npPlainPlaceFor(const NPplainRange range[3], bool raw)
{
	NPplainPlace p = {1.0, {0, 0, 0}, {false, false, false}, false};
	double scale = INFINITY;
	const double half[3] = {kNPgridHalfX, kNPgridHalfY, kNPgridHalfY};
	for (int a = 0; a < 3; a++) {
		p.has[a] = range[a].count > 0;
		if (!p.has[a]) continue;
		p.any = true;
		p.offset[a] = (range[a].low + range[a].high) / 2.0;
		double spread = range[a].high - range[a].low;
		if (spread > 0) {
			double s = 2.0 * half[a] * kNPplainFill / spread;
			if (s < scale) scale = s;
		}
	}
	p.scale = isfinite(scale) ? scale : 1.0;
	if (raw) {
		p.scale = 1.0;
		p.offset[0] = p.offset[1] = p.offset[2] = 0.0;
	}
	return p;
}

struct NPplainColor {
	bool set;
	NPubyteRGBA color;
	int index;
};

int npHexDigit(char c)
{
	if (c >= '0' && c <= '9') return c - '0';
	if (c >= 'a' && c <= 'f') return c - 'a' + 10;
	if (c >= 'A' && c <= 'F') return c - 'A' + 10;
	return -1;
}

// "#rrggbb" or "#rgb", or a number put through the palette; false when it is neither.
bool npPlainColorOf(const char* cell, int length, NPplainColor* out)
{
	while (length > 0 && *cell == ' ') cell++, length--;
	while (length > 0 && cell[length - 1] == ' ') length--;
	if (length == 0) return true;	// empty: no colour, nothing wrong
	if (cell[0] == '#' && (length == 7 || length == 4)) {
		int d[6];
		int digits = length - 1;
		for (int i = 0; i < digits; i++) {
			d[i] = npHexDigit(cell[i + 1]);
			if (d[i] < 0) return false;
		}
		uint8_t rgb[3];
		for (int i = 0; i < 3; i++)
			rgb[i] = (uint8_t)(digits == 6 ? d[2 * i] * 16 + d[2 * i + 1] : d[i] * 17);
		*out = {true, {rgb[0], rgb[1], rgb[2], 255}, -1};
		return true;
	}
	double v;
	if (!npPlainNumber(cell, length, &v)) return false;
	long n = (long)floor(v);
	int index = (int)(((n % kNPpaletteSize) + kNPpaletteSize) % kNPpaletteSize);
	*out = {true, kNPpalette[index], index};
	return true;
}

// A colour part of 0 to 255, or of 0 to 1 when the column never goes above 1.
uint8_t npPlainColorPart(float v, bool unit)
{
	double f = unit ? v * 255.0 : v;
	if (!(f > 0)) return 0;
	if (f >= 255) return 255;
	return (uint8_t)lround(f);
}

struct NPplainReport {
	int64_t bad = 0;
	void value(NPdata* data, int64_t row, const char* column, const char* cell, const char* what)
	{
		if (++bad > kNPplainBadShown) return;
		npPostMsgf(data, kNPmsgWarn, "warn 4963 - row %lld, column \"%s\": \"%.40s\" is not %s; "
			"the row is loaded without it", (long long)row + 1, column, cell, what);
	}
	void end(NPdata* data)
	{
		if (bad > kNPplainBadShown)
			npPostMsgf(data, kNPmsgWarn, "warn 4964 - %lld values in all were not read, %lld "
				"more than shown", (long long)bad, (long long)(bad - kNPplainBadShown));
	}
};

// Columns whose values go into the label: those without a role, and an edge list's ends when
// it is loaded as points.
bool npPlainInLabel(int role)
{
	return role == kNPplainRoleNone || role == kNPplainRoleSource || role == kNPplainRoleTarget;
}

// Appends "name: value" for each column without a role, after the label text.
int npPlainLabelText(const NPplainTable* t, int64_t row, int labelColumn, char* out, int capacity)
{
	int n = 0;
	if (labelColumn >= 0) {
		int length = 0;
		const char* cell = npPlainCell(t, row, labelColumn, &length);
		if (length > capacity - 1) length = capacity - 1;
		memcpy(out, cell, (size_t)length);
		n = length;
	}
	const NPplainHeader& h = t->header;
	for (int c = 0; c < h.columnCount && n < capacity - 1; c++) {
		if (!npPlainInLabel(h.columns[c].role)) continue;
		int length = 0;
		const char* cell = npPlainCell(t, row, c, &length);
		int w = snprintf(out + n, (size_t)(capacity - n), "%s%s: %s", n ? "  " : "",
			h.columns[c].name, cell);
		if (w < 0) break;
		n += w;
		if (n > capacity - 1) n = capacity - 1;
	}
	out[n] = '\0';
	// labels keep a line break as a carriage return, as the tag tables store it
	int kept = 0;
	for (int i = 0; i < n; i++) {
		if (out[i] == '\r' && i + 1 < n && out[i + 1] == '\n') continue;
		out[kept++] = out[i] == '\n' ? '\r' : out[i];
	}
	out[kept] = '\0';
	return kept;
}

// The first column of each role, the names understood, for the line a header without
// any role gets.
void npPlainReportNoRoles(const NPplainHeader& h, NPdata* data)
{
	char seen[512];
	int n = 0;
	seen[0] = '\0';
	for (int c = 0; c < h.columnCount && n < (int)sizeof(seen) - 1; c++) {
		int w = snprintf(seen + n, sizeof(seen) - (size_t)n, "%s%s", c ? ", " : "", h.columns[c].name);
		if (w < 0) break;
		n += w;
	}
	npPostMsgf(data, kNPmsgWarn, "warn 4965 - no column has a role; the names seen: %s. The names "
		"understood: x/lon/lng/longitude, y/lat/latitude, z/alt/elevation/height/depth, id/key, "
		"label/name/title, parent/parent_id, color/colour, r/g/b, category/group/class/type, "
		"size/value/weight/radius, shape/geometry, source/target. Give them with --columns "
		"role=column; the rows are placed as new nodes and labelled with their values", seen);
}

// Splits "place=raw|fit" off the wanted roles; the rest goes to the roles.
bool npPlainSplitPlace(const char* wanted, std::string* roles, int* place)
{
	*place = -1;
	roles->clear();
	const char* p = wanted ? wanted : "";
	while (*p) {
		const char* comma = strchr(p, ',');
		std::string item(p, comma ? (size_t)(comma - p) : strlen(p));
		p = comma ? comma + 1 : p + strlen(p);
		std::string folded;
		for (char c : item) if (c != ' ' && c != '\t') folded += (char)(c >= 'A' && c <= 'Z' ? c + 32 : c);
		if (folded == "place=raw") *place = 1;
		else if (folded == "place=fit") *place = 0;
		else if (!folded.empty()) *roles += (roles->empty() ? "" : ",") + item;
	}
	return true;
}

// The category of each row, numbered in the order values first appear.
struct NPplainCategories {
	std::vector<int32_t> of;
	std::vector<std::string_view> names;
	std::vector<int64_t> counts;
};

// Each part of the table numbers its own values in the order they first appear in it, on
// the crew; the parts' lists are then joined in table order, which numbers every value in
// the order it first appears in the whole table, and the rows take the joined numbers.
struct NPplainCategoryPart {
	std::unordered_map<std::string_view, int32_t> seen;
	std::vector<std::string_view> names;
	std::vector<int64_t> counts;
	std::vector<int32_t> joined;	// the table's number of each of the part's values
};

struct NPplainCategoryRun {
	const NPplainTable* t;
	int column;
	NPplainCategories* out;
	NPplainCategoryPart* parts;
};

void npPlainCategoryTask(void* argument, int begin, int end)
{
	NPplainCategoryRun* run = (NPplainCategoryRun*)argument;
	const NPplainTable* t = run->t;
	const int width = t->header.columnCount;
	const int column = run->column;
	for (int p = begin; p < end; p++) {
		const NPplainPart& part = t->parts[p];
		NPplainCategoryPart& mine = run->parts[p];
		int32_t* of = run->out->of.data() + part.firstRow;
		for (int64_t r = 0; r < part.rows; r++) {
			const char* cell = part.pool + part.cells[r * width + column];
			int64_t next = (column + 1 < width || r + 1 < part.rows)
				? (int64_t)part.cells[r * width + column + 1] : part.poolUsed;
			std::string_view name(cell, (size_t)(next - part.cells[r * width + column] - 1));
			if (name.empty()) continue;
			auto found = mine.seen.find(name);
			int32_t index;
			if (found == mine.seen.end()) {
				index = (int32_t)mine.names.size();
				mine.seen.emplace(name, index);
				mine.names.push_back(name);
				mine.counts.push_back(0);
			} else {
				index = found->second;
			}
			of[r] = index;
			mine.counts[(size_t)index]++;
		}
	}
}

void npPlainCategoryRenumber(void* argument, int begin, int end)
{
	NPplainCategoryRun* run = (NPplainCategoryRun*)argument;
	for (int p = begin; p < end; p++) {
		const NPplainPart& part = run->t->parts[p];
		const std::vector<int32_t>& joined = run->parts[p].joined;
		int32_t* of = run->out->of.data() + part.firstRow;
		for (int64_t r = 0; r < part.rows; r++)
			if (of[r] >= 0) of[r] = joined[(size_t)of[r]];
	}
}

void npPlainCategorise(const NPplainTable* t, int column, NPplainCategories* out)
{
	out->of.assign((size_t)t->rows, -1);
	if (t->partCount <= 0) return;
	std::vector<NPplainCategoryPart> parts((size_t)t->partCount);
	NPplainCategoryRun run = {t, column, out, parts.data()};
	npLoadCrewRun(t->partCount, 1, npLoadThreads(), npPlainCategoryTask, &run);
	std::unordered_map<std::string_view, int32_t> seen;
	seen.reserve(1024);
	for (NPplainCategoryPart& part : parts) {
		part.joined.resize(part.names.size());
		for (size_t i = 0; i < part.names.size(); i++) {
			auto found = seen.find(part.names[i]);
			int32_t index;
			if (found == seen.end()) {
				index = (int32_t)out->names.size();
				seen.emplace(part.names[i], index);
				out->names.push_back(part.names[i]);
				out->counts.push_back(0);
			} else {
				index = found->second;
			}
			part.joined[i] = index;
			out->counts[(size_t)index] += part.counts[i];
		}
	}
	npLoadCrewRun(t->partCount, 1, npLoadThreads(), npPlainCategoryRenumber, &run);
}

void npPlainPrintLegend(const NPplainCategories& c, const char* column, NPdata* data)
{
	npPostMsgf(data, kNPmsgStatus, "Legend of \"%s\": %lld values", column, (long long)c.names.size());
	size_t shown = c.names.size() < (size_t)kNPpaletteSize ? c.names.size() : (size_t)kNPpaletteSize;
	for (size_t i = 0; i < shown; i++) {
		int index = kNPplainCategoryColors[i];
		NPubyteRGBA rgb = kNPpalette[index];
		npPostMsgf(data, kNPmsgStatus, "  %.*s: colour %d (#%02x%02x%02x), %lld rows",
			(int)(c.names[i].size() < 60 ? c.names[i].size() : 60), c.names[i].data(), index,
			rgb.r, rgb.g, rgb.b, (long long)c.counts[i]);
	}
	if (c.names.size() > shown)
		npPostMsgf(data, kNPmsgStatus, "  %lld more values take the colours again in the same order",
			(long long)(c.names.size() - shown));
}

}	// namespace

bool npPlainLabelNode(NPnode* node, const char* title, NPdata* data)
{
	if (!node) return false;
	NPtagRecord* tag = npNewTag(data);
	if (!tag) return false;
	int n = (int)strnlen(title, kNPtagTitleMax);
	memcpy(tag->title, title, (size_t)n);
	tag->title[n] = '\0';
	tag->titleLength = n;
	tag->id = node->id;
	tag->record_id = node->id;
	tag->table_id = kNPplainTagTable;
	node->table_id = kNPplainTagTable;
	if (!npTagAdd(tag, data)) return false;
	node->record_id = node->id;
	// the node is not reachable yet, so its label is written here and now: the load needs
	// no walk of the trees to label it, and a later sync finds the same record
	if (node->tag) npTagLabelFrom(node->tag, tag);
	return true;
}

bool npPlainIsTable(const char* text, int64_t length, const char* path)
{
	if (!text || length <= 0) return false;
	if (npIsOwnTableHeader(text, length)) return false;
	size_t n = path ? strlen(path) : 0;
	bool tsv = n >= 4 && strcasecmp(path + n - 4, ".tsv") == 0;
	NPplainHeader* header = (NPplainHeader*)malloc(sizeof(NPplainHeader));
	if (!header) return false;
	bool plain = npPlainReadHeader(text, length, tsv ? '\t' : ',', header);
	// a first line without a separator is a table's header only when it names a role: a
	// line of prose in a text file is no column
	if (plain && header->columnCount == 1) plain = npPlainRoleOf(header->columns[0].name) != kNPplainRoleNone;
	free(header);
	return plain;
}

// --- the rows' values, worked out on the loaders' crew ---------------------------------
namespace {

// Rows of one item of the node-making run: enough that an item's set-up is nothing beside
// its rows, few enough that the loading thread soon has the first one.
constexpr int64_t kNPplainRowSlice = 8192;

enum : uint8_t {
	kNPplainRowColor = 1,	// `color` holds the node's colour
	kNPplainRowIndex = 2,	// `colorIndex` holds its palette entry
	kNPplainRowBadColor = 4,	// the colour cell is neither #rrggbb nor a number
	kNPplainRowBadShape = 8,	// the shape cell names no shape
	kNPplainRowNoParent = 16,	// the parent cell names no row's id
	kNPplainRowLabel = 32,	// the row has a label (`titleLength` bytes)
};

// What one row gives its node, all but what only the node's making can give (its id).
struct NPplainRow {
	float translate[3];
	float scale;
	NPubyteRGBA color;
	int32_t colorIndex;
	int32_t parentId;	// 0: a root
	int32_t geometry;	// -1: the default
	int32_t titleLength;
	uint8_t flags;
	NPnode* node;	// made on the crew with the row's values and label, not yet numbered
	NPtagRecord* tag;	// its label's record, its ids still to be given (null: no label)
};

struct NPplainRowSlice {
	int64_t first, count;
	NPplainRow* rows;
	NPtagRecord* records;	// the labels' records, in row order; the tag list owns them
	int64_t recordsUsed;
	bool ownRows;	// `rows` is the item's own block, not part of the load's
	bool failed;	// out of memory: the loading thread works its rows out itself
	int ready;	// atomic: done, its rows may be used
};

// Everything the crew reads (never writes) to work a row out, and what the loading thread
// keeps while it makes the nodes in row order.
struct NPplainMake {
	const NPplainTable* t;
	const NPplainNumbers* numbers;
	NPplainPlace place;
	NPplainRange sizeRange;
	double glyph;
	bool unitColor;
	const NPplainCategories* categories;
	const std::unordered_map<std::string_view, int32_t>* idRows;
	int labelColumn;
	bool describe;
	NPplainRowSlice* slices;
	NPdata* crewData;	// the data record the crew asks for label records
	int64_t idBase, rootBase;	// the id and the root place the first row will likely take
	// the loading thread's
	NPdata* data;
	int64_t rows;
	bool showLabels;
	bool stopped;	// the scene is full: no more rows are made
	NPplainReport* report;
	int64_t made, unknownParents, badShapes;
	int tenth;
	int64_t progressAt;	// the row count at which the next progress line is due
	std::vector<NPtagRecord*> slicedTags;	// the records of the item being made, in row order
};

void npPlainRowWork(const NPplainMake* m, int64_t r, NPplainRow* out, char* title)
{
	const NPplainTable* t = m->t;
	const int* rc = t->header.roleColumn;
	const NPplainNumbers& numbers = *m->numbers;
	NPplainRow row = {};
	row.geometry = -1;
	if (m->idRows) {
		int length = 0;
		const char* cell = npPlainCell(t, r, rc[kNPplainRoleParent], &length);
		if (length > 0) {
			auto found = m->idRows->find(std::string_view(cell, (size_t)length));
			if (found != m->idRows->end() && found->second != r + 1) row.parentId = found->second + 15;
			else row.flags |= kNPplainRowNoParent;
		}
	}
	if (m->place.any) {
		for (int a = 0; a < 3; a++) {
			const float* v = numbers.values[a];
			if (!v) continue;
			float f = v[r];
			row.translate[a] = f == f ? (float)((f - m->place.offset[a]) * m->place.scale) : 0.0f;
		}
	}
	float s = (float)m->glyph;
	if (m->sizeRange.count) {
		float f = numbers.values[3][r];
		if (f == f) {
			double spread = m->sizeRange.high > m->sizeRange.low ? m->sizeRange.high - m->sizeRange.low : 0;
			s *= spread > 0 ? (float)(0.5 + 2.0 * (f - m->sizeRange.low) / spread) : 1.0f;
		}
	}
	row.scale = s;
	if (numbers.values[4]) {
		float cr = numbers.values[4][r], cg = numbers.values[5][r], cb = numbers.values[6][r];
		if (cr == cr || cg == cg || cb == cb) {
			row.color = {npPlainColorPart(cr, m->unitColor), npPlainColorPart(cg, m->unitColor),
				npPlainColorPart(cb, m->unitColor), 255};
			row.flags |= kNPplainRowColor;
		}
	}
	if (rc[kNPplainRoleColor] >= 0) {
		int length = 0;
		const char* cell = npPlainCell(t, r, rc[kNPplainRoleColor], &length);
		NPplainColor color = {};
		if (!npPlainColorOf(cell, length, &color)) {
			row.flags |= kNPplainRowBadColor;
		} else if (color.set) {
			row.color = color.color;
			row.flags |= kNPplainRowColor;
			if (color.index >= 0) {
				row.colorIndex = color.index;
				row.flags |= kNPplainRowIndex;
			}
		}
	} else if (!m->categories->of.empty() && m->categories->of[(size_t)r] >= 0) {
		int index = kNPplainCategoryColors[m->categories->of[(size_t)r] % kNPpaletteSize];
		row.colorIndex = index;
		row.color = kNPpalette[index];
		row.flags |= kNPplainRowColor | kNPplainRowIndex;
	}
	if (rc[kNPplainRoleShape] >= 0) {
		int length = 0;
		const char* cell = npPlainCell(t, r, rc[kNPplainRoleShape], &length);
		int geometry = length ? npPlainShapeOf(cell) : -1;
		if (geometry >= 0) row.geometry = geometry;
		else if (length) row.flags |= kNPplainRowBadShape;
	}
	if (m->labelColumn >= 0 || m->describe) {
		row.titleLength = npPlainLabelText(t, r, m->labelColumn, title, kNPtagTitleMax + 1);
		row.flags |= kNPplainRowLabel;
	}
	*out = row;
}

// An item's buffers come straight from the system and go straight back: from malloc the crew
// threads' arenas would keep them, a few dozen bytes for every node made, after the load.
void* npPlainMapNew(size_t bytes)
{
	void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	return block == MAP_FAILED ? nullptr : block;
}

void npPlainMapFree(void* block, size_t bytes)
{
	if (block) munmap(block, bytes);
}

// The row's values in its node: what the table gives, over what a new pin starts as.
void npPlainRowFill(const NPplainMake* m, const NPplainRow& row, NPnode* node)
{
	node->table_id = kNPplainTagTable;
	if (m->place.any) {
		float* at[3] = {&node->translate.x, &node->translate.y, &node->translate.z};
		for (int a = 0; a < 3; a++)
			if (m->numbers->values[a]) *at[a] = row.translate[a];
	}
	node->scale = {row.scale, row.scale, row.scale};
	if (row.flags & kNPplainRowColor) node->color = row.color;
	if (row.flags & kNPplainRowIndex) node->color_index = row.colorIndex;
	if (row.geometry >= 0) node->geometry = row.geometry;
}

// The nodes made ahead for an item's rows from `from` on, which will not be made after all.
void npPlainSliceDrop(NPplainRowSlice* s, int64_t from)
{
	for (int64_t k = from; k < s->count; k++) {
		npNodeFreeRecord(s->rows[k].node);
		s->rows[k].node = nullptr;
	}
}

// One item on the crew: its rows worked out, and each row's node made as far as its number
// and parent leave it: the values in, the label written, the label's record filled. So the
// memory of the nodes and labels is first touched here, on the crew.
void npPlainRowTask(void* argument, int begin, int end)
{
	NPplainMake* m = (NPplainMake*)argument;
	char title[kNPtagTitleMax + 1];
	bool labels = m->labelColumn >= 0 || m->describe;
	for (int i = begin; i < end; i++) {
		NPplainRowSlice* s = &m->slices[i];
		s->failed = false;
		s->recordsUsed = 0;
		// the load's rows share one block; without it each item takes its own
		if (!s->rows) {
			s->rows = (NPplainRow*)npPlainMapNew(sizeof(NPplainRow) * (size_t)s->count);
			s->ownRows = s->rows != nullptr;
		}
		s->records = labels ? npTagNewRecords(m->crewData, (int)s->count) : nullptr;
		bool ok = s->rows && (s->records || !labels);
		// the id tables' entries these rows will take, ahead of the loading thread
		npMapPrefault(m->crewData, m->idBase + s->first, s->first + 16,
			m->idRows ? -1 : m->rootBase + s->first, s->count);
		int64_t k = 0;
		for (; k < s->count && ok; k++) {
			NPplainRow* row = &s->rows[k];
			npPlainRowWork(m, s->first + k, row, title);
			row->tag = nullptr;
			row->node = npNodePrepare(kNPnodePin);
			if (!row->node) {
				ok = false;
				break;
			}
			npPlainRowFill(m, *row, row->node);
			if (!(row->flags & kNPplainRowLabel)) continue;
			NPtagRecord* tag = &s->records[s->recordsUsed++];
			int n = (int)strnlen(title, kNPtagTitleMax);
			memcpy(tag->title, title, (size_t)n);
			tag->title[n] = '\0';
			tag->titleLength = n;
			tag->table_id = kNPplainTagTable;
			row->tag = tag;
			// the node is nobody else's yet: its label is written here and now, so the load
			// needs no walk of the trees to label it, and a later sync finds the same record
			npTagLabelFrom(row->node->tag, tag);
		}
		if (!ok && s->rows) {
			for (int64_t j = 0; j < k; j++) npNodeFreeRecord(s->rows[j].node);
		}
		s->failed = !ok;
		npPoolCacheFlush();
		__atomic_store_n(&s->ready, 1, __ATOMIC_RELEASE);
	}
}

bool npPlainRowReady(void* argument, int i)
{
	NPplainMake* m = (NPplainMake*)argument;
	return __atomic_load_n(&m->slices[i].ready, __ATOMIC_ACQUIRE) != 0;
}

// One row's node, made on the loading thread in row order: the one the crew made ahead
// (`row.node`) numbered and placed, or one made here.
void npPlainRowMake(NPplainMake* m, int64_t r, const NPplainRow& row, const char* title)
{
	NPdata* data = m->data;
	const NPplainHeader& h = m->t->header;
	const int* rc = h.roleColumn;
	if (row.flags & kNPplainRowNoParent) m->unknownParents++;
	int32_t fileId = (int32_t)(r + 16);	// above the fixed roots' ids
	NPnode* prepared = row.node;
	// a row without its own x and y, or with a parent, takes the place a new pin takes
	bool placed = m->place.any && m->numbers->values[0] && m->numbers->values[1];
	bool place = row.parentId || !placed;
	NPnode* node = npMapNodeAddPrepared(data, row.parentId ? 1 : 0, fileId, kNPnodePin,
		row.parentId, kNPmapNode, prepared, (row.tag ? 0 : kNPpreparedLabelId)
		| (place ? kNPpreparedPlace : 0));
	if (node != prepared) {
		npNodeFreeRecord(prepared);
		prepared = nullptr;
	}
	if (!node) {
		m->stopped = true;
		return;
	}
	// the row's values go over the place, as on a node made here
	if (!prepared || place) npPlainRowFill(m, row, node);
	if (row.flags & kNPplainRowBadColor) {
		const char* cell = npPlainCell(m->t, r, rc[kNPplainRoleColor], nullptr);
		m->report->value(data, r, h.columns[rc[kNPplainRoleColor]].name, cell,
			"a colour (#rrggbb or a palette number)");
	}
	if ((row.flags & kNPplainRowBadShape) && ++m->badShapes <= kNPplainBadShown)
		npPostMsgf(data, kNPmsgWarn, "warn 4967 - row %lld: shape \"%.40s\" is not one of sphere, "
			"cube, cone, torus, dodecahedron, octahedron, tetrahedron, icosahedron, cylinder, "
			"pin (\"wire\" after a name draws its edges)", (long long)r + 1,
			npPlainCell(m->t, r, rc[kNPplainRoleShape], nullptr));
	if (prepared && row.tag) {
		// the record goes into the tag list with the item's others; room was made for them
		row.tag->id = node->id;
		row.tag->record_id = node->id;
		node->record_id = node->id;
		node->tag_mode = m->showLabels ? 1 : 0;
		m->slicedTags.push_back(row.tag);
	} else if ((row.flags & kNPplainRowLabel)
		&& npPlainLabelNode(node, row.tag ? row.tag->title : title, data)) {
		node->tag_mode = m->showLabels ? 1 : 0;
	}
	data->map.loadRowCount++;
	npMapNodePublish(data, node);
	int64_t rows = m->rows;
	if (rows >= kNPplainProgressRows && r + 1 >= m->progressAt) {
		m->tenth = (int)((r + 1) * 10 / rows);
		m->progressAt = ((int64_t)(m->tenth + 1) * rows + 9) / 10;	// the next tenth's first row
		__atomic_store_n(&data->io.file.progress.rows, r + 1, __ATOMIC_RELAXED);
		if (m->tenth < 10)
			npPostMsgf(data, kNPmsgStatus, "Loading: %lld of %lld rows made into nodes (%d%%)",
				(long long)(r + 1), (long long)rows, m->tenth * 10);
	}
	if (!row.parentId) sKeptRoots.push_back(node->id);
	m->made++;
}

// The nodes of an item's rows, in order, on the loading thread.
void npPlainRowConsume(void* argument, int i)
{
	NPplainMake* m = (NPplainMake*)argument;
	NPplainRowSlice* s = &m->slices[i];
	char title[kNPtagTitleMax + 1];
	// the item's label records go into the tag list together: when the list cannot take
	// them all, the rows are made one by one as without the crew, each refusal reported
	if (!s->failed && s->recordsUsed > 0 && !npTagRoomFor((int)s->recordsUsed, m->data)) {
		npPlainSliceDrop(s, 0);
		s->failed = true;
	}
	m->slicedTags.clear();
	// the tree lock is taken for a few hundred rows at a time, not once a row: the user's
	// edits wait a fraction of a millisecond at most
	npNodeTreeLock(m->data);
	int held = 0;
	int64_t k = 0;
	for (; k < s->count && !m->stopped; k++) {
		if (++held > kNPplainRowsPerTreeLock) {
			npNodeTreeUnlock(m->data);
			npNodeTreeLock(m->data);
			held = 1;
		}
		int64_t r = s->first + k;
		if (s->failed) {	// no room for the item's values: each row is worked out here
			NPplainRow row;
			npPlainRowWork(m, r, &row, title);
			row.node = nullptr;
			row.tag = nullptr;
			npPlainRowMake(m, r, row, title);
		} else {
			const NPplainRow* rows = s->rows;
			if (k + 8 < s->count) {
				npNodePrefetchFar(rows[k + 8].node);
				if (rows[k + 8].tag) __builtin_prefetch(rows[k + 8].tag, 1);
			}
			if (k + 4 < s->count) npNodePrefetchNear(rows[k + 4].node);
			npPlainRowMake(m, r, rows[k], "");
		}
	}
	npNodeTreeUnlock(m->data);
	if (!s->failed) npPlainSliceDrop(s, k);	// the scene filled up before these rows
	if (!m->slicedTags.empty()
		&& !npTagAppendMany(m->slicedTags.data(), (int)m->slicedTags.size(), m->data)) {
		// another load took the room meanwhile: the records go in one by one, as they fit
		for (NPtagRecord* tag : m->slicedTags) npTagAdd(tag, m->data);
	}
	if (s->ownRows) npPlainMapFree(s->rows, sizeof(NPplainRow) * (size_t)s->count);
	s->rows = nullptr;
}

}	// namespace

// Makes the table's nodes under the load lock: on a loader thread while the frame draws, or
// on the main thread when the roles change. Returns the nodes made.
static int64_t npPlainMakeNodes(NPplainTable* t, bool raw, NPdata* data)
{
	const NPplainHeader& h = t->header;
	const int* rc = h.roleColumn;
	char roles[2048];
	npPlainDescribeRoles(&h, roles, sizeof(roles));
	npPostMsgf(data, kNPmsgStatus, "Plain table: %lld rows, %d columns, separated by %s: %s",
		(long long)t->rows, h.columnCount, h.separator == '\t' ? "tabs" : h.separator == ','
		? "commas" : h.separator == ';' ? "semicolons" : "bars", roles);
	bool anyRole = false;
	for (int c = 0; c < h.columnCount; c++) anyRole = anyRole || h.columns[c].role != kNPplainRoleNone;
	if (!anyRole) npPlainReportNoRoles(h, data);

	// numbers on the crew, a part per item
	NPplainNumbers numbers = {t, {}, {}};
	bool ok = true;
	for (int k = 0; k < kNPplainNumberCount; k++) {
		numbers.columns[k] = rc[kNPplainNumberRoles[k]];
		numbers.values[k] = nullptr;
		if (numbers.columns[k] >= 0 && t->rows > 0) {
			numbers.values[k] = (float*)malloc(sizeof(float) * (size_t)t->rows);
			ok = ok && numbers.values[k];
		}
	}
	if (!ok) {
		for (float* v : numbers.values) free(v);
		npPostMsgAllocFailed(data, (long long)(sizeof(float) * (size_t)t->rows), "the plain table numbers",
			kNPallocNamed);
		return -1;
	}
	if (t->partCount > 0) npLoadCrewRun(t->partCount, 1, npLoadThreads(), npPlainNumberTask, &numbers);

	NPplainReport report;
	for (int k = 0; k < kNPplainNumberCount; k++) {
		const float* v = numbers.values[k];
		if (!v) continue;
		for (int64_t r = 0; r < t->rows; r++) {
			if (v[r] == v[r]) continue;
			int length = 0;
			const char* cell = npPlainCell(t, r, numbers.columns[k], &length);
			bool blank = true;
			for (int i = 0; i < length && blank; i++) blank = cell[i] == ' ' || cell[i] == '\t';
			if (!blank) report.value(data, r, h.columns[numbers.columns[k]].name, cell, "a number");
		}
	}

	NPplainRange range[3];
	for (int a = 0; a < 3; a++) range[a] = npPlainRangeOf(numbers.values[a], t->rows);
	NPplainPlace place = npPlainPlaceFor(range, raw);
	if (place.any) {
		const char* axis[3] = {"x", "y", "z"};
		char line[512];
		int n = snprintf(line, sizeof(line), "Placed %s:", raw ? "as the values are (place=raw)"
			: "to fit the grid (place=raw keeps the values)");
		for (int a = 0; a < 3; a++) {
			if (!place.has[a]) continue;
			n += snprintf(line + n, sizeof(line) - (size_t)n, " %s = (%s - %g) * %g;", axis[a],
				h.columns[rc[kNPplainRoleX + a]].name, place.offset[a], place.scale);
		}
		npPostMsg(data, line, kNPmsgStatus);
	}
	// the id tables hold ids below kNPnodeMax: a larger table loads its first rows
	int64_t rowsMax = kNPnodeMax - 16;
	int64_t rows = t->rows < rowsMax ? t->rows : rowsMax;
	if (rows < t->rows)
		npPostMsgf(data, kNPmsgWarn, "warn 4966 - the scene holds %lld nodes: the rows after "
			"row %lld are left out", (long long)rowsMax, (long long)rows);
	// glyphs grow with the room each row has on the grid, so a few rows are not specks and a
	// million do not overlap; labels show by themselves for tables small enough to read
	double room = sqrt(2.0 * kNPgridHalfX * 2.0 * kNPgridHalfY * kNPplainFill * kNPplainFill
		/ (double)(rows > 0 ? rows : 1));
	double glyph = room * 0.12;
	if (raw || !place.any) glyph = 1.0;
	glyph = glyph < 0.25 ? 0.25 : glyph > 8.0 ? 8.0 : glyph;
	bool showLabels = rows <= kNPplainLabelsShown;
	NPplainRange sizeRange = npPlainRangeOf(numbers.values[3], t->rows);
	bool unitColor = true;
	for (int k = 4; k < 7; k++) {
		NPplainRange r = npPlainRangeOf(numbers.values[k], t->rows);
		if (r.count && r.high > 1.0) unitColor = false;
	}
	if (sizeRange.count)
		npPostMsgf(data, kNPmsgStatus, "Sized by \"%s\": scale = %g * (0.5 + 2 * (value - %g) / %g)",
			h.columns[rc[kNPplainRoleSize]].name, glyph, sizeRange.low,
			sizeRange.high > sizeRange.low ? sizeRange.high - sizeRange.low : 1.0);

	NPplainCategories categories;
	if (rc[kNPplainRoleCategory] >= 0) {
		npPlainCategorise(t, rc[kNPplainRoleCategory], &categories);
		npPlainPrintLegend(categories, h.columns[rc[kNPplainRoleCategory]].name, data);
	}

	// rows are numbered 1.. in the id tables; with an id column, a parent cell names the
	// id cell of its parent's row
	std::unordered_map<std::string_view, int32_t> idRows;
	bool tree = rc[kNPplainRoleParent] >= 0;
	if (tree) {
		int idColumn = rc[kNPplainRoleId];
		idRows.reserve((size_t)t->rows);
		for (int64_t r = 0; r < t->rows; r++) {
			int length = 0;
			const char* cell = idColumn >= 0 ? npPlainCell(t, r, idColumn, &length) : nullptr;
			std::string_view id = idColumn >= 0 ? std::string_view(cell, (size_t)length) : std::string_view();
			if (idColumn >= 0 && !id.empty()) idRows.emplace(id, (int32_t)(r + 1));
		}
	}

	bool describe = false;
	for (int c = 0; c < h.columnCount; c++) describe = describe || npPlainInLabel(h.columns[c].role);
	// each row's values and label are worked out on the loaders' crew; the nodes are made
	// here, in row order, so their ids and the messages are those of a one-thread load
	int count = (int)((rows + kNPplainRowSlice - 1) / kNPplainRowSlice);
	std::vector<NPplainRowSlice> slices((size_t)count);
	for (int i = 0; i < count; i++) {
		slices[(size_t)i].first = (int64_t)i * kNPplainRowSlice;
		slices[(size_t)i].count = rows - slices[(size_t)i].first < kNPplainRowSlice
			? rows - slices[(size_t)i].first : kNPplainRowSlice;
	}
	NPplainMake m = {};
	m.t = t;
	m.numbers = &numbers;
	m.place = place;
	m.sizeRange = sizeRange;
	m.glyph = glyph;
	m.unitColor = unitColor;
	m.categories = &categories;
	m.idRows = tree ? &idRows : nullptr;
	m.labelColumn = rc[kNPplainRoleLabel];
	m.describe = describe;
	m.slices = slices.data();
	m.crewData = data;
	m.idBase = npNodeIdLast() + 1;
	m.rootBase = __atomic_load_n(&data->map.nodeRootCount, __ATOMIC_RELAXED);
	m.data = data;
	m.rows = rows;
	m.showLabels = showLabels;
	m.progressAt = (rows + 9) / 10;	// the first tenth's first row
	m.report = &report;
	sKeptRoots.clear();
	sKeptRoots.reserve((size_t)rows);
	// one block for every row's values, given back once at the end: a block an item gave
	// back by itself would cost every processor of the crew a flush of its address cache
	size_t rowBytes = sizeof(NPplainRow) * (size_t)rows;
	NPplainRow* allRows = rows > 0 ? (NPplainRow*)npPlainMapNew(rowBytes) : nullptr;
	for (int i = 0; i < count && allRows; i++) slices[(size_t)i].rows = allRows + slices[(size_t)i].first;
	// the index and the list grow once for the labels to come, not item by item
	if (m.labelColumn >= 0 || m.describe) npTagRoomFor((int)rows, data);
	int tagFirst = npTagCount(data);
	if (count > 0)
		npLoadCrewStream(count, npLoadThreads(), npPlainRowTask, npPlainRowReady,
			npPlainRowConsume, &m);
	// the labels' records, appended item by item in row order, are indexed all at once
	npTagIndexFrom(tagFirst, npLoadThreads(), data);
	npPlainMapFree(allRows, rowBytes);
	int64_t made = m.made, unknownParents = m.unknownParents, badShapes = m.badShapes;
	report.end(data);
	if (made < rows)
		npPostMsgf(data, kNPmsgWarn, "warn 4966 - the scene is full: %lld of %lld rows were made "
			"into nodes", (long long)made, (long long)rows);
	if (badShapes > kNPplainBadShown)
		npPostMsgf(data, kNPmsgWarn, "warn 4967 - %lld shapes in all were not known", (long long)badShapes);
	if (unknownParents)
		npPostMsgf(data, kNPmsgWarn, "warn 4968 - %lld rows name a parent no row has as its id: "
			"they are roots", (long long)unknownParents);

	// the camera looks down on the data from high enough to see all of it
	if (made > 0) {
		NPplainRange bounds[3];
		for (int a = 0; a < 3; a++) {
			NPplainRange& b = bounds[a];
			if (!place.has[a]) {
				b.low = b.high = 0;
				continue;
			}
			b.low = (range[a].low - place.offset[a]) * place.scale;
			b.high = (range[a].high - place.offset[a]) * place.scale;
		}
		if (!place.any) {	// the spiral of new roots, about 7.5 apart
			double side = sqrt((double)made) * 7.5 / 2.0 + 7.5;
			bounds[0] = {-side, side, 1};
			bounds[1] = {-side, side, 1};
		}
		NPnode* camera = npMapNodeAdd(data, 0, 2, kNPnodeCamera, 0, kNPmapNode);
		if (camera) {
			double width = bounds[0].high - bounds[0].low;
			double height = bounds[1].high - bounds[1].low;
			// the top view of the whole 360 by 180 grid stands 571.75 above it
			double reach = width / 360.0 > height / 180.0 ? width / 360.0 : height / 180.0;
			double distance = 571.75 * reach / kNPplainFill + 10.0;
			camera->translate = {(float)((bounds[0].low + bounds[0].high) / 2.0),
				(float)((bounds[1].low + bounds[1].high) / 2.0), (float)(bounds[2].high + distance)};
			camera->rotate = {0.0f, 0.0f, 0.0f};
			camera->rotate_vec = {0.0f, 0.0f, 1.0f, 0.0f};
			camera->trigger_lo.z = 0;
			npMapNodePublish(data, camera);
		}
	}
	for (float* v : numbers.values) free(v);
	return made;
}

bool npPlainSetPendingColumns(const char* wanted, NPdata* data)
{
	std::string roles;
	int place = -1;
	npPlainSplitPlace(wanted, &roles, &place);
	// the roles are checked against a header of every role's own name
	NPplainHeader* probe = (NPplainHeader*)calloc(1, sizeof(NPplainHeader));
	if (!probe) return false;
	for (int role = 1; role < kNPplainRoleCount && role - 1 < kNPplainColumnMax; role++) {
		snprintf(probe->columns[role - 1].name, sizeof(probe->columns[0].name), "%s",
			npPlainRoleName(role));
		probe->columnCount = role;
	}
	for (int& c : probe->roleColumn) c = -1;
	// columns are looked for only when a table is there: here any name will do
	std::string rolesOnly;
	for (size_t at = 0; at < roles.size();) {
		size_t comma = roles.find(',', at);
		std::string item = roles.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
		size_t equals = item.find('=');
		rolesOnly += (rolesOnly.empty() ? "" : ",") + (equals == std::string::npos ? item
			: item.substr(0, equals + 1) + (equals + 1 < item.size() ? "x" : ""));
		if (comma == std::string::npos) break;
		at = comma + 1;
	}
	int result = npPlainSetColumns(probe, rolesOnly.c_str(), data);
	free(probe);
	if (result < 0) return false;
	nposLock(&sPendingLock);
	snprintf(sPendingSpec, sizeof(sPendingSpec), "%s", wanted ? wanted : "");
	nposUnlock(&sPendingLock);
	return true;
}

int npPlainOptionColumns(char** params)
{
	if (!params || !params[0]) return 2;
	// before start-up the reasons go to standard error, as the other options' do
	std::string roles;
	int place = -1;
	npPlainSplitPlace(params[0], &roles, &place);
	for (size_t at = 0; at <= roles.size() && !roles.empty();) {
		size_t comma = roles.find(',', at);
		std::string item = roles.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
		size_t equals = item.find('=');
		std::string role = item.substr(0, equals);
		while (!role.empty() && (role.back() == ' ' || role.back() == '\t')) role.pop_back();
		while (!role.empty() && (role[0] == ' ' || role[0] == '\t')) role.erase(0, 1);
		if (equals == std::string::npos) {
			fprintf(stderr, "err 4960 - --columns wants role=column, not \"%s\"\n", item.c_str());
			return 2;
		}
		if (npPlainRoleOf(role.c_str()) == kNPplainRoleNone) {
			fprintf(stderr, "err 4961 - unknown role \"%s\": the roles are x, y, z, id, label, parent, "
				"color, r, g, b, category, size, shape, source, target\n", role.c_str());
			return 2;
		}
		if (comma == std::string::npos) break;
		at = comma + 1;
	}
	return npPlainSetPendingColumns(params[0], nullptr) ? 0 : 2;
}

int64_t npPlainLoadText(const char* text, int64_t length, const char* path, NPdata* data)
{
	data = npData(data);
	size_t n = path ? strlen(path) : 0;
	bool tsv = n >= 4 && strcasecmp(path + n - 4, ".tsv") == 0;
	NPplainHeader* header = (NPplainHeader*)malloc(sizeof(NPplainHeader));
	if (!header) return -1;
	if (!npPlainReadHeader(text, length, tsv ? '\t' : ',', header)) {
		free(header);
		return -1;
	}
	npPlainAssignRoles(header);
	if (header->droppedColumns > 0)
		npPostMsgf(data, kNPmsgWarn, "warn 4969 - the header has %d columns: the %d after column "
			"%d are left out", header->columnCount + header->droppedColumns, header->droppedColumns,
			kNPplainColumnMax);
	char wanted[kNPplainSpecMax];
	nposLock(&sPendingLock);
	memcpy(wanted, sPendingSpec, sizeof(wanted));
	nposUnlock(&sPendingLock);
	std::string roles;
	int place = -1;
	npPlainSplitPlace(wanted, &roles, &place);
	if (!roles.empty()) npPlainSetColumns(header, roles.c_str(), data);

	NPplainTable* table = npPlainTableNew(header);
	free(header);
	if (!table) {
		npPostMsgAllocFailed(data, (long long)sizeof(NPplainTable), "the plain table", kNPallocNamed);
		return -1;
	}
	int64_t start = table->header.headerEnd;
	if (npPlainReadRows(table, text + start, length - start, data) < 0) {
		npPlainTableFree(table);
		return -1;
	}
	if (table->shortRows)
		npPostMsgf(data, kNPmsgWarn, "warn 4958 - %lld rows have fewer fields than the header "
			"(the first is row %lld): their last cells are empty", (long long)table->shortRows,
			(long long)table->firstShortRow);
	if (table->longRows)
		npPostMsgf(data, kNPmsgWarn, "warn 4959 - %lld rows have more fields than the header "
			"(the first is row %lld): the extra fields are left out", (long long)table->longRows,
			(long long)table->firstLongRow);
	if (table->unclosedRows)
		npPostMsg(data, "warn 4957 - a quoted field is never closed: it runs to the end of the file",
			kNPmsgWarn);

	int64_t made = -1;
	if (npPlainIsEdgeList(&table->header) && gNPplainEdgeLoader)
		made = gNPplainEdgeLoader(table, data);
	npPlainTableFree(sKept);
	sKept = nullptr;
	if (made >= 0) {
		// a graph's nodes are the graph loader's: the columns of the points do not apply
		sKeptRoots.clear();
		npPlainTableFree(table);
		return made;
	}
	made = npPlainMakeNodes(table, place == 1, data);
	sKept = table;
	sKeptRaw = place == 1;
	return made;
}

int64_t npPlainApplyColumns(const char* wanted, NPdata* data)
{
	data = npData(data);
	if (npLoadRunning() > 0) {
		npPostMsg(data, "err 4956 - a table is loading: give the columns again when it is in",
			kNPmsgErr);
		return -1;
	}
	npLoadSyncLock();
	if (!sKept) {
		npLoadSyncUnlock();
		// no table yet: the columns wait for the next load
		if (!npPlainSetPendingColumns(wanted, data)) return -1;
		npPostMsg(data, "Columns kept for the next plain table loaded", kNPmsgStatus);
		return 0;
	}
	std::string roles;
	int place = -1;
	npPlainSplitPlace(wanted, &roles, &place);
	NPplainHeader* header = (NPplainHeader*)malloc(sizeof(NPplainHeader));
	if (!header) {
		npLoadSyncUnlock();
		return -1;
	}
	*header = sKept->header;
	if (!roles.empty() && npPlainSetColumns(header, roles.c_str(), data) < 0) {
		free(header);
		npLoadSyncUnlock();
		return -1;
	}
	sKept->header = *header;
	free(header);
	if (place >= 0) sKeptRaw = place == 1;
	// the table's nodes go, and come again with the new roles
	int64_t gone = 0;
	for (int32_t id : sKeptRoots) {
		if (id <= 0 || id >= kNPnodeMax) continue;
		NPnode* node = data->map.nodeID[id];
		if (!node || node->id != id) continue;
		npNodeDelete(data, node);
		gone++;
	}
	npMapSortReset(data);
	npFileSetLoading(&data->io.file, 1);
	int64_t made = npPlainMakeNodes(sKept, sKeptRaw, data);
	NPloadResult result = {kNPtableNode, made, (int32_t)sizeof(NPloadResult)};
	npPostLoadSync(&result, data);
	npLoadSyncUnlock();
	npPostMsgf(data, kNPmsgStatus, "Columns applied: %lld nodes made again (%lld roots replaced)",
		(long long)made, (long long)gone);
	return made;
}

const NPplainTable* npPlainKeptTable(const int32_t** rowNodes, int64_t* rowCount)
{
	bool everyRowARoot = sKept && sKept->header.roleColumn[kNPplainRoleParent] < 0
		&& (int64_t)sKeptRoots.size() == sKept->rows;
	*rowNodes = everyRowARoot ? sKeptRoots.data() : nullptr;
	*rowCount = everyRowARoot ? (int64_t)sKeptRoots.size() : 0;
	return sKept;
}

void npPlainLoadFree()
{
	npLoadSyncLock();
	npPlainTableFree(sKept);
	sKept = nullptr;
	sKeptRoots.clear();
	sKeptRoots.shrink_to_fit();
	npLoadSyncUnlock();
}

int64_t npPlainKeptBytes()
{
	npLoadSyncLock();
	int64_t bytes = npPlainTableBytes(sKept) + (int64_t)(sKeptRoots.capacity() * sizeof(int32_t));
	npLoadSyncUnlock();
	return bytes;
}

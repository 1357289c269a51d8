// Classifying files: the extension table with its categories, and recognising the kind of
// table from the start of its header line.
#include <stdio.h>
#include <string.h>
#include "data/file_load.h"
#include "data/line_break.h"
#include "core/data.h"

// Two kinds of lookup that go by text alone and open no file. npGetFileType takes the extension
// after the path's last dot, walks the groups and their extension lists, and returns a format
// number with a category. npIsOwnTableHeader and npGetTableType instead compare the first
// non-blank text of a table with known header starts; the second also gives the place where the
// header line ends. The tables are constant, so the calls need no order.
struct NPfileExt {
	const char* ext;
	int format;
};

// Each extension occurs once, so the order only mirrors how the groups are consulted.
static const NPfileExt kNPextImageCommon[] = {
	{"dds", 66}, {"bmp", 64}, {"gif", 69}, {"jpg", 75}, {"jpeg", 75}, {"png", 89}, {nullptr, 0}};
static const NPfileExt kNPextTable[] = {{"csv", 12}, {"tsv", 12}, {nullptr, 0}};
static const NPfileExt kNPextSource[] = {
	{"h", 7}, {"c", 8}, {"cpp", 9}, {"py", 10}, {"pyc", 11}, {"pyd", 11}, {"pyo", 11}, {nullptr, 0}};
static const NPfileExt kNPextText[] = {{"txt", 13}, {nullptr, 0}};
static const NPfileExt kNPextData[] = {{"xml", 14}, {"json", 15}, {"graphml", 14}, {nullptr, 0}};
static const NPfileExt kNPextProgram[] = {{"exe", 1}, {"dll", 2}, {nullptr, 0}};
static const NPfileExt kNPextImageOther[] = {
	{"jp2", 73}, {"psd", 92}, {"raw", 94}, {"tga", 96}, {"tif", 97}, {"tiff", 97}, {"cut", 65},
	{"exr", 67}, {"rfg3", 68}, {"hdr", 70}, {"ico", 71}, {"iff", 72}, {"jng", 76},
	{"ms-photo", 77}, {"koa", 78}, {"mng", 80}, {"pcx", 84}, {"pbm", 81}, {"pgm", 81},
	{"ppm", 81}, {"pict", 86}, {"ras", 93}, {"sgi", 95}, {"wbmp", 98}, {"webp", 99},
	{"xbm", 100}, {"xpm", 101}, {nullptr, 0}};
static const NPfileExt kNPextModel[] = {
	{"kml", 59}, {"dae", 16}, {"obj", 17}, {"stl", 18}, {"ply", 19}, {"fbx", 20}, {"gltf", 21},
	{"glb", 21}, {"blend", 22}, {"3ds", 23}, {"ase", 24}, {"ifc", 25}, {"xgl", 26}, {"zgl", 26},
	{"dxf", 27}, {"lwo", 28}, {"lws", 29}, {"lxo", 30}, {"x", 31}, {"ac", 32}, {"ms3d", 33},
	{"cob", 34}, {"bvh", 35}, {"csm", 36}, {"irrmesh", 38}, {"irr", 39}, {"mdl", 40},
	{"md2", 41}, {"md3", 42}, {"pk3", 43}, {"mdc", 44}, {"md5", 45}, {"smd", 46}, {"vta", 46},
	{"ogex", 47}, {"3d", 48}, {"b3d", 49}, {"q3d", 50}, {"q3s", 50}, {"nff", 51}, {"off", 53},
	{"praw", 54}, {"ter", 55}, {"3mdl", 56}, {"hmp", 57}, {"nod", 58}, {nullptr, 0}};
static const NPfileExt kNPextAudio[] = {{"aif", 60}, {"aiff", 60}, {nullptr, 0}};
static const NPfileExt kNPextVideo[] = {{"mxf", 106}, {nullptr, 0}};

// An extension list and the category its entries share. The list carries no length: the lookup
// stops at a null ext, so each list must end with that entry.
struct NPfileGroup {
	const NPfileExt* exts;
	int category;
};
static const NPfileGroup kNPfileGroups[] = {
	{kNPextImageCommon, kNPfileCatImage}, {kNPextTable, kNPfileCatTable},
	{kNPextSource, kNPfileCatSource}, {kNPextText, kNPfileCatText},
	{kNPextData, kNPfileCatData}, {kNPextProgram, kNPfileCatProgram},
	{kNPextImageOther, kNPfileCatImage}, {kNPextModel, kNPfileCatModel},
	{kNPextAudio, kNPfileCatAudio}, {kNPextVideo, kNPfileCatVideo}};

// Returns 0 with kNPfileCatNone when the path is null, too long, without a dot or of an unknown
// extension; only the overlong path is reported.
int npGetFileType(const char* path, int* category, NPdata* data)
{
	int ignored;
	if (!category) category = &ignored;
	*category = kNPfileCatNone;
	if (!path) return 0;
	size_t length = strnlen(path, kNPmaxPath);
	if (length >= (size_t)kNPmaxPath) {
		npPostMsg(npData(data), "err 2341 - kNPmaxPath exceeded", kNPmsgErr);
		return 0;
	}
	const char* dot = nullptr;
	// Counting down to 1 keeps the unsigned index from wrapping. The last dot wins: "a.tar.csv"
	// gives "csv", while "dir.v2/readme" gives "v2/readme", which no list holds.
	for (size_t i = length; i > 0; i--) {
		if (path[i - 1] == '.') {
			dot = path + i - 1;
			break;
		}
	}
	if (!dot) return 0;
	const char* ext = dot + 1;
	size_t extLength = length - (size_t)(ext - path);
	// Keeps the copy within lower, terminator included. A list entry longer than kNPfileExtMax
	// would never be found.
	if (extLength > (size_t)kNPfileExtMax) return 0;

	char lower[kNPfileExtMax + 1];
	for (size_t i = 0; i < extLength; i++) {
		char c = ext[i];
		// Only the path's side is folded ("PNG" becomes "png"), so list entries must be lower
		// case.
		lower[i] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
	}
	lower[extLength] = '\0';
	for (const NPfileGroup& group : kNPfileGroups) {
		for (const NPfileExt* e = group.exts; e->ext; e++) {
			if (strcmp(lower, e->ext) == 0) {
				*category = group.category;
				return e->format;
			}
		}
	}
	return 0;
}

// --- header recognition --------------------------------------------------------------
struct NPtableHeader {
	const char* start;
	const char* banner;
	int type;
};
// The first match wins, but no start here is the beginning of another, so the order decides
// nothing. The comma closing "track_id," demands a separator after the name.
static const NPtableHeader kNPtableHeaders[] = {
	{"id,record_id,table_id,title,description", "CSV Tag File Ver: 1", kNPtableTag},
	{"np_tag_id,record_id,table_id,title,description", "CSV Tag File Ver: 1", kNPtableTag},
	{"id,type,data,selected,parent", "CSV node table", kNPtableNode},
	{"id,channel_id,track_id,attribute,track_table_id", "CSV Channel Map File Ver: 1", kNPtableChMap},
	{"track_id,", "CSV Tracks File Ver: 1", kNPtableTracks},
	{"np_globals_id,", "CSV Globals File Ver: 1", kNPtableGlobals},
};

// Sets no minimum length and reports nothing: "track_id,x" is accepted here, while npGetTableType
// refuses its 10 characters as too short.
bool npIsOwnTableHeader(const char* text, int64_t length)
{
	int64_t at = 0;
	while (at < length && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r'
		|| text[at] == '\n'))
		at++;
	for (const NPtableHeader& h : kNPtableHeaders) {
		int64_t n = (int64_t)strlen(h.start);
		// The length test comes first so that memcmp never reads past the text, which needs no
		// terminator.
		if (length - at >= n && memcmp(text + at, h.start, (size_t)n) == 0) return true;
	}
	return false;
}

int npGetTableType(const char* text, int64_t length, int* format, int64_t* headerEnd,
	NPdata* data)
{
	int ignoredFormat;
	int64_t ignoredEnd;
	if (!format) format = &ignoredFormat;
	if (!headerEnd) headerEnd = &ignoredEnd;
	*format = 0;
	*headerEnd = 0;
	if (!text || length < 40) {
		npPostMsg(npData(data), "err 3459 - unknown file type", kNPmsgErr);
		return kNPtableNone;
	}
	int64_t at = 0;
	while (at < length && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r'
		|| text[at] == '\n'))
		at++;
	if (at >= length) return kNPtableNone;

	const NPtableHeader* found = nullptr;
	for (const NPtableHeader& h : kNPtableHeaders) {
		int64_t n = (int64_t)strlen(h.start);
		if (length - at >= n && memcmp(text + at, h.start, (size_t)n) == 0) {
			found = &h;
			break;
		}
	}
	// An unknown header posts no message, unlike a text that is too short; format and headerEnd
	// stay 0.
	if (!found) return kNPtableNone;

	int64_t end = npFindLineBreak(text + at, text + length) - text;
	// Offsets count from text, not from at: one line feed before a bare 28-character node header
	// gives at 1, end 29 and shown 28. Longer lines are printed up to 39 characters.
	int64_t shown = end - at < 39 ? end - at : 39;
	printf("%s\n", found->banner);
	printf("%.*s\n", (int)shown, text + at);
	*format = kNPformatCSV;
	*headerEnd = npSkipLineBreak(text + end, text + length) - text;
	return found->type;
}

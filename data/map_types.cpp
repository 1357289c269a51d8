// The value type vocabulary (names, component counts, header suffixes), the map-type
// table, and the header expansion that turns a descriptor table into column names.
#include <stdio.h>
#include <string.h>
#include "core/data.h"
#include "data/map.h"

// Translates value type codes into names and column suffixes, and map types to and from the names
// used in file names and headers. npTypeSuffixes is the centre: npTypeComponents takes its count
// from there, and npMapHeaderNames takes both count and suffixes, so the two agree on a type added
// to it. Names and suffixes returned are static and must not be freed.
const NPmapTypeName kNPtypeNames[kNPtypeNameCount] = {
	{kNPfloat, "float"},
	{kNPint, "int"},
	{kNPubyte, "ubyte"},
	{kNPbool, "bool"},
	{kNPGLboolean, "GLboolean"},
	{kNPGLubyte, "GLubyte"},
	{kNPGLint, "GLint"},
	{kNPGLfloat, "GLfloat"},
	{kNPfloatXYZA, "NPfloatXYZA"},
	{kNPfloatXYZS, "NPfloatXYZS"},
	{kNPfloatRGBA, "NPfloatRGBA"},
	{kNPfloatRGB, "NPfloatRGB"},
	{kNPintXYZ, "NPintXYZ"},
	{kNPubyteRGBA, "NPubyteRGBA"},
	{kNPboolXYZS, "NPboolXYZS"},
	{kNPboolXYZ, "NPboolXYZ"},
	{kNPfloatXY, "NPfloatXY"},
	{kNPfloatXYZ, "NPfloatXYZ"},
};

// Nine named rows and the terminator; the named count is kept beside the table pointer.
const NPmapTypeName kNPmapTypes[kNPmapTypeRowCount + 1] = {
	{kNPmapNull, "null"},
	{kNPmapGlobals, "globals"},
	{kNPmapNode, "node"},
	{kNPmapTag, "tag"},
	{kNPmapChannel, "channel"},
	{kNPmapTrack, "track"},
	{kNPmapGL, "gl"},
	{kNPmapCSV, "csv"},
	{kNPmapJSON, "json"},
	{kNPmapCount, "count"},
};

static const char* const kNPsuffixXYZ[] = {"_x", "_y", "_z"};
static const char* const kNPsuffixXYZS[] = {"_x", "_y", "_z", "_s"};
static const char* const kNPsuffixXYZA[] = {"_x", "_y", "_z", "_a"};
// The RGB types use this list as well, their count of 3 stopping before _a.
static const char* const kNPsuffixRGBA[] = {"_r", "_g", "_b", "_a"};

// A type without suffixes gives null and a count of 1. The XY types land there too, so they fill
// one plain column in a header although npTypeComponents answers 2.
const char* const* npTypeSuffixes(int dataType, int* count)
{
	switch (dataType) {
	case kNPboolXYZ: case kNPintXYZ: case kNPfloatXYZ:
		*count = 3; return kNPsuffixXYZ;
	case kNPboolXYZS: case kNPfloatXYZS:
		*count = 4; return kNPsuffixXYZS;
	case kNPfloatXYZA:
		*count = 4; return kNPsuffixXYZA;
	case kNPubyteRGB: case kNPfloatRGB:
		*count = 3; return kNPsuffixRGBA;
	case kNPubyteRGBA: case kNPfloatRGBA:
		*count = 4; return kNPsuffixRGBA;
	default:
		*count = 1; return nullptr;
	}
}

// Types the suffix lists would miscount are settled first: kNPintXY would come out as 1, and so
// would a command binding, which has no components.
int npTypeComponents(int dataType)
{
	switch (dataType) {
	case kNPcmdBinding: return 0;
	case kNPintXY: case kNPfloatXY: return 2;
	default: break;
	}
	int count = 1;
	npTypeSuffixes(dataType, &count);
	return count;
}

// Some codes have no row, kNPstring and kNPintXY among them, so the result must be tested for
// null.
const char* npTypeName(int dataType)
{
	for (int i = 0; i < kNPtypeNameCount; i++)
		if (kNPtypeNames[i].code == dataType) return kNPtypeNames[i].name;
	return nullptr;
}

// The loop stops before the terminator, so its name is not handed out as a map type.
const char* npMapTypeName(int mapType, NPdata* data)
{
	for (int i = 0; i < kNPmapTypeRowCount; i++)
		if (kNPmapTypes[i].code == mapType) return kNPmapTypes[i].name;
	npPostMsg(data, " err 4427 - unknown mapType", kNPmsgErr);
	return nullptr;
}

// Only the start of the text is compared, so a whole header line will do: np_tag_id,title gives
// kNPmapTag. A result of 0 covers both foreign text and an unknown np_ name, but only the second
// posts an error.
int npMapTypeFromName(const char* text, NPdata* data)
{
	static const NPmapTypeName kNative[] = {
		{kNPmapGlobals, "globals_id"}, {kNPmapNode, "node_id"}, {kNPmapTag, "tag_id"},
		{kNPmapCSV, "map_id"}, {kNPmapOSC, "osc_id"}, {kNPmapJSON, "json_id"},
		{kNPmapSNMP, "snmp_id"}, {kNPmapKML, "kml_id"}, {kNPmapXML, "xml_id"},
	};
	if (!text || strncmp(text, "np_", 3) != 0) return 0;
	const char* rest = text + 3;
	for (const NPmapTypeName& n : kNative)
		if (strncmp(rest, n.name, strlen(n.name)) == 0) return n.code;
	npPostMsgf(data, kNPmsgErr, "err 7822 - unknown native mapType: %.20s...", rest);
	return 0;
}

// No capacity is passed, so the caller must provide room for the expanded names and the closing
// zero. A kNPfloatXYZ called pos followed by a kNPint called id gives pos_x,pos_y,pos_z,id and
// returns 20.
int npMapHeaderNames(char* buffer, const NPmapDesc* table, int count)
{
	char* out = buffer;
	for (int i = 0; i < count; i++) {
		int parts = 1;
		const char* const* suffix = npTypeSuffixes(table[i].dataType, &parts);
		for (int p = 0; p < parts; p++) {
			if (out != buffer) *out++ = ',';
			size_t n = strlen(table[i].name);
			memcpy(out, table[i].name, n);
			out += n;
			if (suffix) {
				size_t s = strlen(suffix[p]);
				memcpy(out, suffix[p], s);
				out += s;
			}
		}
	}
	*out = '\0';
	return (int)(out - buffer);
}

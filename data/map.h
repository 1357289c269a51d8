// Descriptor tables and map items: the value type codes, the fixed row layouts that travel
// as table rows (node, camera, grid, pin, tag, channel map), the map-type names, and the
// globals and OSC map items that lead from a name or an OSC address to a live setting.
#pragma once

#include <stdint.h>

struct NPdata;

// Value type codes (kNPtype). Codes 1, 3, 33 and 47 are roles without a type-table name.
enum {
	kNPcmdBinding = 1,	// a command binding: the item's itemId is a control command code
	kNPnodeRef = 3,	// parent or child node, exchanged as the node's identifier
	kNPfloat = 27,
	kNPint = 28,
	kNPunnamed29 = 29,	// 29 and 31 name no type and no field has them; a column of either
	kNPbool = 30,	// is a whole number, as those of the codes around them are
	kNPunnamed31 = 31,
	kNPubyte = 32,
	kNPtext = 33,
	kNPboolXYZ = 34,
	kNPboolXYZS = 35,
	kNPintXY = 36,
	kNPintXYZ = 37,
	kNPfloatXY = 39,
	kNPfloatXYZ = 40,
	kNPfloatXYZA = 41,
	kNPfloatXYZS = 42,
	kNPubyteRGB = 43,
	kNPubyteRGBA = 44,
	kNPfloatRGB = 45,
	kNPfloatRGBA = 46,
	kNPstring = 47,
	kNPGLboolean = 48,
	kNPGLubyte = 49,
	kNPGLint = 50,
	kNPGLfloat = 51
};

// Map types: a separate vocabulary in the same number range. 35 to 39 double as the table
// types of the file loader.
enum {
	kNPmapNull = 0,
	kNPmapGlobals = 35,
	kNPmapNode = 36,
	kNPmapTag = 37,
	kNPmapChannel = 38,
	kNPmapTrack = 39,
	kNPmapGL = 40,
	kNPmapCSV = 41,
	kNPmapJSON = 42,
	kNPmapXML = 43,
	kNPmapKML = 44,
	kNPmapOSC = 45,
	kNPmapSNMP = 46,
	kNPmapCount = 50	// terminator row of the map-type table
};

// Table codes where SQL addresses the descriptor tables.
enum {
	kNPdescTableNode = 10,
	kNPdescTableTag = 11,
	kNPdescTableCamera = 23,
	kNPdescTableGrid = 24,
	kNPdescTablePin = 25,
	kNPdescTableChMap = 26
};

constexpr int kNPelementCmd = 4349;	// elementId of every command binding
constexpr int kNPelementItemCount = 170;	// the globals item-count row and the OSC terminator
constexpr int kNPmapNameMax = 261;	// characters compared by the element and address look-ups

struct NPmapDesc {
	int32_t elementId;
	int32_t dataType;
	const char* name;
	const char* desc;
};

struct NPmapTypeName {
	int32_t code;
	const char* name;
};

struct NPmapItem {
	void* elementPtr;	// the live value; null for the null rows
	int32_t dataType;
	int32_t elementId;
	int32_t permissions;
	char* mapPath;
	int32_t itemId;
	char* element;
	char* typeTag;
	char* bindMapType;
	char* oscAddress;	// null or empty: the item has no address
	char* oscTypeTag;
	char* name;
	char* desc;
	char* value;
	int32_t elementSize;	// bytes behind elementPtr; the capacity of a string setting
};

// Hangs off map.descTables; built once by npInitMapItems and kept to the end.
struct NPmapTables {
	const NPmapTypeName* mapTypes;
	int32_t mapTypeCount;
	NPmapItem* globals;
	int32_t globalsCount;	// rows before the item-count row: 21
	NPmapItem* osc;
	int32_t oscCount;	// 25
};

// --- fixed descriptor tables (data/map_desc_tables.cpp) ----------------------------
constexpr int kNPnodeDescCount = 52;
constexpr int kNPcameraDescCount = 17;
constexpr int kNPgridDescCount = 5;
constexpr int kNPpinDescCount = 12;
constexpr int kNPtagDescCount = 5;
constexpr int kNPchMapDescCount = 7;
constexpr int kNPtypeNameCount = 18;
constexpr int kNPmapTypeRowCount = 9;	// named rows of the map-type table, terminator excluded

extern const NPmapDesc kNPnodeDesc[kNPnodeDescCount];
extern const NPmapDesc kNPcameraDesc[kNPcameraDescCount];
extern const NPmapDesc kNPgridDesc[kNPgridDescCount];
extern const NPmapDesc kNPpinDesc[kNPpinDescCount];
extern const NPmapDesc kNPtagDesc[kNPtagDescCount];
extern const NPmapDesc kNPchMapDesc[kNPchMapDescCount];
// Table by its SQL table code (10, 11, 23 to 26); null for any other code.
const NPmapDesc* npMapDescTable(int tableCode, int* count);

// --- value types and map types (data/map_types.cpp) ----------------------------------
extern const NPmapTypeName kNPtypeNames[kNPtypeNameCount];
extern const NPmapTypeName kNPmapTypes[kNPmapTypeRowCount + 1];
// Components of a value of the type (0 for command bindings).
int npTypeComponents(int dataType);
// Column name suffixes of the header expansion; null when the type is one column.
const char* const* npTypeSuffixes(int dataType, int* count);
// Name of a value type code in the type table, or null.
const char* npTypeName(int dataType);
const char* npMapTypeName(int mapType, NPdata* data);
int npMapTypeFromName(const char* text, NPdata* data);
// Writes the header names of a descriptor table, comma separated; returns the length.
int npMapHeaderNames(char* buffer, const NPmapDesc* table, int count);

// --- map items (data/map_items.cpp) --------------------------------------------------
void npInitMapItems(NPdata* data);
// Post-init (main thread): builds the map item tables, then reads the globals file or
// writes it with the defaults.
void npInitGlobals(NPdata* data);
void npFreeMapItems(NPdata* data);
NPmapTables* npMapTables(NPdata* data);
// Heap copy of a string; a null source gives an empty string. Null on allocation failure.
char* npNewStrcpy(const char* source, NPdata* data);

// --- look-ups (data/map_lookup.cpp) --------------------------------------------------
void* npMapElementToPtr(const char* name, NPdata* data);
// The same search, giving the item: a string setting's capacity is its elementSize.
NPmapItem* npMapElementToItem(const char* name, NPdata* data);
NPmapItem* npMapAddressToItem(const char* address, NPdata* data);
// Formats the item's value into the caller's buffer; returns the length written.
int npMapValueToText(char* buffer, int capacity, const NPmapItem* item);

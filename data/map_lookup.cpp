// Look-ups over the map items: a name to the value it stands for, an OSC address to its
// item, and an item's value as the text the map files carry.
#include <stdio.h>
#include <string.h>
#include "core/data.h"
#include "data/map.h"

// A string that could not be copied at start-up is absent; it matches nothing.
static bool npMapElementIs(const NPmapItem* item, const char* name)
{
	return item->element && strncmp(item->element, name, kNPmapNameMax) == 0;
}

NPmapItem* npMapElementToItem(const char* name, NPdata* data)
{
	if (!name) {
		npPostMsg(data, " err 4426 - npMapElementToPtr str is NULL", kNPmsgErr);
		return nullptr;
	}
	NPmapTables* tables = npMapTables(data);
	if (!tables) return nullptr;
	// the null row and the item-count row are outside the search: neither may be set by name
	for (int i = 1; i < tables->globalsCount; i++)
		if (npMapElementIs(&tables->globals[i], name)) return &tables->globals[i];
	for (int i = 0; i < tables->oscCount; i++)
		if (npMapElementIs(&tables->osc[i], name)) return &tables->osc[i];
	return nullptr;
}

void* npMapElementToPtr(const char* name, NPdata* data)
{
	NPmapItem* item = npMapElementToItem(name, data);
	return item ? item->elementPtr : nullptr;
}

static bool npMapAddressIs(const NPmapItem* item, const char* address)
{
	return item->oscAddress && item->oscAddress[0]
		&& strncmp(item->oscAddress, address, kNPmapNameMax) == 0;
}

NPmapItem* npMapAddressToItem(const char* address, NPdata* data)
{
	if (!address) {
		printf("err 4430 - npMapElementToPtr str is NULL\n");
		return nullptr;
	}
	NPmapTables* tables = npMapTables(data);
	if (!tables) return nullptr;
	for (int i = 0; i < tables->globalsCount; i++)
		if (npMapAddressIs(&tables->globals[i], address)) return &tables->globals[i];
	// every received message comes through here: a line per row searched would print dozens
	// of lines a message
	for (int i = 0; i < tables->oscCount; i++)
		if (npMapAddressIs(&tables->osc[i], address)) return &tables->osc[i];
	printf("OSC Address: %s\n", address);
	return nullptr;
}

int npMapValueToText(char* buffer, int capacity, const NPmapItem* item)
{
	if (!buffer || capacity < 1) return 0;
	buffer[0] = '\0';
	if (!item) return 0;
	if (item->dataType == kNPcmdBinding) return snprintf(buffer, (size_t)capacity, "1");
	const void* p = item->elementPtr;
	if (!p) return 0;
	const int32_t* i = (const int32_t*)p;
	const float* f = (const float*)p;
	const uint8_t* b = (const uint8_t*)p;
	int n = 0;
	switch (item->dataType) {
	case kNPfloat: n = snprintf(buffer, (size_t)capacity, "%f", f[0]); break;
	case kNPint: n = snprintf(buffer, (size_t)capacity, "%d", i[0]); break;
	case kNPintXY: n = snprintf(buffer, (size_t)capacity, "%d,%d", i[0], i[1]); break;
	case kNPintXYZ: n = snprintf(buffer, (size_t)capacity, "%d,%d,%d", i[0], i[1], i[2]); break;
	case kNPfloatXY: n = snprintf(buffer, (size_t)capacity, "%f,%f", f[0], f[1]); break;
	case kNPfloatXYZ: n = snprintf(buffer, (size_t)capacity, "%f,%f,%f", f[0], f[1], f[2]); break;
	case kNPubyteRGBA:
		n = snprintf(buffer, (size_t)capacity, "%d,%d,%d,%d", b[0], b[1], b[2], b[3]);
		break;
	case kNPfloatRGBA:
		n = snprintf(buffer, (size_t)capacity, "%f,%f,%f,%f", f[0], f[1], f[2], f[3]);
		break;
	case kNPstring: n = snprintf(buffer, (size_t)capacity, "%s", (const char*)p); break;
	default: break;
	}
	if (n < 0) n = 0;
	if (n >= capacity) n = capacity - 1;
	return n;
}

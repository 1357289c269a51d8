// libFuzzer target: the map file reader over arbitrary bytes, on one scene's settings. No
// input may write past a setting or leave a string setting without its terminator, and the
// settings the program relies on stay in their ranges. The settings are put back as they
// were after each input, so every input reads onto the defaults.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>
#include "core/data.h"
#include "data/map.h"
#include "data/map_file.h"

static NPdata* sData = nullptr;
static std::vector<std::vector<char>> sDefaults;	// each globals setting's bytes, by row

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
	if (!freopen("/dev/null", "w", stdout)) return 0;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
	if (!sData) {
		sData = npInitData(0, nullptr);
		npPostInit(sData);
		sData->io.msgLimitCount = 1 << 30;
		NPmapTables* tables = npMapTables(sData);
		for (int i = 0; i < tables->globalsCount; i++) {
			const NPmapItem* item = &tables->globals[i];
			const char* at = (const char*)item->elementPtr;
			sDefaults.emplace_back(at ? at : "", at ? at + item->elementSize : "");
		}
	}
	char* text = (char*)malloc(size ? size : 1);
	if (!text) return 0;
	if (size) memcpy(text, bytes, size);
	npReadMapText(text, (int64_t)size, sData);
	free(text);
	NPgl* gl = &sData->io.gl;
	if (gl->subsample < 1 || gl->subsample > kNPsubsampleMax) abort();
	if (gl->window_size_xy[0] < 1 || gl->window_size_xy[1] < 1) abort();
	int hud = sData->io.hud.console.hud_level;
	if (hud < 0 || hud > 3) abort();
	NPmapTables* tables = npMapTables(sData);
	for (int i = 1; i < tables->globalsCount; i++) {
		const NPmapItem* item = &tables->globals[i];
		if (item->dataType == kNPstring && !memchr(item->elementPtr, '\0', (size_t)item->elementSize))
			abort();
	}
	for (int i = 0; i < tables->globalsCount && i < (int)sDefaults.size(); i++) {
		const NPmapItem* item = &tables->globals[i];
		if (item->elementPtr) memcpy(item->elementPtr, sDefaults[(size_t)i].data(), sDefaults[(size_t)i].size());
	}
	return 0;
}

// libFuzzer target: the node table chunk reader and the linking pass after it, over
// arbitrary bytes. Every input starts from a scene of its own, built as the program starts
// and freed afterwards, so whatever an input does to the scene it does alone: a crash
// reproduces from its file, and a leak shows as one.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "core/data.h"
#include "data/csv_node_table.h"
#include "scene/node_id_map.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
	// the reader's console lines would drown the fuzzer; its own report goes to stderr
	if (!freopen("/dev/null", "w", stdout)) return 0;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
	NPdata* data = npInitData(0, nullptr);
	npPostInit(data);
	data->ctrl.startup = 0;
	// an exact-size copy: any read past the chunk's end is an overflow the sanitizer sees
	char* text = (char*)malloc(size ? size : 1);
	if (!text) {
		npFreeData(data);
		return 0;
	}
	if (size) memcpy(text, bytes, size);
	npMapSortReset(data);
	npLoadMapFile(text, (int64_t)size, data);
	npMapSortLink(data);
	free(text);
	// what the next frame would do with the load: its rows for live nodes, and the nodes
	// removed off the main thread
	npMapApplyStaged(data);
	npNodeFreeRetired(data);
	npFreeData(data);
	return 0;
}

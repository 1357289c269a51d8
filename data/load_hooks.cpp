// The loader's steps that subsystems above it supply, filled in one place.
#include "data/file_load.h"
#include "data/map_file.h"
#include "scene/tag.h"
#include "core/data.h"
#include "core/window_geometry.h"

NPloadHooks gNPloadHooks = {};

static int64_t npLoadTagChunkHook(const char* text, int64_t length, NPdata* data)
{
	return npLoadTagChunk(text, length, data);
}

void npInitLoadHooks()
{
	NPloadHooks hooks = {};
	hooks.loadTagChunk = npLoadTagChunkHook;
	hooks.syncTags = npSyncTags;
	hooks.readMapFile = npReadMapFile;
	hooks.applyWindowGeometry = npApplyWindowGeometry;
	// the channel-map, image, HUD and command steps join here as their subsystems arrive
	gNPloadHooks = hooks;
}

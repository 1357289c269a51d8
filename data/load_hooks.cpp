// The loader's steps that subsystems above it supply, filled in one place.
#include "data/file_load.h"
#include "data/map_file.h"
#include "data/graph_load.h"
#include "data/plain_table.h"
#include "scene/tag.h"
#include "core/data.h"
#include "core/window_geometry.h"

NPloadHooks gNPloadHooks = {};

void npInitLoadHooks()
{
	NPloadHooks hooks = {};
	hooks.syncChMap = npChRequestSync;
	hooks.loadTagChunk = npLoadTagChunk;
	hooks.syncTags = npSyncTags;
	hooks.readMapFile = npReadMapFile;
	hooks.applyWindowGeometry = npApplyWindowGeometry;
	hooks.loadImage = npLoadImage;
	// the HUD and command steps join here as their subsystems arrive
	gNPloadHooks = hooks;
	// edge lists among the plain tables become graphs
	gNPplainEdgeLoader = npGraphLoadEdgeList;
}

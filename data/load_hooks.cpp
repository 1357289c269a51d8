// The loader's steps that subsystems above it supply, filled in one place.
#include "data/file_load.h"
#include "core/data.h"

NPloadHooks gNPloadHooks = {};

void npInitLoadHooks()
{
	NPloadHooks hooks = {};
	hooks.syncChMap = npChRequestSync;
	hooks.loadImage = npLoadImage;
	// the tag, globals, HUD and command steps join here as their subsystems arrive
	gNPloadHooks = hooks;
}

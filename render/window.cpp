// The window and frame loop arrive with the rendering code; until then the program ends
// after post-init.
#include "render/window.h"
#include "core/data.h"

void npGlutInit(NPdata* data)
{
	(void)data;
}

void npGlutMainLoop(NPdata* data)
{
	(void)data;
}

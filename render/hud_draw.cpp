// The HUD pass. The tags, console and panel drawing arrive with the HUD code; until then the
// pass only empties the text tag draw list, which the scene pass refills every frame.
#include "core/data.h"
#include "render/hud.h"

void npDrawHud(NPdata* data)
{
	data = npData(data);
	data->io.hud.tagDrawCount = 0;
}

void npConsoleLayout(NPdata* data)
{
	(void)data;
}

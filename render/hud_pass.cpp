// The HUD pass: flat overlays in window pixels over the scene, in this order: the text tags
// the scene pass listed, the Select tool's region box, the frame rate, the console box and
// the panel. In a picking frame only the tag boxes and panel items are drawn, in their
// nodes' identifier colours, so that they can be clicked. It draws in a projection of the
// window's own pixels, origin at the lower-left corner: what the HUD view scaled by the
// window height gives at the default field of view, exact to the pixel at any.
#include <stdio.h>
#include "core/data.h"
#include "render/hud.h"
#include "render/movie.h"

void npDrawFps(NPdata* data)
{
	if (data->io.gl.pickRender) return;
	NPtag* fps = &data->io.hud.fps;
	double delta = data->io.timeDelta;
	char text[kNPtagRoomMax + 1];
	snprintf(text, sizeof(text), "FPS:%6.2f", delta != 0.0 ? 1.0 / delta : 0.0);
	npSetTagTitle(fps, text);
	const int32_t* size = data->io.gl.windowSize;
	npDrawFrameBox(data, fps, (float)size[0] - 105.0f, (float)size[1] - 25.0f);
}

void npDrawHud(NPdata* data)
{
	data = npData(data);
	NPhud* hud = &data->io.hud;
	NPgl* gl = &data->io.gl;
	// a window may be reshaped to no height at all: nothing to draw, nothing to divide by
	if (gl->windowSize[0] <= 0 || gl->windowSize[1] <= 0) {
		hud->tagDrawCount = 0;
		return;
	}
	npHudBegin(data);
	if (hud->drawTags) npDrawTextTags(data);
	npMovieHudPoint(data);	// a recording without the HUD reads the frame here
	if (data->io.mouse.tool == kNPtoolSelect) npDrawRegionBox(data);
	if (hud->drawHUD) {
		const NPconsole* console = &hud->console;
		int level = npHudLevel(console);
		if (hud->drawFPS && level > 1) npDrawFps(data);
		npDrawConsole(data);
		if (hud->drawPanel && level > 1 && console->mode != kNPconsoleModeMenu)
			npDrawHudPanel(data);
	}
	npHudEnd(data);
	hud->tagDrawCount = 0;	// the scene pass lists them again next frame
}

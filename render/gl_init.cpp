// Defaults of the gl record, and the GL resources built once the window's context exists.
#include <stdio.h>
#include "core/data.h"
#include "render/draw.h"

void npInitGl(NPdata* data)
{
	NPgl* gl = &data->io.gl;
	gl->windowID = 0;
	snprintf(gl->windowTitle, sizeof(gl->windowTitle), "%s", kNPappName);
	gl->windowSize[0] = gl->windowSize[1] = 0;
	gl->window_size_xy[0] = 800;
	gl->window_size_xy[1] = 510;
	gl->position_xy[0] = gl->position_xy[1] = 40;
	gl->fullscreen = 1;
	gl->stereo = 0;
	gl->normalizeMode = 2;
	gl->shadeModel = 1;
	gl->alpha_mode = 1;
	gl->subsample = 1;
	gl->pickRender = 0;
	gl->pickID = 0;
	gl->screenGrab = 0;
	gl->listBase = 0;
	gl->reshapeCount = 0;
	gl->positionCheck = 0;
	gl->size = (int32_t)sizeof(NPgl);
}

void npInitGLResources(NPdata* data)
{
	data = npData(data);
	data->io.gl.pickRender = 0;
	npBuildGeometryLists(data);
	npLoadTextures(data);
	npInitDrawState(data);
}

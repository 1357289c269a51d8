// Defaults of the gl record, and the GL resources built once the window's context exists.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <GL/gl.h>
#include "core/data.h"
#include "render/gl_shader.h"
#include "render/draw.h"
#include "render/hud.h"
#include "render/draw_lod.h"
#include "render/draw_sprite.h"

void npInitGl(NPdata* data)
{
	NPgl* gl = &data->io.gl;
	gl->windowID = 0;
	snprintf(gl->windowTitle, sizeof(gl->windowTitle), "%s", kNPappName);
	gl->windowSize[0] = gl->windowSize[1] = 0;
	gl->window_size_xy[0] = 800;
	gl->window_size_xy[1] = 510;
	gl->position_xy[0] = gl->position_xy[1] = 40;
	gl->windowSamples = 0;
	gl->antialias = 0;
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
	gl->lineWidthRange[0] = gl->lineWidthRange[1] = 1.0f;
	gl->fenceSync = 0;
	gl->fullDetail = 0;
	gl->lodListBase = 0;
	gl->lodPoints = nullptr;
	gl->lodPointCapacity = 0;
	for (int i = 0; i < kNPlodLevelCount; i++) gl->lodCount[i] = 0;
	gl->drawSlices = nullptr;
	for (int k = 0; k < 4; k++) {
		gl->linkVertices[k] = nullptr;
		gl->linkVertexCapacity[k] = 0;
	}
	gl->spriteProgram = 0;
	for (int k = 0; k < 4; k++) gl->spriteKindProgram[k] = 0;
	gl->sprites = 1;
	gl->size = (int32_t)sizeof(NPgl);
}

// What the context can do, asked once: the line widths it draws and whether it has fences.
static void npQueryGlLimits(NPgl* gl)
{
	GLfloat range[2] = {1.0f, 1.0f};
	glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
	// a context that answers nothing usable still draws lines one pixel wide
	if (!(range[0] > 0.0f) || !(range[0] < 1e6f)) range[0] = 1.0f;
	if (!(range[1] >= range[0]) || !(range[1] < 1e6f)) range[1] = range[0];
	gl->lineWidthRange[0] = range[0];
	gl->lineWidthRange[1] = range[1];

	gl->fenceSync = npGLversionAtLeast(3, 2);
	if (!gl->fenceSync) {
		const char* extensions = (const char*)glGetString(GL_EXTENSIONS);
		gl->fenceSync = extensions && strstr(extensions, "GL_ARB_sync");
	}
}

void npInitGLResources(NPdata* data)
{
	data = npData(data);
	data->io.gl.pickRender = 0;
	npQueryGlLimits(&data->io.gl);
	npBuildGeometryLists(data);
	npBuildGlyphLists(data);
	npBuildHudFont(data);
	npBuildLodLists(data);
	npBuildSpriteProgram(data);
	npLoadTextures(data);
	npInitDrawState(data);
}

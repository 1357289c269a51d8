// The HUD block: its switches, the console record, the console's drawing settings, the
// frame-rate tag and the text tag draw list.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "core/data.h"
#include "scene/tag.h"

// Puts the HUD block into its starting state and releases its heap buffers at the end. npInitHud
// allocates the tag draw list itself, while the batch and label buffers start null; npCloseHud
// frees all three groups.
static void npInitConsoleView(NPconsoleView* view)
{
	view->position[0] = 5;
	view->position[1] = 5;
	view->width = 734;
	view->boxHeight = 0;
	view->origin[0] = view->origin[1] = 0.0f;
	view->textColor = {255, 255, 255, 180};
	view->backColor = {0, 0, 0, 64};
}

static void npInitFpsTag(NPtag* tag)
{
	memset(tag, 0, sizeof(*tag));
	tag->textColor = {255, 255, 255, 180};
	tag->boxColor = {0, 0, 0, 85};
	tag->borderColor = {255, 255, 255, 64};
	// The ten characters npDrawFps prints for a zero rate: "FPS:", then 0.00 padded to six.
	npSetTagTitle(tag, "FPS:  0.00");
}

void npInitHud(NPdata* data)
{
	NPhud* hud = &data->io.hud;
	hud->drawTags = hud->drawPanel = hud->drawFPS = hud->drawHUD = 1;
	npInitConsoleView(&hud->consoleView);
	npInitFpsTag(&hud->fps);
	// While this is 0, npDrawTextN draws each character through GLUT instead of calling display
	// lists.
	hud->glyphBase = 0;
	memset(&hud->font, 0, sizeof(hud->font));
	memset(&hud->batch, 0, sizeof(hud->batch));
	// npBuildLabelShader allocates the label buffers only where their pointers are null, so they
	// must start zeroed.
	memset(&hud->labels, 0, sizeof(hud->labels));
	hud->tagDraw = (NPnode**)calloc(kNPtagDrawMax, sizeof(NPnode*));
	if (!hud->tagDraw) {
		npPostMsgAllocFailed(data, (long long)(kNPtagDrawMax * sizeof(NPnode*)),
			"the list of text tags a frame draws", kNPallocAtSize | kNPallocNamed);
		exit(1);
	}
	hud->tagDrawCount = 0;
	hud->size = (int32_t)sizeof(NPhud);
}

void npCloseHud(NPdata* data)
{
	NPhud* hud = &data->io.hud;
	free(hud->tagDraw);
	// With the list null, npDrawTextTags returns at once and a repeated close frees nothing twice.
	hud->tagDraw = nullptr;
	free(hud->batch.vertices);
	hud->batch.vertices = nullptr;
	free(hud->labels.vertices);
	free(hud->labels.codes);
	hud->labels.vertices = nullptr;
	hud->labels.codes = nullptr;
	hud->tagDrawCount = 0;
}

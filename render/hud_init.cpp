// The HUD block: its switches, the console record and the text tag draw list.
#include <stdio.h>
#include <stdlib.h>
#include "core/data.h"
#include "scene/tag.h"

void npInitHud(NPdata* data)
{
	NPhud* hud = &data->io.hud;
	hud->drawTags = hud->drawPanel = hud->drawFPS = hud->drawHUD = 1;
	npInitConsole(data);
	hud->tagDraw = (NPnode**)calloc(kNPtagDrawMax, sizeof(NPnode*));
	if (!hud->tagDraw) {
		printf("err 1010 - malloc failed at size: %d\n", (int)(kNPtagDrawMax * sizeof(NPnode*)));
		exit(1);
	}
	hud->tagDrawCount = 0;
	hud->size = (int32_t)sizeof(NPhud);
}

void npCloseHud(NPdata* data)
{
	NPhud* hud = &data->io.hud;
	free(hud->tagDraw);
	hud->tagDraw = nullptr;
	hud->tagDrawCount = 0;
}

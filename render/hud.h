// The HUD block of the data record: visibility switches, the console and the text tag lists.
#pragma once

#include <stdint.h>
#include "console/console.h"

struct NPnode;
struct NPdata;

struct NPhud {
	uint8_t drawTags;	// the four switches are all 1 from start-up
	uint8_t drawPanel;
	uint8_t drawFPS;
	uint8_t drawHUD;
	NPconsole console;
	NPnode** tagDraw;	// text tag draw list, filled by node drawing each frame
	int32_t tagDrawCount;
	int32_t size;
};

// Record defaults while the data record is built, with the console record and the text tag
// draw list; npCloseHud frees the list at exit. Main thread.
void npInitHud(NPdata* data);
void npCloseHud(NPdata* data);
// The HUD pass, drawn with the HUD view set up; it empties the text tag draw list.
void npDrawHud(NPdata* data);
// Recomputes the console box from the window size and hud_level.
void npConsoleLayout(NPdata* data);

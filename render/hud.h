// The HUD block of the data record: visibility switches, the console and the text tag lists,
// and what the HUD pass draws over the scene (render/hud_*.cpp).
#pragma once

#include <stdint.h>
#include "console/console.h"
#include "scene/node.h"
#include "scene/tag.h"

struct NPdata;

// The GLUT 9 x 15 bitmap font: a character cell, a console line and a label box.
constexpr int kNPhudCharWidth = 9;
constexpr int kNPhudLineHeight = 15;
constexpr int kNPhudItemHeight = 21;	// panel items are drawn this far apart
constexpr int kNPhudPanelFirst = 5;	// HUD items 5 .. 25 form the panel
constexpr int kNPhudLevelMax = 3;
// One display list per character code: a label is one glCallLists.
constexpr int kNPhudGlyphCount = 256;

// Where and how the console box is drawn. Its lines and input state are the console
// record's; these settings belong to the drawing.
struct NPconsoleView {
	int32_t position[2];	// offset of the box from the window's lower-left corner
	int32_t width;
	int32_t boxHeight;	// set by the layout from hud_level
	float origin[2];	// the box corner relative to the window centre, set by the layout
	NPubyteRGBA textColor;
	NPubyteRGBA backColor;
};

struct NPhud {
	uint8_t drawTags;	// the four switches are all 1 from start-up
	uint8_t drawPanel;
	uint8_t drawFPS;
	uint8_t drawHUD;
	NPconsole console;
	NPconsoleView consoleView;
	NPtag fps;	// the frame-rate line
	uint32_t glyphBase;	// first of the glyph display lists; 0 = none, characters one by one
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

// hud_level as the drawing uses it: whatever a file or a command stored, 0 .. 3.
inline int npHudLevel(const NPconsole* console)
{
	int level = console->hud_level;
	return level < 0 ? 0 : level > kNPhudLevelMax ? kNPhudLevelMax : level;
}

// --- text (render/hud_text.cpp) -----------------------------------------------------------
// Compiles the glyph lists in the current context (npInitGLResources); 0 when none could be
// reserved, and text is then drawn a character at a time.
uint32_t npBuildGlyphLists(NPdata* data);
// Draws `text` with the 9 x 15 bitmap font from the current raster position.
void npDrawText(const char* text);
// The first `length` characters of `text`.
void npDrawTextN(NPdata* data, const char* text, int length);

// --- boxes and the pass's parts -------------------------------------------------------------
// One node's text tag box at the current origin (render/hud_tags.cpp).
void npDrawTagBox(NPnode* node, NPdata* data);
// A box filled in the tag's box colour, outlined in its border colour, with its title: the
// frame-rate line.
void npDrawFrameBox(NPdata* data, const NPtag* tag, float x, float y);
// The text of a tag that is shown: a link title's shown part, else the whole title.
const char* npTagShownText(const NPtag* tag, int* length);
// The text tag draw list (render/hud_tags.cpp).
void npDrawTextTags(NPdata* data);
// The Select tool's region box (render/hud_region.cpp).
void npDrawRegionBox(NPdata* data);
// The frame-rate box at the top right (render/hud_pass.cpp).
void npDrawFps(NPdata* data);
// The console box with its message lines and the input cursor (render/hud_console.cpp).
void npDrawConsole(NPdata* data);
// Lines of the console shown at hud_level `level` and console mode `mode`.
int npConsoleShownLines(int level, int mode);
// Brings the panel items' texts and colours up to date (render/hud_panel.cpp); the panel
// draw does it first, tests call it alone.
void npUpdateHudPanel(NPdata* data);
void npDrawHudPanel(NPdata* data);

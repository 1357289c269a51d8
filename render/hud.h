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
constexpr int kNPhudGlyphCount = 256;
// Quads the HUD hands to OpenGL in one draw; a frame of 16,383 labels takes a few dozen.
constexpr int kNPhudBatchQuads = 16384;
// The font texture's name lies beyond every texture number (numbers are names too).
constexpr uint32_t kNPhudFontTexture = 0x7ffffff0u;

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

// The bitmap font copied into one texture, 16 x 16 cells: every character of every label
// is a textured quad, and a frame's labels are a few vertex-array draws. Each glyph lands
// on exactly the pixels the bitmap would.
struct NPhudFont {
	uint32_t texture;	// 0: no font texture, text is drawn through the glyph lists
	int32_t cellWidth, cellHeight;
	int32_t originX, originY;	// where in its cell a glyph's raster point lies
	int32_t boxX0, boxY0, boxX1, boxY1;	// every glyph's pixels, from its raster point
	float advance[kNPhudGlyphCount];
	uint8_t empty[kNPhudGlyphCount];	// no pixels (a blank): no quad
};

struct NPhudVertex {
	float x, y, s, t;
	NPubyteRGBA color;
};

// Quads waiting to be drawn, in window pixels from the lower-left corner, in the order they
// were added; `x`, `y` is the current origin of npDrawTagBox.
struct NPhudBatch {
	NPhudVertex* vertices;
	int32_t count;	// vertices
	float x, y;
	bool pick;	// identifier colours: no texture
};

// Text tags drawn by a shader, one quad a label: box, outline and text are worked out per
// pixel from the font texture and a texture of the labels' characters, a row a label. On
// the software rasteriser a quad per character costs more than its pixels; this costs the
// box's pixels.
constexpr int kNPhudLabelBatch = 4096;	// labels a draw
constexpr int kNPhudLabelRow = 512;	// characters a row holds: every title fits
constexpr uint32_t kNPhudStringsTexture = kNPhudFontTexture + 1;

struct NPhudLabelVertex {
	float x, y;	// window pixels
	float row, length, width, height;
	float boxX, boxY, rasterX, rasterY;	// the box's corner; the text's first raster point, floored
	NPubyteRGBA box, line, text;
};

struct NPhudLabels {
	uint32_t program;	// 0: labels are quads of the batch
	int32_t attribute[7];
	NPhudLabelVertex* vertices;
	uint8_t* codes;	// kNPhudLabelBatch rows of kNPhudLabelRow
	int32_t count;	// labels waiting
	int32_t longest;	// characters of the longest label waiting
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
	NPhudFont font;
	NPhudBatch batch;
	NPhudLabels labels;
	NPnode** tagDraw;	// text tag draw list, filled by node drawing each frame
	int32_t tagDrawCount;
	int32_t size;
};

// Record defaults while the data record is built, with the console record and the text tag
// draw list; npCloseHud frees the list at exit. Main thread.
void npInitHud(NPdata* data);
void npCloseHud(NPdata* data);
// The HUD pass, after the scene passes; it draws in window pixels whatever view is set up,
// and empties the text tag draw list.
void npDrawHud(NPdata* data);
// Recomputes the console box from the window size and hud_level.
void npConsoleLayout(NPdata* data);

// hud_level as the drawing uses it: whatever a file or a command stored, 0 .. 3.
inline int npHudLevel(const NPconsole* console)
{
	int level = console->hud_level;
	return level < 0 ? 0 : level > kNPhudLevelMax ? kNPhudLevelMax : level;
}

// --- text (render/hud_text.cpp, render/hud_font.cpp) ----------------------------------------
// Compiles the glyph lists in the current context (npInitGLResources); 0 when none could be
// reserved, and text is then drawn a character at a time.
uint32_t npBuildGlyphLists(NPdata* data);
// Copies the font into its texture (npInitGLResources); false without framebuffer objects to
// draw it in, and the HUD then draws text at raster positions through the glyph lists.
bool npBuildHudFont(NPdata* data);
// The context draws into framebuffer objects (GL 3, or the extension).
bool npGlHasFramebuffers();
// Draws `text` with the 9 x 15 bitmap font from the current raster position.
void npDrawText(const char* text);
// The first `length` characters of `text`.
void npDrawTextN(NPdata* data, const char* text, int length);

// --- labels by shader (render/hud_labels.cpp) -----------------------------------------------
// Compiles the label shader once the font texture exists; false without one, and labels are
// drawn as quads.
bool npBuildLabelShader(NPdata* data);
// Adds one label (box at x, y; its text at the raster point x + 5, y + 6); false when the
// shader is not there to draw it.
bool npHudLabel(NPdata* data, float x, float y, const NPtag* tag, const char* text, int length,
	NPubyteRGBA line, NPubyteRGBA textColor);
// Draws the labels waiting.
void npHudLabelFlush(NPdata* data);

// --- the batch (render/hud_batch.cpp) -------------------------------------------------------
// Sets up window pixels for the HUD and starts an empty batch; npHudEnd draws what is left
// and puts the matrices back.
void npHudBegin(NPdata* data);
void npHudEnd(NPdata* data);
// Draws what the batch and the labels hold; before any change of OpenGL state they do not
// know. npHudQuadFlush draws only the batch's quads.
void npHudFlush(NPdata* data);
void npHudQuadFlush(NPdata* data);
void npHudQuad(NPdata* data, float x0, float y0, float x1, float y1, NPubyteRGBA color);
// The outline of a label box, one pixel wide, inside the box (x, y, w, h).
void npHudOutline(NPdata* data, float x, float y, float w, float h, NPubyteRGBA color);
// Text from raster point (x, y), as the bitmap font would draw it there.
void npHudText(NPdata* data, float x, float y, const char* text, int length, NPubyteRGBA color);

// --- boxes and the pass's parts -------------------------------------------------------------
// One node's text tag box at the batch's current origin (render/hud_tags.cpp).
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

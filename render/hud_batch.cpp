// The HUD's drawing: quads in window pixels gathered in order into one vertex array, boxes
// and glyphs alike (a box takes the font texture's solid cell), and drawn a batch at a time.
// The order of the quads is the order of drawing, so later boxes cover earlier text exactly
// as separate draws would.
#include <math.h>
#include <stdlib.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include "core/data.h"
#include "render/hud.h"

void npHudBegin(NPdata* data)
{
	NPhud* hud = &data->io.hud;
	NPhudBatch* batch = &hud->batch;
	if (!batch->vertices) {
		size_t bytes = (size_t)kNPhudBatchQuads * 4 * sizeof(NPhudVertex);
		batch->vertices = (NPhudVertex*)malloc(bytes);
		if (!batch->vertices) npPostMsgAllocFailed(data, (long long)bytes);
	}
	batch->count = 0;
	batch->x = batch->y = 0.0f;
	batch->pick = data->io.gl.pickRender != 0;

	// one unit one pixel, from the lower-left corner, whatever the camera's field of view
	const int32_t* size = data->io.gl.windowSize;
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadIdentity();
	glOrtho(0.0, (double)size[0], 0.0, (double)size[1], -1.0, 1.0);
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();

	glDisable(GL_DEPTH_TEST);
	glDisable(GL_LIGHTING);
	glDisable(GL_TEXTURE_2D);
	glDisable(GL_TEXTURE_GEN_S);	// the scene leaves generation on; glyphs bring their own
	glDisable(GL_TEXTURE_GEN_T);
	glDisable(GL_CULL_FACE);	// boxes dragged left or down are wound the other way
	// a glyph's cell outside its pixels leaves no fragment, as a bitmap does
	glEnable(GL_ALPHA_TEST);
	glAlphaFunc(GL_GREATER, 0.0f);
	if (!batch->pick) {
		glEnable(GL_BLEND);
		glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	}
}

void npHudQuadFlush(NPdata* data)
{
	NPhud* hud = &data->io.hud;
	NPhudBatch* batch = &hud->batch;
	if (batch->count == 0) return;
	bool textured = hud->font.texture && !batch->pick;
	if (textured) {
		glEnable(GL_TEXTURE_2D);
		glBindTexture(GL_TEXTURE_2D, hud->font.texture);
		glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
		glEnableClientState(GL_TEXTURE_COORD_ARRAY);
		glTexCoordPointer(2, GL_FLOAT, sizeof(NPhudVertex), &batch->vertices[0].s);
	}
	glEnableClientState(GL_VERTEX_ARRAY);
	glEnableClientState(GL_COLOR_ARRAY);
	glVertexPointer(2, GL_FLOAT, sizeof(NPhudVertex), &batch->vertices[0].x);
	glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(NPhudVertex), &batch->vertices[0].color);
	glDrawArrays(GL_QUADS, 0, batch->count);
	glDisableClientState(GL_COLOR_ARRAY);
	glDisableClientState(GL_VERTEX_ARRAY);
	if (textured) {
		glDisableClientState(GL_TEXTURE_COORD_ARRAY);
		glBindTexture(GL_TEXTURE_2D, 0);
		glDisable(GL_TEXTURE_2D);
	}
	batch->count = 0;
}

void npHudFlush(NPdata* data)
{
	// one of the two holds nothing: whatever was added last is drawn last
	npHudLabelFlush(data);
	npHudQuadFlush(data);
}

void npHudEnd(NPdata* data)
{
	npHudFlush(data);
	glDisable(GL_ALPHA_TEST);
	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();
}

// Room for one more quad, flushing a full batch first; null without a batch at all.
static NPhudVertex* npHudNext(NPdata* data)
{
	NPhudBatch* batch = &data->io.hud.batch;
	if (!batch->vertices) return nullptr;
	if (data->io.hud.labels.count) npHudLabelFlush(data);	// labels added before come first
	if (batch->count + 4 > kNPhudBatchQuads * 4) npHudQuadFlush(data);
	NPhudVertex* v = &batch->vertices[batch->count];
	batch->count += 4;
	return v;
}

static void npHudPut(NPhudVertex* v, float x0, float y0, float x1, float y1, float s0, float t0,
	float s1, float t1, NPubyteRGBA color)
{
	v[0] = {x0, y0, s0, t0, color};
	v[1] = {x1, y0, s1, t0, color};
	v[2] = {x1, y1, s1, t1, color};
	v[3] = {x0, y1, s0, t1, color};
}

void npHudQuad(NPdata* data, float x0, float y0, float x1, float y1, NPubyteRGBA color)
{
	NPhudVertex* v = npHudNext(data);
	if (!v) return;
	const float middle = 1.0f / 32.0f;	// of the solid cell 0, the first of 16 x 16
	npHudPut(v, x0, y0, x1, y1, middle, middle, middle, middle, color);
}

void npHudOutline(NPdata* data, float x, float y, float w, float h, NPubyteRGBA color)
{
	// the pixels a line loop through (x + 1, y + 2) and (x + w - 2, y + h - 1) lights:
	// bottom and top rows, then the columns between them
	npHudQuad(data, x + 1.0f, y + 2.0f, x + w - 1.0f, y + 3.0f, color);
	npHudQuad(data, x + 1.0f, y + h - 1.0f, x + w - 1.0f, y + h, color);
	npHudQuad(data, x + 1.0f, y + 3.0f, x + 2.0f, y + h - 1.0f, color);
	npHudQuad(data, x + w - 2.0f, y + 3.0f, x + w - 1.0f, y + h - 1.0f, color);
}

void npHudText(NPdata* data, float x, float y, const char* text, int length, NPubyteRGBA color)
{
	NPhud* hud = &data->io.hud;
	if (hud->batch.pick || !text || length <= 0) return;
	const NPhudFont* font = &hud->font;
	if (!font->texture) {
		// bitmaps at the raster position: what is batched before them goes first
		npHudFlush(data);
		glColor4ub(color.r, color.g, color.b, color.a);
		glWindowPos2f(x, y);
		npDrawTextN(data, text, length);
		return;
	}
	const float sw = 1.0f / (16.0f * (float)font->cellWidth);
	const float th = 1.0f / (16.0f * (float)font->cellHeight);
	// a bitmap's lower-left pixel is the floor of its raster point, less its origin
	float gy = floorf(y);
	float rx = x;
	for (int i = 0; i < length; i++) {
		unsigned c = (unsigned char)text[i];
		if (!c) break;
		if (!font->empty[c]) {
			NPhudVertex* v = npHudNext(data);
			if (!v) return;
			float gx = floorf(rx);
			float cx = (float)((int)(c % 16) * font->cellWidth + font->originX);
			float cy = (float)((int)(c / 16) * font->cellHeight + font->originY);
			npHudPut(v, gx + (float)font->boxX0, gy + (float)font->boxY0, gx + (float)font->boxX1,
				gy + (float)font->boxY1, (cx + (float)font->boxX0) * sw, (cy + (float)font->boxY0) * th,
				(cx + (float)font->boxX1) * sw, (cy + (float)font->boxY1) * th, color);
		}
		rx += font->advance[c];
	}
}

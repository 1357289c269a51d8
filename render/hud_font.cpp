// The HUD font as a texture: every character of the GLUT 9 x 15 bitmap font drawn once into
// a framebuffer of its own at start-up and kept as a 16 x 16 grid of cells. A bitmap drawn
// per character costs a GL call each (a frame of labels holds hundreds of thousands), and
// bitmaps in display lists are slower still under Mesa; quads textured from these cells
// put the same pixels in the same places in a few draws a frame.
#define GL_GLEXT_PROTOTYPES 1
#include <stdlib.h>
#include <string.h>
#include <GL/freeglut.h>
#include <GL/glext.h>
#include "core/data.h"
#include "render/hud.h"

static const int kNPfontCellWidth = 16;
static const int kNPfontCellHeight = 32;
static const int kNPfontOriginX = 4;	// room for a glyph left of and below its raster point
static const int kNPfontOriginY = 10;

bool npGlHasFramebuffers()
{
	const char* version = (const char*)glGetString(GL_VERSION);
	if (version && atoi(version) >= 3) return true;
	const char* extensions = (const char*)glGetString(GL_EXTENSIONS);
	return extensions && strstr(extensions, "GL_ARB_framebuffer_object");
}

// Draws the 255 glyphs white on black into a framebuffer and reads them back as one byte
// a pixel; false when no framebuffer could be had.
static bool npDrawGlyphCells(uint8_t* pixels, int width, int height, float advance[])
{
	while (glGetError() != GL_NO_ERROR) {}
	// what the window's drawing expects back; the scene and HUD passes set the rest
	GLint viewport[4], drawBuffer = GL_BACK, readBuffer = GL_BACK;
	GLfloat clear[4];
	glGetIntegerv(GL_VIEWPORT, viewport);
	glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
	glGetIntegerv(GL_READ_BUFFER, &readBuffer);
	glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
	GLuint framebuffer = 0, color = 0;
	glGenFramebuffers(1, &framebuffer);
	glGenRenderbuffers(1, &color);
	glBindRenderbuffer(GL_RENDERBUFFER, color);
	glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
	glBindRenderbuffer(GL_RENDERBUFFER, 0);
	glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
	bool ready = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
	if (ready) {
		glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
		glDrawBuffer(GL_COLOR_ATTACHMENT0);
		glReadBuffer(GL_COLOR_ATTACHMENT0);
		glViewport(0, 0, width, height);
		glDisable(GL_DEPTH_TEST);
		glDisable(GL_BLEND);
		glDisable(GL_LIGHTING);
		glDisable(GL_TEXTURE_2D);
		glDisable(GL_ALPHA_TEST);
		glDisable(GL_COLOR_LOGIC_OP);
		glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
		glClear(GL_COLOR_BUFFER_BIT);
		glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
		for (int c = 1; c < kNPhudGlyphCount; c++) {
			int x = (c % 16) * kNPfontCellWidth + kNPfontOriginX;
			int y = (c / 16) * kNPfontCellHeight + kNPfontOriginY;
			// window coordinates as they are: no transform to round them
			glWindowPos2i(x, y);
			glutBitmapCharacter(GLUT_BITMAP_9_BY_15, c);
			advance[c] = (float)glutBitmapWidth(GLUT_BITMAP_9_BY_15, c);
		}
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		glReadPixels(0, 0, width, height, GL_RED, GL_UNSIGNED_BYTE, pixels);
		glPopClientAttrib();
		glBindFramebuffer(GL_FRAMEBUFFER, 0);
		glDrawBuffer((GLenum)drawBuffer);
		glReadBuffer((GLenum)readBuffer);
		glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
		glClearColor(clear[0], clear[1], clear[2], clear[3]);
	} else {
		glBindFramebuffer(GL_FRAMEBUFFER, 0);
	}
	glDeleteRenderbuffers(1, &color);
	glDeleteFramebuffers(1, &framebuffer);
	return ready && glGetError() == GL_NO_ERROR;
}

// The box that holds every glyph's pixels, from the raster point; false when a glyph
// touches the edge of its cell (a font larger than the cells).
static bool npGlyphBounds(NPhudFont* font, uint8_t* pixels, int width)
{
	int x0 = 1 << 20, y0 = 1 << 20, x1 = -(1 << 20), y1 = -(1 << 20);
	bool edge = false;
	for (int c = 0; c < kNPhudGlyphCount; c++) {
		int cellX = (c % 16) * kNPfontCellWidth, cellY = (c / 16) * kNPfontCellHeight;
		font->empty[c] = 1;
		for (int y = 0; y < kNPfontCellHeight; y++)
			for (int x = 0; x < kNPfontCellWidth; x++) {
				uint8_t* p = &pixels[(size_t)(cellY + y) * width + cellX + x];
				*p = *p > 127 ? 255 : 0;
				if (!*p) continue;
				font->empty[c] = 0;
				if (x == 0 || y == 0 || x == kNPfontCellWidth - 1 || y == kNPfontCellHeight - 1)
					edge = true;
				int rx = x - kNPfontOriginX, ry = y - kNPfontOriginY;
				x0 = rx < x0 ? rx : x0;
				y0 = ry < y0 ? ry : y0;
				x1 = rx + 1 > x1 ? rx + 1 : x1;
				y1 = ry + 1 > y1 ? ry + 1 : y1;
			}
	}
	if (edge || x1 <= x0) return false;
	font->boxX0 = x0;
	font->boxY0 = y0;
	font->boxX1 = x1;
	font->boxY1 = y1;
	return true;
}

bool npBuildHudFont(NPdata* data)
{
	data = npData(data);
	NPhudFont* font = &data->io.hud.font;
	memset(font, 0, sizeof(*font));
	if (!npGlHasFramebuffers()) return false;
	const int width = 16 * kNPfontCellWidth, height = 16 * kNPfontCellHeight;
	uint8_t* pixels = (uint8_t*)calloc((size_t)width * height, 1);
	if (!pixels) {
		npPostMsgAllocFailed(data, (long long)width * height);
		return false;
	}
	bool ready = npDrawGlyphCells(pixels, width, height, font->advance)
		&& npGlyphBounds(font, pixels, width);
	if (ready) {
		// cell 0 (no character is 0) filled: the texel that boxes are drawn with
		for (int y = 0; y < kNPfontCellHeight; y++)
			memset(&pixels[(size_t)y * width], 255, kNPfontCellWidth);
		font->empty[0] = 1;
		glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
		glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
		glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
		glBindTexture(GL_TEXTURE_2D, kNPhudFontTexture);
		glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, pixels);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
		glBindTexture(GL_TEXTURE_2D, 0);
		glPopClientAttrib();
		ready = glGetError() == GL_NO_ERROR;
	}
	free(pixels);
	if (!ready) {
		memset(font, 0, sizeof(*font));
		npPostMsg(data, "warn 4904 - HUD font texture not made, text drawn as bitmaps", kNPmsgWarn);
		return false;
	}
	font->texture = kNPhudFontTexture;
	font->cellWidth = kNPfontCellWidth;
	font->cellHeight = kNPfontCellHeight;
	font->originX = kNPfontOriginX;
	font->originY = kNPfontOriginY;
	npBuildLabelShader(data);
	return true;
}

// HUD text as bitmaps: the GLUT 9 x 15 bitmap font compiled into one display list per
// character code, so that a label of any length is one glCallLists instead of a GL call per
// character. The HUD draws this way where the GL cannot hold the font as a texture.
#include <string.h>
#include <GL/freeglut.h>
#include "core/data.h"
#include "render/hud.h"

uint32_t npBuildGlyphLists(NPdata* data)
{
	data = npData(data);
	NPhud* hud = &data->io.hud;
	GLuint base = glGenLists(kNPhudGlyphCount);
	if (!base) {
		npPostMsg(data, "err 4902 - glGenLists() failed for the HUD font", kNPmsgErr);
		hud->glyphBase = 0;
		return 0;
	}
	// the font's pixels are copied into each list as it is compiled
	for (int c = 0; c < kNPhudGlyphCount; c++) {
		glNewList(base + (GLuint)c, GL_COMPILE);
		if (c > 0) glutBitmapCharacter(GLUT_BITMAP_9_BY_15, c);
		glEndList();
	}
	hud->glyphBase = base;
	return base;
}

void npDrawTextN(NPdata* data, const char* text, int length)
{
	if (!text || length <= 0) return;
	length = (int)strnlen(text, (size_t)length);
	uint32_t base = data ? data->io.hud.glyphBase : 0;
	if (base) {
		glListBase(base);
		glCallLists(length, GL_UNSIGNED_BYTE, text);
		return;
	}
	for (int i = 0; i < length; i++)
		glutBitmapCharacter(GLUT_BITMAP_9_BY_15, (unsigned char)text[i]);
}

void npDrawText(const char* text)
{
	if (!text) return;
	npDrawTextN(gData, text, (int)strlen(text));
}

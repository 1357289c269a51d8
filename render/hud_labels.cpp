// Text tags by shader: one quad a label. Each pixel of the quad finds out whether it lies on
// the outline and which character cell it lies in, reads that character from the labels'
// texture and its glyph from the font texture, and puts box, outline and text over one
// another as three draws would. The glyphs land on the pixels the bitmaps would.
#define GL_GLEXT_PROTOTYPES 1
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include "core/data.h"
#include "render/gl_shader.h"
#include "render/hud.h"

// Draws text tags in batches, with box, outline and text worked out pixel by pixel in a fragment
// shader. npBuildLabelShader must run after the font texture is made; it prepares the arrays, the
// texture of character codes and the program. npHudLabel then stores one row of codes and four
// vertices a label, and npHudLabelFlush uploads the rows and draws them all. A zero program means
// this path is unavailable, and npHudLabel then returns false without adding anything. Labels and
// plain quads flush each other, which keeps the order of drawing.
enum {
	kNPlabelPosition, kNPlabelLabel, kNPlabelOrigin, kNPlabelBox, kNPlabelLine, kNPlabelText,
	kNPlabelAttributes
};
// In the order of the enum, because each index is also the location its name is bound to.
static const char* const kNPlabelAttributeNames[kNPlabelAttributes] = {
	"position", "label", "origin", "boxColor", "lineColor", "textColor"};

// All but position is the same at the four corners and passed flat, so row and length reach each
// pixel without interpolation. The matrix is the one npHudBegin sets up, one unit a pixel.
static const char* kNPlabelVertexShader =
	"#version 130\n"
	"in vec2 position;\n"
	"in vec4 label;\n"	// row, length, width, height
	"in vec4 origin;\n"	// box corner, text raster point
	"in vec4 boxColor;\n"
	"in vec4 lineColor;\n"
	"in vec4 textColor;\n"
	"flat out vec4 vLabel;\n"
	"flat out vec4 vOrigin;\n"
	"flat out vec4 vBox;\n"
	"flat out vec4 vLine;\n"
	"flat out vec4 vText;\n"
	"void main() {\n"
	"  gl_Position = gl_ModelViewProjectionMatrix * vec4(position, 0.0, 1.0);\n"
	"  vLabel = label; vOrigin = origin;\n"
	"  vBox = boxColor; vLine = lineColor; vText = textColor;\n"
	"}\n";

// Colours are put together premultiplied and blended with (1, 1 - alpha): the same sum as
// box, outline and text blended one after the other.
static const char* kNPlabelFragmentShader =
	"#version 130\n"
	"uniform sampler2D font;\n"
	"uniform sampler2D strings;\n"
	"uniform ivec4 cell;\n"	// cell width and height, raster point in the cell
	"uniform ivec4 glyph;\n"	// the pixels of every glyph, from its raster point
	"uniform int advance;\n"
	"uniform float perAdvance;\n"
	"flat in vec4 vLabel;\n"
	"flat in vec4 vOrigin;\n"
	"flat in vec4 vBox;\n"
	"flat in vec4 vLine;\n"
	"flat in vec4 vText;\n"
	"vec4 over(vec4 top, vec4 under) { return vec4(top.rgb * top.a, top.a) + (1.0 - top.a) * under; }\n"
	"void main() {\n"
	"  vec2 p = gl_FragCoord.xy - vOrigin.xy;\n"
	"  float w = vLabel.z, h = vLabel.w;\n"
	"  vec4 color = vec4(vBox.rgb * vBox.a, vBox.a);\n"
	"  bool rows = (p.y >= 2.0 && p.y < 3.0) || (p.y >= h - 1.0 && p.y < h);\n"
	"  bool columns = (p.x >= 1.0 && p.x < 2.0) || (p.x >= w - 2.0 && p.x < w - 1.0);\n"
	"  if ((rows && p.x >= 1.0 && p.x < w - 1.0) || (columns && p.y >= 3.0 && p.y < h - 1.0))\n"
	"    color = over(vLine, color);\n"
	"  ivec2 t = ivec2(gl_FragCoord.xy) - ivec2(vOrigin.zw);\n"
	"  if (t.x >= 0 && t.y >= glyph.y && t.y < glyph.w) {\n"
	"    int k = int((float(t.x) + 0.5) * perAdvance);\n"
	"    int gx = t.x - k * advance;\n"
	"    if (k < int(vLabel.y) && gx >= glyph.x && gx < glyph.z) {\n"
	"      int code = int(texelFetch(strings, ivec2(k, int(vLabel.x)), 0).a * 255.0 + 0.5);\n"
	"      ivec2 at = ivec2((code & 15) * cell.x + cell.z + gx, (code >> 4) * cell.y + cell.w + t.y);\n"
	"      if (texelFetch(font, at, 0).a > 0.5) color = over(vText, color);\n"
	"    }\n"
	"  }\n"
	"  gl_FragColor = color;\n"
	"}\n";

// Every glyph within its advance and every advance the same: a pixel's character is then
// its distance from the raster point over the advance.
static bool npFixedWidthFont(const NPhudFont* font)
{
	// The shader tests a single character for each pixel, so ink reaching into a neighbour's
	// advance would be cut off. Character 1 is the reference, as code 0 has no glyph and its
	// advance stays 0.
	if (font->boxX0 < 0 || (float)font->boxX1 > font->advance[1]) return false;
	for (int c = 2; c < kNPhudGlyphCount; c++)
		if (font->advance[c] != font->advance[1]) return false;
	return font->advance[1] > 0.0f;
}

static bool npLabelProgram(NPhudLabels* labels, const NPhudFont* font)
{
	const char* version = (const char*)glGetString(GL_VERSION);
	if (!version || atoi(version) < 3) return false;	// GLSL 1.30: flat inputs, texelFetch
	while (glGetError() != GL_NO_ERROR) {}
	GLuint vertex = npGLshader(GL_VERTEX_SHADER, nullptr, kNPlabelVertexShader);
	GLuint fragment = npGLshader(GL_FRAGMENT_SHADER, nullptr, kNPlabelFragmentShader);
	GLuint program = npGLprogram(vertex, fragment, kNPlabelAttributeNames, kNPlabelAttributes);
	if (vertex) glDeleteShader(vertex);
	if (fragment) glDeleteShader(fragment);
	if (!program) return false;
	// the position at 0: a draw takes its vertices from attribute 0
	for (int i = 0; i < kNPlabelAttributes; i++) labels->attribute[i] = i;

	glUseProgram(program);
	glUniform1i(glGetUniformLocation(program, "font"), 0);
	glUniform1i(glGetUniformLocation(program, "strings"), 1);
	glUniform4i(glGetUniformLocation(program, "cell"), font->cellWidth, font->cellHeight,
		font->originX, font->originY);
	glUniform4i(glGetUniformLocation(program, "glyph"), font->boxX0, font->boxY0, font->boxX1,
		font->boxY1);
	glUniform1i(glGetUniformLocation(program, "advance"), (int)font->advance[1]);
	glUniform1f(glGetUniformLocation(program, "perAdvance"), 1.0f / font->advance[1]);
	glUseProgram(0);
	labels->program = program;
	return glGetError() == GL_NO_ERROR;
}

// Leaves program at 0 whenever it returns false. Arrays from an earlier call are kept and used
// again.
bool npBuildLabelShader(NPdata* data)
{
	data = npData(data);
	NPhud* hud = &data->io.hud;
	NPhudLabels* labels = &hud->labels;
	labels->program = 0;
	labels->count = labels->longest = 0;
	if (!hud->font.texture || !npFixedWidthFont(&hud->font)) return false;
	size_t vertexBytes = (size_t)kNPhudLabelBatch * 4 * sizeof(NPhudLabelVertex);
	if (!labels->vertices) labels->vertices = (NPhudLabelVertex*)malloc(vertexBytes);
	if (!labels->codes) labels->codes = (uint8_t*)calloc((size_t)kNPhudLabelBatch, kNPhudLabelRow);
	if (!labels->vertices || !labels->codes) {
		npPostMsgAllocFailed(data, (long long)(vertexBytes + (size_t)kNPhudLabelBatch * kNPhudLabelRow));
		return false;
	}
	glBindTexture(GL_TEXTURE_2D, kNPhudStringsTexture);
	// One row a label and one byte a character; the null pointer only reserves the storage.
	glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, kNPhudLabelRow, kNPhudLabelBatch, 0, GL_ALPHA,
		GL_UNSIGNED_BYTE, nullptr);
	// The default minifying filter expects mipmaps, and with level 0 alone the texture would be
	// incomplete and unreadable.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	glBindTexture(GL_TEXTURE_2D, 0);
	if (!npLabelProgram(labels, &hud->font)) {
		labels->program = 0;
		npPostMsg(data, "warn 4905 - HUD label shader not made, labels drawn as quads", kNPmsgWarn);
		return false;
	}
	return true;
}

bool npHudLabel(NPdata* data, float x, float y, const NPtag* tag, const char* text, int length,
	NPubyteRGBA line, NPubyteRGBA textColor)
{
	NPhudLabels* labels = &data->io.hud.labels;
	if (!labels->program || !data->io.hud.font.texture || data->io.hud.batch.pick) return false;
	if (data->io.hud.batch.count) npHudQuadFlush(data);	// quads added before come first
	if (labels->count == kNPhudLabelBatch) npHudLabelFlush(data);
	if (length > kNPhudLabelRow) length = kNPhudLabelRow;
	if (length < 0) length = 0;
	int row = labels->count++;
	memcpy(labels->codes + (size_t)row * kNPhudLabelRow, text, (size_t)length);
	if (length > labels->longest) labels->longest = length;
	float w = npTagBoxWidth(tag), h = kNPtagBoxHeight;
	NPhudLabelVertex v;
	v.row = (float)row;
	v.length = (float)length;
	v.width = w;
	v.height = h;
	v.boxX = x;
	v.boxY = y;
	// a bitmap's lower-left pixel is the floor of its raster point, less its origin
	v.rasterX = floorf(x + 5.0f);
	v.rasterY = floorf(y + 6.0f);
	v.box = tag->boxColor;
	v.line = line;
	v.text = textColor;
	NPhudLabelVertex* q = &labels->vertices[(size_t)row * 4];
	q[0] = v;
	q[0].x = x;
	q[0].y = y;
	q[1] = v;
	q[1].x = x + w;
	q[1].y = y;
	q[2] = v;
	q[2].x = x + w;
	q[2].y = y + h;
	q[3] = v;
	q[3].x = x;
	q[3].y = y + h;
	return true;
}

void npHudLabelFlush(NPdata* data)
{
	NPhud* hud = &data->io.hud;
	NPhudLabels* labels = &hud->labels;
	if (!labels->program || labels->count == 0) return;

	// only the columns the longest label uses
	int columns = (labels->longest + 3) & ~3;
	glActiveTexture(GL_TEXTURE1);
	glBindTexture(GL_TEXTURE_2D, kNPhudStringsTexture);
	// The count is rounded up to a multiple of four, 13 to 16 while 12 stays 12. When all labels
	// are empty it is 0 and nothing needs uploading.
	if (columns > 0) {
		glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
		glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
		// Rows lie kNPhudLabelRow bytes apart in memory though fewer columns are sent; without
		// this GL would read them as closely packed.
		glPixelStorei(GL_UNPACK_ROW_LENGTH, kNPhudLabelRow);
		glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, columns, labels->count, GL_ALPHA, GL_UNSIGNED_BYTE,
			labels->codes);
		glPopClientAttrib();
	}
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, hud->font.texture);

	glUseProgram(labels->program);
	glDisable(GL_ALPHA_TEST);
	// The shader's colour is already multiplied by its alpha. Text of alpha 0.5 over a box of 0.25
	// comes out at 0.625, leaving 0.375 of the background, just as 0.75 x 0.5 would.
	glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
	const NPhudLabelVertex* v = labels->vertices;
	const int stride = (int)sizeof(NPhudLabelVertex);
	const int* a = labels->attribute;
	glVertexAttribPointer((GLuint)a[kNPlabelPosition], 2, GL_FLOAT, GL_FALSE, stride, &v->x);
	// Four floats are read from row onwards, and four from boxX below, so each group of fields
	// must stay adjacent and in the order the vertex shader names.
	glVertexAttribPointer((GLuint)a[kNPlabelLabel], 4, GL_FLOAT, GL_FALSE, stride, &v->row);
	glVertexAttribPointer((GLuint)a[kNPlabelOrigin], 4, GL_FLOAT, GL_FALSE, stride, &v->boxX);
	glVertexAttribPointer((GLuint)a[kNPlabelBox], 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, &v->box);
	glVertexAttribPointer((GLuint)a[kNPlabelLine], 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, &v->line);
	glVertexAttribPointer((GLuint)a[kNPlabelText], 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, &v->text);
	for (int i = 0; i < kNPlabelAttributes; i++) glEnableVertexAttribArray((GLuint)a[i]);
	glDrawArrays(GL_QUADS, 0, labels->count * 4);
	// Generic array 0 left enabled would take the place of the glVertexPointer array in
	// npHudQuadFlush.
	for (int i = 0; i < kNPlabelAttributes; i++) glDisableVertexAttribArray((GLuint)a[i]);
	glUseProgram(0);
	glBindTexture(GL_TEXTURE_2D, 0);
	glActiveTexture(GL_TEXTURE1);
	glBindTexture(GL_TEXTURE_2D, 0);
	// npHudQuadFlush binds to whichever unit is active, so unit 0 has to be current again; the
	// blending and alpha test that follow go back to what npHudBegin set.
	glActiveTexture(GL_TEXTURE0);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glEnable(GL_ALPHA_TEST);
	labels->count = 0;
	labels->longest = 0;
}

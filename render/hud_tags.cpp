// Text tag boxes: the labels of the nodes the scene pass listed, and the panel items, which
// are drawn the same way. Up to 16,383 labels a frame: each is a few colour and vertex calls
// and one glCallLists for its text, placed by arithmetic rather than by the matrix stack.
#include <stdio.h>
#include <string.h>
#include <GL/gl.h>
#include "core/data.h"
#include "render/draw.h"
#include "render/hud.h"

const char* npTagShownText(const NPtag* tag, int* length)
{
	int real = (int)strnlen(tag->title, kNPtagTitleMax);
	if (strncmp(tag->title, "<a href=\"", 9) != 0) {
		*length = real;
		return tag->title;
	}
	// metrics computed for an earlier title must not point past this one
	int start = tag->linkTextStart;
	if (start < 0) start = 0;
	if (start > real) start = real;
	int n = tag->shownLength;
	if (n > real - start) n = real - start;
	*length = n < 0 ? 0 : n;
	return tag->title + start;
}

static void npBoxQuad(float x, float y, float w, float h)
{
	glBegin(GL_QUADS);
	glVertex2f(x, y);
	glVertex2f(x + w, y);
	glVertex2f(x + w, y + h);
	glVertex2f(x, y + h);
	glEnd();
}

// The outline a label box and the frame-rate box share, inset from the box's edges.
static void npBoxOutline(float x, float y, float w, float h)
{
	glBegin(GL_LINE_LOOP);
	glVertex2f(x + 1.0f, y + 2.0f);
	glVertex2f(x + w - 2.0f, y + 2.0f);
	glVertex2f(x + w - 2.0f, y + h - 1.0f);
	glVertex2f(x + 1.0f, y + h - 1.0f);
	glEnd();
}

// One tag box with its lower-left corner at (x, y) of the current frame.
static void npTagBoxAt(NPdata* data, const NPnode* node, const NPtag* tag, float x, float y,
	bool pick)
{
	float w = tag->boxWidth, h = tag->boxHeight;
	if (pick) {
		uint8_t rgb[3];
		npIdColor(node->id, rgb);
		glColor4ub(rgb[0], rgb[1], rgb[2], 255);
		npBoxQuad(x, y, w, h);
		return;
	}
	glColor4ub(tag->boxColor.r, tag->boxColor.g, tag->boxColor.b, tag->boxColor.a);
	npBoxQuad(x, y, w, h);
	const NPubyteRGBA& c = node->color;
	if (node->tag_mode == 1) {
		glColor4ub(c.r, c.g, c.b, node->type == kNPnodeHUD ? c.a : 128);
		npBoxOutline(x, y, w, h);
		glColor4ub(tag->textColor.r, tag->textColor.g, tag->textColor.b, tag->textColor.a);
	} else {
		glColor4ub(c.r, c.g, c.b, 205);
	}
	int length = 0;
	const char* text = npTagShownText(tag, &length);
	glRasterPos2f(x + 5.0f, y + 6.0f);
	npDrawTextN(data, text, length);
}

void npDrawTagBox(NPnode* node, NPdata* data)
{
	if (!node || !node->tag || node->hide) return;
	data = npData(data);
	npTagBoxAt(data, node, node->tag, 0.0f, 0.0f, data->io.gl.pickRender != 0);
}

void npDrawFrameBox(NPdata* data, const NPtag* tag, float x, float y)
{
	glColor4ub(tag->boxColor.r, tag->boxColor.g, tag->boxColor.b, tag->boxColor.a);
	npBoxQuad(x, y, tag->boxWidth, tag->boxHeight);
	glColor4ub(tag->borderColor.r, tag->borderColor.g, tag->borderColor.b, tag->borderColor.a);
	npBoxOutline(x, y, tag->boxWidth, tag->boxHeight);
	glColor4ub(tag->textColor.r, tag->textColor.g, tag->textColor.b, tag->textColor.a);
	glRasterPos2f(x + 5.0f, y + 6.0f);
	npDrawTextN(data, tag->title, tag->titleLength);
}

void npDrawTextTags(NPdata* data)
{
	NPhud* hud = &data->io.hud;
	if (!hud->tagDraw) return;
	int count = hud->tagDrawCount;
	if (count > kNPtagDrawMax) count = kNPtagDrawMax;
	bool pick = data->io.gl.pickRender != 0;
	// the list holds window positions: the lower-left corner is the origin
	float left = -0.5f * (float)data->io.gl.windowSize[0];
	float bottom = -0.5f * (float)data->io.gl.windowSize[1];
	for (int i = 0; i < count; i++) {
		const NPnode* node = hud->tagDraw[i];
		if (!node) {
			printf("err 4901 - null node in text tags list\n");
			continue;
		}
		const NPtag* tag = node->tag;
		if (!tag || node->hide) continue;
		npTagBoxAt(data, node, tag, left + node->screen.x, bottom + node->screen.y, pick);
	}
}

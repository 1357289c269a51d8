// Text tag boxes: the labels of the nodes the scene pass listed, and the panel items, which
// are drawn the same way. Up to 16,383 labels a frame: each is a few quads of the HUD's
// batch, placed by arithmetic in window pixels.
#include <stdio.h>
#include <string.h>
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

// One tag box with its lower-left corner at window pixel (x, y).
static void npTagBoxAt(NPdata* data, const NPnode* node, const NPtag* tag, float x, float y)
{
	float w = npTagBoxWidth(tag), h = kNPtagBoxHeight;
	if (data->io.hud.batch.pick) {
		uint8_t rgb[3];
		npIdColor(node->id, rgb);
		npHudQuad(data, x, y, x + w, y + h, NPubyteRGBA{rgb[0], rgb[1], rgb[2], 255});
		return;
	}
	NPubyteRGBA line = node->color;
	NPubyteRGBA text;
	if (node->tag_mode == 1) {
		if (node->type != kNPnodeHUD) line.a = 128;
		text = tag->textColor;
	} else {
		text = NPubyteRGBA{line.r, line.g, line.b, 205};
		line.a = 0;	// no outline
	}
	int length = 0;
	const char* shown = npTagShownText(tag, &length);
	if (npHudLabel(data, x, y, tag, shown, length, line, text)) return;
	npHudQuad(data, x, y, x + w, y + h, tag->boxColor);
	if (node->tag_mode == 1) npHudOutline(data, x, y, w, h, line);
	npHudText(data, x + 5.0f, y + 6.0f, shown, length, text);
}

void npDrawTagBox(NPnode* node, NPdata* data)
{
	if (!node || !node->tag || node->hide) return;
	data = npData(data);
	npTagBoxAt(data, node, node->tag, data->io.hud.batch.x, data->io.hud.batch.y);
}

void npDrawFrameBox(NPdata* data, const NPtag* tag, float x, float y)
{
	npHudQuad(data, x, y, x + npTagBoxWidth(tag), y + kNPtagBoxHeight, tag->boxColor);
	npHudOutline(data, x, y, npTagBoxWidth(tag), kNPtagBoxHeight, tag->borderColor);
	npHudText(data, x + 5.0f, y + 6.0f, tag->title, tag->titleLength, tag->textColor);
}

void npDrawTextTags(NPdata* data)
{
	NPhud* hud = &data->io.hud;
	if (!hud->tagDraw) return;
	int count = hud->tagDrawCount;
	if (count > kNPtagDrawMax) count = kNPtagDrawMax;
	for (int i = 0; i < count; i++) {
		const NPnode* node = hud->tagDraw[i];
		if (!node) {
			printf("err 4901 - null node in text tags list\n");
			continue;
		}
		const NPtag* tag = node->tag;
		if (!tag || node->hide) continue;
		// the list holds window positions, from the lower-left corner as the HUD draws
		npTagBoxAt(data, node, tag, node->screen.x, node->screen.y);
	}
}

// The Select tool's region box: the box node of the first user, shown while it is dragged.
#include <GL/gl.h>
#include "core/data.h"
#include "render/hud.h"

void npDrawRegionBox(NPdata* data)
{
	if (data->io.gl.pickRender) return;	// a pick never happens while the box is dragged
	NPuser* user = data->ctrl.userTable[0];
	const NPnode* box = user ? user->node : nullptr;
	if (!box || box->hide) return;

	// origin and signed size in window pixels; a box dragged left or down has its corners
	// the other way round, which quads in any order fill the same
	float x = box->translate.x, y = box->translate.y;
	float W = box->translate_vec.x, H = box->translate_vec.y;
	npHudFlush(data);
	glBlendFunc(GL_SRC_ALPHA, GL_DST_COLOR);
	npHudQuad(data, x, y, x + W, y + H, NPubyteRGBA{64, 32, 0, 100});
	// the outline through (1, 2), (W - 2, 2), (W - 2, H - 1), (1, H - 1) from the origin
	const NPubyteRGBA line = {255, 255, 0, 100};
	float x0 = x + 1.0f, x1 = x + W - 2.0f, y0 = y + 2.0f, y1 = y + H - 1.0f;
	float left = x0 < x1 ? x0 : x1, right = x0 < x1 ? x1 : x0;
	float bottom = y0 < y1 ? y0 : y1, top = y0 < y1 ? y1 : y0;
	npHudQuad(data, left, bottom, right + 1.0f, bottom + 1.0f, line);
	npHudQuad(data, left, top, right + 1.0f, top + 1.0f, line);
	npHudQuad(data, left, bottom + 1.0f, left + 1.0f, top, line);
	npHudQuad(data, right, bottom + 1.0f, right + 1.0f, top, line);
	npHudFlush(data);
	// what the HUD draws after the box blends as before
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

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

	float x = box->translate.x - 0.5f * (float)data->io.gl.windowSize[0];
	float y = box->translate.y - 0.5f * (float)data->io.gl.windowSize[1];
	float W = box->translate_vec.x, H = box->translate_vec.y;
	glBlendFunc(GL_SRC_ALPHA, GL_DST_COLOR);
	glColor4ub(64, 32, 0, 100);
	glBegin(GL_QUADS);
	if (W * H < 0.0f) {
		// dragged left or down: the other winding keeps the quad facing the viewer
		glVertex2f(x, y);
		glVertex2f(x, y + H);
		glVertex2f(x + W, y + H);
		glVertex2f(x + W, y);
	} else {
		glVertex2f(x, y);
		glVertex2f(x + W, y);
		glVertex2f(x + W, y + H);
		glVertex2f(x, y + H);
	}
	glEnd();
	glColor4ub(255, 255, 0, 100);
	glBegin(GL_LINE_LOOP);
	glVertex2f(x + 1.0f, y + 2.0f);
	glVertex2f(x + W - 2.0f, y + 2.0f);
	glVertex2f(x + W - 2.0f, y + H - 1.0f);
	glVertex2f(x + 1.0f, y + H - 1.0f);
	glEnd();
	// what the HUD draws after the box blends as before
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

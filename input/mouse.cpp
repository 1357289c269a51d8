// The mouse record. Its defaults are applied in post-init, after the globals file is read.
// The GLUT mouse callbacks are hooks here until the mouse code arrives; each already takes
// the modifier states from the event, which commands and the region test read.
#include <GL/freeglut.h>
#include "core/data.h"

void npInitMouse(NPdata* data)
{
	data = npData(data);
	NPmouse* mouse = &data->io.mouse;
	mouse->cursorDirty = 0;
	mouse->cam_mode = kNPcamModeNone;
	mouse->buttonLeft = mouse->buttonRight = 0;
	mouse->click = 0;
	mouse->mouseX = mouse->mouseY = 0;
	mouse->flySpeed = 0.0f;
	mouse->smoothX = mouse->smoothY = 0.0f;
	mouse->dragX = mouse->dragY = 0.0f;
	mouse->orbitTarget = {0.0f, 0.0f, 0.0f};
	mouse->approach = 0;
	mouse->createPending = 0;
	mouse->linkA = nullptr;
	mouse->size = (int32_t)sizeof(NPmouse);
}

void npMouseButton(int button, int state, int x, int y)
{
	(void)button; (void)state; (void)x; (void)y;
	if (gData) npKeyModifiers(gData, glutGetModifiers());
}

void npMouseDrag(int x, int y)
{
	(void)x; (void)y;
	if (gData) npKeyModifiers(gData, glutGetModifiers());
}

void npMousePassive(int x, int y)
{
	NPdata* data = gData;
	if (!data) return;
	npKeyModifiers(data, glutGetModifiers());
	data->io.mouse.mouseX = x;
	data->io.mouse.mouseY = y;
	data->io.mouse.cursorDirty = 1;
}

void npMouseWheel(int wheel, int direction, int x, int y)
{
	(void)wheel; (void)direction; (void)x; (void)y;
	if (gData) npKeyModifiers(gData, glutGetModifiers());
}

// Pointer motion with a button held: the movement the frame smooths and applies, the
// drag-cancel sum that turns a click into a drag, and the Select tool's region box.
#include "core/data.h"
#include "input/mouse_gesture.h"

void npMouseDragEvent(NPdata* data, int x, int y, int modifiers)
{
	data = npData(data);
	npKeyModifiers(data, modifiers);
	NPmouse* mouse = &data->io.mouse;
	NPmouseGesture* g = npMouseGesture();
	mouse->dragX += (float)(x - mouse->mouseX);
	mouse->dragY += (float)(y - mouse->mouseY);
	mouse->mouseX = x;
	mouse->mouseY = y;

	g->cancelSum += mouse->dragX * mouse->dragX + mouse->dragY * mouse->dragY;
	if (g->cancelSum > kNPdragCancelSum) {
		g->cancelSum = 0.0f;
		g->dragged = true;	// the release will be no click
		mouse->click = 0;
		mouse->createPending = 0;
	}
	if (mouse->tool != kNPtoolSelect) return;
	npRegionBoxSpan(data, x, data->io.gl.windowSize[1] - y);
	NPnode* box = npRegionBox(data);
	if (box && g->dragged && g->regionArmed) box->hide = 0;
}

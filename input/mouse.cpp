// The mouse record and the GLUT mouse callbacks. Each callback reads the modifier states of
// its event and hands the event on to the handler that takes them as arguments, so tests
// can give their own coordinates, modifiers and times. Pointer motion without a button and
// the wheel are handled here.
#include <GL/freeglut.h>
#include "core/command.h"
#include "core/data.h"
#include "core/os/os.h"
#include "input/mouse_gesture.h"

static NPmouseGesture sGesture;

NPmouseGesture* npMouseGesture()
{
	return &sGesture;
}

void npMouseGestureReset()
{
	sGesture = NPmouseGesture{};
}

void npInitMouse(NPdata* data)
{
	data = npData(data);
	NPmouse* mouse = &data->io.mouse;
	mouse->cursorDirty = 0;
	mouse->cam_mode = kNPcamModeNone;
	// the globals file read at start-up may hold other values: every start begins here,
	// which is what the HUD's tool item shows
	mouse->pick_mode = kNPpickPin;
	mouse->tool = kNPtoolCombo;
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
	npMouseGestureReset();
	npMouseSmoothReset();
}

bool npPickRight(NPdata* data)
{
	data = npData(data);
	return data->io.mouse.buttonRight || sGesture.pickRight;
}

void npMouseButton(int button, int state, int x, int y)
{
	if (gData) npMouseButtonEvent(gData, button, state, x, y, glutGetModifiers(), nposGetTime());
}

void npMouseDrag(int x, int y)
{
	if (gData) npMouseDragEvent(gData, x, y, glutGetModifiers());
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
	(void)wheel; (void)x; (void)y;
	if (gData) npMouseWheelEvent(gData, direction, glutGetModifiers());
}

// A forward turn steps back through the tools, a backward turn forward.
void npMouseWheelEvent(NPdata* data, int direction, int modifiers)
{
	data = npData(data);
	npKeyModifiers(data, modifiers);
	npCtrlCommand(direction >= 0 ? kNPcmdToolPrev : kNPcmdToolNext, data);
}

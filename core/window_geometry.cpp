// Applying a loaded window geometry: the full-screen flag through the full-screen command,
// position and size through GLUT.
#include <stdio.h>
#include <GL/freeglut.h>
#include "core/window_geometry.h"
#include "core/command.h"
#include "core/data.h"
#include "render/window.h"

// Frames GLUT takes to carry out a switch or a move before the window can be read back.
constexpr int kNPgeometrySettleFrames = 3;

// Leaving full screen, GLUT gives the window back the size it had before it went full
// screen, whatever size was asked for meanwhile; the loaded geometry waits here and is
// applied once the window is out. There is one window, so one of these.
struct NPgeometryPending {
	int frames;	// until it is applied; 0 when nothing waits
	int x, y, width, height;
};
static NPgeometryPending sPending = {};

// What the window is, not what the setting says: the file has just written the setting.
// Without a window manager GLUT never hears that its window went full screen, but the
// window then covers the screen exactly.
static int npWindowIsFullscreen()
{
	if (glutGet(GLUT_FULL_SCREEN)) return 1;
	return glutGet(GLUT_WINDOW_WIDTH) == glutGet(GLUT_SCREEN_WIDTH)
		&& glutGet(GLUT_WINDOW_HEIGHT) == glutGet(GLUT_SCREEN_HEIGHT)
		&& glutGet(GLUT_WINDOW_X) == 0 && glutGet(GLUT_WINDOW_Y) == 0;
}

static void npApplyWindowed(NPdata* data, int x, int y, int w, int h)
{
	NPgl* gl = &data->io.gl;
	if (x == glutGet(GLUT_WINDOW_X) && y == glutGet(GLUT_WINDOW_Y)
		&& w == glutGet(GLUT_WINDOW_WIDTH) && h == glutGet(GLUT_WINDOW_HEIGHT))
		return;
	gl->windowSize[0] = w;
	gl->windowSize[1] = h;
	npWindowReshape(w, h);
	glutReshapeWindow(w, h);
	glutPositionWindow(x, y);
	// the reshape callback and the frame write these back from the window; until the window
	// has moved they would bring the old values back
	gl->window_size_xy[0] = w;
	gl->window_size_xy[1] = h;
	gl->position_xy[0] = x;
	gl->position_xy[1] = y;
	gl->positionCheck = kNPgeometrySettleFrames;
}

void npApplyWindowGeometry(NPdata* data)
{
	data = npData(data);
	if (data->ctrl.startup) return;
	NPgl* gl = &data->io.gl;
	printf("fullscreen: %d  pos_x: %d  pos_y: %d  width: %d  height: %d\n", gl->fullscreen,
		gl->position_xy[0], gl->position_xy[1], gl->window_size_xy[0], gl->window_size_xy[1]);
	// the console's size may have come with the file too
	npConsoleLayout(data);
	sPending.frames = 0;
	// a record that never had a window (tests, tools) has nothing to move
	if (gl->windowID <= 0 || !glutGet(GLUT_INIT_STATE)) return;
	int fullscreen = gl->fullscreen != 0;
	int x = gl->position_xy[0], y = gl->position_xy[1];
	int w = gl->window_size_xy[0], h = gl->window_size_xy[1];
	if (fullscreen != npWindowIsFullscreen()) {
		// the command turns the flag back and switches the window over
		gl->fullscreen = !fullscreen;
		npCtrlCommand(kNPcmdFullscreen, data);
		if (!fullscreen) sPending = {kNPgeometrySettleFrames, x, y, w, h};
		return;
	}
	// a full-screen window keeps the screen's size; the loaded one is for leaving it
	if (fullscreen) return;
	npApplyWindowed(data, x, y, w, h);
}

bool npWindowGeometryPending()
{
	return sPending.frames > 0;
}

void npWindowGeometryUpdate(NPdata* data)
{
	if (sPending.frames == 0 || --sPending.frames > 0) return;
	data = npData(data);
	NPgl* gl = &data->io.gl;
	// full screen again, or the window gone, in the meantime: nothing to move
	if (gl->fullscreen || gl->windowID <= 0) return;
	npApplyWindowed(data, sPending.x, sPending.y, sPending.width, sPending.height);
}

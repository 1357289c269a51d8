// Applying a loaded window geometry: the full-screen flag through the full-screen command,
// position and size through GLUT.
#include <stdio.h>
#include <GL/freeglut.h>
#include "core/window_geometry.h"
#include "core/command.h"
#include "core/data.h"
#include "render/window.h"

// Frames GLUT takes to apply a move before the window's position can be read back.
constexpr int kNPgeometrySettleFrames = 3;

void npApplyWindowGeometry(NPdata* data)
{
	data = npData(data);
	if (data->ctrl.startup) return;
	NPgl* gl = &data->io.gl;
	printf("fullscreen: %d  pos_x: %d  pos_y: %d  width: %d  height: %d\n", gl->fullscreen,
		gl->position_xy[0], gl->position_xy[1], gl->window_size_xy[0], gl->window_size_xy[1]);
	// the console's size may have come with the file too
	npConsoleLayout(data);
	// a record that never had a window (tests, tools) has nothing to move
	if (gl->windowID <= 0 || !glutGet(GLUT_INIT_STATE)) return;
	int fullscreen = gl->fullscreen != 0;
	if (fullscreen != (glutGet(GLUT_FULL_SCREEN) != 0)) {
		// the command turns the flag back and switches the window over
		gl->fullscreen = !fullscreen;
		npCtrlCommand(kNPcmdFullscreen, data);
		return;
	}
	// a full-screen window keeps the screen's size; the loaded one is for leaving it
	if (fullscreen) return;
	int x = gl->position_xy[0], y = gl->position_xy[1];
	int w = gl->window_size_xy[0], h = gl->window_size_xy[1];
	if (x == glutGet(GLUT_WINDOW_X) && y == glutGet(GLUT_WINDOW_Y)
		&& w == glutGet(GLUT_WINDOW_WIDTH) && h == glutGet(GLUT_WINDOW_HEIGHT))
		return;
	gl->windowSize[0] = w;
	gl->windowSize[1] = h;
	npWindowReshape(w, h);
	glutReshapeWindow(w, h);
	glutPositionWindow(x, y);
	// until the move has happened the frame would read the old position back into the
	// setting; the window code compares it once the move has settled
	gl->positionCheck = kNPgeometrySettleFrames;
}

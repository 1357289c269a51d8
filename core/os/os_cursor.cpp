// Cursor show and move through GLUT; before a window exists there is nothing to move.
#include <GL/freeglut.h>
#include "core/os/os.h"

static int sWindowReady = 0;

void nposWindowReady(int ready)
{
	sWindowReady = ready;
}

void nposShowCursor(int flag)
{
	if (!sWindowReady) return;
	glutSetCursor(flag ? GLUT_CURSOR_INHERIT : GLUT_CURSOR_NONE);
}

void nposSetCursorPos(int x, int y)
{
	if (!sWindowReady) return;
	// GLUT warps relative to the window; callers give screen pixels
	glutWarpPointer(x - glutGet(GLUT_WINDOW_X), y - glutGet(GLUT_WINDOW_Y));
}

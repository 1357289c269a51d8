// The GLUT window, its callbacks and the frame loop.
#pragma once

struct NPdata;

// Creates the window and context, registers the callbacks, builds the GL resources, shows
// the window and posts the start-up lines. GLUT is initialised on the first call only, so
// tests may open further windows in one process. Returns 0, having posted err 5901, when
// there is no display to open the window on.
int npGlutInit(NPdata* data);
// GLUT itself, once per process (a display is probed first), and windows that close return
// from the main loop. Returns 0, having posted err 5901, when there is no display.
int npGlutStart(NPdata* data);
// Runs the GLUT main loop; returns when the window has been closed.
void npGlutMainLoop(NPdata* data);
// The GL resource step of npGlutInit; run once per GL context.
void npInitGLResources(NPdata* data);
void npGlutCallbacks();
// GLUT callbacks; they reach the data record through gData.
void npFrameDisplay();
void npWindowReshape(int width, int height);
void npFullscreenToggle(NPdata* data);
// What a reshape does to the drawing: the size drawn at, the camera's aspect ratio, the
// viewport and projection, and the console layout. The screenshot pass draws at other
// sizes with it, leaving the window's own geometry and the log alone.
void npSetViewSize(NPdata* data, int width, int height);

// The GLUT window, its callbacks and the frame loop.
#pragma once

struct NPdata;

void npGlutInit(NPdata* data);
// Runs the GLUT main loop; returns when the window has been closed.
void npGlutMainLoop(NPdata* data);

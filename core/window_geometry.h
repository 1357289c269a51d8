// The window geometry a globals file carries, applied to the open window.
#pragma once

struct NPdata;

// Main thread, after every globals file read: switches full screen to the loaded flag, or
// moves and sizes a window that is not full screen to the loaded position and size. Before
// the window exists it does nothing: the window is made from the loaded values.
void npApplyWindowGeometry(NPdata* data);
// Frame step, main thread: a loaded size and position that had to wait for the window to
// leave full screen.
// Whether a stored geometry is waiting for its frame (the frame loop stays awake until then).
bool npWindowGeometryPending();
void npWindowGeometryUpdate(NPdata* data);

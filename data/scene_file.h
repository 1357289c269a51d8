// Scene files: a name's globals, node and tag tables saved and loaded together.
#pragma once

struct NPdata;

// Main thread. Saving and loading arrive with the scene file code; until then both do
// nothing and return 0.
// npSaveScene: bytes written by the three savers.
// npLoadScene: the sum of the three load results.
int npSaveScene(NPdata* data, const char* name);
int npLoadScene(NPdata* data, const char* name);

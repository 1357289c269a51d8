// Node motion: every node moved by its per-frame rates, clamped to its limits, its angles and
// surface position wrapped; cameras steered. Nothing here needs OpenGL.
#pragma once

struct NPdata;
struct NPnode;

// The node update of one frame: the camera tree, the main grid and HUD trees and, unless a
// node table is loading, every user tree; children before their parents.
void npNodeUpdate(NPdata* data);
void npCameraMotion(NPnode* camera, NPdata* data);

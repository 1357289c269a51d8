// Node motion: every node moved by its per-frame rates, clamped to its limits, its angles and
// surface position wrapped; cameras steered. Nothing here needs OpenGL.
#pragma once

struct NPdata;
struct NPnode;

// The node update of one frame: the camera tree, the main grid and HUD trees and, unless a
// node table is loading, every user tree; children before their parents.
void npNodeUpdate(NPdata* data);
void npCameraMotion(NPnode* camera, NPdata* data);
// From this many nodes in the scene the user trees are shared with the crew of threads
// (core/work_crew.h); below it the walk is over before the crew could wake up.
constexpr int kNPmotionCrewNodes = 8192;

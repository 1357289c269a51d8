// Node motion: every node moved by its per-frame rates, clamped to its limits, its angles and
// surface position wrapped; cameras steered. Nothing here needs OpenGL. The walk is in
// scene/node_motion.cpp, its sharing with the crew in scene/motion_crew_walk.cpp, the step of
// one node in scene/node_step.cpp and camera motion in scene/camera_motion.cpp.
#pragma once

struct NPdata;
struct NPnode;

// The node update of one frame: the camera tree, the main grid and HUD trees and, unless a
// node table is loading, every user tree; children before their parents.
void npNodeUpdate(NPdata* data);
// One camera's step of the frame; the walk calls it for every camera it meets.
void npCameraMotion(NPnode* camera, NPdata* data);
// Whether a walk since the last call changed any node or camera, and clears it: a frame
// whose walk changed nothing leaves the next frames still (core/frame.cpp). Main thread.
bool npMotionChangedTake();
// Marks that the walk changed something; any walking thread.
void npMotionChanged();
// From this many nodes in the scene the user trees are shared with the crew of threads
// (core/work_crew.h); below it the walk is over before the crew could wake up.
constexpr int kNPmotionCrewNodes = 8192;

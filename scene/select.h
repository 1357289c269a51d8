// Navigation through the trees: siblings, children, parents, roots, and the camera, grid
// and pin modes. Each step selects the node it reaches, re-aims the camera orbit and posts
// the node's description. Main thread.
#pragma once

struct NPdata;
struct NPnode;

// The Shift step of root and sibling stepping grows as navRepeat squared; past this many
// repeats it would cross any root list at once, and squaring more would overflow.
constexpr int kNPnavRepeatMax = 1024;

// scene/select.cpp
// Posts the one-line description of `node`.
void npNodeDescribe(NPdata* data, NPnode* node);
// Completes a step: selects `node`, re-aims the orbit and describes `described`.
void npSelectReach(NPdata* data, NPnode* node, NPnode* described);

// scene/select_nav.cpp: next (+1) or previous (-1), into the child, up to the parent
void npSelectStep(NPdata* data, int direction);
void npSelectChild(NPdata* data);
void npSelectParent(NPdata* data);

// scene/select_mode.cpp: the Camera, Grid and Pin commands
void npSelectCamera(NPdata* data);
void npSelectGrid(NPdata* data);
void npSelectPin(NPdata* data);

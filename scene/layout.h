// Laying out graphs in the scene: root pins joined by links are placed by the force layout
// (scene/layout_engine.h) a few steps every frame, so the user sees the graph unfold while
// flying through it. One layout runs at a time; Space pauses it with the channels.
#pragma once

#include <stdint.h>

struct NPdata;

// Links between the laid-out nodes come out about this long.
constexpr float kNPlayoutEdgeLength = 8.0f;
// Layout time each frame may take, at least one step: half a frame at 60 frames a second, or
// half of what the rest of the frame before took, up to a quarter second, when the scene is
// slow to draw; so a slow window slows down by a third at most and the layout still
// settles in a few seconds.
constexpr double kNPlayoutFrameBudget = 0.008;
constexpr double kNPlayoutFrameBudgetMax = 0.25;
// A loaded graph's nodes are scaled to the room the layout gives each (the side of the
// cube a node has to itself): a pin, kNPlayoutPinHeight tall at scale 1, takes up to
// kNPlayoutNodeRoom of it, so that the nodes of a big graph do not bury one another. Never
// larger than scale 1, never below kNPlayoutScaleMin. The sizes the nodes were made with
// (a node table's sizes) and their links' thickness are scaled alike.
constexpr float kNPlayoutPinHeight = 5.0f;
constexpr float kNPlayoutNodeRoom = 0.5f;
constexpr float kNPlayoutScaleMin = 0.02f;
// Seconds between the progress lines.
constexpr double kNPlayoutReportEvery = 1.0;

// Any thread: lays out the nodes with these ids (and the links between them) from the next
// frame on that finds no table loading. Takes the array (malloc'd); a later request
// replaces one not yet taken.
void npLayoutRequest(NPdata* data, int32_t* ids, int count);
// Main thread: starts a layout of the graph the current node belongs to (the roots linked
// to its root, directly or not), or of every user root with `wholeScene`. False, with a
// line saying why, when there is nothing to lay out.
bool npLayoutStart(NPdata* data, bool wholeScene);
// Main thread: stops the layout; the nodes keep where they are.
void npLayoutStop(NPdata* data);
// Main thread: the layout follows the channels' pause (Space).
void npLayoutPause(NPdata* data, bool paused);
// Main thread, every frame before node motion: steps the layout for up to the frame's
// budget and moves the nodes to the new positions.
void npLayoutUpdate(NPdata* data);
// The scale of the nodes of a graph of `count` nodes laid out within a ball of `radius`.
float npLayoutFittedScale(float radius, int count);
// Whether a layout is running (paused or not), its steps so far and its energy.
bool npLayoutRunning(int* steps, float* energy);
// True while a layout moves nodes frame by frame, or one was asked for (any thread).
bool npLayoutMoving();
// Main thread: runs the current layout to its end at once (tests, batch use).
void npLayoutFinish(NPdata* data);
// Shut-down: the layout and any request go.
void npLayoutFree();

// Drawing the scene: one frame, the per-pass OpenGL state, the node drawers, the display
// lists of the shapes and the identifier colours of picking frames.
#pragma once

#include <stdint.h>
#include "scene/node.h"

struct NPdata;

// Links waiting for their second end, and links met this frame (see draw_link.cpp).
constexpr int kNPlinkQueMax = kNPnodeMax;
// Display lists reserved for shapes; geometries 0 .. 19 are compiled, the rest stay empty.
constexpr int kNPgeoListCount = 50;

// render/draw_frame.cpp
void npDrawFrame(NPdata* data);
// render/gl_state.cpp
void npSetSceneState(NPdata* data);
void npSetShadeState(NPdata* data);
// render/draw_node.cpp
void npInitDrawState(NPdata* data);
void npDrawNodes(NPdata* data);
// render/draw_link.cpp
void npQueueLink(NPdata* data, NPnode* link);
// render/draw_geometry.cpp: the node's shape in the current OpenGL frame of reference.
void npDrawGeometry(NPnode* node, NPdata* data);
// render/geometry_lists.cpp: reserves the lists and compiles the shapes; returns listBase.
uint32_t npBuildGeometryLists(NPdata* data);

// render/pick_frame.cpp
// The opaque colour that stands for node id `id` in a picking frame.
inline void npIdColor(int id, uint8_t rgb[3])
{
	rgb[0] = (uint8_t)((id >> 16) & 0xff);
	rgb[1] = (uint8_t)((id >> 8) & 0xff);
	rgb[2] = (uint8_t)(id & 0xff);
}
// The id that a read-back pixel stands for; ids past the node limit count as none.
int npIdFromColor(const uint8_t rgba[4]);
// Renders one picking frame into the back buffer and returns the id of the node drawn at
// window pixel (x, y), y upward; 0 for the background or a colour that names no node.
// Leaves pickID set to the result.
int npPickRender(NPdata* data, int x, int y);

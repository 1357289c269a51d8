// State shared by the node drawers during one scene pass: the camera matrices read once per
// pass, the picking switch, and the last line width handed to OpenGL.
#pragma once

#include <GL/gl.h>
#include "render/matrix.h"
#include "scene/node.h"

struct NPdata;

struct NPdrawPass {
	NPdata* data;
	NPmat4 view;	// the model-view right after the camera view
	NPmat4 viewInverse;
	NPmat4 projection;
	float viewport[4];
	int windowWidth, windowHeight;
	bool pick;	// identifier colours, no highlights, no textures
	int pickMode;
	NPnode* currentNode;
	NPnode* currentPin;
	NPfloatXYZ gridScale;	// the main grid's scale: root positions are in its units
	uint32_t listBase;
	float lineWidth;	// the width OpenGL has now; negative while unknown
};

// Reads the camera, projection and viewport once; the model-view must hold the camera view.
void npDrawPassBegin(NPdrawPass* pass, NPdata* data);

inline void npPassLineWidth(NPdrawPass* pass, float width)
{
	if (width == pass->lineWidth) return;
	glLineWidth(width);
	pass->lineWidth = width;
}

inline void npPassLoad(const NPmat4& m)
{
	glLoadMatrixf(m.m);
}

// The node's own colour, or its identifier colour in a picking frame.
void npPassNodeColor(NPdrawPass* pass, const NPnode* node);
// `screen` of the node from the projection of local point p under model-view m.
void npPassScreen(NPdrawPass* pass, const NPmat4& m, NPfloatXYZ p, NPnode* node);
// `world` of the node: local point p under model-view m, taken back through the camera.
void npPassWorld(NPdrawPass* pass, const NPmat4& m, float x, float y, float z, NPnode* node);
// Adds the node to the text tag draw list when its tag anchor is on screen.
void npPassTagList(NPdrawPass* pass, NPnode* node);
// The node's shape under model-view m (npDrawGeometry without the OpenGL matrix stack).
void npPassGeometry(NPdrawPass* pass, NPnode* node, const NPmat4& m);
// A torus ring of the given tube ratio, wire or solid, in the current OpenGL frame.
void npPassTorus(NPdrawPass* pass, float ratio, bool solid);
void npDrawLink(NPdrawPass* pass, NPnode* link);
void npDrawGrid(NPdrawPass* pass, NPnode* grid, const NPmat4& frame);

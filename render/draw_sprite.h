// Small shapes as sprites: a solid sphere, torus or pin a few pixels wide is one point of the
// batch, drawn as a square a shader fills. Each pixel of the square casts its own ray at the
// shape, finds where it meets it, and lights that point with the scene's two lights as the
// fixed-function lights light a vertex, at the depth the shape has there. A context without
// shaders, a picking frame and the sprites switch turned off keep the lists and points.
#pragma once

#include "render/draw_pass.h"

// Kinds of point in the batch (NPlodPoint::sprite[2]).
enum {
	kNPspriteDot = 0,	// a one-pixel point facing the eye, as the fixed-function batch draws it
	kNPspriteSphere = 1,
	kNPspriteTorus = 2,
	kNPspritePin = 3,
	kNPspriteKindCount
};

// Shapes at most this many pixels wide are sprites. Past it the lists' shading, lit at their
// vertices, and the sprite's, lit at every pixel, part visibly: at 12 pixels the demonstration
// block at the default view differed in 2.4 % of a small window's pixels, at 10 in none.
constexpr float kNPspritePixels = 10.0f;
// A pin is a thin shaft under a small head, lit alike across its few pixels of width: it may
// be a sprite up to 16 pixels long (at 24 the same block differed in 2.1 %).
constexpr float kNPspritePinPixels = 16.0f;

// Compiles the sprite shaders, one program a kind, where the context has GLSL; leaves
// spriteProgram 0 otherwise.
bool npBuildSpriteProgram(NPdata* data);
// Whether geometry `code` under model-view m, of torus tube `ratio`, is drawn as a sprite in
// this pass; if so `point` is filled but for its colour.
bool npSpriteOf(const NPdrawPass* pass, int code, int topo, float ratio, const NPmat4& m,
	bool textured, NPlodPoint* point);
// Moves the batch's dots before its sprites, keeping neither order; returns the dots' count.
int npSpritesAfterDots(NPlodPoint* points, int count);
// Draws `count` sprites of the batch, a kind at a time through its shader; the sprites are
// reordered by kind.
void npSpritesDraw(NPdrawPass* pass, NPlodPoint* points, int count);

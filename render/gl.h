// The gl record: window, context and per-frame OpenGL settings.
#pragma once

#include <stdint.h>

// Levels a shape is drawn at (render/draw_lod.cpp): its full display list, a coarser one, a
// coarsest one, one point of a batch, one shaded sprite of that batch (render/draw_sprite.cpp),
// or nothing because it lies wholly outside the view.
enum {
	kNPlodFull = 0,
	kNPlodMedium = 1,
	kNPlodCoarse = 2,
	kNPlodPoint = 3,
	kNPlodSprite = 4,
	kNPlodCulled = 5,
	kNPlodLevelCount = 6
};

struct NPlodPoint;
struct NPdrawSlice;
struct NPlinkVertex;

struct NPgl {
	int32_t windowID;
	char windowTitle[64];
	int32_t windowSize[2];
	int32_t window_size_xy[2];
	int32_t position_xy[2];
	int32_t fullscreen;
	int32_t stereo;
	int32_t normalizeMode;
	int32_t shadeModel;
	int32_t alpha_mode;
	int32_t subsample;
	int32_t pickRender;
	int32_t pickID;
	int32_t screenGrab;
	uint32_t listBase;	// first of the display lists that hold the shapes; 0 = none
	int32_t reshapeCount;
	int32_t positionCheck;	// frames until a window that left full screen has its position compared
	float lineWidthRange[2];	// the line widths the context draws; others are clamped into it
	int32_t fenceSync;	// the context has fence objects, so a pass can wait for part of itself
	int32_t fullDetail;	// 1: no culling and no level of detail, every shape at full detail
	uint32_t lodListBase;	// first of the coarser shape lists; 0 = none
	NPlodPoint* lodPoints;	// the scene pass's batch of nodes drawn as points, kept between frames
	int32_t lodPointCapacity;
	int32_t lodCount[kNPlodLevelCount];	// shapes at each level in the last scene pass
	NPdrawSlice* drawSlices;	// what the placing walk leaves for the pass to replay
	NPlinkVertex* linkVertices[4];	// the scene pass's batches of link lines, a width each,
	int32_t linkVertexCapacity[4];	// kept between frames (render/draw_link_batch.cpp)
	int32_t windowSamples;	// samples a pixel of the window's visual (0 or 1: none)
	int32_t antialias;	// 1: the window draws multisampled (render/antialias.cpp)
	uint32_t spriteProgram;	// the shader that draws small shapes as sprites; 0 = none
	uint32_t spriteKindProgram[4];	// the program of each kind of sprite (render/draw_sprite.h)
	int32_t sprites;	// 1: small shapes are sprites where the program exists; 0: lists and points
	int32_t size;
};

void npInitGl(struct NPdata* data);
// Frees the point batch of the scene pass (render/draw_lod.cpp) when the record is freed;
// display lists live as long as their context.
void npCloseDrawState(struct NPdata* data);

// Roots drawn: every subsample-th. Whatever sets it (a command, a globals file, an OSC
// message), the value drawn with stays in this range: 0 would step the draw loop by 0.
constexpr int kNPsubsampleMax = 4096;
inline int npSubsampleClamp(int subsample)
{
	return subsample < 1 ? 1 : subsample > kNPsubsampleMax ? kNPsubsampleMax : subsample;
}

// Multisampled anti-aliasing: off-screen pictures (the batch render, screenshots, thumbnails)
// are drawn with up to kNPmsaaSamples samples a pixel and resolved before they are read; the
// window asks for a multisampled visual only with --antialias, and the console word
// `antialias` turns its sampling on and off.
#pragma once

#include <GL/gl.h>

struct NPdata;

constexpr int kNPmsaaSamples = 4;

// --antialias, read before the window exists (an early step of the long options).
int npAntialiasOption(char** params);
// Whether --antialias was given.
bool npAntialiasAsked();

// A framebuffer that is drawn multisampled and resolved into a plain one of the same size.
// Where the context offers no samples (or no multisampled framebuffers) it is drawn plain.
struct NPmsaaTarget {
	GLuint drawFrame;	// drawn into
	GLuint drawBuffers[2];	// colour, depth
	GLuint readFrame;	// the resolved picture; drawFrame itself when there are no samples
	GLuint readColor;
	int width, height, samples;
};

// Makes the target and binds it for drawing; false (nothing left bound) when the context
// cannot make it.
bool npMsaaBegin(NPmsaaTarget* target, int width, int height, GLenum colorFormat);
// Binds the target for drawing again (a frame step draws into it each frame).
void npMsaaBind(const NPmsaaTarget* target);
// Resolves the samples and binds the resolved picture for reading.
void npMsaaResolve(const NPmsaaTarget* target);
// Deletes the target and binds the window's buffers again.
void npMsaaEnd(NPmsaaTarget* target, NPdata* data);

// The window's own sampling, after the window exists: on when --antialias gave it samples.
void npAntialiasWindowStart(NPdata* data);
// The console word: turns the window's sampling on or off and says what it did.
void npAntialiasToggle(NPdata* data);
// The sampling state the window draws with (GL_MULTISAMPLE on or off).
void npAntialiasApply(NPdata* data);

// Multisampled drawing off screen and in the window. A multisampled framebuffer cannot be
// read directly: its samples are resolved by a blit into a plain framebuffer first.
#define GL_GLEXT_PROTOTYPES 1
#include <string.h>
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include "render/antialias.h"
#include "core/data.h"
#include "render/hud.h"

// Two users share one GL switch, GL_MULTISAMPLE. Off-screen drawing goes npMsaaBegin, npMsaaBind
// before each further frame, npMsaaResolve before pixels are read, then npMsaaEnd; the window
// keeps its own choice in io.gl.antialias, set at start-up and flipped by the console word.
// npMsaaBind may turn the switch on, so npMsaaEnd finishes with npAntialiasApply, which puts the
// window's choice back.
static int sNPantialiasAsked = 0;

int npAntialiasOption(char** params)
{
	(void)params;
	sNPantialiasAsked = 1;
	return 0;
}

bool npAntialiasAsked()
{
	return sNPantialiasAsked != 0;
}

// The sample count to ask for, capped at kNPmsaaSamples: a limit of 8 gives 4, a limit of 2 gives
// 2, and a limit of 1 gives 0, which stands for plain drawing.
static int npMsaaSamplesOffered()
{
	GLint most = 0;
	glGetIntegerv(GL_MAX_SAMPLES, &most);
	if (glGetError() != GL_NO_ERROR) return 0;
	return most >= kNPmsaaSamples ? kNPmsaaSamples : (most >= 2 ? most : 0);
}

// Attaches colour first and depth second, so a count of 1 makes a framebuffer with colour alone,
// as the resolved picture needs. The new framebuffer stays bound, also on failure; freeing it is
// left to the caller.
static bool npMsaaFrame(GLuint* frame, GLuint* buffers, int count, int width, int height,
	int samples, GLenum colorFormat)
{
	glGenFramebuffers(1, frame);
	glGenRenderbuffers(count, buffers);
	const GLenum formats[2] = {colorFormat, GL_DEPTH_COMPONENT24};
	const GLenum points[2] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
	glBindFramebuffer(GL_FRAMEBUFFER, *frame);
	for (int i = 0; i < count; i++) {
		glBindRenderbuffer(GL_RENDERBUFFER, buffers[i]);
		if (samples > 0)
			glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, formats[i], width, height);
		else
			glRenderbufferStorage(GL_RENDERBUFFER, formats[i], width, height);
		glFramebufferRenderbuffer(GL_FRAMEBUFFER, points[i], GL_RENDERBUFFER, buffers[i]);
	}
	glBindRenderbuffer(GL_RENDERBUFFER, 0);
	return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE
		&& glGetError() == GL_NO_ERROR;
}

static void npMsaaFree(NPmsaaTarget* target)
{
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	// Without samples readFrame is only another name for drawFrame and owns nothing, so it is
	// skipped here and deleted once below.
	if (target->readFrame && target->readFrame != target->drawFrame) {
		glDeleteRenderbuffers(1, &target->readColor);
		glDeleteFramebuffers(1, &target->readFrame);
	}
	glDeleteRenderbuffers(2, target->drawBuffers);
	glDeleteFramebuffers(1, &target->drawFrame);
	memset(target, 0, sizeof(*target));
}

bool npMsaaBegin(NPmsaaTarget* target, int width, int height, GLenum colorFormat)
{
	memset(target, 0, sizeof(*target));
	if (!npGlHasFramebuffers()) return false;
	// GL keeps errors until they are read; one left by earlier drawing would be taken for a
	// failure of the calls below.
	while (glGetError() != GL_NO_ERROR) {}
	target->width = width;
	target->height = height;
	target->samples = npMsaaSamplesOffered();
	bool made = npMsaaFrame(&target->drawFrame, target->drawBuffers, 2, width, height,
		target->samples, colorFormat);
	if (!made && target->samples > 0) {
		// samples offered but not at this size or format: a plain picture is still a picture
		npMsaaFree(target);
		// npMsaaFree zeroed the whole struct, so the size is set again; samples stays 0, which
		// makes the step below share one framebuffer.
		target->width = width;
		target->height = height;
		made = npMsaaFrame(&target->drawFrame, target->drawBuffers, 2, width, height, 0, colorFormat);
	}
	if (made && target->samples > 0)
		made = npMsaaFrame(&target->readFrame, &target->readColor, 1, width, height, 0, colorFormat);
	else
		target->readFrame = target->drawFrame;
	if (!made) {
		npMsaaFree(target);
		glDrawBuffer(GL_BACK);
		glReadBuffer(GL_BACK);
		return false;
	}
	npMsaaBind(target);
	return true;
}

void npMsaaBind(const NPmsaaTarget* target)
{
	glBindFramebuffer(GL_FRAMEBUFFER, target->drawFrame);
	glDrawBuffer(GL_COLOR_ATTACHMENT0);
	glReadBuffer(GL_COLOR_ATTACHMENT0);
	if (target->samples > 0) glEnable(GL_MULTISAMPLE);
}

void npMsaaResolve(const NPmsaaTarget* target)
{
	if (target->readFrame != target->drawFrame) {
		glBindFramebuffer(GL_READ_FRAMEBUFFER, target->drawFrame);
		glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target->readFrame);
		// Resolving samples needs source and destination rectangles of equal size. Only colour is
		// copied, since readFrame has no depth buffer.
		glBlitFramebuffer(0, 0, target->width, target->height, 0, 0, target->width, target->height,
			GL_COLOR_BUFFER_BIT, GL_NEAREST);
	}
	// This binds readFrame for drawing too, so npMsaaBind must run before another frame is drawn.
	glBindFramebuffer(GL_FRAMEBUFFER, target->readFrame);
	glReadBuffer(GL_COLOR_ATTACHMENT0);
}

void npMsaaEnd(NPmsaaTarget* target, NPdata* data)
{
	npMsaaFree(target);
	// GL_BACK names a buffer of the window, so this has to follow npMsaaFree, which binds
	// framebuffer 0.
	glDrawBuffer(GL_BACK);
	glReadBuffer(GL_BACK);
	npAntialiasApply(data);
}

void npAntialiasApply(NPdata* data)
{
	data = npData(data);
	if (data && data->io.gl.antialias) glEnable(GL_MULTISAMPLE);
	else glDisable(GL_MULTISAMPLE);
}

void npAntialiasWindowStart(NPdata* data)
{
	data = npData(data);
	NPgl* gl = &data->io.gl;
	gl->windowSamples = glutGet(GLUT_WINDOW_NUM_SAMPLES);
	gl->antialias = sNPantialiasAsked && gl->windowSamples > 1 ? 1 : 0;
	if (sNPantialiasAsked) {
		if (gl->antialias) npPostMsgf(data, kNPmsgStatus, "Antialias: %d samples", gl->windowSamples);
		else npPostMsg(data, "Antialias: the display offers no multisampled window", kNPmsgStatus);
	}
	npAntialiasApply(data);
}

void npAntialiasToggle(NPdata* data)
{
	data = npData(data);
	NPgl* gl = &data->io.gl;
	// A window's samples are fixed when it is created; the toggle only switches their use.
	if (gl->windowSamples < 2) {
		npPostMsg(data, "Antialias: the window has no samples; start with --antialias", kNPmsgConsole);
		return;
	}
	gl->antialias = gl->antialias ? 0 : 1;
	npAntialiasApply(data);
	npPostMsgf(data, kNPmsgConsole, "Antialias: %s", gl->antialias ? "ON" : "OFF");
}

// The batch render: a hidden window for the GL context, a framebuffer object of the asked
// size to draw into, and the frame step run until loading has ended and the asked frames
// are drawn.
#define GL_GLEXT_PROTOTYPES 1
#include <stdio.h>
#include <stdlib.h>
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include "render/batch_render.h"
#include "render/antialias.h"
#include "render/frame_image.h"
#include "render/movie.h"
#include "render/gl_driver_pin.h"
#include "render/window.h"
#include "render/draw.h"
#include "render/hud.h"
#include "core/data.h"
#include "core/frame.h"
#include "core/os/os.h"
#include "core/stop_signal.h"
#include "data/file_load.h"

NPbatch gNPbatch = {0, "", 800, 600, 1, 0, kNPmovieNone, kNPmovieFpsDefault, 0.0};

int npBatchOptionRender(char** params)
{
	int movie = npMovieKind(params[0]);
	if (!npFrameImageFormat(params[0]) && movie == kNPmovieNone) {
		fprintf(stderr, "err 5936 - a frame is written as .png or .jpg, a movie as .mp4, .webm "
			"or a folder of PNG frames (a name ending in /), not %.200s\n", params[0]);
		return 2;
	}
	gNPbatch.movie = npFrameImageFormat(params[0]) ? kNPmovieNone : movie;
	snprintf(gNPbatch.out, sizeof(gNPbatch.out), "%s", params[0]);
	gNPbatch.active = 1;
	return 0;
}

int npBatchOptionSize(char** params)
{
	int width = 0, height = 0;
	char rest = 0;
	if (sscanf(params[0], "%dx%d%c", &width, &height, &rest) != 2 || width < 1 || height < 1
		|| width > kNPbatchSizeMax || height > kNPbatchSizeMax) {
		fprintf(stderr, "err 5938 - --size expects WxH, each 1 to %d: %.64s\n", kNPbatchSizeMax,
			params[0]);
		return 2;
	}
	gNPbatch.width = width;
	gNPbatch.height = height;
	return 0;
}

int npBatchOptionFrames(char** params)
{
	int frames = 0;
	char rest = 0;
	if (sscanf(params[0], "%d%c", &frames, &rest) != 1 || frames < 1 || frames > kNPbatchFramesMax) {
		fprintf(stderr, "err 5938 - --frames expects a number from 1 to %d: %.64s\n",
			kNPbatchFramesMax, params[0]);
		return 2;
	}
	gNPbatch.frames = frames;
	return 0;
}

int npBatchOptionHudLevel(char** params)
{
	int level = -1;
	char rest = 0;
	if (sscanf(params[0], "%d%c", &level, &rest) != 1 || level < 0 || level > kNPhudLevelMax) {
		fprintf(stderr, "err 5938 - --hud-level expects a number from 0 to %d: %.64s\n",
			kNPhudLevelMax, params[0]);
		return 2;
	}
	gNPbatch.hudLevel = level;
	return 0;
}

bool npBatchActive()
{
	return gNPbatch.active != 0;
}

// The GL context: a window that is created hidden and never shown.
static int npBatchWindow(NPdata* data)
{
	if (!npGlutStart(data)) return 0;
	glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH);
	glutInitWindowSize(64, 64);
	int window = glutCreateWindow(data->io.gl.windowTitle);
	// GLUT maps a new window at once and hides it only from its event loop, which the
	// batch never runs: the map request is taken back before it is flushed to the server
	Display* display = glXGetCurrentDisplay();
	GLXDrawable drawable = glXGetCurrentDrawable();
	if (display && drawable) {
		XUnmapWindow(display, (Window)drawable);
		XSync(display, False);
	}
	data->io.gl.windowID = window;
	return window;
}

static bool npBatchBusy(NPdata* data)
{
	return npLoadRunning() > 0 || npFileLoading(&data->io.file);
}

// The frame step draws every frame into the multisampled framebuffer and shows none; its
// pace is the window's.
static NPmsaaTarget sNPbatchTarget;

static void npBatchDraw(NPdata* data)
{
	// the picture is the scene: no panel, frame rate or log lines unless asked for,
	// whatever a loaded globals file says
	data->io.hud.console.hud_level = gNPbatch.hudLevel;
	npMsaaBind(&sNPbatchTarget);
	npDrawFrame(data);
	glFinish();
}

static bool sNPbatchHold = false;
static const NPframeTarget kNPbatchTarget = {npBatchDraw, nullptr, nullptr, nullptr, true, &sNPbatchHold, 0.0};

int npBatchRender(NPdata* data)
{
	data = npData(data);
	NPgl* gl = &data->io.gl;
	int width = gNPbatch.width, height = gNPbatch.height;
	gl->fullscreen = 0;
	gl->stereo = 0;
	gl->window_size_xy[0] = width;
	gl->window_size_xy[1] = height;
	int window = npBatchWindow(data);
	if (!window) return 1;
	npGlPinDriver();
	nposWindowReady(1);
	npInitGLResources(data);
	int status = 1;
	if (!npMsaaBegin(&sNPbatchTarget, width, height, GL_RGBA8)) {
		npPostMsgf(data, kNPmsgErr, "err 5939 - cannot draw off screen at %dx%d", width, height);
	} else {
		data->ctrl.startup = 0;
		npWindowReshape(width, height);
		// loads start in the first frame; after they end, the asked frames are drawn so
		// that what they handed over (labels, settings) is in the picture
		int settled = 0;
		int64_t frames = 0;
		while (!npStopSignal()) {
			// a frame counts once its update began with loading over; the first frame
			// starts the loads
			bool busy = frames == 0 || npBatchBusy(data);
			// a load that ends inside this frame must not give it a step of motion: only
			// the counted frames move the nodes
			sNPbatchHold = busy;
			npFrameStep(data, &kNPbatchTarget, true);
			frames++;
			if (busy || npBatchBusy(data)) settled = 0;
			// a movie starts at the first frame after loading; its frames are its own
			else if (++settled >= (gNPbatch.movie != kNPmovieNone ? 1 : gNPbatch.frames)) break;
		}
		if (gNPbatch.movie != kNPmovieNone && !npStopSignal()) {
			status = npMovieBatchRun(data, &sNPbatchTarget);
		} else if (!npStopSignal()) {
			npPostMsgf(data, kNPmsgStatus, "Rendered %lld frames at %dx%d", (long long)frames,
				width, height);
			npMsaaResolve(&sNPbatchTarget);
			status = npFrameImageWrite(data, gNPbatch.out, width, height) ? 0 : 1;
		} else {
			npPostMsgf(data, kNPmsgWarn, "warn 5940 - stopped by a signal: %.200s was not written",
				gNPbatch.out);
			status = 128 + npStopSignal();
		}
		npMsaaEnd(&sNPbatchTarget, data);
	}
	nposWindowReady(0);
	// the window stays until the process ends, as the interactive one does
	return status;
}

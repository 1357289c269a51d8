// The batch movie: --render OUT.mp4 --frames N [--fps F] [--orbit DEGREES]. Each frame is
// 1/F s of scene time: the scene moves by its 60 steps a second (node rates, the camera,
// channels read the scene's clock), however long a frame takes to draw, so a movie of a
// heavy scene plays at the speed it would have in the window. --orbit turns the camera
// about its target by DEGREES over the movie.
#define GL_GLEXT_PROTOTYPES 1
#include <math.h>
#include <stdio.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include "render/batch_render.h"
#include "render/antialias.h"
#include "render/movie.h"
#include "render/draw.h"
#include "core/data.h"
#include "core/frame.h"
#include "core/os/os.h"
#include "core/stop_signal.h"
#include "channel/channel.h"

// The scene's motion steps a second: node rates are per step, as the window's frames are.
constexpr double kNPmovieStepsPerSecond = 60.0;
// Degrees a movie may turn at most: a hundred turns.
constexpr double kNPmovieOrbitMax = 36000.0;

int npBatchOptionFps(char** params)
{
	double fps = 0.0;
	char rest = 0;
	if (sscanf(params[0], "%lf%c", &fps, &rest) != 1 || !(fps >= 1.0) || fps > kNPmovieFpsMax) {
		fprintf(stderr, "err 5938 - --fps expects frames a second from 1 to %d: %.64s\n",
			kNPmovieFpsMax, params[0]);
		return 2;
	}
	gNPbatch.fps = fps;
	return 0;
}

int npBatchOptionOrbit(char** params)
{
	double degrees = 0.0;
	char rest = 0;
	if (sscanf(params[0], "%lf%c", &degrees, &rest) != 1 || !(fabs(degrees) <= kNPmovieOrbitMax)) {
		fprintf(stderr, "err 5938 - --orbit expects degrees from -%g to %g: %.64s\n",
			kNPmovieOrbitMax, kNPmovieOrbitMax, params[0]);
		return 2;
	}
	gNPbatch.orbit = degrees;
	return 0;
}

// The point a turntable turns about: an orbiting camera's target, else where the camera's
// view meets the grid's plane (z = 0), or a point ahead of it when it looks above the plane.
static NPfloatXYZ npMovieOrbitCentre(NPdata* data, const NPnode* cam)
{
	if (cam->proximity.x != 0.0f) return data->io.mouse.orbitTarget;
	const NPfloatXYZS& v = cam->rotate_vec;
	const NPfloatXYZ& p = cam->translate;
	float along = v.z < -0.05f ? -p.z / v.z : 50.0f;
	if (along > 2000.0f) along = 2000.0f;
	return NPfloatXYZ{p.x + along * v.x, p.y + along * v.y, p.z + along * v.z};
}

// Turns the camera about the vertical line through `centre` by `degrees` (counter-clockwise
// seen from above); its heading follows, so it keeps looking at the centre. The frame's
// motion step derives the view from the angles.
static void npMovieOrbitTurn(NPnode* cam, NPfloatXYZ centre, double degrees)
{
	double a = degrees / 57.29578;
	double dx = cam->translate.x - centre.x, dy = cam->translate.y - centre.y;
	cam->translate.x = centre.x + (float)(dx * cos(a) - dy * sin(a));
	cam->translate.y = centre.y + (float)(dx * sin(a) + dy * cos(a));
	float heading = cam->rotate.y - (float)degrees;
	heading = fmodf(heading, 360.0f);
	if (heading < 0.0f) heading += 360.0f;
	cam->rotate.y = heading;
}

struct NPmovieBatch {
	NPmsaaTarget* target;
	NPmovieEncoder* encoder;	// null: the frames are drawn and finished, not kept
	NPmovieReader reader;
	int hudLevel;
};
static NPmovieBatch sNPmovieBatch;

// The frame: drawn into the multisampled target, resolved and read back; the encoder is
// waited for when its queue is full, since every frame of a batch movie counts.
static void npMovieBatchDraw(NPdata* data)
{
	NPmovieBatch* b = &sNPmovieBatch;
	data->io.hud.console.hud_level = b->hudLevel;
	npMsaaBind(b->target);
	npDrawFrame(data);
	npMsaaResolve(b->target);
	if (b->encoder)
		npMovieReaderRead(&b->reader, b->encoder, 0, true, b->target->width, b->target->height);
	else
		glFinish();
}

static const NPframeTarget kNPmovieFrameTarget = {npMovieBatchDraw, nullptr, nullptr, nullptr,
	true, nullptr, 1.0 / kNPmovieStepsPerSecond};
// The motion steps between two movie frames: the scene moves, nothing is drawn.
static const NPframeTarget kNPmovieStepTarget = {nullptr, nullptr, nullptr, nullptr, true,
	nullptr, 1.0 / kNPmovieStepsPerSecond};

// Motion steps before frame k is drawn: frame k shows the scene k/F s after the first.
static int npMovieStepsBefore(int64_t k, double fps)
{
	return (int)(floor((double)(k + 1) * kNPmovieStepsPerSecond / fps + 1e-9)
		- floor((double)k * kNPmovieStepsPerSecond / fps + 1e-9));
}

int npMovieFramesRun(NPdata* data, NPmsaaTarget* target, const NPmovieFrames* asked)
{
	data = npData(data);
	NPmovieBatch* b = &sNPmovieBatch;
	int frames = asked->frames;
	double fps = asked->fps;
	b->target = target;
	b->hudLevel = asked->hudLevel;
	b->encoder = nullptr;
	if (asked->out) {
		b->encoder = npMovieEncoderOpen(data, asked->out, target->width, target->height, fps);
		if (!b->encoder) return 1;
		npMovieReaderBegin(&b->reader, b->encoder);
	}
	NPnode* cam = data->map.currentCam;
	NPfloatXYZ centre = cam ? npMovieOrbitCentre(data, cam) : NPfloatXYZ{0.0f, 0.0f, 0.0f};
	double turn = frames > 0 ? asked->orbit / frames : 0.0;
	npFrameSceneClockSet(nposGetTime());
	npChClockRestart(data);
	double began = nposGetTime();
	int tenths = 0;
	int64_t k = 0;
	for (; k < frames && !npStopSignal() && !npMovieEncoderFailed(b->encoder); k++) {
		int steps = npMovieStepsBefore(k, fps);
		for (int s = 1; s < steps; s++) npFrameStep(data, &kNPmovieStepTarget, true);
		if (k > 0 && turn != 0.0 && cam) {
			if (cam->proximity.x != 0.0f) centre = data->io.mouse.orbitTarget;
			npMovieOrbitTurn(cam, centre, turn);
		}
		npFrameStep(data, &kNPmovieFrameTarget, true);
		// progress as a load gives it: a line at each tenth
		int now = (int)((k + 1) * 10 / frames);
		if (asked->progress && frames >= 20 && now > tenths && now < 10) {
			tenths = now;
			npPostMsgf(data, kNPmsgStatus, "Movie: %lld of %d frames (%d%%)", (long long)(k + 1),
				frames, now * 10);
		}
	}
	npFrameSceneClockSet(-1.0);
	if (!b->encoder) return npStopSignal() ? 128 + npStopSignal() : 0;
	int64_t owed = npMovieReaderFlush(&b->reader, b->encoder, true);
	npMovieReaderEnd(&b->reader);
	double seconds = nposGetTime() - began;
	int signal = npStopSignal();
	if (!signal && !npMovieEncoderFailed(b->encoder) && asked->progress)
		npPostMsgf(data, kNPmsgStatus, "Rendered %lld frames at %dx%d in %.2f s: %.1f frames a "
			"second", (long long)k, target->width & ~1, target->height & ~1, seconds,
			seconds > 0.0 ? (double)k / seconds : 0.0);
	int whole = npMovieEncoderClose(data, b->encoder, owed);
	b->encoder = nullptr;
	if (signal) {
		npPostMsgf(data, kNPmsgWarn, "warn 5959 - stopped by a signal after %lld of %d frames%s",
			(long long)k, frames, whole ? ": the movie holds the frames so far" : "");
		return 128 + signal;
	}
	return whole ? 0 : 1;
}

int npMovieBatchRun(NPdata* data, NPmsaaTarget* target)
{
	NPmovieFrames asked = {gNPbatch.out, gNPbatch.frames, gNPbatch.fps, gNPbatch.orbit,
		gNPbatch.hudLevel, true};
	return npMovieFramesRun(data, target, &asked);
}

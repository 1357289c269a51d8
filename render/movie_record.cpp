// Recording the window: F5 and the console word `record` start and stop a movie of what the
// window draws, with or without the heads-up display. Frames are read after drawing and
// handed to the encoder thread, never waited for: a frame the queue has no room for is
// dropped and counted, and the movie shows the frame before it for that long. The movie
// keeps the wall clock: a frame drawn at time t lands at t * fps, and while the scene is
// still (no frames drawn) the last picture fills the time.
#define GL_GLEXT_PROTOTYPES 1
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include "render/movie.h"
#include "core/data.h"
#include "core/frame.h"

struct NPmovieRecord {
	NPmovieEncoder* encoder;
	NPmovieReader reader;
	bool withHud;
	bool armed;	// the window's frame is being drawn: the HUD pass may read it
	double startedAt;	// clock reading of the first frame, negative before it
	int64_t lastSlot;	// the movie frame the last read frame went to
	double fps;
};
static NPmovieRecord sNPrecord;

void npMovieInitRecord(NPdata* data)
{
	(void)data;
	memset(&sNPrecord, 0, sizeof(sNPrecord));
	sNPrecord.reader.pending = -1;
	sNPrecord.fps = kNPmovieFpsDefault;
}

void npMovieStart(NPdata* data)
{
	if (npMovieEncoderFound()) return;
	npPostMsg(npData(data), "warn 5960 - no movie encoder: F5, record and --render OUT.mp4 need "
		"the ffmpeg program (install ffmpeg, or name it in " kNPmovieEncoderVariable ")", kNPmsgWarn);
}

bool npMovieRecording()
{
	return sNPrecord.encoder != nullptr;
}

void npMovieDefaultPath(char* path, int size, const char* folder, const char* stamp)
{
	// a name cut short by a long folder is refused when it is opened
	if (snprintf(path, (size_t)size, "%s%s.mp4", folder, stamp) >= size) return;
	struct stat st;
	for (int k = 2; k <= 1000 && lstat(path, &st) == 0; k++)
		if (snprintf(path, (size_t)size, "%s%s-%d.mp4", folder, stamp, k) >= size) return;
}

int npMovieRecordStart(NPdata* data, const char* path, bool withHud)
{
	data = npData(data);
	NPmovieRecord* r = &sNPrecord;
	if (r->encoder) {
		npPostMsgf(data, kNPmsgStatus, "Already recording %s (F5 or record stop ends it)",
			r->encoder->path);
		return 0;
	}
	char chosen[kNPmaxPath + 64];
	if (!path || !path[0]) {
		char stamp[64];
		nposTimeStampName(stamp);
		npMovieDefaultPath(chosen, (int)sizeof(chosen), data->io.file.imagePath, stamp);
	} else if (!strchr(path, '/')) {
		// a bare name goes where screenshots go
		snprintf(chosen, sizeof(chosen), "%s%s", data->io.file.imagePath, path);
	} else {
		snprintf(chosen, sizeof(chosen), "%s", path);
	}
	const int32_t* size = data->io.gl.windowSize;
	r->encoder = npMovieEncoderOpen(data, chosen, size[0], size[1], r->fps);
	if (!r->encoder) return 0;
	npMovieReaderBegin(&r->reader, r->encoder);
	r->withHud = withHud;
	r->armed = false;
	r->startedAt = -1.0;
	r->lastSlot = -1;
	npFrameWake();	// the first frame now
	return 1;
}

static bool npMovieDrawingWindow()
{
	GLint drawn = 0, read = 0;
	glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
	glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
	return drawn == 0 && read == 0;
}

// The movie frame the clock is at.
static int64_t npMovieSlotNow(const NPmovieRecord* r)
{
	double t = nposGetTime() - r->startedAt;
	int64_t slot = (int64_t)floor(t * r->fps);
	return slot < 0 ? 0 : slot;
}

static void npMovieCapture(NPdata* data)
{
	NPmovieRecord* r = &sNPrecord;
	int64_t slot = 0;
	if (r->startedAt < 0.0) r->startedAt = nposGetTime();
	else slot = npMovieSlotNow(r);
	if (slot <= r->lastSlot) return;	// a frame of this movie frame was read already
	glReadBuffer(GL_BACK);
	const int32_t* size = data->io.gl.windowSize;
	npMovieReaderRead(&r->reader, r->encoder, slot - r->lastSlot - 1, false, size[0], size[1]);
	r->lastSlot = slot;
}

void npMovieWindowFrameBegin(NPdata* data)
{
	(void)data;
	sNPrecord.armed = sNPrecord.encoder && !sNPrecord.withHud;
}

void npMovieHudPoint(NPdata* data)
{
	if (!sNPrecord.armed || !npMovieDrawingWindow()) return;
	sNPrecord.armed = false;
	npMovieCapture(npData(data));
}

void npMovieWindowFrameEnd(NPdata* data)
{
	NPmovieRecord* r = &sNPrecord;
	r->armed = false;
	if (r->encoder && r->withHud && npMovieDrawingWindow()) npMovieCapture(npData(data));
}

int npMovieRecordStop(NPdata* data)
{
	data = npData(data);
	NPmovieRecord* r = &sNPrecord;
	if (!r->encoder) return 0;
	// after the window closed there is no context: the frame still in a buffer object is
	// lost, and the last one written fills its time
	bool context = glXGetCurrentContext() != nullptr;
	int64_t owed = 0;
	if (context) {
		owed = npMovieReaderFlush(&r->reader, r->encoder, false);
		npMovieReaderEnd(&r->reader);
	}
	int64_t tail = 0;
	if (r->startedAt >= 0.0) tail = npMovieSlotNow(r) - r->lastSlot + owed;
	NPmovieEncoder* encoder = r->encoder;
	r->encoder = nullptr;
	r->armed = false;
	npMovieEncoderClose(data, encoder, tail);
	return 1;
}

void npMovieRecordToggle(NPdata* data)
{
	if (npMovieRecording()) npMovieRecordStop(data);
	else npMovieRecordStart(data, nullptr, true);
}

void npMovieRecordWord(NPdata* data, const char* rest)
{
	while (*rest == ' ') rest++;
	if (strncmp(rest, "stop", 4) == 0 && (rest[4] == '\0' || rest[4] == ' ')) {
		if (!npMovieRecordStop(data)) npPostMsg(data, "Not recording", kNPmsgConsole);
		return;
	}
	bool withHud = true;
	if (strncmp(rest, "nohud", 5) == 0 && (rest[5] == '\0' || rest[5] == ' ')) {
		withHud = false;
		rest += 5;
		while (*rest == ' ') rest++;
	}
	char path[kNPmaxPath];
	snprintf(path, sizeof(path), "%s", rest);
	size_t length = strlen(path);
	while (length > 0 && path[length - 1] == ' ') path[--length] = '\0';
	npMovieRecordStart(data, path, withHud);
}

void npMovieUpdate(NPdata* data)
{
	NPmovieEncoder* e = sNPrecord.encoder;
	if (!e) return;
	// an encoder that ended (a full disk, ffmpeg gone) or a movie at its length ends here
	if (npMovieEncoderFailed(e) || npMovieEncoderWritten(e) >= kNPmovieFramesMax)
		npMovieRecordStop(data);
}

void npMovieShutdown(NPdata* data)
{
	npMovieRecordStop(data);
}

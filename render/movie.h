// Movies: frames of the window (F5, the console word `record`) or of a batch render
// (--render OUT.mp4 --frames N) handed to an encoder thread, which writes them raw to the
// ffmpeg program's standard input (4:2:0 YUV for a video, RGBA for PNG frames). The movie
// subsystem owns that thread: its shut-down finishes a recording still running, so a movie
// stopped by a signal or a closed window plays. Main thread unless said otherwise.
#pragma once

#include <stdint.h>
#include "core/limits.h"
#include "core/os/os.h"

struct NPdata;

enum NPmovieKind { kNPmovieNone = 0, kNPmovieMp4 = 1, kNPmovieWebm = 2, kNPmoviePngs = 3 };

// Frames waiting for the encoder. Past this the window's frames are dropped and counted
// (the frame loop never waits for the encoder); a batch render waits instead.
constexpr int kNPmovieQueueMax = 8;
// The buffers: the queue's and the picture the thread keeps for copies.
constexpr int kNPmovieBuffers = kNPmovieQueueMax + 1;
constexpr double kNPmovieFpsDefault = 30.0;
// Frames travel as RGBA: a framebuffer of RGBA8 is read back without converting each pixel,
// which costs the software renderer more than the larger pipe writes do.
constexpr int kNPmovieBytesPerPixel = 4;
// At most one frame a motion step: the scene moves 60 steps a second.
constexpr int kNPmovieFpsMax = 60;
// Copies of one picture a movie takes at most: a window recording left still for hours
// stops at this many frames (two days at 60 frames a second).
constexpr int64_t kNPmovieFramesMax = 10368000;
// The environment variable naming the ffmpeg program; without it, ffmpeg is found on PATH.
#define kNPmovieEncoderVariable "ZORQ_FFMPEG"

// What a path asks for: .mp4 (H.264), .webm (VP9), or a folder (a name ending in '/' or an
// existing folder) for a numbered PNG sequence; kNPmovieNone for anything else.
int npMovieKind(const char* path);

// The encoder: a queue of frame buffers, the thread that writes them to ffmpeg and the
// child process. Written to a temporary name beside the movie ("NAME.part") and renamed
// once ffmpeg has ended well; removed otherwise.
struct NPmovieEncoder {
	int kind;
	char path[kNPmaxPath];
	char tempPath[kNPmaxPath + 8];
	int width, height;	// even, for the 4:2:0 colour of H.264 and VP9
	double fps;
	size_t frameBytes;
	NPosChild child;
	int input;	// ffmpeg's standard input, written by the thread only
	NPosThread thread;
	NPosLock lock;
	NPosWake wake;
	// guarded by `lock`: the queue, the free buffers, the counters and the end
	uint8_t* queue[kNPmovieBuffers];
	int64_t queueRepeat[kNPmovieBuffers];	// copies of the previous picture before each
	int queueHead, queueCount;
	uint8_t* freeList[kNPmovieBuffers];
	int freeCount;
	bool closing;
	int64_t tailRepeat;	// copies of the last picture once the queue is empty, at the end
	int64_t written;	// frames written to ffmpeg, copies counted
	int64_t dropped;	// frames the queue had no room for
	int writeError;	// errno of the write that failed, 0 while all is well
	uint8_t* last;	// the thread's: the frame buffer written last (PNG frames), for copies
	uint8_t* yuv;	// the thread's: a video's last picture as ffmpeg takes it (4:2:0)
	size_t yuvBytes;
};

// An RGBA frame (bottom row first) as planar 4:2:0 YUV (top row first), BT.709 studio
// range; width and height even. Any thread.
void npMovieRgbaToYuv(const uint8_t* rgba, int width, int height, uint8_t* yuv);

// Starts ffmpeg and the thread for a movie of width x height (each made even) at `fps`.
// Null, having posted why, when the path cannot be written or ffmpeg cannot start.
NPmovieEncoder* npMovieEncoderOpen(NPdata* data, const char* path, int width, int height,
	double fps);
// A buffer for the next frame (frameBytes of RGBA, bottom row first), or null when all are
// queued: with `wait` it waits for one (the batch), else it returns null at once and the
// caller counts the frame as dropped with npMovieEncoderDropped.
uint8_t* npMovieFrameTake(NPmovieEncoder* encoder, bool wait);
// Queues a filled buffer, after `repeatBefore` copies of the previous picture.
void npMovieFramePut(NPmovieEncoder* encoder, uint8_t* pixels, int64_t repeatBefore);
void npMovieEncoderDropped(NPmovieEncoder* encoder);
// Whether a write to ffmpeg failed (it ended, or the disk is full); any thread.
bool npMovieEncoderFailed(NPmovieEncoder* encoder);
// Frames written so far, copies counted; any thread.
int64_t npMovieEncoderWritten(NPmovieEncoder* encoder);
// Writes what is queued and `tailRepeat` copies of the last picture, ends ffmpeg's input,
// waits for it and joins the thread; renames the movie into place when ffmpeg ended well,
// removes it otherwise. Posts where it went, the frames, the length and what was dropped.
// Frees the encoder. Returns 1 when the movie is whole.
int npMovieEncoderClose(NPdata* data, NPmovieEncoder* encoder, int64_t tailRepeat);

// Reading frames back from the bound read framebuffer into an encoder: through two pixel
// buffer objects where the context has them (a frame read now is handed over at the next
// read, so the copy does not wait for the drawing to finish), else directly.
struct NPmovieReader {
	unsigned pbo[2];
	bool usePbo;
	int pending;	// -1, or the buffer object holding a frame not yet handed over
	int64_t pendingRepeat;
	int64_t carry;	// copies owed for frames dropped at hand-over
	int pendingWidth, pendingHeight;	// what the pending frame's read could see
};
void npMovieReaderBegin(NPmovieReader* reader, const NPmovieEncoder* encoder);
// Reads the lower-left width x height pixels (as many as `available` x `availableHeight`
// has) and hands the frame read before over. `wait` as npMovieFrameTake's.
void npMovieReaderRead(NPmovieReader* reader, NPmovieEncoder* encoder, int64_t repeatBefore,
	bool wait, int availableWidth, int availableHeight);
// Hands over the frame still pending; returns the copies still owed for dropped frames.
int64_t npMovieReaderFlush(NPmovieReader* reader, NPmovieEncoder* encoder, bool wait);
void npMovieReaderEnd(NPmovieReader* reader);

// Frames of scene time drawn into an off-screen target (render/movie_batch.cpp): each is
// 1/fps s, the scene moving by its 60 steps a second, the camera turned by `orbit` degrees
// over them all. With `out` they are a movie written there, else they are only drawn (a
// benchmark's baseline). The exit status of a batch: 0, 1 when the movie could not be
// written, 128 + the signal that stopped it (the frames so far are then a movie).
struct NPmsaaTarget;
struct NPmovieFrames {
	const char* out;
	int frames;
	double fps;
	double orbit;
	int hudLevel;
	bool progress;	// the progress and summary lines
};
int npMovieFramesRun(NPdata* data, NPmsaaTarget* target, const NPmovieFrames* asked);

// --- the window's recording (render/movie_record.cpp) -----------------------------------------
// Subsystem hooks: record defaults (npInitData), the start (npPostInit: says when there is
// no encoder to make movies with), the frame step (npFrameUpdate: a recording whose encoder
// failed is ended and reported) and the shut-down (finishes a recording).
void npMovieInitRecord(NPdata* data);
void npMovieStart(NPdata* data);
// Whether the encoder program is there to be started: $ZORQ_FFMPEG, or ffmpeg on PATH.
bool npMovieEncoderFound();
void npMovieUpdate(NPdata* data);
void npMovieShutdown(NPdata* data);
// Starts recording the window to `path` (null or "": usr/images/zorqYYMMDDhhmmss.mp4),
// with the heads-up display as shown or without it (the scene and its labels, as HUD
// level 0 draws them). Returns 1 when it started.
int npMovieRecordStart(NPdata* data, const char* path, bool withHud);
// Ends the recording and says where it went; 0 when none ran.
int npMovieRecordStop(NPdata* data);
// The key: starts a recording with the HUD, or ends the one running.
void npMovieRecordToggle(NPdata* data);
bool npMovieRecording();
// The console word: "record [nohud] [FILE]" or "record stop".
void npMovieRecordWord(NPdata* data, const char* rest);
// Called by the window's draw: before the frame is drawn, and after it is drawn into the
// back buffer; and by the HUD pass once the labels are drawn (the picture without the HUD).
void npMovieWindowFrameBegin(NPdata* data);
void npMovieWindowFrameEnd(NPdata* data);
void npMovieHudPoint(NPdata* data);

// The default name of a window recording: `folder`zorqYYMMDDhhmmss.mp4, with -2, -3 ...
// when taken.
void npMovieDefaultPath(char* path, int size, const char* folder, const char* stamp);

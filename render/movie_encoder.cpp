// The movie encoder: the ffmpeg program started without a shell, reading raw frames on its
// standard input (4:2:0 YUV for a video, RGBA for PNG frames), and the thread `zorq-movie`
// that writes the queued frames to it. The movie is written as "NAME.part" beside its name
// and renamed once ffmpeg ended well, so a missing encoder, a full disk or a killed program
// never leaves a cut movie under the name.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include "render/movie.h"
#include "core/data.h"

int npMovieKind(const char* path)
{
	if (!path || !path[0]) return kNPmovieNone;
	size_t length = strlen(path);
	if (path[length - 1] == '/') return kNPmoviePngs;
	const char* dot = strrchr(path, '.');
	const char* slash = strrchr(path, '/');
	if (dot && (!slash || dot > slash)) {
		if (strcasecmp(dot, ".mp4") == 0) return kNPmovieMp4;
		if (strcasecmp(dot, ".webm") == 0) return kNPmovieWebm;
	}
	struct stat st;
	if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return kNPmoviePngs;
	return kNPmovieNone;
}

// The folder a path lies in, for the check that it can be written.
static void npMovieFolderOf(const char* path, char* folder, size_t size)
{
	snprintf(folder, size, "%s", path);
	size_t length = strlen(folder);
	while (length > 1 && folder[length - 1] == '/') folder[--length] = '\0';
	char* slash = strrchr(folder, '/');
	if (!slash) snprintf(folder, size, ".");
	else if (slash == folder) folder[1] = '\0';
	else *slash = '\0';
}

// The thread keeps SIGPIPE blocked: a write to an ffmpeg that has ended fails with EPIPE
// instead of ending the program, and the pending signal is taken off again.
static void npMovieSigpipeBlock()
{
	sigset_t set;
	sigemptyset(&set);
	sigaddset(&set, SIGPIPE);
	pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

static void npMovieSigpipeClear()
{
	sigset_t set;
	sigemptyset(&set);
	sigaddset(&set, SIGPIPE);
	struct timespec none = {0, 0};
	while (sigtimedwait(&set, nullptr, &none) > 0) {
	}
}

// Thread: every byte of one picture, or the errno of the write that failed.
static int npMovieWriteAll(int fd, const uint8_t* bytes, size_t size)
{
	while (size > 0) {
		ssize_t n = write(fd, bytes, size);
		if (n < 0 && errno == EINTR) continue;
		if (n <= 0) {
			int error = n < 0 ? errno : EIO;
			npMovieSigpipeClear();
			return error;
		}
		bytes += n;
		size -= (size_t)n;
	}
	return 0;
}

// Thread: `count` copies of the last picture (a video's converted one); false once a write
// failed.
static bool npMovieWriteCopies(NPmovieEncoder* e, int64_t count)
{
	size_t bytes = e->yuv ? e->yuvBytes : e->frameBytes;
	for (int64_t k = 0; k < count && e->last; k++) {
		if (__atomic_load_n(&e->written, __ATOMIC_RELAXED) >= kNPmovieFramesMax) return true;
		int error = npMovieWriteAll(e->input, e->last, bytes);
		if (error) {
			__atomic_store_n(&e->writeError, error, __ATOMIC_RELEASE);
			return false;
		}
		__atomic_add_fetch(&e->written, 1, __ATOMIC_RELAXED);
	}
	return true;
}

static void npMovieThread(void* argument)
{
	NPmovieEncoder* e = (NPmovieEncoder*)argument;
	npMovieSigpipeBlock();
	bool going = true;
	nposLock(&e->lock);
	for (;;) {
		while (e->queueCount == 0 && !e->closing) nposWait(&e->wake, &e->lock);
		if (e->queueCount == 0) break;	// closing, the queue written
		uint8_t* pixels = e->queue[e->queueHead];
		int64_t repeat = e->queueRepeat[e->queueHead];
		e->queueHead = (e->queueHead + 1) % kNPmovieBuffers;
		e->queueCount--;
		nposUnlock(&e->lock);
		// a failed encoder takes no more: the frames are handed back unwritten
		if (going) going = npMovieWriteCopies(e, repeat);
		uint8_t* done = pixels;
		if (going && e->yuv) {
			// a video keeps its last picture converted; the frame goes back at once
			npMovieRgbaToYuv(pixels, e->width, e->height, e->yuv);
			e->last = e->yuv;
			going = npMovieWriteCopies(e, 1);
		} else if (going) {
			uint8_t* previous = e->last;
			e->last = pixels;
			done = previous;
			going = npMovieWriteCopies(e, 1);
		}
		nposLock(&e->lock);
		if (done) e->freeList[e->freeCount++] = done;
		nposWakeAll(&e->wake);
	}
	int64_t tail = e->tailRepeat;
	nposUnlock(&e->lock);
	if (going) npMovieWriteCopies(e, tail);
	// the end of the input: ffmpeg writes what it holds and ends
	close(e->input);
	e->input = -1;
}

static void npMovieFree(NPmovieEncoder* e)
{
	for (int i = 0; i < e->freeCount; i++) free(e->freeList[i]);
	for (int i = 0; i < e->queueCount; i++) free(e->queue[(e->queueHead + i) % kNPmovieBuffers]);
	if (e->last != e->yuv) free(e->last);
	free(e->yuv);
	nposWakeDestroy(&e->wake);
	nposLockDestroy(&e->lock);
	free(e);
}

static const char* npMovieKindName(int kind)
{
	return kind == kNPmovieMp4 ? "H.264 MP4" : kind == kNPmovieWebm ? "VP9 WebM" : "PNG frames";
}

// The program: $ZORQ_FFMPEG, or ffmpeg on PATH.
static const char* npMovieEncoderProgram(bool* searchPath)
{
	const char* named = getenv(kNPmovieEncoderVariable);
	*searchPath = !(named && named[0]);
	return *searchPath ? "ffmpeg" : named;
}

bool npMovieEncoderFound()
{
	bool searchPath = true;
	const char* program = npMovieEncoderProgram(&searchPath);
	if (!searchPath) return access(program, X_OK) == 0;
	const char* path = getenv("PATH");
	if (!path) path = "/usr/local/bin:/usr/bin:/bin";
	char candidate[kNPmaxPath];
	while (*path) {
		const char* end = strchr(path, ':');
		size_t length = end ? (size_t)(end - path) : strlen(path);
		if (length > 0 && length + 8 < sizeof(candidate)) {
			snprintf(candidate, sizeof(candidate), "%.*s/%s", (int)length, path, program);
			if (access(candidate, X_OK) == 0) return true;
		}
		path += length;
		if (*path == ':') path++;
	}
	return false;
}

static bool npMovieSpawn(NPdata* data, NPmovieEncoder* e)
{
	char size[32], rate[32], target[kNPmaxPath + 32];
	snprintf(size, sizeof(size), "%dx%d", e->width, e->height);
	snprintf(rate, sizeof(rate), "%g", e->fps);
	bool searchPath = true;
	const char* program = npMovieEncoderProgram(&searchPath);
	const char* argv[48];
	int n = 0;
	// a video's frames come converted (render/movie_yuv.cpp), PNG frames as they were read
	const char* head[] = {program, "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo",
		"-pix_fmt", e->yuv ? "yuv420p" : "rgba", "-s", size, "-r", rate};
	for (const char* word : head) argv[n++] = word;
	if (e->yuv) {
		const char* colour[] = {"-color_range", "tv", "-colorspace", "bt709", "-color_primaries",
			"bt709", "-color_trc", "bt709"};
		for (const char* word : colour) argv[n++] = word;
	}
	const char* input[] = {"-i", "pipe:0", "-an"};
	for (const char* word : input) argv[n++] = word;
	if (e->kind == kNPmovieMp4) {
		// plays everywhere: 4:2:0 colour, the index at the front for players that stream. The
		// fastest preset keeps up with the drawing (a batch movie of 1280 x 720 costs about
		// 1.4 times its frames' drawing); four threads leave the software renderer its cores
		const char* tail[] = {"-c:v", "libx264", "-preset", "ultrafast", "-threads", "4",
			"-pix_fmt", "yuv420p",
			"-movflags", "+faststart", "-f", "mp4"};
		for (const char* word : tail) argv[n++] = word;
		snprintf(target, sizeof(target), "%s", e->tempPath);
	} else if (e->kind == kNPmovieWebm) {
		const char* tail[] = {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
			"-row-mt", "1", "-b:v", "0", "-crf", "33", "-pix_fmt", "yuv420p", "-f", "webm"};
		for (const char* word : tail) argv[n++] = word;
		snprintf(target, sizeof(target), "%s", e->tempPath);
	} else {
		// opaque pictures, the right way up
		const char* tail[] = {"-vf", "vflip", "-pix_fmt", "rgb24", "-f", "image2", "-start_number", "1"};
		for (const char* word : tail) argv[n++] = word;
		snprintf(target, sizeof(target), "%s/%%06d.png", e->tempPath);
	}
	argv[n++] = target;
	argv[n] = nullptr;
	if (nposSpawnWriting(&e->child, argv, searchPath, &e->input)) return true;
	npPostMsgf(data, kNPmsgErr, "err 5952 - cannot start the movie encoder %.200s: %s (install "
		"ffmpeg, or name it in " kNPmovieEncoderVariable ")", program, strerror(errno));
	return false;
}

// The movie's name must lie in a folder that can be written, and a folder for frames must
// not hold anything yet.
static bool npMovieTargetCheck(NPdata* data, NPmovieEncoder* e)
{
	char folder[kNPmaxPath];
	npMovieFolderOf(e->path, folder, sizeof(folder));
	if (access(folder, W_OK) != 0) {
		npPostMsgf(data, kNPmsgErr, "err 5951 - cannot write the movie %.200s: %s", e->path,
			strerror(errno));
		return false;
	}
	if (e->kind == kNPmoviePngs) {
		rmdir(e->tempPath);	// an empty one left by an earlier run
		if (mkdir(e->tempPath, 0755) != 0) {
			npPostMsgf(data, kNPmsgErr, "err 5951 - cannot write the movie %.200s: %s",
				e->tempPath, strerror(errno));
			return false;
		}
		struct stat st;
		if (stat(e->path, &st) == 0 && (!S_ISDIR(st.st_mode) || rmdir(e->path) != 0)) {
			rmdir(e->tempPath);
			npPostMsgf(data, kNPmsgErr, "err 5953 - the frames' folder %.200s is not empty",
				e->path);
			return false;
		}
	}
	return true;
}

NPmovieEncoder* npMovieEncoderOpen(NPdata* data, const char* path, int width, int height,
	double fps)
{
	data = npData(data);
	int kind = npMovieKind(path);
	if (kind == kNPmovieNone) {
		npPostMsgf(data, kNPmsgErr, "err 5950 - a movie is written as .mp4, .webm or a folder of "
			"PNG frames, not %.200s", path ? path : "");
		return nullptr;
	}
	width &= ~1;
	height &= ~1;
	if (width < 2 || height < 2 || !(fps > 0.0)) {
		npPostMsgf(data, kNPmsgErr, "err 5954 - a movie of %dx%d at %g frames a second cannot "
			"be made", width, height, fps);
		return nullptr;
	}
	NPmovieEncoder* e = (NPmovieEncoder*)calloc(1, sizeof(NPmovieEncoder));
	if (!e) {
		npPostMsgAllocFailed(data, (long long)sizeof(NPmovieEncoder), "the movie encoder");
		return nullptr;
	}
	e->kind = kind;
	snprintf(e->path, sizeof(e->path), "%s", path);
	size_t length = strlen(e->path);
	while (length > 1 && e->path[length - 1] == '/') e->path[--length] = '\0';
	snprintf(e->tempPath, sizeof(e->tempPath), "%s.part", e->path);
	e->width = width;
	e->height = height;
	e->fps = fps;
	e->frameBytes = (size_t)width * (size_t)height * kNPmovieBytesPerPixel;
	e->input = -1;
	if (kind != kNPmoviePngs) {
		e->yuvBytes = (size_t)width * height * 3 / 2;
		e->yuv = (uint8_t*)malloc(e->yuvBytes);
		if (!e->yuv) {
			npPostMsgAllocFailed(data, (long long)e->yuvBytes, "a movie frame");
			free(e);
			return nullptr;
		}
	}
	nposLockInit(&e->lock, false);
	nposWakeInit(&e->wake);
	for (int i = 0; i < kNPmovieBuffers; i++) {
		uint8_t* buffer = (uint8_t*)malloc(e->frameBytes);
		if (!buffer) {
			npPostMsgAllocFailed(data, (long long)e->frameBytes, "a movie frame");
			npMovieFree(e);
			return nullptr;
		}
		e->freeList[e->freeCount++] = buffer;
	}
	if (!npMovieTargetCheck(data, e)) {
		npMovieFree(e);
		return nullptr;
	}
	if (!npMovieSpawn(data, e)) {
		if (kind == kNPmoviePngs) rmdir(e->tempPath);
		npMovieFree(e);
		return nullptr;
	}
	if (!nposBeginJoinableThread(&e->thread, npMovieThread, e, "zorq-movie")) {
		close(e->input);
		nposChildWait(&e->child);
		npPostMsg(data, "err 5955 - cannot start the movie encoder's thread", kNPmsgErr);
		npMovieFree(e);
		return nullptr;
	}
	npPostMsgf(data, kNPmsgStatus, "Recording: %s, %dx%d at %g frames a second (%s)", e->path,
		width, height, fps, npMovieKindName(kind));
	return e;
}

uint8_t* npMovieFrameTake(NPmovieEncoder* e, bool wait)
{
	uint8_t* buffer = nullptr;
	nposLock(&e->lock);
	while (wait && e->freeCount == 0 && !__atomic_load_n(&e->writeError, __ATOMIC_ACQUIRE))
		nposWait(&e->wake, &e->lock);
	if (e->freeCount > 0) buffer = e->freeList[--e->freeCount];
	nposUnlock(&e->lock);
	return buffer;
}

void npMovieFramePut(NPmovieEncoder* e, uint8_t* pixels, int64_t repeatBefore)
{
	nposLock(&e->lock);
	// every buffer fits in the queue at once
	int at = (e->queueHead + e->queueCount) % kNPmovieBuffers;
	e->queue[at] = pixels;
	e->queueRepeat[at] = repeatBefore > 0 ? repeatBefore : 0;
	e->queueCount++;
	nposWakeAll(&e->wake);
	nposUnlock(&e->lock);
}

void npMovieEncoderDropped(NPmovieEncoder* e)
{
	__atomic_add_fetch(&e->dropped, 1, __ATOMIC_RELAXED);
}

bool npMovieEncoderFailed(NPmovieEncoder* e)
{
	return e && __atomic_load_n(&e->writeError, __ATOMIC_ACQUIRE) != 0;
}

int64_t npMovieEncoderWritten(NPmovieEncoder* e)
{
	return e ? __atomic_load_n(&e->written, __ATOMIC_RELAXED) : 0;
}

// A frames' folder that failed is emptied of what ffmpeg wrote into it.
static void npMovieRemoveTemp(NPmovieEncoder* e)
{
	if (e->kind != kNPmoviePngs) {
		unlink(e->tempPath);
		return;
	}
	char name[kNPmaxPath + 32];
	for (int64_t k = 1;; k++) {
		snprintf(name, sizeof(name), "%s/%06lld.png", e->tempPath, (long long)k);
		if (unlink(name) != 0) break;
	}
	rmdir(e->tempPath);
}

int npMovieEncoderClose(NPdata* data, NPmovieEncoder* e, int64_t tailRepeat)
{
	if (!e) return 0;
	data = npData(data);
	nposLock(&e->lock);
	e->closing = true;
	e->tailRepeat = tailRepeat > 0 ? tailRepeat : 0;
	nposWakeAll(&e->wake);
	nposUnlock(&e->lock);
	nposJoinThread(&e->thread);
	int status = nposChildWait(&e->child);
	int64_t frames = e->written;
	int writeError = e->writeError;
	bool whole = status == 0 && frames > 0;
	if (whole && rename(e->tempPath, e->path) != 0) {
		npPostMsgf(data, kNPmsgErr, "err 5957 - cannot put the movie in place as %.200s: %s",
			e->path, strerror(errno));
		whole = false;
	}
	if (!whole) {
		npMovieRemoveTemp(e);
		if (frames == 0 && status == 0)
			npPostMsgf(data, kNPmsgErr, "err 5958 - the movie %.200s has no frames: nothing was "
				"written", e->path);
		else if (status != 0)
			npPostMsgf(data, kNPmsgErr, "err 5956 - the movie encoder failed (exit status %d%s%s): "
				"%.200s was not written", status, writeError ? ", " : "",
				writeError ? strerror(writeError) : "", e->path);
	} else {
		double seconds = (double)frames / e->fps;
		npPostMsgf(data, kNPmsgStatus, "Saved Movie: %s, %lld frames, %.2f s, %lld dropped",
			e->path, (long long)frames, seconds, (long long)e->dropped);
	}
	npMovieFree(e);
	return whole ? 1 : 0;
}

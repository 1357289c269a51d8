// Reading movie frames back from the bound read framebuffer. With pixel buffer objects (a
// hardware renderer) a frame is read into one of two buffers and copied out one frame
// later, so the read does not wait for the frame's drawing to end; otherwise it is read
// straight into the encoder's buffer.
#define GL_GLEXT_PROTOTYPES 1
#include <stdlib.h>
#include <string.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include "render/gl_shader.h"
#include "render/movie.h"

// A software renderer reads on the processor either way: there a buffer object only adds a
// copy (a fifth of the readback's cost at 1280 x 720), so the frame is read straight into
// the encoder's buffer.
static bool npMovieSoftwareRenderer()
{
	const char* renderer = (const char*)glGetString(GL_RENDERER);
	return renderer && (strstr(renderer, "llvmpipe") || strstr(renderer, "softpipe")
		|| strstr(renderer, "Software Rasterizer") || strstr(renderer, "swrast"));
}

static bool npMovieHasPbo()
{
	if (npMovieSoftwareRenderer()) return false;
	if (npGLversionAtLeast(2, 1)) return true;
	const char* extensions = (const char*)glGetString(GL_EXTENSIONS);
	return extensions && strstr(extensions, "GL_ARB_pixel_buffer_object");
}

void npMovieReaderBegin(NPmovieReader* reader, const NPmovieEncoder* encoder)
{
	memset(reader, 0, sizeof(*reader));
	reader->pending = -1;
	reader->usePbo = npMovieHasPbo();
	if (!reader->usePbo) return;
	while (glGetError() != GL_NO_ERROR) {}
	glGenBuffers(2, reader->pbo);
	for (int i = 0; i < 2; i++) {
		glBindBuffer(GL_PIXEL_PACK_BUFFER, reader->pbo[i]);
		glBufferData(GL_PIXEL_PACK_BUFFER, (GLsizeiptr)encoder->frameBytes, nullptr, GL_STREAM_READ);
	}
	glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
	if (glGetError() != GL_NO_ERROR) {
		glDeleteBuffers(2, reader->pbo);
		reader->usePbo = false;
	}
}

// The pixels read land in rows of the movie's width; a smaller window (resized while
// recording) fills the lower left and leaves the rest black.
static void npMovieReadPixels(const NPmovieEncoder* e, void* into, int availableWidth,
	int availableHeight)
{
	int width = availableWidth < e->width ? availableWidth : e->width;
	int height = availableHeight < e->height ? availableHeight : e->height;
	GLint alignment = 4, rowLength = 0;
	glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
	glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glPixelStorei(GL_PACK_ROW_LENGTH, e->width);
	if (width > 0 && height > 0) glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, into);
	glPixelStorei(GL_PACK_ALIGNMENT, alignment);
	glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
}

static void npMovieClearOutside(const NPmovieEncoder* e, uint8_t* pixels, int availableWidth,
	int availableHeight)
{
	if (availableWidth >= e->width && availableHeight >= e->height) return;
	size_t row = (size_t)e->width * kNPmovieBytesPerPixel;
	int width = availableWidth < 0 ? 0 : availableWidth < e->width ? availableWidth : e->width;
	int height = availableHeight < 0 ? 0 : availableHeight < e->height ? availableHeight : e->height;
	for (int y = 0; y < e->height; y++) {
		uint8_t* line = pixels + (size_t)y * row;
		if (y >= height) memset(line, 0, row);
		else memset(line + (size_t)width * kNPmovieBytesPerPixel, 0,
				row - (size_t)width * kNPmovieBytesPerPixel);
	}
}

// A frame into an encoder buffer, or counted as dropped; copies owed for drops go with the
// next frame that finds room.
static void npMovieHandOver(NPmovieReader* reader, NPmovieEncoder* e, const uint8_t* from,
	int64_t repeatBefore, bool wait, int availableWidth, int availableHeight)
{
	uint8_t* buffer = npMovieFrameTake(e, wait);
	if (!buffer) {
		npMovieEncoderDropped(e);
		reader->carry += repeatBefore + 1;
		return;
	}
	if (from) memcpy(buffer, from, e->frameBytes);
	else npMovieReadPixels(e, buffer, availableWidth, availableHeight);
	npMovieClearOutside(e, buffer, availableWidth, availableHeight);
	npMovieFramePut(e, buffer, repeatBefore + reader->carry);
	reader->carry = 0;
}

// The frame waiting in a buffer object is copied out (mapping it waits for its read).
static void npMoviePendingOut(NPmovieReader* reader, NPmovieEncoder* e, bool wait)
{
	if (reader->pending < 0) return;
	glBindBuffer(GL_PIXEL_PACK_BUFFER, reader->pbo[reader->pending]);
	const uint8_t* mapped = (const uint8_t*)glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
	if (mapped) {
		npMovieHandOver(reader, e, mapped, reader->pendingRepeat, wait, reader->pendingWidth,
			reader->pendingHeight);
		glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
	} else {
		npMovieEncoderDropped(e);
		reader->carry += reader->pendingRepeat + 1;
	}
	glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
	reader->pending = -1;
}

void npMovieReaderRead(NPmovieReader* reader, NPmovieEncoder* e, int64_t repeatBefore,
	bool wait, int availableWidth, int availableHeight)
{
	if (!reader->usePbo) {
		npMovieHandOver(reader, e, nullptr, repeatBefore, wait, availableWidth, availableHeight);
		return;
	}
	int next = reader->pending < 0 ? 0 : 1 - reader->pending;
	glBindBuffer(GL_PIXEL_PACK_BUFFER, reader->pbo[next]);
	npMovieReadPixels(e, nullptr, availableWidth, availableHeight);
	glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
	npMoviePendingOut(reader, e, wait);
	reader->pending = next;
	reader->pendingRepeat = repeatBefore;
	reader->pendingWidth = availableWidth;
	reader->pendingHeight = availableHeight;
}

int64_t npMovieReaderFlush(NPmovieReader* reader, NPmovieEncoder* e, bool wait)
{
	if (reader->usePbo) npMoviePendingOut(reader, e, wait);
	int64_t owed = reader->carry;
	reader->carry = 0;
	return owed;
}

void npMovieReaderEnd(NPmovieReader* reader)
{
	if (reader->usePbo) glDeleteBuffers(2, reader->pbo);
	memset(reader, 0, sizeof(*reader));
	reader->pending = -1;
}

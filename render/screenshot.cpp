// Screenshots (F4, command 8) and scene thumbnails: the frame is drawn on request and its
// pixels written through FreeImage, JPEG without alpha, TIFF with it.
#define GL_GLEXT_PROTOTYPES 1
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <GL/freeglut.h>
#include <GL/glext.h>
#include <FreeImage.h>
#include "core/data.h"
#include "core/os/os.h"
#include "render/draw.h"
#include "render/image_write.h"
#include "render/window.h"
#include "render/antialias.h"

// A screenshot name is taken by this many screenshots within one second at most.
static const int kNPscreenshotSuffixMax = 1000;

void npThumbnailRequest(const char* name, NPdata* data)
{
	data = npData(data);
	NPtexture* texture = &data->io.texture;
	snprintf(texture->thumbnailName, sizeof(texture->thumbnailName), "%s%s",
		data->io.file.imagePath, name ? name : "");
	data->io.gl.screenGrab = 2;
}

void npScreenshotPath(char* path, int size, const char* folder, const char* stamp)
{
	snprintf(path, (size_t)size, "%s%s.jpg", folder, stamp);
	struct stat st;
	// a second screenshot within the same second must not overwrite the first
	for (int k = 2; k <= kNPscreenshotSuffixMax && lstat(path, &st) == 0; k++)
		snprintf(path, (size_t)size, "%s%s-%d.jpg", folder, stamp, k);
}

// The pixels of the framebuffer being read, bottom row first, as a bitmap: 0, or -1 when
// there is no memory for them.
static int npReadFrame(int width, int height, bool alpha, FIBITMAP** out)
{
	*out = nullptr;
	int bytes = alpha ? 4 : 3;
	uint8_t* pixels = (uint8_t*)malloc((size_t)width * (size_t)height * (size_t)bytes);
	if (!pixels) return -1;
	GLint savedAlignment = 4;
	glGetIntegerv(GL_PACK_ALIGNMENT, &savedAlignment);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glReadPixels(0, 0, width, height, alpha ? GL_BGRA : GL_BGR, GL_UNSIGNED_BYTE, pixels);
	glPixelStorei(GL_PACK_ALIGNMENT, savedAlignment);
	*out = FreeImage_ConvertFromRawBits(pixels, width, height, width * bytes, (unsigned)bytes * 8,
		0xFF0000, 0x00FF00, 0x0000FF, FALSE);
	free(pixels);
	return *out ? 0 : -1;
}

// Written whole or not at all: a full disk leaves no empty picture, and a thumbnail that
// cannot be written leaves the scene's earlier one.
static int npSaveFrame(FIBITMAP* bitmap, const char* path, bool alpha)
{
	bool saved = npImageWriteWhole(nullptr, bitmap, alpha ? FIF_TIFF : FIF_JPEG, 0, path);
	FreeImage_Unload(bitmap);
	return saved ? 0 : -2;
}

int npWriteFrame(const char* path, int withAlpha, NPdata* data)
{
	data = npData(data);
	int width = data->io.gl.windowSize[0], height = data->io.gl.windowSize[1];
	if (!path || width <= 0 || height <= 0) return -2;
	FIBITMAP* bitmap = nullptr;
	int status = npReadFrame(width, height, withAlpha != 0, &bitmap);
	if (status) return status;
	return npSaveFrame(bitmap, path, withAlpha != 0);
}

// --- thumbnails ------------------------------------------------------------------------------
// A thumbnail is drawn into a framebuffer of its own size, multisampled where the context
// offers samples: the window may be smaller than it, and pixels outside a window are not
// defined.

// Without framebuffer objects the thumbnail is drawn in the window at the largest size of
// its shape that the window holds, and scaled to the thumbnail's size.
static int npThumbnailInWindow(const char* path, NPdata* data, int windowWidth, int windowHeight)
{
	double k = 1.0;
	if (windowWidth < kNPthumbnailWidth) k = (double)windowWidth / kNPthumbnailWidth;
	if (windowHeight < kNPthumbnailHeight && (double)windowHeight / kNPthumbnailHeight < k)
		k = (double)windowHeight / kNPthumbnailHeight;
	int width = (int)(kNPthumbnailWidth * k), height = (int)(kNPthumbnailHeight * k);
	if (width < 1 || height < 1) return -2;
	npSetViewSize(data, width, height);
	npDrawFrame(data);
	glReadBuffer(GL_BACK);
	FIBITMAP* bitmap = nullptr;
	int status = npReadFrame(width, height, true, &bitmap);
	if (status) return status;
	if (width != kNPthumbnailWidth || height != kNPthumbnailHeight) {
		FIBITMAP* scaled = FreeImage_Rescale(bitmap, kNPthumbnailWidth, kNPthumbnailHeight,
			FILTER_BILINEAR);
		FreeImage_Unload(bitmap);
		if (!scaled) return -1;
		bitmap = scaled;
	}
	return npSaveFrame(bitmap, path, true);
}

// The view without the console and panel, written at the thumbnail's size; the window's
// size, view and HUD level are back as they were afterwards.
static int npThumbnail(const char* path, NPdata* data, int windowWidth, int windowHeight)
{
	NPgl* gl = &data->io.gl;
	NPconsole* console = &data->io.hud.console;
	int level = console->hud_level;
	int stereo = gl->stereo;
	console->hud_level = 0;
	int status = -2;
	NPmsaaTarget target;
	// no alpha, as the window has none: the thumbnail is opaque like what the window shows
	if (data->io.texture.thumbnailFramebuffer
		&& npMsaaBegin(&target, kNPthumbnailWidth, kNPthumbnailHeight, GL_RGB8)) {
		gl->stereo = 0;	// a framebuffer object has no left and right buffers
		npSetViewSize(data, kNPthumbnailWidth, kNPthumbnailHeight);
		npDrawFrame(data);
		npMsaaResolve(&target);
		status = npWriteFrame(path, 1, data);
		npMsaaEnd(&target, data);
		gl->stereo = stereo;
	} else {
		status = npThumbnailInWindow(path, data, windowWidth, windowHeight);
	}
	console->hud_level = level;
	npSetViewSize(data, windowWidth, windowHeight);
	npDrawFrame(data);
	return status;
}

// The window's picture drawn again off screen with samples, where the context has them,
// then drawn in the window as every frame is; without them, read from the back buffer.
static int npScreenshotSampled(const char* path, NPdata* data, int width, int height)
{
	NPgl* gl = &data->io.gl;
	NPmsaaTarget target;
	if (!gl->stereo && npMsaaBegin(&target, width, height, GL_RGB8)) {
		npDrawFrame(data);
		npMsaaResolve(&target);
		int status = npWriteFrame(path, 0, data);
		npMsaaEnd(&target, data);
		npDrawFrame(data);
		return status;
	}
	npDrawFrame(data);
	glReadBuffer(GL_BACK);
	return npWriteFrame(path, 0, data);
}

void npScreenGrab(NPdata* data)
{
	data = npData(data);
	NPgl* gl = &data->io.gl;
	int width = glutGet(GLUT_WINDOW_WIDTH), height = glutGet(GLUT_WINDOW_HEIGHT);
	if (width > 0 && height > 0) {
		gl->windowSize[0] = width;
		gl->windowSize[1] = height;
	}
	width = gl->windowSize[0];
	height = gl->windowSize[1];

	char path[kNPmaxPath + kNPthumbnailNameMax + 32];
	bool thumbnail = gl->screenGrab == 2;
	int status = -2;
	if (thumbnail) {
		const char* name = data->io.texture.thumbnailName;
		snprintf(path, sizeof(path), "%s.tiff", name);
		if (name[0]) {
			status = npThumbnail(path, data, width, height);
		} else {
			npDrawFrame(data);	// a request without a name: the frame is still shown
		}
	} else {
		char stamp[64];
		nposTimeStampName(stamp);
		npScreenshotPath(path, (int)sizeof(path), data->io.file.imagePath, stamp);
		status = npScreenshotSampled(path, data, width, height);
	}
	if (status) npPostMsgf(data, kNPmsgErr, "err 4334 - screenshot failed: %s", path);
	else if (thumbnail) npPostMsgf(data, kNPmsgStatus, "Saved Thumbnail: %s", path);
	else npPostMsgf(data, kNPmsgStatus, "Saved Screenshot: %s", path);
	gl->screenGrab = 0;
}

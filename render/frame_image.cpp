// Writing the framebuffer to a picture file.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <GL/gl.h>
#include <FreeImage.h>
#include "render/frame_image.h"
#include "render/image_write.h"
#include "core/data.h"

// The text from the last dot on decides, whatever its case; a null path or one without a dot gives
// 0.
int npFrameImageFormat(const char* path)
{
	const char* dot = path ? strrchr(path, '.') : nullptr;
	// A slash after the last dot means the dot belongs to a directory: "shots.v2/frame" has no
	// extension.
	if (!dot || strchr(dot, '/')) return 0;
	if (strcasecmp(dot, ".png") == 0) return 1;
	if (strcasecmp(dot, ".jpg") == 0 || strcasecmp(dot, ".jpeg") == 0) return 2;
	return 0;
}

int npFrameImageWrite(NPdata* data, const char* path, int width, int height)
{
	int format = npFrameImageFormat(path);
	if (!format) {
		npPostMsgf(data, kNPmsgErr, "err 5936 - a frame is written as .png or .jpg, not %.200s", path);
		return 0;
	}
	size_t rowBytes = (size_t)width * 3;
	size_t bytes = rowBytes * (size_t)height;
	unsigned char* pixels = (unsigned char*)malloc(bytes);
	FIBITMAP* image = pixels ? FreeImage_Allocate(width, height, 24) : nullptr;
	if (!image) {
		// Twice the bytes, for the pixel buffer and the bitmap of about the same size.
		npPostMsgAllocFailed(data, (long long)bytes * 2, "the frame picture");
		free(pixels);
		return 0;
	}
	// Rows must be packed tightly to match rowBytes: at width 5 a row is 15 bytes, but the default
	// alignment of 4 would step 16 and run past the buffer.
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, pixels);
	// both count rows from the bottom; FreeImage keeps blue first on this byte order
	for (int y = 0; y < height; y++)
		memcpy(FreeImage_GetScanLine(image, y), pixels + rowBytes * (size_t)y, rowBytes);
	free(pixels);

	char part[kNPmaxPath + 8];
	snprintf(part, sizeof(part), "%s.part", path);
	// the picture library says nothing of why a file cannot be made: find out first
	FILE* probe = fopen(part, "wb");
	if (!probe) {
		// errno is read before the bitmap is released, since that could change it.
		npPostMsgf(data, kNPmsgErr, "err 5937 - cannot write the frame to %.200s: %s", path,
			strerror(errno));
		FreeImage_Unload(image);
		return 0;
	}
	fclose(probe);
	// The probe leaves an empty file, removed so that none stays behind if encoding fails.
	remove(part);
	FREE_IMAGE_FORMAT fif = format == 1 ? FIF_PNG : FIF_JPEG;
	bool saved = npImageWriteWhole(data, image, fif, format == 1 ? PNG_DEFAULT : JPEG_QUALITYSUPERB, path);
	// Released before the result is tested, so both outcomes free it.
	FreeImage_Unload(image);
	if (!saved) {
		npPostMsgf(data, kNPmsgErr, "err 5937 - cannot write the frame to %.200s: %s", path,
			"the picture could not be encoded or written whole");
		return 0;
	}
	npPostMsgf(data, kNPmsgStatus, "Frame written: %.200s (%dx%d)", path, width, height);
	return 1;
}

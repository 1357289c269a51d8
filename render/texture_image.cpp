// One image file to one texture: FreeImage decodes it, OpenGL takes the pixels.
#include <stdio.h>
#include <GL/gl.h>
#include <GL/glx.h>
#include <FreeImage.h>
#include "core/data.h"
#include "data/file_load.h"

// FreeImage pads every row to four bytes: an odd-width 24-bit image has rows longer than
// its pixels. Tell OpenGL the alignment the rows have, or each row starts a little further
// off and the image comes out sheared.
static GLint npRowAlignment(unsigned width, unsigned bytesPerPixel, unsigned pitch)
{
	static const GLint kNPalignments[4] = {8, 4, 2, 1};
	for (GLint a : kNPalignments) {
		unsigned row = (width * bytesPerPixel + (unsigned)a - 1) / (unsigned)a * (unsigned)a;
		if (row == pitch) return a;
	}
	return 0;
}

// A bitmap of 24 or 32 bits of ordinary colour: images of other depths or kinds converted.
static FIBITMAP* npStandardBitmap(FIBITMAP* image)
{
	FREE_IMAGE_TYPE type = FreeImage_GetImageType(image);
	unsigned depth = FreeImage_GetBPP(image);
	if (type == FIT_BITMAP && (depth == 24 || depth == 32)) return image;
	// palettes, greys and 16-bit colour channels convert directly
	FIBITMAP* converted = FreeImage_ConvertTo32Bits(image);
	if (converted) return converted;
	// one channel of 16 or 32 bits, floats: scaled to 8 bits first; float colour tone mapped
	FIBITMAP* standard = type == FIT_RGBF || type == FIT_RGBAF
		? FreeImage_ToneMapping(image, FITMO_DRAGO03, 0, 0)
		: FreeImage_ConvertToStandardType(image, TRUE);
	if (!standard) return nullptr;
	converted = FreeImage_ConvertTo32Bits(standard);
	FreeImage_Unload(standard);
	return converted;
}

// An image beyond the GL's size limit is scaled to fit rather than refused by the upload.
static FIBITMAP* npFitBitmap(FIBITMAP* image, int most, const char* path, NPdata* data)
{
	int width = (int)FreeImage_GetWidth(image), height = (int)FreeImage_GetHeight(image);
	if (most <= 0 || (width <= most && height <= most)) return image;
	double k = (double)most / (double)(width > height ? width : height);
	int w = (int)(width * k), h = (int)(height * k);
	w = w < 1 ? 1 : w > most ? most : w;
	h = h < 1 ? 1 : h > most ? most : h;
	FIBITMAP* scaled = FreeImage_Rescale(image, w, h, FILTER_BILINEAR);
	if (scaled)
		npPostMsgf(data, kNPmsgWarn, "warn 4903 - image %dx%d scaled to %dx%d to fit the GL: %s",
			width, height, w, h, path);
	return scaled;
}

static int npUpload(FIBITMAP* image, const char* path, NPdata* data)
{
	// Scenes store texture numbers, and nodes bind them as names: the next number is made
	// the texture's name, whatever order the GL would hand names out in.
	GLuint name = (GLuint)data->io.texture.textureCount + 1;
	unsigned width = FreeImage_GetWidth(image), height = FreeImage_GetHeight(image);
	unsigned depth = FreeImage_GetBPP(image);
	unsigned bytes = depth / 8, pitch = FreeImage_GetPitch(image);
	while (glGetError() != GL_NO_ERROR) {}	// an earlier failure is not this image's

	GLint savedAlignment = 1, savedRowLength = 0;
	glGetIntegerv(GL_UNPACK_ALIGNMENT, &savedAlignment);
	glGetIntegerv(GL_UNPACK_ROW_LENGTH, &savedRowLength);
	GLint alignment = npRowAlignment(width, bytes, pitch);
	if (alignment) {
		glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
		glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
	} else {
		glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
		glPixelStorei(GL_UNPACK_ROW_LENGTH, (GLint)(pitch / bytes));
	}

	glBindTexture(GL_TEXTURE_2D, name);
	GLint internal = depth == 24 ? GL_RGB : GL_RGBA;
	GLenum source = depth == 24 ? GL_BGR : GL_BGRA;
	// FreeImage keeps the bottom row first, as OpenGL does
	glTexImage2D(GL_TEXTURE_2D, 0, internal, (GLsizei)width, (GLsizei)height, 0, source,
		GL_UNSIGNED_BYTE, FreeImage_GetBits(image));
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glPixelStorei(GL_UNPACK_ALIGNMENT, savedAlignment);
	glPixelStorei(GL_UNPACK_ROW_LENGTH, savedRowLength);
	GLenum error = glGetError();
	if (error != GL_NO_ERROR)
		npPostMsgf(data, kNPmsgErr, "err 4494 - GL err: %d  image file: %s", (int)error, path);
	return (int)name;
}

// The header alone says how large the decoded image would be; a format that cannot be read
// without its pixels is decoded and measured as before.
static bool npImageOverLimit(FIBITMAP* image, const char* path, NPdata* data)
{
	unsigned width = FreeImage_GetWidth(image), height = FreeImage_GetHeight(image);
	long long pixels = (long long)width * (long long)height;
	if (pixels <= kNPimagePixelMax) return false;
	npPostMsgf(data, kNPmsgErr, "err 4906 - image %ux%u not loaded, more than %lld pixels: %.200s", width, height,
		kNPimagePixelMax, path);
	return true;
}

static bool npImageTooLarge(FREE_IMAGE_FORMAT format, const char* path, NPdata* data)
{
	if (!FreeImage_FIFSupportsNoPixels(format)) return false;
	FIBITMAP* header = FreeImage_Load(format, path, FIF_LOAD_NOPIXELS);
	if (!header) return false;	// the full load reports what is wrong
	bool over = npImageOverLimit(header, path, data);
	FreeImage_Unload(header);
	return over;
}

int npImageToTexture(const char* path, NPdata* data)
{
	data = npData(data);
	if (!path) return 0;
	if (npCheckRegularFile(path, data) < 0) return -1;	// a named pipe would hold the frame for good
	FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path, 0);
	if (format == FIF_UNKNOWN) return 0;
	if (npImageTooLarge(format, path, data)) return -1;
	FIBITMAP* image = FreeImage_Load(format, path, 0);
	if (!image) return 0;	// recognised but unreadable: no texture, no number
	// a format without a header-only read is measured once decoded, before it is converted
	if (npImageOverLimit(image, path, data)) {
		FreeImage_Unload(image);
		return -1;
	}
	FIBITMAP* converted = npStandardBitmap(image);
	int number = 0;
	if (converted && glXGetCurrentContext()) {
		FIBITMAP* fitted = npFitBitmap(converted, data->io.texture.maxTextureSize, path, data);
		if (fitted) number = npUpload(fitted, path, data);
		if (fitted && fitted != converted) FreeImage_Unload(fitted);
	} else if (converted) {
		number = data->io.texture.textureCount + 1;
	}
	if (converted && converted != image) FreeImage_Unload(converted);
	FreeImage_Unload(image);
	return number;
}

int npLoadImage(NPdata* data, const char* path)
{
	data = npData(data);
	int number = npImageToTexture(path, data);
	if (number < 0) return 0;	// refused, and said why
	if (number) {
		data->io.texture.textureCount++;
		return number;
	}
	int category = kNPfileCatNone;
	npGetFileType(path, &category, data);
	if (category == kNPfileCatImage) {
		printf("\n");
		npPostMsg(data, "err 4332 - failed to load image:", kNPmsgErr);
		npPostMsg(data, path, kNPmsgErr);
	}
	return 0;
}

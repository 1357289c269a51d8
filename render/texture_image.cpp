// One image file to one texture: FreeImage decodes it, OpenGL takes the pixels.
#include <stdio.h>
#include <GL/gl.h>
#include <GL/glx.h>
#include <FreeImage.h>
#include "core/data.h"
#include "data/file_load.h"

int npImageToTexture(const char* path, NPdata* data)
{
	data = npData(data);
	if (!path) return 0;
	FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path, 0);
	if (format == FIF_UNKNOWN) return 0;
	FIBITMAP* image = FreeImage_Load(format, path, 0);
	if (!image) return 0;
	unsigned depth = FreeImage_GetBPP(image);
	FIBITMAP* converted = image;
	if (depth != 24 && depth != 32) {
		converted = FreeImage_ConvertTo32Bits(image);
		depth = 32;
	}
	int number = 0;
	if (converted && glXGetCurrentContext()) {
		GLuint name = 0;
		glGenTextures(1, &name);
		glBindTexture(GL_TEXTURE_2D, name);
		GLint internal = depth == 24 ? GL_RGB : GL_RGBA;
		GLenum source = depth == 24 ? GL_BGR : GL_BGRA;
		glTexImage2D(GL_TEXTURE_2D, 0, internal, (GLsizei)FreeImage_GetWidth(converted),
			(GLsizei)FreeImage_GetHeight(converted), 0, source, GL_UNSIGNED_BYTE,
			FreeImage_GetBits(converted));
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
		GLenum error = glGetError();
		if (error != GL_NO_ERROR)
			npPostMsgf(data, kNPmsgErr, "err 4494 - GL err: %d  image file: %s", (int)error, path);
		number = (int)name;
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

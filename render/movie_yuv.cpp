// RGBA frames, bottom row first as OpenGL reads them, to the planar 4:2:0 YUV that H.264
// and VP9 take, top row first: BT.709 colours in the studio range (16 to 235), as players
// show HD video. Done on the encoder's thread, beside the drawing, so that ffmpeg's own
// thread only reads and encodes: its conversion was the slower half of a movie's cost.
#include "render/movie.h"

// BT.709 with 8-bit studio range, scaled by 256.
static inline uint8_t npMovieLuma(int r, int g, int b)
{
	return (uint8_t)(((47 * r + 157 * g + 16 * b + 128) >> 8) + 16);
}

static inline uint8_t npMovieBlue(int r, int g, int b)
{
	return (uint8_t)(((-26 * r - 87 * g + 112 * b + 128) >> 8) + 128);
}

static inline uint8_t npMovieRed(int r, int g, int b)
{
	return (uint8_t)(((112 * r - 102 * g - 10 * b + 128) >> 8) + 128);
}

void npMovieRgbaToYuv(const uint8_t* rgba, int width, int height, uint8_t* yuv)
{
	uint8_t* lumaPlane = yuv;
	uint8_t* bluePlane = yuv + (size_t)width * height;
	uint8_t* redPlane = bluePlane + (size_t)(width / 2) * (height / 2);
	size_t stride = (size_t)width * 4;
	// two rows of the picture at a time, from its top: the last two rows read
	for (int y = 0; y + 1 < height; y += 2) {
		const uint8_t* top = rgba + (size_t)(height - 1 - y) * stride;
		const uint8_t* below = top - stride;
		uint8_t* luma0 = lumaPlane + (size_t)y * width;
		uint8_t* luma1 = luma0 + width;
		uint8_t* blue = bluePlane + (size_t)(y / 2) * (width / 2);
		uint8_t* red = redPlane + (size_t)(y / 2) * (width / 2);
		for (int x = 0; x + 1 < width; x += 2) {
			const uint8_t* a = top + (size_t)x * 4;
			const uint8_t* c = below + (size_t)x * 4;
			luma0[x] = npMovieLuma(a[0], a[1], a[2]);
			luma0[x + 1] = npMovieLuma(a[4], a[5], a[6]);
			luma1[x] = npMovieLuma(c[0], c[1], c[2]);
			luma1[x + 1] = npMovieLuma(c[4], c[5], c[6]);
			int r = (a[0] + a[4] + c[0] + c[4] + 2) >> 2;
			int g = (a[1] + a[5] + c[1] + c[5] + 2) >> 2;
			int b = (a[2] + a[6] + c[2] + c[6] + 2) >> 2;
			blue[x / 2] = npMovieBlue(r, g, b);
			red[x / 2] = npMovieRed(r, g, b);
		}
	}
}

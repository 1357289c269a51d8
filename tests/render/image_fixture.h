// Image files made by the tests with FreeImage: every pixel's colour follows from its place,
// so that what a texture or a screenshot holds can be compared with what was written.
#pragma once

#include <stdint.h>
#include <string>
#include <FreeImage.h>

// The colour written at (x, y) of an image made with `seed`.
inline RGBQUAD npFixturePixel(int x, int y, int seed)
{
	RGBQUAD c;
	c.rgbRed = (BYTE)(seed * 37 + x * 23 + y * 5);
	c.rgbGreen = (BYTE)(seed * 11 + x * 3 + y * 41);
	c.rgbBlue = (BYTE)(seed * 53 + x * 7 + y * 13);
	c.rgbReserved = (BYTE)(200 + (x + y) % 50);
	return c;
}

// A 24- or 32-bit image of the pattern; `solid` fills it with one colour instead.
inline bool npFixtureImage(const std::string& path, FREE_IMAGE_FORMAT format, int width,
	int height, int bpp, int seed, const RGBQUAD* solid = nullptr)
{
	FIBITMAP* image = FreeImage_Allocate(width, height, bpp);
	if (!image) return false;
	for (int y = 0; y < height; y++)
		for (int x = 0; x < width; x++) {
			RGBQUAD c = solid ? *solid : npFixturePixel(x, y, seed);
			FreeImage_SetPixelColor(image, (unsigned)x, (unsigned)y, &c);
		}
	bool saved = FreeImage_Save(format, image, path.c_str(), 0) != 0;
	FreeImage_Unload(image);
	return saved;
}

// An 8-bit image with a palette of 256 greys.
inline bool npFixturePaletteImage(const std::string& path, int width, int height)
{
	FIBITMAP* image = FreeImage_Allocate(width, height, 8);
	if (!image) return false;
	RGBQUAD* palette = FreeImage_GetPalette(image);
	for (int i = 0; i < 256; i++)
		palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = (BYTE)i;
	for (int y = 0; y < height; y++)
		for (int x = 0; x < width; x++) {
			BYTE index = (BYTE)(x * 16 + y);
			FreeImage_SetPixelIndex(image, (unsigned)x, (unsigned)y, &index);
		}
	bool saved = FreeImage_Save(FIF_PNG, image, path.c_str(), 0) != 0;
	FreeImage_Unload(image);
	return saved;
}

// The frame as a picture file: the pixels of the bound framebuffer, written through
// FreeImage as PNG or JPEG by the file's extension.
#pragma once

struct NPdata;

// The format the extension asks for: 1 PNG, 2 JPEG, 0 neither.
int npFrameImageFormat(const char* path);
// Reads width x height pixels from the lower left of the framebuffer and writes them to
// `path` (beside it as "path.part" first). Returns 1, or 0 having posted why.
int npFrameImageWrite(NPdata* data, const char* path, int width, int height);

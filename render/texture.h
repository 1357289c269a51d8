// The texture record: image folders and the textures loaded from them.
#pragma once

#include <stdint.h>

struct NPdata;

struct NPtexture {
	int32_t textureCount;	// textures are numbered 1 .. textureCount in load order
	int32_t size;
};

// Record defaults while the data record is built (main thread).
void npInitTexture(NPdata* data);
// The start-up texture load, run once the GL context exists.
void npLoadTextures(NPdata* data);
// Loads one image file as the next texture and counts it: its number, or 0 (main thread).
int npLoadImage(NPdata* data, const char* path);
// The image-to-texture conversion behind npLoadImage: the texture number, or 0 when the file
// is no image the decoder knows. Without a current GL context (a run without a window) the
// image is still decoded and checked, and the number it would have is handed out.
int npImageToTexture(const char* path, NPdata* data);
// The screenshot pass: renders the frame itself and clears the request.
void npScreenGrab(NPdata* data);
// Main thread: asks the next frame for a thumbnail of the view under `name` (a scene save).
void npThumbnailRequest(const char* name, NPdata* data);
// True when `id` names a loaded texture.
inline bool npTextureLoaded(const NPtexture* texture, int id)
{
	return id > 0 && id <= texture->textureCount;
}

// The texture record: image folders and the textures loaded from them; screenshots and
// thumbnails written from the frame.
#pragma once

#include <stdint.h>

struct NPdata;

constexpr int kNPtextureFolderMax = 256;
// A thumbnail is this size whatever the window's size.
constexpr int kNPthumbnailWidth = 480;
constexpr int kNPthumbnailHeight = 270;
constexpr int kNPthumbnailNameMax = 4096;

// Files the start-up load has made textures of, by device and inode: a file reached twice
// (the map images, a folder linked into another) keeps its first number.
struct NPtextureSeen {
	uint64_t* keys;	// device and inode pairs
	int32_t count;
	int32_t capacity;
};

// Starts remembering (an empty set), forgets everything, and adds one file: true when it
// was not in the set yet, and always true while the set is not started.
void npTextureSeenStart(NPtextureSeen* seen);
void npTextureSeenEnd(NPtextureSeen* seen);
bool npTextureSeenAdd(NPtextureSeen* seen, uint64_t device, uint64_t inode);

struct NPtexture {
	int32_t textureCount;	// textures are numbered 1 .. textureCount in load order
	// folders searched at start-up, in order; a relative folder is taken below the
	// executable's folder, as the program's other folders are
	char* textureFolders[kNPtextureFolderMax];
	int32_t textureFolderCount;
	char defaultFolders[2][64];	// what the first two entries point at
	int32_t maxTextureSize;	// the GL's limit once a context exists; larger images are scaled
	char thumbnailName[kNPthumbnailNameMax];	// path of the requested thumbnail, no extension
	NPtextureSeen seen;	// only during npLoadTextures
	// 1: thumbnails are drawn in a framebuffer of their own when the GL has them; 0: in the
	// window, as on a GL without them
	int32_t thumbnailFramebuffer;
	int32_t size;
};

// Record defaults while the data record is built (main thread).
void npInitTexture(NPdata* data);
// The start-up texture load, run once the GL context exists.
void npLoadTextures(NPdata* data);
// Loads every image in the folder tree at `dirPath` whose name matches `pattern` (null: all
// files) in name order, sub-folders where they fall in that order.
void npLoadTexDir(const char* dirPath, const char* pattern, NPdata* data);
// Loads one image file as the next texture and counts it: its number, or 0 (main thread).
int npLoadImage(NPdata* data, const char* path);
// The image-to-texture conversion behind npLoadImage: the texture number, or 0 when the file
// is no image the decoder knows. The number is the next one, textureCount + 1, and is the
// texture's GL name too; npLoadImage counts it. Without a current GL context (a run without
// a window) the image is still decoded and checked, and the number it would have is handed
// out. -1 when the file was refused with a message: not a regular file, or an image whose
// header says it has more than kNPimagePixelMax pixels.
int npImageToTexture(const char* path, NPdata* data);

// The screenshot pass: renders the frame itself and clears the request.
void npScreenGrab(NPdata* data);
// Main thread: asks the next frame for a thumbnail of the view under `name` (a scene save).
void npThumbnailRequest(const char* name, NPdata* data);
// Writes the frame being read (the back buffer, or the thumbnail's framebuffer) at
// windowSize to `path`: TIFF with alpha, JPEG without. 0, -1 without memory, -2 when the
// file could not be written.
int npWriteFrame(const char* path, int withAlpha, NPdata* data);
// The screenshot file name for a local time: "zorqYYMMDDhhmmss", with "-2", "-3" ... after
// it when that name is taken in `folder`; `path` gets the whole path with ".jpg".
void npScreenshotPath(char* path, int size, const char* folder, const char* stamp);

// True when `id` names a loaded texture.
inline bool npTextureLoaded(const struct NPtexture* texture, int id)
{
	return id > 0 && id <= texture->textureCount;
}

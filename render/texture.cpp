// The texture record and the start-up load: the map images first, so that they get the
// lowest numbers, then every image of the texture folders.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <GL/gl.h>
#include "core/data.h"
#include "render/texture.h"

void npInitTexture(NPdata* data)
{
	NPtexture* texture = &data->io.texture;
	texture->textureCount = 0;
	snprintf(texture->defaultFolders[0], sizeof(texture->defaultFolders[0]), "%s", "usr/images");
	snprintf(texture->defaultFolders[1], sizeof(texture->defaultFolders[1]), "%s/%s/%s", "usr",
		"global", "images");
	for (int i = 0; i < kNPtextureFolderMax; i++) texture->textureFolders[i] = nullptr;
	texture->textureFolders[0] = texture->defaultFolders[0];
	texture->textureFolders[1] = texture->defaultFolders[1];
	texture->textureFolderCount = 2;
	texture->maxTextureSize = 1024;
	texture->thumbnailName[0] = '\0';
	texture->seen = NPtextureSeen{nullptr, 0, 0};
	texture->thumbnailFramebuffer = 1;
	texture->size = (int32_t)sizeof(NPtexture);
}

// A relative folder is one of the program's own, beside the executable like usr/csv.
static void npTextureFolderPath(char* path, size_t size, const char* folder, NPdata* data)
{
	if (folder[0] == '/') snprintf(path, size, "%s", folder);
	else snprintf(path, size, "%s%s", data->io.file.appPath, folder);
}

void npLoadTextures(NPdata* data)
{
	data = npData(data);
	NPtexture* texture = &data->io.texture;
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	GLint most = 0;
	glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
	if (most > 0) texture->maxTextureSize = most;
	npPostMsgf(data, kNPmsgStatus, "Max Texture Size: %dx%d", texture->maxTextureSize,
		texture->maxTextureSize);
	printf("\n");

	// every file loaded from here on is remembered, so that none gets two numbers
	npTextureSeenStart(&texture->seen);
	char path[kNPmaxPath + 64];
	npPostMsg(data, "texture search: usr/images/map*.jpg", kNPmsgStatus);
	npTextureFolderPath(path, sizeof(path), "usr/images", data);
	npLoadTexDir(path, "map*.jpg", data);
	int folders = texture->textureFolderCount;
	if (folders > kNPtextureFolderMax) folders = kNPtextureFolderMax;
	for (int i = 0; i < folders; i++) {
		const char* folder = texture->textureFolders[i];
		if (!folder) continue;
		npPostMsgf(data, kNPmsgStatus, "texture search: %s", folder);
		npTextureFolderPath(path, sizeof(path), folder, data);
		npLoadTexDir(path, nullptr, data);
	}
	npTextureSeenEnd(&texture->seen);

	if (texture->textureCount)
		npPostMsgf(data, kNPmsgStatus, "texture count: %d", texture->textureCount);
	else
		npPostMsg(data, "No textures loaded!!!", kNPmsgStatus);
	printf("\n");
}

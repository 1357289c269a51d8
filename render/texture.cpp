// The texture record. Image loading and screenshots arrive with the texture code; until then
// no texture is loaded and a screenshot request draws the frame and is dropped.
#include "core/data.h"
#include "render/draw.h"

void npInitTexture(NPdata* data)
{
	data->io.texture.textureCount = 0;
	data->io.texture.size = (int32_t)sizeof(NPtexture);
}

void npLoadTextures(NPdata* data)
{
	(void)data;
}

void npScreenGrab(NPdata* data)
{
	npDrawFrame(data);
	data->io.gl.screenGrab = 0;
}

// The request only, until thumbnails are written: the next frame serves it as above.
void npThumbnailRequest(const char* name, NPdata* data)
{
	(void)name;
	npData(data)->io.gl.screenGrab = 2;
}

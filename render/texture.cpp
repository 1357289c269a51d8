// The texture record; image loading arrives with the texture code.
#include "core/data.h"

void npInitTexture(NPdata* data)
{
	data->io.texture.size = (int32_t)sizeof(NPtexture);
}

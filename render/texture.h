// The texture record: image folders and the textures loaded from them.
#pragma once

#include <stdint.h>

struct NPtexture {
	int32_t size;
};

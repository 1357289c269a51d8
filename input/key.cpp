// The key record. The key-to-command tables arrive with the keyboard code.
#include "core/data.h"

void npInitKey(NPdata* data)
{
	data->io.key.shift = 0;
	data->io.key.alt = 0;
	data->io.key.size = (int32_t)sizeof(NPkey);
}

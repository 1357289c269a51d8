// The mouse record. Its defaults are applied in post-init, after the globals file is read.
#include "core/data.h"

void npInitMouse(NPdata* data)
{
	data = npData(data);
	NPmouse* mouse = &data->io.mouse;
	mouse->smoothX = mouse->smoothY = 0.0f;
	mouse->deltaX = mouse->deltaY = 0.0f;
	mouse->linkA = nullptr;
	mouse->size = (int32_t)sizeof(NPmouse);
}

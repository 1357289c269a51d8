// The key record. The key-to-command tables and the callbacks' work arrive with the
// keyboard code; until then the callbacks are registered but do nothing.
#include "core/data.h"

void npInitKey(NPdata* data)
{
	data->io.key.shift = 0;
	data->io.key.alt = 0;
	data->io.key.size = (int32_t)sizeof(NPkey);
}

void npKeyDown(unsigned char key, int x, int y)
{
	(void)key; (void)x; (void)y;
}

void npKeyUp(unsigned char key, int x, int y)
{
	(void)key; (void)x; (void)y;
}

void npSpecialDown(int key, int x, int y)
{
	(void)key; (void)x; (void)y;
}

void npSpecialUp(int key, int x, int y)
{
	(void)key; (void)x; (void)y;
}

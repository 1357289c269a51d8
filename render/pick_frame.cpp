// The picking frame: every pickable node drawn in the colour of its id, one pixel read back.
#include <GL/gl.h>
#include "core/data.h"
#include "render/draw.h"

int npIdFromColor(const uint8_t rgba[4])
{
	int id = rgba[0] * 65536 + rgba[1] * 256 + rgba[2];
	// a colour past the id table (pure yellow is one) names no node
	return id < kNPnodeMax ? id : 0;
}

int npPickRender(NPdata* data, int x, int y)
{
	data = npData(data);
	NPgl* gl = &data->io.gl;
	gl->pickRender = 1;
	// only the one pixel is read: the rest of the frame need not be filled
	glScissor(x, y, 1, 1);
	glEnable(GL_SCISSOR_TEST);
	npDrawFrame(data);
	glDisable(GL_SCISSOR_TEST);
	uint8_t rgba[4] = {0, 0, 0, 0};
	glReadBuffer(GL_BACK);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
	int id = npIdFromColor(rgba);
	if (id && !__atomic_load_n(&data->map.nodeID[id], __ATOMIC_ACQUIRE)) id = 0;
	gl->pickID = id;
	gl->pickRender = 0;
	return id;
}

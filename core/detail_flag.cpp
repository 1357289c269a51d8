// The --full-detail and --no-sprites switches.
#include "core/detail_flag.h"
#include "core/data.h"

// Each late step sets one field of the GL record, posts a status message and ignores its
// parameters; null data falls back to gData.
void npFullDetailOption(NPdata* data, char** params)
{
	(void)params;
	data = npData(data);
	data->io.gl.fullDetail = 1;
	npPostMsg(data, "Full detail: every node drawn with its full shape", kNPmsgStatus);
}

void npNoSpritesOption(NPdata* data, char** params)
{
	(void)params;
	data = npData(data);
	data->io.gl.sprites = 0;
	npPostMsg(data, "No sprites: small shapes drawn from their lists", kNPmsgStatus);
}

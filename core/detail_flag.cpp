// The --full-detail switch.
#include "core/detail_flag.h"
#include "core/data.h"

// Turns on the renderer's full-detail flag and posts a status message saying so.
void npFullDetailOption(NPdata* data, char** params)
{
	(void)params;
	data = npData(data);
	data->io.gl.fullDetail = 1;
	npPostMsg(data, "Full detail: every node drawn with its full shape", kNPmsgStatus);
}

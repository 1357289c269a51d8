// The OSC hooks: no listener is started yet.
#include "osc/osc.h"
#include "core/data.h"

void npOscInitRecord(NPdata* data)
{
	data->io.osc.size = (int32_t)sizeof(NPosc);
}

void npOscStart(NPdata* data)
{
	(void)data;
}

void npOscShutdown(NPdata* data)
{
	(void)data;
}

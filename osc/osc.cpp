// The OSC record and listener start; the listener arrives with the OSC code.
#include "core/data.h"

void npInitOsc(NPdata* data)
{
	data->io.osc.size = (int32_t)sizeof(NPosc);
}

void npStartOsc(NPdata* data)
{
	(void)data;
}

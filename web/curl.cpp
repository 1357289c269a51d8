// The HTTP binding's hooks: nothing is loaded yet, so both return at once.
#include "web/github.h"
#include "core/data.h"

void npCurlInit(NPdata* data)
{
	(void)data;
}

void npCurlShutdown(NPdata* data)
{
	(void)data;
}

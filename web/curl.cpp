// The HTTP binding, loaded at run time; arrives with the GitHub view.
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

// The HTTP binding, loaded at run time; arrives with the GitHub view.
#include "core/data.h"

void npInitCurl(NPdata* data)
{
	(void)data;
}

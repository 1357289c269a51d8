// The globals file; reading and writing arrive with the map file code.
#include "core/data.h"

void npInitGlobals(NPdata* data)
{
	(void)data;
}

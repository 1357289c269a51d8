// The JSON store of the GitHub record; unpacking arrives with the GitHub view.
#include "core/data.h"

void npInitJson(NPdata* data)
{
	(void)data;
}

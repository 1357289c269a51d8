// The JSON store of the GitHub record; unpacking arrives with the GitHub view.
#include "web/github.h"
#include "core/data.h"

void npJSONinit(NPdata* data)
{
	(void)data;
}

// The GitHub record; the issue view arrives later.
#include "core/data.h"

void npInitGithub(NPdata* data)
{
	(void)data;
}

void npGithubUpdate(NPdata* data)
{
	(void)data;
}

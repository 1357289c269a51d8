// The GitHub record; the issue view arrives later.
#include "web/github.h"
#include "core/data.h"

void npGithubInit(NPdata* data)
{
	(void)data;
}

void npGithubUpdate(NPdata* data)
{
	(void)data;
}

// The GitHub view's hooks: no fetch can be requested yet, so both return at once.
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

// The GitHub view's hooks: no fetch can be requested yet, so both return at once.
#include "web/github.h"
#include "core/data.h"

void npGithubInit(NPdata* data)
{
	data->io.github.fetch = 0;
	data->io.github.size = (int32_t)sizeof(NPgithub);
}

// The fetch itself arrives with the issue view; a request is dropped until then.
void npGithubUpdate(NPdata* data)
{
	data->io.github.fetch = 0;
}

// The JSON store's start-up hook: there is no store yet, so it returns at once.
#include "web/github.h"
#include "core/data.h"

void npJSONinit(NPdata* data)
{
	(void)data;
}

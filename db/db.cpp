// The database record and subsystem start and stop; hosts arrive with the database code.
#include "core/data.h"

void npInitDb(NPdata* data)
{
	data->io.db.size = (int32_t)sizeof(NPdb);
}

void npStartDb(NPdata* data)
{
	(void)data;
}

void npdbUpdate(NPdata* data)
{
	(void)data;
}

void npCloseDb(NPdata* data)
{
	(void)data;
}

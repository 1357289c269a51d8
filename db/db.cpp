// The database record and subsystem start and stop; hosts arrive with the database code.
#include "db/db.h"
#include "core/data.h"

void npdbInit(NPdata* data)
{
	data->io.db.size = (int32_t)sizeof(NPdb);
}

void npdbStart(NPdata* data)
{
	(void)data;
}

void npdbUpdate(NPdata* data)
{
	(void)data;
}

void npdbShutdown(NPdata* data)
{
	(void)data;
}

// The globals file; reading and writing arrive with the map file code. The map item
// tables it works from are built here, first.
#include "core/data.h"
#include "data/map.h"

void npInitGlobals(NPdata* data)
{
	npInitMapItems(data);
}

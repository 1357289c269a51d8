// The globals start-up step: it builds the map item tables; the globals file itself is
// neither read nor written yet.
#include "core/data.h"
#include "data/map.h"

void npInitGlobals(NPdata* data)
{
	npInitMapItems(data);
}

// The per-frame tool drag of a selected or current node; the tools code fills it.
#include "core/data.h"

void npToolDrag(NPdata* data, NPnode* node)
{
	(void)data;
	(void)node;
}

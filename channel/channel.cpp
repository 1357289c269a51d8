// The channel record and the node subscriptions; tracks and playback arrive later.
#include "core/data.h"

void npInitCh(NPdata* data)
{
	data->io.ch.size = (int32_t)sizeof(NPch);
}

void npInitChannels(NPdata* data)
{
	(void)data;
}

void npChTick(NPdata* data)
{
	(void)data;
}

void npChUnsubscribeNode(NPnode* node, NPdata* data)
{
	(void)node;
	(void)data;
}

// The channel record and the node subscriptions; tracks and playback arrive later.
#include "channel/channel.h"
#include "core/data.h"

void npChInitRecord(NPdata* data)
{
	data->io.ch.size = (int32_t)sizeof(NPch);
}

void npInitCh(NPdata* data)
{
	(void)data;
}

void npChTick(NPdata* data)
{
	(void)data;
}

void npChShutdown(NPdata* data)
{
	(void)data;
}

void npChUnsubscribeNode(NPnode* node, NPdata* data)
{
	(void)node;
	(void)data;
}

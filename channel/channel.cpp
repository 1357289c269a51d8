// The channel hooks. No track or channel map exists yet: the player step and the
// unsubscription have nothing to do.
#include "channel/channel.h"
#include "core/data.h"

void npChInitRecord(NPdata* data)
{
	data->io.ch.pause = 0;
	data->io.ch.pauseTime = 0.0;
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

void npChLoadSet(NPdata* data)
{
	(void)data;
}

void npChSaveMap(const char* path, NPdata* data)
{
	(void)path;
	(void)data;
}

void npChSubscribeNode(NPnode* node, NPdata* data)
{
	(void)node;
	(void)data;
}

int npChGetChannelAfter(int channel, NPdata* data)
{
	(void)channel;
	(void)data;
	return 0;
}

int npChGetChannelBefore(int channel, NPdata* data)
{
	(void)channel;
	(void)data;
	return 0;
}

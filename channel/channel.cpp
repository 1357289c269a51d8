// The channel hooks: record defaults, the start that builds the store, map, bindings and
// loader, the shut-down, and loading a channel set.
#include <stdio.h>
#include <string.h>
#include "channel/ch_internal.h"
#include "core/data.h"
#include "core/os/os.h"

static void npChResetPlayer(NPch* ch)
{
	ch->setNumber = 1;
	ch->readIndex = kNPchRowMax - 1;	// the row before row 0 of a full store
	ch->seenEpoch = 0;
	ch->nextTick = npChNowMs() + kNPchIdleMs;
	ch->interval = kNPchIntervalMs;
	ch->dirty = 1;
	ch->pause = 0;
	ch->pauseTime = 0;
	ch->syncRequest = 0;
}

void npChInitRecord(NPdata* data)
{
	NPch* ch = &data->io.ch;
	memset(ch, 0, sizeof(*ch));
	npChResetPlayer(ch);
	ch->size = (int32_t)sizeof(NPch);
}

void npInitCh(NPdata* data)
{
	data = npData(data);
	NPch* ch = &data->io.ch;
	npChFree(data);	// a second start begins from nothing
	npChResetPlayer(ch);
	ch->loader = npChLoaderNew(data);
	ch->store = npChStoreNew(data);
	ch->map = npChMapNew(data);
	ch->bindings = npChBindingsNew(data);
	if (!ch->loader || !ch->store || !ch->map || !ch->bindings) npChFree(data);
}

void npChShutdown(NPdata* data)
{
	NP_ASSERT_MAIN_THREAD();
	npChLoaderStop(npData(data)->io.ch.loader);
}

void npChFree(NPdata* data)
{
	NP_ASSERT_MAIN_THREAD();
	NPch* ch = &npData(data)->io.ch;
	// the loader thread reads the store and posts through the record: it goes first
	npChLoaderFree(ch->loader);
	ch->loader = nullptr;
	npChBindingsFree(ch->bindings);
	ch->bindings = nullptr;
	npChMapFree(ch->map);
	ch->map = nullptr;
	npChStoreFree(ch->store);
	ch->store = nullptr;
}

void npChLoadSet(NPdata* data)
{
	data = npData(data);
	NPch* ch = &data->io.ch;
	char trackPath[kNPmaxPath + 32];
	char mapPath[kNPmaxPath + 32];
	snprintf(trackPath, sizeof(trackPath), "%szorqch%04d.csv", data->io.file.csvPath,
		ch->setNumber);
	snprintf(mapPath, sizeof(mapPath), "%szorqchmap%04d.csv", data->io.file.csvPath,
		ch->setNumber);
	npChStartTrackLoader(trackPath, data);
	npLoadChMap(mapPath, data);
	npChSyncMap(data);
}

// The channel record, which holds only its size so far, and the channel hooks.
#pragma once

#include <stdint.h>

struct NPdata;
struct NPnode;

struct NPch {
	int32_t size;
};

// Subsystem hooks. All run on the main thread.
// npChInitRecord: record defaults while the data record is built.
// npInitCh: post-init, after the globals file: clears the map, bindings and player.
// npChTick: the per-frame player step; does nothing while no track plays.
// npChShutdown: at exit.
void npChInitRecord(NPdata* data);
void npInitCh(NPdata* data);
void npChTick(NPdata* data);
void npChShutdown(NPdata* data);

// Removes every binding of a node; node deletion calls it on the deleting thread, so it
// touches only the node's own bindings.
void npChUnsubscribeNode(NPnode* node, NPdata* data);

// The channel record, which holds only its size so far, and the channel hooks.
#pragma once

#include <stdint.h>

struct NPdata;
struct NPnode;

struct NPch {
	int32_t pause;	// playback paused (the pause command toggles it)
	double pauseTime;	// process clock of the last pause or resume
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

// The channel commands' entry points (main thread); tracks and the channel map arrive with
// the channel code, until then there is no channel to step to and nothing to load.
// npChLoadSet: loads the current set's track file and channel map and rebinds every node.
// npChSaveMap: writes the channel map to `path`.
// npChSubscribeNode: binds one node to the tracks of its channel.
// npChGetChannelAfter / Before: the next or previous channel id of the map, 0 for none.
void npChLoadSet(NPdata* data);
void npChSaveMap(const char* path, NPdata* data);
void npChSubscribeNode(NPnode* node, NPdata* data);
int npChGetChannelAfter(int channel, NPdata* data);
int npChGetChannelBefore(int channel, NPdata* data);

// The channel record: tracks, the channel map and the player state.
#pragma once

#include <stdint.h>

struct NPch {
	int32_t size;
};

// The per-frame player step, called by the frame update.
void npChTick(struct NPdata* data);

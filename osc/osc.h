// The OSC record: listener addresses and ports.
#pragma once

#include <stdint.h>

struct NPosc {
	int32_t size;
};

// Subsystem hooks. All run on the main thread.
// npOscInitRecord: record defaults while the data record is built.
// npOscStart: post-init: starts one listener thread per receive port.
// npOscShutdown: at exit.
void npOscInitRecord(struct NPdata* data);
void npOscStart(struct NPdata* data);
void npOscShutdown(struct NPdata* data);

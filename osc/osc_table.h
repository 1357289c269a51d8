// The listener table: one entry per distinct receive port, with its socket, packet handler
// and thread. Written on the main thread at start-up before any thread runs, and at
// shut-down after every thread has been joined.
#pragma once

#include <stdint.h>
#include "osc/osc.h"
#include "osc/osc_socket.h"
#include "core/os/os.h"

class OscZorqPacketListener;

struct NPoscTableEntry {
	int32_t rxPort;	// as configured; the socket holds the port actually bound
	int32_t txPort;
	OscZorqPacketListener* listener;
	NPoscSocket socket;
	NPosThread thread;
	int32_t threadStarted;
};

struct NPoscTable {
	NPoscTableEntry entries[kNPoscListenerMax];
	int32_t count;
};

// Starts the listener thread of one table entry; false (reported) when it cannot start.
bool npOscListenStart(NPoscTableEntry* entry, NPdata* data);
// Breaks every listener's wait, joins the threads, closes the sockets, frees the table.
void npOscTableClose(NPdata* data);

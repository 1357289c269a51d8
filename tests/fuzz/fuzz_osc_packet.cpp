// libFuzzer target: one datagram as the OSC listener receives it, decoded on this thread
// into the ring, then applied by the frame's OSC step. Every input starts from a record of
// its own, so whatever it sets or creates it does alone.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "core/command.h"
#include "core/data.h"
#include "data/map.h"
#include "osc/osc.h"
#include "osc/osc_listener.h"
#include "osc/osc_ring.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
	if (!freopen("/dev/null", "w", stdout)) return 0;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
	if (size > kNPoscPacketMax) return 0;	// the listener cuts those off before decoding
	NPdata* data = npInitData(0, nullptr);
	npPostInit(data);
	gNPinitialized = true;
	data->ctrl.startup = 0;
	// the listener under test is this thread's; the record's own stops first
	npOscShutdown(data);
	NPoscRing* ring = npOscRingNew(1 << 20);
	data->io.osc.ring = ring;
	// commands that switch the window need GLUT, which a fuzzer has not started: the buttons
	// run a command that acts on the current node instead
	NPmapTables* tables = npMapTables(data);
	for (int i = 0; i < tables->oscCount; i++)
		if (tables->osc[i].elementId == kNPelementCmd) tables->osc[i].itemId = kNPcmdColorNext;
	OscZorqPacketListener* listener = npOscListenerNew(ring, 0, 9000);
	// an exact-size copy: a read past the datagram's end is an overflow the sanitizer sees
	char* packet = (char*)malloc(size ? size : 1);
	if (listener && packet) {
		if (size) memcpy(packet, bytes, size);
		npOscListenerPacket(listener, packet, (int)size);
		while (npOscRingCount(ring) > 0) npOscUpdate(data);
	}
	free(packet);
	npOscListenerFree(listener);
	npFreeData(data);	// frees the ring with the record
	return 0;
}

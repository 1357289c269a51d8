// libFuzzer target: one datagram as the OSC listener receives it, decoded on this thread
// into the ring, then applied by the frame's OSC step. One record serves every input; what
// an input can change (the settings OSC addresses reach, the pad, the pointer, the node a
// button recolours) is put back after it, so each input still runs alone.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>
#include "core/command.h"
#include "core/data.h"
#include "data/map.h"
#include "osc/osc.h"
#include "osc/osc_listener.h"
#include "osc/osc_ring.h"

struct NPfuzzOsc {
	NPdata* data = nullptr;
	NPoscRing* ring = nullptr;
	OscZorqPacketListener* listener = nullptr;
	// the settings as they were before the first input, item by item
	std::vector<std::vector<char>> settings;
	NPio io;
	NPnode node;
};

static NPfuzzOsc sFuzz;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
	if (!freopen("/dev/null", "w", stdout)) return 0;
	NPdata* data = npInitData(0, nullptr);
	npPostInit(data);
	gNPinitialized = true;
	data->ctrl.startup = 0;
	// the listener under test is this thread's; the record's own stops first
	npOscShutdown(data);
	sFuzz.ring = npOscRingNew(1 << 20);
	data->io.osc.ring = sFuzz.ring;
	// commands that switch the window need GLUT, which a fuzzer has not started: the buttons
	// run a command that acts on the current node instead
	NPmapTables* tables = npMapTables(data);
	for (int i = 0; i < tables->oscCount; i++)
		if (tables->osc[i].elementId == kNPelementCmd) tables->osc[i].itemId = kNPcmdColorNext;
	for (int i = 0; i < tables->oscCount; i++) {
		const NPmapItem* item = &tables->osc[i];
		const char* at = (const char*)item->elementPtr;
		sFuzz.settings.emplace_back(at ? at : "", at ? at + item->elementSize : "");
	}
	sFuzz.listener = npOscListenerNew(sFuzz.ring, 0, 9000);
	sFuzz.data = data;
	sFuzz.io = data->io;
	if (data->map.currentNode) sFuzz.node = *data->map.currentNode;
	return 0;
}

// Everything a message may have changed, back as it was.
static void npFuzzOscReset(NPdata* data)
{
	NPmapTables* tables = npMapTables(data);
	for (int i = 0; i < tables->oscCount; i++) {
		const NPmapItem* item = &tables->osc[i];
		if (item->elementPtr) memcpy(item->elementPtr, sFuzz.settings[i].data(), sFuzz.settings[i].size());
	}
	NPio* io = &data->io;
	memcpy(io->background_rgba, sFuzz.io.background_rgba, sizeof(io->background_rgba));
	io->gl.subsample = sFuzz.io.gl.subsample;
	io->mouse = sFuzz.io.mouse;
	memcpy(io->osc.xyPrevious, sFuzz.io.osc.xyPrevious, sizeof(io->osc.xyPrevious));
	io->osc.refusalReportTime = 0.0;
	io->msgLimitCount = 0;
	data->ctrl.command = 0;
	// a button recolours the current node: its fields, not its links, changed
	if (data->map.currentNode) *data->map.currentNode = sFuzz.node;
	npMsgDrain(data);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
	if (size > kNPoscPacketMax) return 0;	// the listener cuts those off before decoding
	NPdata* data = sFuzz.data;
	if (!data || !sFuzz.listener) return 0;
	// an exact-size copy: a read past the datagram's end is an overflow the sanitizer sees
	char* packet = (char*)malloc(size ? size : 1);
	if (!packet) return 0;
	if (size) memcpy(packet, bytes, size);
	npOscListenerPacket(sFuzz.listener, packet, (int)size);
	free(packet);
	while (npOscRingCount(sFuzz.ring) > 0) npOscUpdate(data);
	npOscUpdate(data);	// the refusal report
	npFuzzOscReset(data);
	return 0;
}

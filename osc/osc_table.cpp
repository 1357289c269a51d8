// Listeners and their threads: adding an endpoint's listener (or sharing the one already on
// its port), the listener thread's plain run loop, and the stop at shut-down: an
// asynchronous break through the wake-up descriptor, then a join.
#include <stdio.h>
#include <stdlib.h>
#include "osc/osc_table.h"
#include "osc/osc_listener.h"
#include "osc/osc_ring.h"
#include "core/data.h"

// Datagrams read in one go before the thread looks at the break again, so a flood does not
// keep it from stopping.
constexpr int kNPoscReceiveBurst = 256;

int npOscAddListener(NPoscEndpoint* endpoint, NPdata* data)
{
	data = npData(data);
	NPosc* osc = &data->io.osc;
	if (!osc->ring) {
		osc->ring = npOscRingNew(kNPoscRingBytes);
		if (!osc->ring) {
			npPostMsgAllocFailed(data, (long long)kNPoscRingBytes);
			return -1;
		}
	}
	if (!osc->table) {
		osc->table = (NPoscTable*)calloc(1, sizeof(NPoscTable));
		if (!osc->table) {
			npPostMsgAllocFailed(data, (long long)sizeof(NPoscTable));
			return -1;
		}
	}
	NPoscTable* table = osc->table;
	endpoint->id = -1;
	for (int i = 0; i < table->count; i++) {
		if (table->entries[i].rxPort != endpoint->rx_port) continue;
		endpoint->id = i;
		printf("err 3231 - OSC redundant RX port: %d\n", endpoint->rx_port);
		return 0;
	}
	if (table->count >= kNPoscListenerMax) return -1;
	NPoscTableEntry* entry = &table->entries[table->count];
	if (!npOscSocketOpen(&entry->socket, endpoint->rx_ip, endpoint->rx_port, data)) return -1;
	entry->listener = npOscListenerNew(osc->ring, table->count, entry->socket.port);
	if (!entry->listener) {
		npOscSocketClose(&entry->socket);
		npPostMsgAllocFailed(data, (long long)sizeof(NPoscMessage));
		return -1;
	}
	entry->rxPort = endpoint->rx_port;
	entry->txPort = endpoint->tx_port;
	entry->threadStarted = 0;
	endpoint->id = table->count;
	table->count++;
	return 1;
}

static void npOscListenThread(void* argument)
{
	NPoscTableEntry* entry = (NPoscTableEntry*)argument;
	static_assert(kNPoscPacketMax < 64 * 1024, "the packet buffer lives on this thread's stack");
	char packet[kNPoscPacketMax];
	while (npOscSocketWait(&entry->socket)) {
		for (int k = 0; k < kNPoscReceiveBurst; k++) {
			int size = npOscSocketReceive(&entry->socket, packet, (int)sizeof(packet));
			if (size < 0) break;
			npOscListenerPacket(entry->listener, packet, size);
		}
	}
}

bool npOscListenStart(NPoscTableEntry* entry, NPdata* data)
{
	// the name is how it shows in top and gdb
	if (!nposBeginJoinableThread(&entry->thread, npOscListenThread, entry, "zorq-osc")) {
		npPostMsgf(data, kNPmsgErr, "err 3234 - OSC listener thread for port %d did not start",
			entry->socket.port);
		// nothing hears on it: the port is given back and no later endpoint shares the entry
		npOscSocketClose(&entry->socket);
		entry->rxPort = -1;
		return false;
	}
	entry->threadStarted = 1;
	return true;
}

void npOscTableClose(NPdata* data)
{
	NPosc* osc = &data->io.osc;
	NPoscTable* table = osc->table;
	if (!table) return;
	for (int i = 0; i < table->count; i++) npOscSocketBreak(&table->entries[i].socket);
	for (int i = 0; i < table->count; i++) {
		NPoscTableEntry* entry = &table->entries[i];
		if (entry->threadStarted) nposJoinThread(&entry->thread);
		entry->threadStarted = 0;
		npOscSocketClose(&entry->socket);
		npOscListenerFree(entry->listener);
		entry->listener = nullptr;
	}
	free(table);
	osc->table = nullptr;
	for (int i = 0; i < kNPoscEndpointMax; i++) osc->endpoints[i].id = -1;
}

int npOscListenPort(NPdata* data, int endpointIndex)
{
	data = npData(data);
	NPosc* osc = &data->io.osc;
	if (!osc->table || endpointIndex < 0 || endpointIndex >= kNPoscEndpointMax) return 0;
	int id = osc->endpoints[endpointIndex].id;
	if (id < 0 || id >= osc->table->count) return 0;
	return osc->table->entries[id].socket.port;
}

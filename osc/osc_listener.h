// The packet handler of one OSC listener: checks and decodes datagrams on the listener
// thread, queues every message in the ring and counts every packet refused beside it.
// The library reports failures by exceptions; they are caught inside osc_listener.cpp,
// the one file built with exceptions on, and nothing else sees them.
#pragma once

struct NPoscRing;
class OscZorqPacketListener;

// Main thread, at start-up. `id` is the listener's index in the table, `port` its bound port.
OscZorqPacketListener* npOscListenerNew(NPoscRing* ring, int id, int port);
void npOscListenerFree(OscZorqPacketListener* listener);
// Listener thread: one received datagram of `size` bytes (more than kNPoscPacketMax when it
// was cut on receipt).
void npOscListenerPacket(OscZorqPacketListener* listener, const char* packet, int size);

// The UDP socket of one OSC listener: bound to the endpoint's receive address, with a large
// kernel receive buffer, and a wake-up descriptor through which another thread ends its wait.
#pragma once

#include <stdint.h>

struct NPdata;

// Bursts from a control surface arrive faster than one frame applies them; the kernel keeps
// what the listener thread has not read yet in this buffer.
constexpr int kNPoscReceiveBufferBytes = 4 << 20;

struct NPoscSocket {
	int fd;	// -1 when closed
	int wakeFd;	// an eventfd; a write ends the wait
	int port;	// the port actually bound
	int receiveBuffer;	// bytes the kernel granted
	int32_t stop;	// atomic: set by the break
};

// Binds a UDP socket to `ip` (a numeric IPv4 address or a host name) and `port` (0: the
// system picks). On failure prints the reason and returns false with the socket closed.
bool npOscSocketOpen(NPoscSocket* socket, const char* ip, int port, NPdata* data);
void npOscSocketClose(NPoscSocket* socket);
// Listener thread: blocks until a datagram waits (true) or the break came (false).
bool npOscSocketWait(NPoscSocket* socket);
// Listener thread: reads one waiting datagram into `buffer` without blocking. Returns its
// size (more than `capacity` when it was too large and got cut), or -1 when none waits.
int npOscSocketReceive(NPoscSocket* socket, char* buffer, int capacity);
// Any thread, also a signal handler: makes the wait return false from now on.
void npOscSocketBreak(NPoscSocket* socket);

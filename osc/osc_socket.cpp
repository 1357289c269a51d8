// One OSC listener's UDP socket and the wait of its thread. The socket is ours rather than
// the OSC library's: the library hides its descriptor, and the descriptor is needed to ask
// for the receive buffer, to learn which port the system picked, and to wait on it together
// with the wake-up descriptor that ends the thread at shut-down.
#include <errno.h>
#include <netdb.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include "osc/osc_socket.h"
#include "core/data.h"

static bool npOscResolve(const char* ip, struct in_addr* address)
{
	if (inet_pton(AF_INET, ip, address) == 1) return true;
	struct addrinfo hints = {};
	hints.ai_family = AF_INET;
	hints.ai_socktype = SOCK_DGRAM;
	struct addrinfo* found = nullptr;
	if (getaddrinfo(ip, nullptr, &hints, &found) != 0 || !found) return false;
	*address = ((struct sockaddr_in*)found->ai_addr)->sin_addr;
	freeaddrinfo(found);
	return true;
}

static void npOscAskReceiveBuffer(NPoscSocket* s, NPdata* data)
{
	int want = kNPoscReceiveBufferBytes;
	setsockopt(s->fd, SOL_SOCKET, SO_RCVBUF, &want, sizeof(want));
	int granted = 0;
	socklen_t length = sizeof(granted);
	getsockopt(s->fd, SOL_SOCKET, SO_RCVBUF, &granted, &length);
	s->receiveBuffer = granted;
	// Linux reports twice what it was asked (the other half is its own bookkeeping), capped
	// by net.core.rmem_max; what it reports is what it keeps
	if (granted < want)
		npPostMsgf(data, kNPmsgWarn, "warn 3232 - OSC receive buffer: %d bytes granted of %d asked"
			" (raise net.core.rmem_max for bursts)", granted, want);
}

bool npOscSocketOpen(NPoscSocket* s, const char* ip, int port, NPdata* data)
{
	s->fd = -1;
	s->wakeFd = -1;
	s->port = 0;
	s->receiveBuffer = 0;
	s->stop = 0;
	struct sockaddr_in local = {};
	local.sin_family = AF_INET;
	local.sin_port = htons((uint16_t)port);
	if (port < 0 || port > 65535) {
		printf("unable to bind udp socket\n");
		npPostMsgf(data, kNPmsgErr, "err 3233 - OSC cannot listen on %.23s port %d: no such port", ip, port);
		return false;
	}
	if (!npOscResolve(ip, &local.sin_addr)) {
		printf("unable to bind udp socket\n");
		npPostMsgf(data, kNPmsgErr, "err 3233 - OSC cannot listen on %.23s port %d: not an address", ip, port);
		return false;
	}
	s->fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	s->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	if (s->fd < 0 || s->wakeFd < 0) {
		printf("unable to create udp socket\n");
		npOscSocketClose(s);
		return false;
	}
	npOscAskReceiveBuffer(s, data);
	if (bind(s->fd, (struct sockaddr*)&local, sizeof(local)) != 0) {
		int error = errno;
		printf("unable to bind udp socket\n");
		npPostMsgf(data, kNPmsgErr, "err 3233 - OSC cannot listen on %.23s port %d: %s", ip, port,
			strerror(error));
		npOscSocketClose(s);
		return false;
	}
	struct sockaddr_in bound = {};
	socklen_t length = sizeof(bound);
	getsockname(s->fd, (struct sockaddr*)&bound, &length);
	s->port = ntohs(bound.sin_port);
	return true;
}

void npOscSocketClose(NPoscSocket* s)
{
	if (s->fd >= 0) close(s->fd);
	if (s->wakeFd >= 0) close(s->wakeFd);
	s->fd = -1;
	s->wakeFd = -1;
}

bool npOscSocketWait(NPoscSocket* s)
{
	for (;;) {
		if (__atomic_load_n(&s->stop, __ATOMIC_ACQUIRE)) return false;
		struct pollfd waits[2] = {{s->fd, POLLIN, 0}, {s->wakeFd, POLLIN, 0}};
		int n = poll(waits, 2, -1);
		if (n < 0 && errno == EINTR) continue;
		if (n < 0) return false;
		if (__atomic_load_n(&s->stop, __ATOMIC_ACQUIRE)) return false;
		if (waits[0].revents & POLLIN) return true;
		if (waits[0].revents & (POLLERR | POLLNVAL)) return false;
	}
}

int npOscSocketReceive(NPoscSocket* s, char* buffer, int capacity)
{
	for (;;) {
		// MSG_TRUNC: the size of a datagram too large for the buffer, not of the cut part
		ssize_t n = recv(s->fd, buffer, (size_t)capacity, MSG_DONTWAIT | MSG_TRUNC);
		if (n >= 0) return (int)n;
		if (errno == EINTR) continue;
		return -1;
	}
}

void npOscSocketBreak(NPoscSocket* s)
{
	__atomic_store_n(&s->stop, 1, __ATOMIC_RELEASE);
	uint64_t one = 1;
	if (s->wakeFd >= 0) {
		ssize_t written = write(s->wakeFd, &one, sizeof(one));
		(void)written;
	}
}

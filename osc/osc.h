// The OSC record: the endpoints the program listens on, the echo of received addresses and
// the state the listeners and the XY pad share with the frame.
#pragma once

#include <stdint.h>

struct NPdata;
struct NPmapItem;

constexpr int kNPoscEndpointMax = 16;
constexpr int kNPoscIpMax = 24;	// "255.255.255.255" and then some, as the globals file holds it
constexpr int kNPoscListenerMax = 256;
constexpr int kNPoscArgMax = 256;	// arguments taken from one message; the rest are reported

struct NPoscEndpoint {
	int32_t id;	// index of its listener in the listener table; -1 until started
	char tx_ip[kNPoscIpMax];	// send address: stored and shown, nothing is sent
	char rx_ip[kNPoscIpMax];	// the address the socket binds to; "0.0.0.0" is every address
	int32_t tx_port;
	int32_t rx_port;	// 0: the system picks a free port (the start-up line names it)
};

struct NPosc {
	NPoscEndpoint endpoints[kNPoscEndpointMax];
	int32_t endpointCount;
	int32_t rxEchoKind;	// message kind of the "RX OSC" echo; 0 turns it off
	// run-time state
	float xyPrevious[2];	// the XY pad's last position: a far step is a new touch, not a drag
	struct NPoscTable* table;	// listeners, sockets, threads; main thread, null until started
	struct NPoscRing* ring;	// filled by the listener threads under its lock, drained by the frame
	double refusalReportTime;	// when refused packets were last reported (main thread)
	int32_t size;
};

// One decoded argument. Numbers (tags f, i, d, h) are held as a double, which keeps every
// int32 and float exactly; strings (s, S) point into the message they came with.
struct NPoscArg {
	char tag;
	double number;
	const char* text;
};

// Subsystem hooks.
// npOscInitRecord: record defaults while the data record is built (main thread).
// npOscStart: post-init (main thread): one listener thread per distinct receive port.
// npOscUpdate: per frame, at the start of the frame update (main thread): applies the
//   messages the listeners queued since the last frame, in arrival order, within a budget.
// npOscShutdown: at exit, before the data record is freed (main thread): stops and joins the
//   listener threads, closes their sockets. Safe to call again.
void npOscInitRecord(NPdata* data);
void npOscStart(NPdata* data);
void npOscUpdate(NPdata* data);
void npOscShutdown(NPdata* data);

// Creates the listener and socket of one endpoint, or finds the listener already on its
// receive port. Returns 1 when a new listener needs its thread, 0 when the endpoint shares
// one, -1 when nothing listens for it. Main thread, during start-up.
int npOscAddListener(NPoscEndpoint* endpoint, NPdata* data);
// The port an endpoint's listener is bound to (the system's pick when rx_port is 0), or 0.
int npOscListenPort(NPdata* data, int endpointIndex);

// Applies one decoded message (main thread, never during drawing). `typeTags` holds one tag
// per entry of `args`.
void npOscDispatch(NPdata* data, const char* address, const char* typeTags, const NPoscArg* args);
// A number argument (tags f, i, d, h) within the range of a float; NaN and infinities are no
// number any setting takes.
bool npOscArgNumber(const NPoscArg* arg, double* value);
// Stores the arguments into the item's setting, each converted to the setting's type;
// what cannot be converted is reported and left out. Returns the arguments stored.
int npOscStore(NPdata* data, NPmapItem* item, const char* typeTags, const NPoscArg* args);

// The queue between the OSC listener threads and the frame: decoded messages, copied into
// one fixed ring of bytes, in the order they arrived at any listener.
#pragma once

#include <stdint.h>
#include "osc/osc.h"

constexpr int kNPoscPacketMax = 8192;	// largest datagram taken (a 4,095-character address fits)
constexpr int kNPoscAddressMax = 512;	// an address is cut to this; no item's is near it
constexpr int kNPoscTextMax = kNPoscPacketMax;	// every string of a message fits: they came in one packet
// A byte ring holds small messages densely: about 150,000 of the usual few-argument kind,
// so a burst of 100,000 sent faster than the frames apply them is kept whole.
constexpr int64_t kNPoscRingBytes = 8 << 20;

// A flood must not freeze the window: a frame applies at most this many records, and stops
// earlier once this much time has gone (one command may walk a million selected nodes).
// What is left waits in the ring for the next frame.
constexpr int kNPoscFrameMessageMax = 4096;
constexpr double kNPoscFrameSeconds = 0.004;

// What a queued record carries (a message), and the kinds of refused packet, which a listener
// thread counts but never prints, so that reports reach standard output from the frame alone.
enum NPoscRecordKind {
	kNPoscRecordMessage = 1,
	kNPoscRecordParseError = 2,	// the message's arguments could not be read: address and reason
	kNPoscRecordBadPacket = 3	// the packet could not be decoded at all: the reason
};

struct NPoscMessage {
	int32_t kind;
	int32_t port;	// the listener's port, for reports
	int32_t argCount;	// arguments taken, at most kNPoscArgMax
	int32_t argTotal;	// arguments the message had
	int32_t textUsed;
	char address[kNPoscAddressMax];
	char tags[kNPoscArgMax + 1];
	NPoscArg args[kNPoscArgMax];
	char text[kNPoscTextMax];	// the arguments' strings; for reports the reason
};

// Packets refused on a listener thread are counted beside the ring, never in it, with the
// first of them since the frame last asked kept as a sample; the frame reports them at most
// once a second, so a flood of garbage neither pushes out good messages nor fills the log.
constexpr int kNPoscReasonMax = 200;
constexpr double kNPoscRefusalReportSeconds = 1.0;

struct NPoscRefusal {
	int32_t kind;	// kNPoscRecordParseError (the address is known) or kNPoscRecordBadPacket
	int32_t port;
	char address[kNPoscAddressMax];
	char reason[kNPoscReasonMax + 1];
};

struct NPoscRing;

NPoscRing* npOscRingNew(int64_t bytes);
void npOscRingFree(NPoscRing* ring);
// Clears a message for filling: no address, no arguments, no text.
void npOscMessageClear(NPoscMessage* message, int kind, int port);
// Copies `length` bytes of text into the message and terminates them; null when it is full.
const char* npOscMessageText(NPoscMessage* message, const char* text, int length);
// Any thread. Copies the message in; when there is no room it is dropped and counted.
bool npOscRingPush(NPoscRing* ring, const NPoscMessage* message);
// The consuming thread (the frame). Copies the oldest record out; false when empty.
bool npOscRingPop(NPoscRing* ring, NPoscMessage* message);
// Any thread: counts a refused packet; the first since the last take is kept.
void npOscRingRefuse(NPoscRing* ring, int kind, int port, const char* address, const char* reason);
// The frame: packets refused since the last call, with the first of them in `first`.
int64_t npOscRingTakeRefused(NPoscRing* ring, NPoscRefusal* first);
// Packets ever refused (a test waits on these).
int64_t npOscRingRefusedTotal(NPoscRing* ring);
// Records dropped since the last call.
int64_t npOscRingTakeDropped(NPoscRing* ring);
// Main thread: applies one record taken from the ring: dispatches a message, prints a report.
void npOscApply(NPdata* data, const NPoscMessage* message);
// Records waiting, and records ever queued (a test waits on these).
int npOscRingCount(NPoscRing* ring);
int64_t npOscRingPushed(NPoscRing* ring);

// The message log: one call reports a line to standard output and to the console queue.
#pragma once

#include <stdint.h>

struct NPdata;

constexpr int kNPmsgQueMax = 250;	// slots 1 .. 249 are used, slot 0 never
constexpr int kNPmsgLengthMax = 255;	// characters kept per line
constexpr int kNPmsgBurstMax = 5;	// lines a burst may post before msgLimitCount drops them

// Message kinds, the third argument of npPostMsg. Only kNPmsgDropped and kNPmsgConsole
// change what the log does; the others label the line for its readers.
enum NPmsgKind {
	kNPmsgGithubAlloc = 0,	// the GitHub view's allocation failure
	kNPmsgErr = 1,	// texts that begin with "err"
	kNPmsgWarn = 2,	// warnings and load-linking reports
	kNPmsgDropped = 3,	// dropped entirely: no echo, no queue
	kNPmsgStatus = 7,	// status and command feedback
	kNPmsgConsole = 8,	// console output: queued even while the database menu is shown
	kNPmsgToolHint = 9,	// tool hint lines
	kNPmsgFileOpen = 11,	// the path of a file opened from a node label
	kNPmsgWindow = 12,	// window status
	kNPmsgDbStatus = 13,	// database update and completion status
	kNPmsgOscEcho = 14	// echo of received OSC addresses
};

// The slots form a ring: a post claims the one after queIndex and marks it stored once its
// text is in; the drain takes stored slots in order from queRead and frees them, and stops
// at one still being written, so a line posted during a drain waits for the next drain.
enum NPmsgSlotState { kNPmsgSlotFree = 0, kNPmsgSlotClaimed = 1, kNPmsgSlotStored = 2 };

struct NPmessage {
	int32_t queIndex;	// slot last claimed by a post, 1 .. kNPmsgQueMax - 1; 0 = empty
	int32_t queRead;	// slot last drained (main thread); the next drain goes on after it
	uint8_t queOverflow;	// a post overwrote a line not yet drained, during this frame
	int32_t queOverflowAt;	// the slot of the first such post
	uint8_t queState[kNPmsgQueMax];	// kNPmsgSlotFree, kNPmsgSlotClaimed or kNPmsgSlotStored
	char que[kNPmsgQueMax][kNPmsgLengthMax + 1];
	int32_t size;
};

// Text from a file or the network made safe to show: control characters (an escape sequence
// would recolour or move the user's terminal) written as \e, \t, \r, \n or \xNN. Takes at
// most `length` bytes, fewer at a zero; any thread.
struct NPmsgEscapedText {
	char text[4 * 256 + 1];
};
NPmsgEscapedText npMsgEscaped(const char* text, int length);

void npInitMessage(NPdata* data);
void npPostMsg(NPdata* data, const char* text, int kind);
// printf-style convenience for callers that would format into a scratch buffer first.
void npPostMsgf(NPdata* data, int kind, const char* format, ...)
	__attribute__((format(printf, 3, 4)));
// The lines of the allocation failure report. A caller whose own message stands in for one
// of them picks the others.
enum {
	kNPallocDefault = 1,	// "err 1010 - malloc failed default", to the log
	kNPallocAtSize = 2,	// "err 1010 - malloc failed at size: %lld", to standard output
	// one readable line to the log and the console, when `what` is given: what could not
	// be allocated and how much, "err 5934 - out of memory: 8.0 MB (8388608 bytes) for the
	// table reading blocks"
	kNPallocNamed = 4,
	kNPallocAll = kNPallocDefault | kNPallocAtSize | kNPallocNamed
};
// The allocation failure report: the chosen `lines`, in the order above.
void npPostMsgAllocFailed(NPdata* data, long long size, const char* what = nullptr,
	int lines = kNPallocAll);
// The size as people read it: "512 bytes", "8.0 MB", "1.5 GB".
void npFormatByteSize(long long size, char* out, int capacity);
// True while the burst limit drops every post: a sender about to format a line for each
// of many nodes asks first and skips the formatting.
bool npMsgLimited(NPdata* data);
// Moves every queued line into the console line ring and empties the queue.
void npMsgDrain(NPdata* data);

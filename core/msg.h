// The message log: one call reports a line to standard output and to the console queue.
#pragma once

#include <stdint.h>

struct NPdata;

constexpr int kNPmsgQueMax = 250;	// slots 1 .. 249 are used, slot 0 never
constexpr int kNPmsgLengthMax = 255;	// characters kept per line

struct NPmessage {
	int32_t queIndex;	// slot last written; 0 = empty
	uint8_t queOverflow;	// the queue wrapped during this frame
	char que[kNPmsgQueMax][kNPmsgLengthMax + 1];
	int32_t size;
};

void npInitMessage(NPdata* data);
void npPostMsg(NPdata* data, const char* text, int kind);
// printf-style convenience for callers that would format into a scratch buffer first.
void npPostMsgf(NPdata* data, int kind, const char* format, ...)
	__attribute__((format(printf, 3, 4)));
// Moves every queued line into the console line ring and empties the queue.
void npMsgDrain(NPdata* data);

// The message log. Posting never blocks and never allocates; several threads may post at
// once. The slot index is claimed with a compare-and-swap so it always stays within
// 1 .. kNPmsgQueMax - 1, going round the ring; each slot says whether it is free, being
// written or stored, and the drain keeps its own read position, so a line posted while a
// drain runs waits for the next one instead of being lost. Only a queue that is full loses
// lines (the oldest, and it says so); slot bytes are relaxed atomics, so even then a drain
// sees at worst a mixture of old and new characters, never an unterminated slot.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include "core/msg.h"
#include "core/data.h"

NPmsgEscapedText npMsgEscaped(const char* text, int length)
{
	NPmsgEscapedText out;
	static const char kHex[] = "0123456789abcdef";
	int n = 0;
	const int room = (int)sizeof(out.text) - 5;	// the longest escape and the terminator
	if (length > 256) length = 256;
	for (int i = 0; text && i < length && text[i] && n < room; i++) {
		unsigned char c = (unsigned char)text[i];
		if (c >= 0x20 && c != 0x7f) {
			out.text[n++] = (char)c;
			continue;
		}
		out.text[n++] = '\\';
		switch (c) {
		case 0x1b: out.text[n++] = 'e'; break;
		case '\t': out.text[n++] = 't'; break;
		case '\r': out.text[n++] = 'r'; break;
		case '\n': out.text[n++] = 'n'; break;
		default:
			out.text[n++] = 'x';
			out.text[n++] = kHex[c >> 4];
			out.text[n++] = kHex[c & 15];
		}
	}
	out.text[n] = '\0';
	return out;
}

// A line end closing the text is the caller's own, not content.
static bool npMsgHasControl(const char* text)
{
	for (const unsigned char* p = (const unsigned char*)text; *p; p++)
		if ((*p < 0x20 || *p == 0x7f) && !(*p == '\n' && p[1] == '\0')) return true;
	return false;
}

void npInitMessage(NPdata* data)
{
	NPmessage* msg = &data->io.message;
	msg->queIndex = 0;
	msg->queRead = 0;
	msg->queOverflow = 0;
	msg->queOverflowAt = 0;
	memset(msg->queState, kNPmsgSlotFree, sizeof(msg->queState));
	memset(msg->que, 0, sizeof(msg->que));
	msg->size = (int32_t)sizeof(NPmessage);
}

// Claims the next slot of the ring; `overwrote` says it still held a line not drained.
static int npMsgClaimSlot(NPmessage* msg, bool* overwrote)
{
	int old = __atomic_load_n(&msg->queIndex, __ATOMIC_RELAXED);
	int next;
	do {
		next = old + 1;
		if (next >= kNPmsgQueMax || next < 1) next = 1;
	} while (!__atomic_compare_exchange_n(&msg->queIndex, &old, next, true,
		__ATOMIC_ACQ_REL, __ATOMIC_RELAXED));
	uint8_t was = __atomic_exchange_n(&msg->queState[next], (uint8_t)kNPmsgSlotClaimed, __ATOMIC_ACQ_REL);
	*overwrote = was != kNPmsgSlotFree;
	return next;
}

static void npMsgStoreSlot(char* slot, const char* text)
{
	int i = 0;
	for (; i < kNPmsgLengthMax && text[i]; i++)
		__atomic_store_n(&slot[i], text[i], __ATOMIC_RELAXED);
	__atomic_store_n(&slot[i], '\0', __ATOMIC_RELAXED);
	__atomic_store_n(&slot[kNPmsgLengthMax], '\0', __ATOMIC_RELAXED);
}

void npPostMsg(NPdata* data, const char* text, int kind)
{
	data = npData(data);
	if (!data || !text) return;
	if (kind == kNPmsgDropped) return;
	if (__atomic_load_n(&data->io.msgLimitCount, __ATOMIC_RELAXED) > kNPmsgBurstMax) return;
	// lines carry names and values from files and the network: what would act on the
	// terminal (or break the console's line) is shown escaped, there and in the console
	NPmsgEscapedText escaped;
	if (npMsgHasControl(text)) {
		escaped = npMsgEscaped(text, kNPmsgLengthMax);
		text = escaped.text;
	}
	if (data->ctrl.startup) {
		printf("%s\n", text);
		return;
	}
	// while the database menu is on screen ordinary lines are only echoed; claiming a slot
	// for them would leave an empty slot that the next drain shows as an old line
	if (data->io.hud.console.mode == kNPconsoleModeMenu && kind != kNPmsgConsole) {
		printf("%s\n", text);
		return;
	}
	NPmessage* msg = &data->io.message;
	bool wrapped = false;
	int slot = npMsgClaimSlot(msg, &wrapped);
	uint8_t calm = 0;
	// the queue is full (the frame has not drained it for kNPmsgQueMax - 1 lines): the
	// first line to overwrite one says so, and the next drain keeps only the lines from it
	if (wrapped && __atomic_compare_exchange_n(&msg->queOverflow, &calm, (uint8_t)1, false, __ATOMIC_ACQ_REL,
			__ATOMIC_RELAXED)) {
		__atomic_store_n(&msg->queOverflowAt, slot, __ATOMIC_RELEASE);
		printf("WARNING 8888 - kNPmsgQueMax discarding messages\n");
	} else {
		printf("%s\n", text);
	}
	if (strnlen(text, kNPmsgLengthMax) >= kNPmsgLengthMax)
		printf("err 8889 - kNPmsgLengthMax exceeded: %.30s\n", text);
	npMsgStoreSlot(msg->que[slot], text);
	__atomic_store_n(&msg->queState[slot], (uint8_t)kNPmsgSlotStored, __ATOMIC_RELEASE);
}

bool npMsgLimited(NPdata* data)
{
	data = npData(data);
	return __atomic_load_n(&data->io.msgLimitCount, __ATOMIC_RELAXED) > kNPmsgBurstMax;
}

void npPostMsgf(NPdata* data, int kind, const char* format, ...)
{
	char text[1024];
	va_list args;
	va_start(args, format);
	vsnprintf(text, sizeof(text), format, args);
	va_end(args);
	npPostMsg(data, text, kind);
}

void npFormatByteSize(long long size, char* out, int capacity)
{
	static const char* kUnits[] = {"KB", "MB", "GB", "TB"};
	if (size < 1024) {
		snprintf(out, (size_t)capacity, "%lld bytes", size);
		return;
	}
	double value = (double)size / 1024.0;
	int unit = 0;
	while (value >= 1024.0 && unit < 3) {
		value /= 1024.0;
		unit++;
	}
	snprintf(out, (size_t)capacity, "%.1f %s", value, kUnits[unit]);
}

void npPostMsgAllocFailed(NPdata* data, long long size, const char* what, int lines)
{
	if (lines & kNPallocDefault) npPostMsg(data, "err 1010 - malloc failed default", kNPmsgErr);
	if (lines & kNPallocAtSize) printf("err 1010 - malloc failed at size: %lld\n", size);
	if (!(lines & kNPallocNamed) || !what) return;
	char amount[32];
	npFormatByteSize(size, amount, (int)sizeof(amount));
	if (size < 1024)
		npPostMsgf(data, kNPmsgErr, "err 5934 - out of memory: %s for %.160s", amount, what);
	else
		npPostMsgf(data, kNPmsgErr, "err 5934 - out of memory: %s (%lld bytes) for %.160s",
			amount, size, what);
}

void npMsgDrain(NPdata* data)
{
	data = npData(data);
	NPmessage* msg = &data->io.message;
	NPconsole* console = &data->io.hud.console;
	int read = msg->queRead;
	const int slots = kNPmsgQueMax - 1;
	// a full queue was overwritten: the lines from the first one that overwrote are kept,
	// the older ones discarded, as the warning said
	if (__atomic_load_n(&msg->queOverflow, __ATOMIC_ACQUIRE)) {
		int at = __atomic_load_n(&msg->queOverflowAt, __ATOMIC_ACQUIRE);
		int last = __atomic_load_n(&msg->queIndex, __ATOMIC_ACQUIRE);
		if (at >= 1 && at <= slots && last >= 1) {
			for (int i = 1; i <= slots; i++) {
				bool kept = at <= last ? i >= at && i <= last : i >= at || i <= last;
				uint8_t stored = kNPmsgSlotStored;
				if (!kept)
					__atomic_compare_exchange_n(&msg->queState[i], &stored, (uint8_t)kNPmsgSlotFree, false,
						__ATOMIC_ACQ_REL, __ATOMIC_RELAXED);
			}
			read = at - 1;
		}
		__atomic_store_n(&msg->queOverflow, 0, __ATOMIC_RELEASE);
	}
	for (int n = 0; n < slots; n++) {
		int i = read >= slots ? 1 : read + 1;
		// a free slot: nothing more was posted; a claimed one is still being written, and
		// it and those after it wait for the next drain
		if (__atomic_load_n(&msg->queState[i], __ATOMIC_ACQUIRE) != kNPmsgSlotStored) break;
		console->lineIndex++;
		if (console->lineIndex >= kNPconsoleLineMax) console->lineIndex = 0;
		char* line = console->line[console->lineIndex];
		const char* slot = msg->que[i];
		int c = 0;
		for (; c < kNPconsoleCharPerLine; c++) {
			char ch = __atomic_load_n(&slot[c], __ATOMIC_RELAXED);
			if (!ch) break;
			line[c] = ch;
		}
		memset(line + c, 0, (size_t)(kNPconsoleCharPerLine + 1 - c));
		// a post may have claimed the slot again meanwhile (a full queue): it stays that post's
		uint8_t stored = kNPmsgSlotStored;
		__atomic_compare_exchange_n(&msg->queState[i], &stored, (uint8_t)kNPmsgSlotFree, false,
			__ATOMIC_ACQ_REL, __ATOMIC_RELAXED);
		read = i;
	}
	msg->queRead = read;
	// all taken: the queue starts again at slot 1, unless a post claimed a slot meanwhile
	int expected = read;
	if (read > 0 && __atomic_compare_exchange_n(&msg->queIndex, &expected, 0, false, __ATOMIC_ACQ_REL,
			__ATOMIC_RELAXED))
		msg->queRead = 0;
}

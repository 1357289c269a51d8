// The message log. Posting never blocks and never allocates; several threads may post at
// once. The slot index is claimed with a compare-and-swap so it always stays within
// 1 .. kNPmsgQueMax - 1; a post marks its slot ready once the text is stored, and the drain
// keeps its own read position, so a line posted while a drain runs waits for the next one
// instead of being lost. Slot bytes are relaxed atomics: only a wrap (which discards lines
// and says so) can let a drain see a mixture of old and new characters.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include "core/msg.h"
#include "core/data.h"

void npInitMessage(NPdata* data)
{
	NPmessage* msg = &data->io.message;
	msg->queIndex = 0;
	msg->queRead = 0;
	msg->queOverflow = 0;
	memset(msg->queReady, 0, sizeof(msg->queReady));
	memset(msg->que, 0, sizeof(msg->que));
	msg->size = (int32_t)sizeof(NPmessage);
}

// Claims the next slot; returns it and whether the queue wrapped to slot 1.
static int npMsgClaimSlot(NPmessage* msg, bool* wrapped)
{
	int old = __atomic_load_n(&msg->queIndex, __ATOMIC_RELAXED);
	int next;
	do {
		next = old + 1;
		*wrapped = next >= kNPmsgQueMax;
		if (*wrapped || next < 1) next = 1;
	} while (!__atomic_compare_exchange_n(&msg->queIndex, &old, next, true,
		__ATOMIC_ACQ_REL, __ATOMIC_RELAXED));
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
	if (wrapped) {
		printf("WARNING 8888 - kNPmsgQueMax discarding messages\n");
		__atomic_store_n(&msg->queOverflow, 1, __ATOMIC_RELAXED);
	} else {
		printf("%s\n", text);
	}
	if (strnlen(text, kNPmsgLengthMax) >= kNPmsgLengthMax)
		printf("err 8889 - kNPmsgLengthMax exceeded: %.30s\n", text);
	npMsgStoreSlot(msg->que[slot], text);
	__atomic_store_n(&msg->queReady[slot], 1, __ATOMIC_RELEASE);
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
	int last = __atomic_load_n(&msg->queIndex, __ATOMIC_ACQUIRE);
	if (last >= kNPmsgQueMax) last = kNPmsgQueMax - 1;
	int read = msg->queRead;
	// after a wrap the lines before the claimed slot are the newest: the older ones were
	// overwritten or are being overwritten, as the wrap warning said
	if (__atomic_load_n(&msg->queOverflow, __ATOMIC_ACQUIRE) || last < read) {
		for (int i = last + 1; i < kNPmsgQueMax; i++) __atomic_store_n(&msg->queReady[i], 0, __ATOMIC_RELAXED);
		read = 0;
	}
	int i = read + 1;
	for (; i <= last; i++) {
		// a slot claimed but not yet stored ends this drain; it and those after it wait
		if (!__atomic_load_n(&msg->queReady[i], __ATOMIC_ACQUIRE)) break;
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
		__atomic_store_n(&msg->queReady[i], 0, __ATOMIC_RELAXED);
	}
	read = i - 1;
	msg->queRead = read;
	__atomic_store_n(&msg->queOverflow, 0, __ATOMIC_RELAXED);
	// all taken: the queue starts again at slot 1, unless a post claimed a slot meanwhile,
	// which the next drain takes from where this one stopped
	int expected = read;
	if (read > 0 && __atomic_compare_exchange_n(&msg->queIndex, &expected, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
		msg->queRead = 0;
}

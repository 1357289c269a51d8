// The byte ring between the OSC listeners and the frame. Listeners of several ports share
// it, so one lock orders their records; it is held only for a copy of a few hundred bytes.
// A record is laid out contiguously; where one does not fit before the end of the buffer a
// pad record fills the rest and the record starts again at the beginning.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "osc/osc_ring.h"
#include "core/os/os.h"

struct NPoscRing {
	NPosLock lock;
	uint8_t* bytes;
	int64_t capacity;
	int64_t head;	// bytes ever written; the write position is head % capacity
	int64_t tail;	// bytes ever consumed
	int32_t count;
	int64_t pushed;
	int64_t dropped;	// atomic: the frame takes it without the lock
	int64_t refused;	// since the frame last took them
	int64_t refusedTotal;
	NPoscRefusal firstRefusal;
};

// Record layout: the head, the argument slots, then address, tags and text, padded to 8.
struct NPoscRecordHead {
	uint32_t bytes;	// the whole record, padding included
	int16_t kind;	// 0: pad to the end of the buffer
	uint16_t argCount;
	int32_t port;
	int32_t argTotal;
	uint16_t addressBytes;	// with the terminator
	uint16_t reserved;
	uint32_t textBytes;
};

struct NPoscArgSlot {
	double number;
	uint32_t textOffset;	// into the text; kNPoscNoText for none
	char tag;
	char reserved[3];
};

constexpr uint32_t kNPoscNoText = 0xffffffffu;
constexpr int kNPoscPadHeadBytes = 8;	// a pad needs only bytes and kind

static int64_t npOscAlign8(int64_t n)
{
	return (n + 7) & ~(int64_t)7;
}

NPoscRing* npOscRingNew(int64_t bytes)
{
	NPoscRing* ring = (NPoscRing*)calloc(1, sizeof(NPoscRing));
	if (!ring) return nullptr;
	ring->capacity = npOscAlign8(bytes);
	// not touched until used, so the pages of a quiet ring are never made resident
	ring->bytes = (uint8_t*)malloc((size_t)ring->capacity);
	if (!ring->bytes) {
		free(ring);
		return nullptr;
	}
	nposLockInit(&ring->lock, false);
	return ring;
}

void npOscRingFree(NPoscRing* ring)
{
	if (!ring) return;
	nposLockDestroy(&ring->lock);
	free(ring->bytes);
	free(ring);
}

void npOscMessageClear(NPoscMessage* message, int kind, int port)
{
	message->kind = kind;
	message->port = port;
	message->argCount = 0;
	message->argTotal = 0;
	message->textUsed = 0;
	message->address[0] = '\0';
	message->tags[0] = '\0';
}

const char* npOscMessageText(NPoscMessage* message, const char* text, int length)
{
	if (length < 0 || message->textUsed + length + 1 > kNPoscTextMax) return nullptr;
	char* at = message->text + message->textUsed;
	memcpy(at, text, (size_t)length);
	at[length] = '\0';
	message->textUsed += length + 1;
	return at;
}

static int64_t npOscRecordBytes(const NPoscMessage* m, int addressBytes)
{
	return npOscAlign8((int64_t)sizeof(NPoscRecordHead) + (int64_t)m->argCount * (int64_t)sizeof(NPoscArgSlot)
		+ addressBytes + m->argCount + 1 + m->textUsed);
}

static void npOscRecordWrite(uint8_t* at, const NPoscMessage* m, int addressBytes, int64_t bytes)
{
	NPoscRecordHead head = {};
	head.bytes = (uint32_t)bytes;
	head.kind = (int16_t)m->kind;
	head.argCount = (uint16_t)m->argCount;
	head.port = m->port;
	head.argTotal = m->argTotal;
	head.addressBytes = (uint16_t)addressBytes;
	head.textBytes = (uint32_t)m->textUsed;
	memcpy(at, &head, sizeof(head));
	uint8_t* p = at + sizeof(head);
	for (int i = 0; i < m->argCount; i++) {
		NPoscArgSlot slot = {};
		slot.number = m->args[i].number;
		slot.tag = m->tags[i];
		slot.textOffset = m->args[i].text ? (uint32_t)(m->args[i].text - m->text) : kNPoscNoText;
		memcpy(p, &slot, sizeof(slot));
		p += sizeof(slot);
	}
	memcpy(p, m->address, (size_t)addressBytes - 1);
	p[addressBytes - 1] = '\0';
	p += addressBytes;
	memcpy(p, m->tags, (size_t)m->argCount);
	p[m->argCount] = '\0';
	p += m->argCount + 1;
	memcpy(p, m->text, (size_t)m->textUsed);
}

static void npOscRecordRead(const uint8_t* at, NPoscMessage* m)
{
	NPoscRecordHead head;
	memcpy(&head, at, sizeof(head));
	m->kind = head.kind;
	m->port = head.port;
	m->argCount = head.argCount;
	m->argTotal = head.argTotal;
	m->textUsed = (int32_t)head.textBytes;
	const uint8_t* p = at + sizeof(head);
	const uint8_t* slots = p;
	p += (size_t)head.argCount * sizeof(NPoscArgSlot);
	memcpy(m->address, p, head.addressBytes);
	p += head.addressBytes;
	memcpy(m->tags, p, (size_t)head.argCount + 1);
	p += head.argCount + 1;
	memcpy(m->text, p, head.textBytes);
	for (int i = 0; i < head.argCount; i++) {
		NPoscArgSlot slot;
		memcpy(&slot, slots + (size_t)i * sizeof(slot), sizeof(slot));
		m->args[i].tag = slot.tag;
		m->args[i].number = slot.number;
		m->args[i].text = slot.textOffset == kNPoscNoText ? nullptr : m->text + slot.textOffset;
	}
}

bool npOscRingPush(NPoscRing* ring, const NPoscMessage* message)
{
	int addressBytes = (int)strnlen(message->address, kNPoscAddressMax - 1) + 1;
	int64_t bytes = npOscRecordBytes(message, addressBytes);
	nposLock(&ring->lock);
	int64_t at = ring->head % ring->capacity;
	int64_t pad = ring->capacity - at < bytes ? ring->capacity - at : 0;
	if (ring->head - ring->tail + pad + bytes > ring->capacity) {
		nposUnlock(&ring->lock);
		__atomic_add_fetch(&ring->dropped, 1, __ATOMIC_RELAXED);
		return false;
	}
	if (pad) {
		uint32_t padBytes = (uint32_t)pad;
		int16_t padKind = 0;
		memcpy(ring->bytes + at, &padBytes, sizeof(padBytes));
		memcpy(ring->bytes + at + sizeof(padBytes), &padKind, sizeof(padKind));
		ring->head += pad;
		at = 0;
	}
	npOscRecordWrite(ring->bytes + at, message, addressBytes, bytes);
	ring->head += bytes;
	ring->count++;
	ring->pushed++;
	nposUnlock(&ring->lock);
	return true;
}

bool npOscRingPop(NPoscRing* ring, NPoscMessage* message)
{
	nposLock(&ring->lock);
	while (ring->tail < ring->head) {
		int64_t at = ring->tail % ring->capacity;
		uint32_t bytes;
		int16_t kind;
		memcpy(&bytes, ring->bytes + at, sizeof(bytes));
		memcpy(&kind, ring->bytes + at + sizeof(bytes), sizeof(kind));
		static_assert(sizeof(bytes) + sizeof(kind) <= kNPoscPadHeadBytes, "pad head");
		if (kind != 0) npOscRecordRead(ring->bytes + at, message);
		ring->tail += bytes;
		if (kind == 0) continue;
		ring->count--;
		nposUnlock(&ring->lock);
		return true;
	}
	nposUnlock(&ring->lock);
	return false;
}

int64_t npOscRingTakeDropped(NPoscRing* ring)
{
	return __atomic_exchange_n(&ring->dropped, 0, __ATOMIC_RELAXED);
}

int npOscRingCount(NPoscRing* ring)
{
	nposLock(&ring->lock);
	int count = ring->count;
	nposUnlock(&ring->lock);
	return count;
}

int64_t npOscRingPushed(NPoscRing* ring)
{
	nposLock(&ring->lock);
	int64_t pushed = ring->pushed;
	nposUnlock(&ring->lock);
	return pushed;
}

void npOscRingRefuse(NPoscRing* ring, int kind, int port, const char* address, const char* reason)
{
	nposLock(&ring->lock);
	if (ring->refused == 0) {
		NPoscRefusal* first = &ring->firstRefusal;
		first->kind = kind;
		first->port = port;
		snprintf(first->address, sizeof(first->address), "%s", address ? address : "");
		snprintf(first->reason, sizeof(first->reason), "%s", reason ? reason : "");
	}
	ring->refused++;
	ring->refusedTotal++;
	nposUnlock(&ring->lock);
}

int64_t npOscRingTakeRefused(NPoscRing* ring, NPoscRefusal* first)
{
	nposLock(&ring->lock);
	int64_t refused = ring->refused;
	if (refused) *first = ring->firstRefusal;
	ring->refused = 0;
	nposUnlock(&ring->lock);
	return refused;
}

int64_t npOscRingRefusedTotal(NPoscRing* ring)
{
	nposLock(&ring->lock);
	int64_t total = ring->refusedTotal;
	nposUnlock(&ring->lock);
	return total;
}

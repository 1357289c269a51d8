// The circular sample store: three buffers a track (float, int, byte) of kNPchRowMax rows,
// the track names, and the indices the loader publishes to the player.
#include <stdlib.h>
#include <string.h>
#include "channel/ch_internal.h"
#include "core/data.h"
#include "data/csv_number.h"

NPchStore* npChStoreNew(NPdata* data)
{
	NPchStore* store = (NPchStore*)calloc(1, sizeof(NPchStore));
	char** header = (char**)calloc(kNPchTrackMax + 1, sizeof(char*));
	if (!store || !header) {
		free(store);
		free(header);
		npPostMsg(data, "err 7657 - malloc failed, npInitCh", kNPmsgErr);
		return nullptr;
	}
	store->header = header;
	store->dataSize = 1;
	return store;
}

void npChStoreFree(NPchStore* store)
{
	if (!store) return;
	for (int k = 0; k < store->allocated; k++) {
		free(store->floats[k]);
		free(store->ints[k]);
		free(store->bytes[k]);
	}
	if (store->header)
		for (int k = 0; k < store->headerCount; k++) free(store->header[k]);
	free(store->header);
	free(store);
}

int npChSaveHeader(NPchStore* store, char* line, int length, int* extra, NPdata* data)
{
	for (int k = 0; k < store->headerCount; k++) {
		free(store->header[k]);
		store->header[k] = nullptr;
	}
	store->headerCount = 0;
	*extra = 0;
	const char* end = line + length;
	const char* name = line;
	for (;;) {
		const char* comma = (const char*)memchr(name, ',', (size_t)(end - name));
		const char* stop = comma ? comma : end;
		if (store->headerCount < kNPchTrackMax) {
			size_t n = (size_t)(stop - name);
			char* copy = (char*)malloc(n + 1);
			if (!copy) {
				npPostMsg(data, "err 2946 - malloc failed, SaveHeader", kNPmsgErr);
				break;
			}
			memcpy(copy, name, n);
			copy[n] = '\0';
			store->header[store->headerCount++] = copy;
		} else {
			(*extra)++;
		}
		if (!comma) break;
		name = comma + 1;
	}
	store->header[store->headerCount] = nullptr;	// the slot that ends the list
	return store->headerCount;
}

bool npChCreateTracks(NPchStore* store, int count, NPdata* data)
{
	if (count > kNPchTrackMax) count = kNPchTrackMax;
	while (store->allocated < count) {
		int k = store->allocated;
		float* f = (float*)calloc(kNPchRowMax, sizeof(float));
		int32_t* i = (int32_t*)calloc(kNPchRowMax, sizeof(int32_t));
		uint8_t* b = (uint8_t*)calloc(kNPchRowMax, sizeof(uint8_t));
		if (!f || !i || !b) {
			free(f);
			free(i);
			free(b);
			npPostMsg(data, "err 2945 - malloc failed, CreateTracks", kNPmsgErr);
			return false;
		}
		store->floats[k] = f;
		store->ints[k] = i;
		store->bytes[k] = b;
		store->allocated = k + 1;
	}
	return true;
}

void npChStoreBegin(NPchStore* store, int tracks)
{
	__atomic_store_n(&store->writeIndex, 0, __ATOMIC_RELEASE);
	__atomic_store_n(&store->dataSize, 1, __ATOMIC_RELEASE);
	__atomic_store_n(&store->trackCount, tracks, __ATOMIC_RELEASE);
	__atomic_add_fetch(&store->epoch, 1, __ATOMIC_RELEASE);
}

// Decimal integer conversion as atoi reads it (leading blanks, a sign, digits), but with
// values past the 32-bit range held at its ends instead of overflowing.
static int64_t npChParseInteger(const char* p, const char* end)
{
	while (p < end && (*p == ' ' || *p == '\t')) p++;
	bool negative = false;
	if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
	int64_t value = 0;
	while (p < end && *p >= '0' && *p <= '9') {
		if (value < 10000000000LL) value = value * 10 + (*p - '0');
		p++;
	}
	return negative ? -value : value;
}

void npChParseValue(const char* text, const char* end, float* f, int32_t* i, uint8_t* b)
{
	const char* p = text;
	*f = p < end ? npCSVfloat(&p, end) : 0.0f;
	int64_t whole = npChParseInteger(text, end);
	*i = whole > INT32_MAX ? INT32_MAX : whole < INT32_MIN ? INT32_MIN : (int32_t)whole;
	// a colour or hide value past a byte is held at 0 or 255: cutting it to 8 bits would
	// turn 256 into 0 and a fade past full into black
	*b = whole > 255 ? 255 : whole < 0 ? 0 : (uint8_t)whole;
}

void npChStoreRow(NPchStore* store, int row, char* line, int length, int tracks)
{
	const char* p = line;
	const char* end = line + length;
	for (int k = 0; k < tracks; k++) {
		float f = 0.0f;
		int32_t i = 0;
		uint8_t b = 0;
		if (p) {
			const char* comma = (const char*)memchr(p, ',', (size_t)(end - p));
			const char* stop = comma ? comma : end;
			npChParseValue(p, stop, &f, &i, &b);
			p = comma ? comma + 1 : nullptr;
		}
		store->floats[k][row] = f;
		store->ints[k][row] = i;
		store->bytes[k][row] = b;
	}
}

int npChStorePublish(NPchStore* store, int row)
{
	int next = row + 1;
	if (next > __atomic_load_n(&store->dataSize, __ATOMIC_RELAXED))
		__atomic_store_n(&store->dataSize, next, __ATOMIC_RELEASE);
	if (next == kNPchRowMax) next = 0;
	__atomic_store_n(&store->writeIndex, next, __ATOMIC_RELEASE);
	return next;
}

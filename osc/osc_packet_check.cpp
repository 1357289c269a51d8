// The OSC packet checks. The library validates a message when it is built, but two of its
// blob checks report nothing (the walk goes on by a size near 2^32 and reads far past the
// datagram), and a string that starts with a zero is four bytes long to it whatever follows.
// So every rule it applies is applied here first, the same way, and the library only ever
// sees packets it reads within their bytes.
#include <stdint.h>
#include <string.h>
#include "osc/osc_packet_check.h"

static uint32_t npOscBigEndian(const char* at)
{
	const unsigned char* b = (const unsigned char*)at;
	return ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | b[3];
}

// Where the library takes a string that starts at `at` to end: four bytes on when it starts
// with a zero; else just past the first zero that closes a four-byte word, whatever zeros
// stand before it. Null when it runs to the end. `at` and `end` are four-byte aligned.
static const char* npOscStringEnd(const char* at, const char* end)
{
	if (at >= end) return nullptr;
	if (*at == '\0') return at + 4;
	for (const char* q = at + 3; q < end; q += 4)
		if (*q == '\0') return q + 1;
	return nullptr;
}

bool npOscIsBundle(const char* contents, size_t size)
{
	return size > 0 && contents[0] == '#';
}

const char* npOscMessageProblem(const char* contents, size_t size)
{
	if (size == 0) return "zero length messages not permitted";
	if (size % 4) return "message size must be multiple of four";
	if (size > 0x7fffffffu) return "invalid message size";
	const char* end = contents + size;
	const char* tags = npOscStringEnd(contents, end);
	if (!tags) return "unterminated address pattern";
	if (tags == end) return nullptr;	// an address alone
	if (*tags != ',') return "type tags not present";
	if (tags[1] == '\0') return nullptr;	// no arguments
	const char* args = npOscStringEnd(tags, end);
	if (!args) return "type tags were not terminated before end of message";
	// the library reads the tags up to their first zero, which stands before `args`
	for (const char* t = tags + 1; *t; t++) {
		size_t left = (size_t)(end - args);
		switch (*t) {
		case 'T': case 'F': case 'N': case 'I': case '[': case ']':
			break;
		case 'i': case 'f': case 'c': case 'r': case 'm':
			if (left < 4) return "arguments exceed message size";
			args += 4;
			break;
		case 'h': case 't': case 'd':
			if (left < 8) return "arguments exceed message size";
			args += 8;
			break;
		case 's': case 'S':
			if (left == 0) return "arguments exceed message size";
			args = npOscStringEnd(args, end);
			if (!args) return "unterminated string";
			break;
		case 'b': {
			if (left < 4) return "blob size past the end of the message";
			uint32_t length = npOscBigEndian(args);
			if ((uint64_t)length > (uint64_t)(left - 4)) return "blob past the end of the message";
			// the library rounds the size up to four; a blob of the last bytes lands on the end
			size_t rounded = ((size_t)length + 3) & ~(size_t)3;
			if (rounded > left - 4) return "blob past the end of the message";
			args += 4 + rounded;
			break;
		}
		default:
			return "unknown type tag";
		}
	}
	return nullptr;
}

const char* npOscBundleProblem(const char* contents, size_t size)
{
	if (size < 16) return "packet too short for bundle";
	if (size % 4) return "bundle size must be multiple of four";
	if (size > 0x7fffffffu) return "invalid bundle size";
	if (memcmp(contents, "#bundle", 8) != 0) return "bad bundle address pattern";
	const char* end = contents + size;
	// a size below zero steps back (by exactly four it never leaves its place, and the
	// listener would hang on one datagram)
	for (const char* p = contents + 16; p < end;) {
		if (end - p < 4) return "packet too short for elementSize";
		int32_t length = (int32_t)npOscBigEndian(p);
		if (length < 0) return "bundle element size below zero";
		if (length % 4) return "bundle element size must be multiple of four";
		if ((uint64_t)length > (uint64_t)(end - p - 4)) return "packet too short for bundle element";
		p += 4 + length;
	}
	return nullptr;
}

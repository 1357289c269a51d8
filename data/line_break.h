// Line breaks in table text: a carriage return, a line feed, or the pair, as files from
// any platform have them. Shared by the block splitter and the row readers.
#pragma once

#include <stdint.h>
#include <string.h>

static inline bool npIsLineBreak(char c)
{
	return c == '\n' || c == '\r';
}

// The first carriage return or line feed at or after `p`, or `limit`. Both kinds are
// looked for in one pass, so a row's end costs the row's length whatever breaks the file
// uses. Whole words are read only at word-aligned addresses: the scan never touches the
// page after the one holding the break.
static inline const char* npFindLineBreak(const char* p, const char* limit)
{
	const uint64_t kOnes = 0x0101010101010101ull;
	const uint64_t kHighs = 0x8080808080808080ull;
	const uint64_t kLF = kOnes * '\n';
	const uint64_t kCR = kOnes * '\r';
	while (p < limit && ((uintptr_t)p & 7)) {
		if (npIsLineBreak(*p)) return p;
		p++;
	}
	while (limit - p >= 8) {
		uint64_t word;
		memcpy(&word, p, 8);
		uint64_t lf = word ^ kLF;	// a zero byte where the word holds a line feed
		uint64_t cr = word ^ kCR;
		if ((((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr)) & kHighs) break;
		p += 8;
	}
	while (p < limit && !npIsLineBreak(*p)) p++;
	return p;
}

// Steps over one line break: a carriage return, a line feed, or the pair.
static inline const char* npSkipLineBreak(const char* p, const char* limit)
{
	if (p < limit && *p == '\r') {
		p++;
		if (p < limit && *p == '\n') p++;
	} else if (p < limit && *p == '\n') {
		p++;
	}
	return p;
}

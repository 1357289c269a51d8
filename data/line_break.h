// Line breaks in table text: a carriage return, a line feed, or the pair, as files from
// any platform have them. Shared by the block splitter and the row readers.
#pragma once

#include <string.h>

static inline bool npIsLineBreak(char c)
{
	return c == '\n' || c == '\r';
}

// The first carriage return or line feed at or after `p`, or `limit`. memchr does the
// scanning: it runs once per row and once per block.
static inline const char* npFindLineBreak(const char* p, const char* limit)
{
	const char* lf = (const char*)memchr(p, '\n', (size_t)(limit - p));
	const char* end = lf ? lf : limit;
	const char* cr = (const char*)memchr(p, '\r', (size_t)(end - p));
	return cr ? cr : end;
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

// Text helpers of the console: word prefixes, typed numbers held within range, and the
// input buffer itself.
#include <stdint.h>
#include <string.h>
#include "console/console_internal.h"

bool npConsoleBegins(const char* text, const char* word)
{
	return strncmp(text, word, strlen(word)) == 0;
}

bool npConsoleReadNumber(const char** text, int64_t* value)
{
	const char* p = *text;
	if (*p < '0' || *p > '9') return false;
	int64_t v = 0;
	// a typed number may be any length: it saturates instead of wrapping into a small one
	for (; *p >= '0' && *p <= '9'; p++)
		if (v < INT32_MAX) v = v * 10 + (*p - '0');
	*value = v < INT32_MAX ? v : INT32_MAX;
	*text = p;
	return true;
}

static const char* npConsoleSkipBlanks(const char* p)
{
	while (*p == ' ' || *p == '\t') p++;
	return p;
}

bool npConsoleWholeNumber(const char* text, int64_t* value)
{
	const char* p = npConsoleSkipBlanks(text);
	if (!npConsoleReadNumber(&p, value)) return false;
	return *npConsoleSkipBlanks(p) == '\0';
}

void npConsoleInputEmpty(NPconsole* console)
{
	memset(console->input, 0, sizeof(console->input));
	console->cursor = 0;
}

void npConsoleInputSet(NPconsole* console, const char* text)
{
	npConsoleInputEmpty(console);
	size_t n = strnlen(text, kNPconsoleInputMax);
	memcpy(console->input, text, n);
	console->cursor = (int32_t)n;
}

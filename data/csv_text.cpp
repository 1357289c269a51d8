// Quoted text of the tag tables and map files: doubling quotes on the way out, and a field
// reader that never runs past a line break into the rows after an unterminated field.
#include "data/csv_text.h"
#include "data/line_break.h"

int npCSVquoteText(char* out, const char* text)
{
	int n = 0;
	if (!text) return 0;
	for (const char* p = text; *p; p++) {
		if (*p == '"') out[n++] = '"';
		out[n++] = *p;
	}
	return n;
}

static bool npIsBlank(char c)
{
	return c == ' ' || c == '\t';
}

static bool npIsDigitChar(char c)
{
	return c >= '0' && c <= '9';
}

bool npCSVtagRowStart(const char* line, const char* limit)
{
	const char* p = line;
	for (int field = 0; field < 3; field++) {
		while (p < limit && npIsBlank(*p)) p++;
		if (p < limit && (*p == '-' || *p == '+')) p++;
		const char* digits = p;
		while (p < limit && npIsDigitChar(*p)) p++;
		if (p == digits) return false;
		while (p < limit && npIsBlank(*p)) p++;
		if (p >= limit || *p != ',') return false;
		p++;
	}
	return true;
}

bool npCSVmapRowStart(const char* line, const char* limit)
{
	const char* p = line;
	while (p < limit && npIsDigitChar(*p)) p++;
	if (p == line) return false;
	return limit - p >= 2 && p[0] == ',' && p[1] == '"';
}

// After a line break inside a quoted field: does the field end here?
static bool npQuotedEndsAtBreak(const char* next, const char* limit, const NPcsvQuoted* rule)
{
	const char* p = next;
	while (p < limit && npIsBlank(*p)) p++;
	if (p >= limit || npIsLineBreak(*p)) return true;
	return rule->rowStart && rule->rowStart(next, limit);
}

const char* npCSVreadQuoted(const char* at, const char* limit, const NPcsvQuoted* rule,
	char* out, int capacity, int* stored)
{
	int n = 0;
	int keep = out && capacity > 0 ? capacity - 1 : 0;
	// a zero byte in a file would end the text early: it is left out
	auto put = [&](char c) {
		if (n < keep && c != '\0') out[n++] = c;
	};
	auto finish = [&](const char* end) {
		if (out && capacity > 0) out[n] = '\0';
		if (stored) *stored = n;
		return end;
	};
	const char* p = at;
	if (p < limit && *p == '"') p++;
	while (p < limit) {
		char c = *p;
		if (c == '"') {
			if (p + 1 < limit && p[1] == '"') {
				put('"');
				p += 2;
				continue;
			}
			if (rule->anyQuoteCloses) return finish(p + 1);
			const char* q = p + 1;
			if (q >= limit || *q == ',' || npIsLineBreak(*q)) return finish(q);
			put('"');
			p++;
			continue;
		}
		if (npIsLineBreak(c)) {
			const char* next = npSkipLineBreak(p, limit);
			if (npQuotedEndsAtBreak(next, limit, rule)) return finish(p);
			if (rule->lineFeedAsReturn) {
				put('\r');
			} else {
				for (const char* b = p; b < next; b++) put(*b);
			}
			p = next;
			continue;
		}
		put(c);
		p++;
	}
	return finish(p);
}

// Text fields of the CSV tables: the quoted titles of tag tables and the quoted fields and
// values of map files. Both writers double a double quote inside quoted text, so a title
// holding `",` or a password holding a quote reads back as it was written.
#pragma once

#include <stdint.h>

// Writes `text` with every double quote doubled (no quotes around it, no terminator) and
// returns the length; `out` needs room for twice the text.
int npCSVquoteText(char* out, const char* text);

// Whether a line begins like a row of its table. A quoted field that meets a line break
// keeps the break as part of its text, unless the next line is blank, missing, or begins
// like a row: then the field had no closing quote, and it ends at the break instead of
// taking the rows after it into one text.
typedef bool (*NPcsvRowStart)(const char* line, const char* limit);
// Tag rows: three integer fields, each followed by its comma.
bool npCSVtagRowStart(const char* line, const char* limit);
// Map file rows: a row number and the opening quote of the map path.
bool npCSVmapRowStart(const char* line, const char* limit);

struct NPcsvQuoted {
	// true: the first single quote closes the field (map files, whose quoted fields never
	// held a quote of their own); false: only a quote followed by a comma or a line break
	// does, so a title written with a bare quote inside still reads whole (tag tables)
	bool anyQuoteCloses;
	bool lineFeedAsReturn;	// tag titles keep a line break as a carriage return
	NPcsvRowStart rowStart;
};

// Reads the quoted field whose opening quote is at `at`. Up to `capacity` - 1 characters
// and a terminator go to `out` (none when `out` is null), zero bytes left out; `*stored`
// gets the count kept.
// Returns the position just past the closing quote, or the line break or `limit` where a
// field without its closing quote ends. Never reads at or past `limit`.
const char* npCSVreadQuoted(const char* at, const char* limit, const NPcsvQuoted* rule,
	char* out, int capacity, int* stored);

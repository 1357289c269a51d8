// Number text of the CSV tables: "%d" and "%f" formatters that give printf's bytes without
// printf's cost, and the integer and float field rules every CSV reader shares.
#pragma once

#include <stdint.h>

// Longest text the formatters produce: "%f" of -FLT_MAX is 47 characters.
constexpr int kNPnumberTextMax = 64;

// Writes printf("%d") of `value` at `out` (no terminator); returns the length.
int npFormatInt(char* out, int32_t value);
// Writes printf("%f") of `value` promoted to double (no terminator); returns the length.
int npFormatFloat(char* out, float value);

// The integer field rule: reads one field at *text (never at or past `limit`), leaves
// *text after the field and one following comma, and returns the value. Neither rule
// moves past a line break, so the fields of a row never run into the next one.
int32_t npCSVint(const char** text, const char* limit);
// The float field rule, with the fast cases for 0 and 1 and the single-precision clamps.
// The result is always finite: what would overflow, and "inf", read as the largest float
// of their sign; "nan" reads as 0.
float npCSVfloat(const char** text, const char* limit);

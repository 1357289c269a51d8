// Number text of the CSV tables. The formatters work in integer arithmetic on the exact
// binary value of the float, so their rounding is printf's (round half to even on the
// exact value) without a locale or a format parse per field. The field rules are the
// readers' own: they never look at or past the end of the text they are given.
#include <float.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include "data/csv_number.h"

static const char kNPdigitPairs[201] =
	"00010203040506070809101112131415161718192021222324252627282930313233343536373839"
	"40414243444546474849505152535455565758596061626364656667686970717273747576777879"
	"8081828384858687888990919293949596979899";

// Decimal digits of v, most significant first; returns the length.
static int npFormatU64(char* out, uint64_t v)
{
	char tmp[24];
	char* p = tmp + sizeof(tmp);
	while (v >= 100) {
		unsigned r = (unsigned)(v % 100);
		v /= 100;
		p -= 2;
		memcpy(p, kNPdigitPairs + 2 * r, 2);
	}
	if (v >= 10) {
		p -= 2;
		memcpy(p, kNPdigitPairs + 2 * v, 2);
	} else {
		*--p = (char)('0' + v);
	}
	int n = (int)(tmp + sizeof(tmp) - p);
	memcpy(out, p, (size_t)n);
	return n;
}

// A group of exactly 19 digits, with leading zeros: the lower part of a 128-bit integer.
static int npFormatU64Padded19(char* out, uint64_t v)
{
	char t[24];
	int m = npFormatU64(t, v);
	memset(out, '0', (size_t)(19 - m));
	memcpy(out + 19 - m, t, (size_t)m);
	return 19;
}

int npFormatInt(char* out, int32_t value)
{
	if (value >= 0 && value < 10) {
		out[0] = (char)('0' + value);
		return 1;
	}
	if (value < 0) {
		out[0] = '-';
		return 1 + npFormatU64(out + 1, (uint64_t)(-(int64_t)value));
	}
	return npFormatU64(out, (uint64_t)value);
}

// Six fraction digits of f (0 .. 999999), zero padded.
static void npFormatFraction(char* out, uint32_t f)
{
	memcpy(out, kNPdigitPairs + 2 * (f / 10000), 2);
	memcpy(out + 2, kNPdigitPairs + 2 * ((f / 100) % 100), 2);
	memcpy(out + 4, kNPdigitPairs + 2 * (f % 100), 2);
}

int npFormatFloat(char* out, float value)
{
	uint32_t bits;
	memcpy(&bits, &value, sizeof(bits));
	uint32_t exponent = (bits >> 23) & 0xff;
	uint32_t fraction = bits & 0x7fffff;
	if (exponent == 0xff) {	// inf and nan: rare enough for printf
		char tmp[kNPnumberTextMax];
		int n = snprintf(tmp, sizeof(tmp), "%f", (double)value);
		memcpy(out, tmp, (size_t)n);
		return n;
	}
	char* p = out;
	if (bits >> 31) *p++ = '-';	// printf keeps the sign of -0 and of values that round to 0
	if (exponent == 0 && fraction == 0) {
		memcpy(p, "0.000000", 8);
		return (int)(p - out) + 8;
	}
	// value = mantissa * 2^shift exactly
	uint64_t mantissa = exponent ? (fraction | 0x800000u) : fraction;
	int shift = exponent ? (int)exponent - 150 : -149;

	if (shift >= 0) {
		if (shift <= 40) {	// mantissa < 2^24, so the integer fits in 64 bits
			p += npFormatU64(p, mantissa << shift);
		} else {
			// above 2^64: print the 128-bit integer in two 19-digit halves
			unsigned __int128 whole = (unsigned __int128)mantissa << shift;
			const uint64_t kTen19 = 10000000000000000000ull;
			uint64_t low = (uint64_t)(whole % kTen19);
			unsigned __int128 rest = whole / kTen19;
			uint64_t mid = (uint64_t)(rest % kTen19);
			uint64_t high = (uint64_t)(rest / kTen19);
			if (high) {
				p += npFormatU64(p, high);
				p += npFormatU64Padded19(p, mid);
			} else {
				p += npFormatU64(p, mid);
			}
			p += npFormatU64Padded19(p, low);
		}
		memcpy(p, ".000000", 7);
		return (int)(p - out) + 7;
	}

	// micro-units: mantissa * 10^6 / 2^-shift, rounded half to even; below 2^44 / 2^1
	int k = -shift;
	uint64_t scaled = mantissa * 1000000u;
	uint64_t q;
	if (k >= 64) {
		q = 0;	// scaled < 2^44 is below half a micro-unit
	} else {
		q = scaled >> k;
		uint64_t rest = scaled & ((1ull << k) - 1);
		uint64_t half = 1ull << (k - 1);
		if (rest > half || (rest == half && (q & 1))) q++;
	}
	p += npFormatU64(p, q / 1000000u);
	*p++ = '.';
	npFormatFraction(p, (uint32_t)(q % 1000000u));
	return (int)(p - out) + 6;
}

static inline bool npIsDigit(char c)
{
	return c >= '0' && c <= '9';
}

int32_t npCSVint(const char** text, const char* limit)
{
	const char* p = *text;
	uint32_t value = 0;
	if (p < limit && *p == '0') {
		while (p < limit && *p == '0') p++;
	} else {
		while (p < limit && (*p == ' ' || *p == '\t')) p++;
		if (p < limit && *p == '-') {
			// a negative number is not a value this table holds: it reads as 0
			while (p < limit && *p != ',' && *p != '\n' && *p != '\r') p++;
			if (p < limit && *p == ',') p++;
			*text = p;
			return 0;
		}
		// '+', '.', an empty field's comma ... but never a line break: no field reads
		// into the next row, so a row short of fields is a bad row on its own
		if (p < limit && (unsigned char)*p < '0' && *p != '\n' && *p != '\r') p++;
	}
	while (p < limit && npIsDigit(*p)) value = value * 10u + (uint32_t)(*p++ - '0');
	if (p < limit && *p == ',') p++;
	*text = p;
	return (int32_t)value;
}

static const double kNPpow10[] = {
	1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
	1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22
};

static double npScale10(double value, int exponent)
{
	if (exponent == 0 || value == 0.0) return value;
	if (exponent > 0) {
		if (exponent <= 22) return value * kNPpow10[exponent];
		return value * pow(10.0, exponent);
	}
	if (exponent >= -22) return value / kNPpow10[-exponent];
	return value * pow(10.0, exponent);
}

// "0," "0.000," "1," "1.0000," : the common values, recognised without arithmetic.
static bool npCSVfloatFast(const char** text, const char* limit, float* out)
{
	const char* p = *text;
	if (p >= limit || (*p != '0' && *p != '1')) return false;
	float value = (*p == '1') ? 1.0f : 0.0f;
	p++;
	if (p < limit && *p == '.') {
		p++;
		if (limit - p >= 7 && memcmp(p, "000000,", 7) == 0) p += 6;	// the form "%f" writes
		else while (p < limit && *p == '0') p++;
	}
	if (p >= limit || *p != ',') return false;
	*text = p + 1;
	*out = value;
	return true;
}

static inline bool npIsFieldEnd(const char* p, const char* limit)
{
	return p >= limit || *p == ',' || *p == '\n' || *p == '\r';
}

// "inf", "infinity" and "nan" in any case, which printf gives for values no float field
// should hold: infinity reads as the largest float of its sign and nan as 0, and the field
// is stepped over like any other. Anything else is left unread.
static bool npCSVfloatWord(const char** text, const char* limit, const char* p, bool negative,
	float* out)
{
	struct Word { const char* text; int length; float value; };
	static const Word kWords[] = {{"infinity", 8, FLT_MAX}, {"inf", 3, FLT_MAX}, {"nan", 3, 0.0f}};
	for (const Word& w : kWords) {
		if (limit - p < w.length || strncasecmp(p, w.text, (size_t)w.length) != 0) continue;
		const char* after = p + w.length;
		if (!npIsFieldEnd(after, limit)) continue;
		if (after < limit && *after == ',') after++;
		*text = after;
		*out = negative ? -w.value : w.value;
		if (*out == 0.0f) *out = 0.0f;	// no -0 from "-nan"
		return true;
	}
	return false;
}

// The general path: any digit count, exponents and their clamps, and the words above.
// Kept out of line so the fields "%f" writes pay for none of it.
__attribute__((noinline)) static float npCSVfloatSlow(const char** text, const char* limit, const char* p, bool negative)
{
	float word;
	if (p < limit && ((*p | 0x20) == 'i' || (*p | 0x20) == 'n')
		&& npCSVfloatWord(text, limit, p, negative, &word))
		return word;
	// up to 19 significant digits are kept exactly; later ones only scale the value
	uint64_t digits = 0;
	int kept = 0;
	int scale = 0;
	while (p < limit && npIsDigit(*p)) {
		if (kept < 19) {
			digits = digits * 10 + (uint64_t)(*p - '0');
			if (digits) kept++;
		} else {
			if (scale < 100000) scale++;	// far past any float already
		}
		p++;
	}
	if (p < limit && *p == '.') {
		p++;
		while (p < limit && npIsDigit(*p)) {
			if (kept < 19) {
				digits = digits * 10 + (uint64_t)(*p - '0');
				if (digits) kept++;
				scale--;
			}
			p++;
		}
	}
	double mantissa = npScale10((double)digits, scale);
	if (p < limit && (*p == 'e' || *p == 'E')) {
		p++;
		bool expNegative = false;
		if (p < limit && (*p == '-' || *p == '+')) expNegative = *p++ == '-';
		int exponent = 0;
		while (p < limit && npIsDigit(*p)) {
			if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
			p++;
		}
		if (expNegative) exponent = -exponent;
		// keep the result inside single precision: the exponent is clamped and the
		// mantissa capped at the largest (or smallest normal) float's leading digits
		if (exponent > 37) {
			exponent = 38;
			if (mantissa > 3.4028234) mantissa = 3.4028234;
		} else if (exponent < -37) {
			exponent = -38;
			if (mantissa > 1.1754944) mantissa = 1.1754944;
		}
		mantissa = npScale10(mantissa, exponent);
	}
	if (p < limit && *p == ',') p++;
	*text = p;
	// what would overflow (40e37, a 39-digit integer) is the largest float: a value read
	// must be one the writer can write back
	if (!(mantissa <= (double)FLT_MAX)) mantissa = mantissa > 0.0 ? (double)FLT_MAX : 0.0;
	return (float)(negative ? -mantissa : mantissa);
}

// Six decimal digits at p (8 readable bytes) in one pass of word arithmetic: the six
// fraction digits that "%f" writes are nearly every float field of a node table.
static inline bool npSixDigits(const char* p, uint32_t* value)
{
	uint64_t chunk;
	memcpy(&chunk, p, 8);
	chunk <<= 16;	// two leading zero bytes make an eight-digit group: 00dddddd
	chunk |= 0x3030ull;
	uint64_t low = chunk & 0xF0F0F0F0F0F0F0F0ull;
	uint64_t high = (chunk + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull;
	if (low != 0x3030303030303030ull || high != 0x3030303030303030ull) return false;
	uint64_t v = chunk - 0x3030303030303030ull;
	v = (v * 10) + (v >> 8);
	v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32)))
		+ (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >> 32;
	*value = (uint32_t)v;
	return true;
}

float npCSVfloat(const char** text, const char* limit)
{
	float fast;
	if (npCSVfloatFast(text, limit, &fast)) return fast;

	const char* p = *text;
	while (p < limit && (*p == ' ' || *p == '\t')) p++;
	bool negative = false;
	if (p < limit && (*p == '-' || *p == '+')) negative = *p++ == '-';

	// what "%f" writes: at most 19 digits around a point and no exponent
	const char* start = p;
	uint64_t digits = 0;
	while (p < limit && npIsDigit(*p)) digits = digits * 10 + (uint64_t)(*p++ - '0');
	int fraction = 0;
	if (p < limit && *p == '.') {
		const char* point = ++p;
		uint32_t six;
		if (limit - p >= 8 && npSixDigits(p, &six) && !npIsDigit(p[6])) {
			digits = digits * 1000000u + six;
			p += 6;
		} else {
			while (p < limit && npIsDigit(*p)) digits = digits * 10 + (uint64_t)(*p++ - '0');
		}
		fraction = (int)(p - point);
	} else if (p == start && p < limit && ((*p | 0x20) == 'i' || (*p | 0x20) == 'n')) {
		return npCSVfloatSlow(text, limit, start, negative);	// perhaps "inf" or "nan"
	}
	bool exponent = p < limit && (*p == 'e' || *p == 'E');
	if (exponent || p - start - (fraction ? 1 : 0) > 19)
		return npCSVfloatSlow(text, limit, start, negative);
	double value = (double)digits;
	if (fraction) value /= kNPpow10[fraction];
	if (p < limit && *p == ',') p++;
	*text = p;
	return (float)(negative ? -value : value);
}

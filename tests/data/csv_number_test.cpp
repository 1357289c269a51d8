// The CSV number text: the formatters must give printf's bytes, and the field rules must
// read what the table format says and never past the end of their text.
#include <float.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <random>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "data/csv_number.h"

static std::string npFormatted(float f)
{
	char out[kNPnumberTextMax];
	int n = npFormatFloat(out, f);
	return std::string(out, (size_t)n);
}

static std::string npPrinted(float f)
{
	char out[128];
	snprintf(out, sizeof(out), "%f", (double)f);
	return out;
}

static float npFloatOfBits(uint32_t bits)
{
	float f;
	memcpy(&f, &bits, sizeof(f));
	return f;
}

static uint32_t npBitsOfFloat(float f)
{
	uint32_t bits;
	memcpy(&bits, &f, sizeof(bits));
	return bits;
}

TEST(CsvNumber, IntegerTextEqualsPrintf)
{
	std::vector<int32_t> values = {0, 1, -1, 9, 10, 99, 100, 420, -420, 999999, 1000000,
		INT32_MAX, INT32_MIN, INT32_MIN + 1, 2147483600, -2147483600};
	std::mt19937 rng(7);
	for (int i = 0; i < 200000; i++) values.push_back((int32_t)rng());
	for (int i = 0; i < 2000; i++) values.push_back((int32_t)(rng() % 2000) - 1000);
	for (int32_t v : values) {
		char out[kNPnumberTextMax], expect[32];
		int n = npFormatInt(out, v);
		snprintf(expect, sizeof(expect), "%d", v);
		ASSERT_EQ(std::string(out, (size_t)n), expect) << v;
	}
}

TEST(CsvNumber, FloatTextEqualsPrintfOnChosenValues)
{
	std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, -0.1f, 0.5f, 1.5f, 2.5f,
		30.0f, 420.0f, 1e-6f, 5e-7f, -5e-7f, 4.9999999e-7f, 1e-7f, -1e-7f, 1e-10f, -1e-30f,
		FLT_MIN, -FLT_MIN, FLT_TRUE_MIN, -FLT_TRUE_MIN, FLT_MAX, -FLT_MAX, 16777216.0f,
		16777217.0f, 1e10f, -1e10f, 1.8446744e19f, 1.8446746e19f, 1e20f, 1e30f, 3.4028234e38f,
		123456.789f, -987654.321f, 0.9999995f, 0.9999994f, 9.9999995f, 999999.9375f,
		0.0078125f, 0.0234375f, -0.0078125f, 3.0517578e-05f, 57.29578f, 1.7777778f};
	// n / 128 and n / 64 are exact 7-digit decimals: a tie at the sixth decimal place
	for (int n = 0; n < 20000; n++) {
		values.push_back((float)n / 128.0f);
		values.push_back(-(float)n / 64.0f / 2.0f);
	}
	// values near the rounding boundary of every micro-unit step in a window
	for (int i = 0; i < 20000; i++) {
		double boundary = (i + 0.5) * 1e-6;
		float f = (float)boundary;
		values.push_back(f);
		values.push_back(nextafterf(f, 1.0f));
		values.push_back(nextafterf(f, 0.0f));
	}
	for (float f : values) ASSERT_EQ(npFormatted(f), npPrinted(f)) << "bits " << std::hex << npBitsOfFloat(f);
}

TEST(CsvNumber, FloatTextEqualsPrintfOverBitPatterns)
{
	std::mt19937 rng(42);
	for (int i = 0; i < 400000; i++) {
		float f = npFloatOfBits(rng());
		ASSERT_EQ(npFormatted(f), npPrinted(f)) << "bits " << std::hex << npBitsOfFloat(f);
	}
	// every exponent, a run of mantissas at each, both signs: the integer and fraction
	// paths meet at 2^23 and 2^40
	for (uint32_t e = 0; e < 256; e++)
		for (uint32_t m = 0; m < 64; m++)
			for (uint32_t s = 0; s < 2; s++) {
				uint32_t bits = (s << 31) | (e << 23) | (m * 131071u % 0x800000u);
				float f = npFloatOfBits(bits);
				ASSERT_EQ(npFormatted(f), npPrinted(f)) << "bits " << std::hex << bits;
			}
}

struct NPintCase {
	const char* text;
	int32_t value;
	int consumed;
};

TEST(CsvNumber, IntegerFieldRule)
{
	const NPintCase cases[] = {
		{"0,", 0, 2},
		{"000,", 0, 4},
		{"007,9", 7, 4},
		{"0x,", 0, 1},	// zeros, then a non-digit: 0, the letter stays
		{"12,", 12, 3},
		{"12", 12, 2},
		{"  \t34,", 34, 6},
		{"-5,7", 0, 3},	// a minus reads as 0 and skips the field with its comma
		{"-5", 0, 2},
		{"-5\n1", 0, 2},	// but not past the line break
		{"\n5,", 0, 0},	// a line break is no character to step over: the row has ended
		{"\r\n5,", 0, 0},
		{"+5,", 5, 3},
		{".7,", 7, 3},
		{".,", 0, 2},
		{",5", 5, 2},	// an empty field steps over its comma into the next one
		{"abc,", 0, 0},	// a letter does not move the position
		{"12a,", 12, 2},
		{"4294967297,", 1, 11},	// 32-bit wrap
		{"2147483648,", INT32_MIN, 11},
		{"420\n", 420, 3},
		{"", 0, 0},
	};
	for (const NPintCase& c : cases) {
		size_t n = strlen(c.text);
		std::vector<char> exact(c.text, c.text + n);	// no terminator to lean on
		const char* p = exact.data();
		int32_t v = npCSVint(&p, exact.data() + n);
		EXPECT_EQ(v, c.value) << c.text;
		EXPECT_EQ(p - exact.data(), c.consumed) << c.text;
	}
}

struct NPfloatCase {
	const char* text;
	float value;
	int consumed;
};

TEST(CsvNumber, FloatFieldRule)
{
	const NPfloatCase cases[] = {
		{"0,", 0.0f, 2},
		{"0.000000,", 0.0f, 9},
		{"1,", 1.0f, 2},
		{"1.000000,", 1.0f, 9},
		{"1.000000", 1.0f, 8},	// no comma: the general path, same value
		{"0.5,", 0.5f, 4},
		{"1.5,", 1.5f, 4},
		{"-5,", -5.0f, 3},
		{"-5.000000,", -5.0f, 10},
		{"+2.5e3,", 2500.0f, 7},
		{" \t3.25,", 3.25f, 7},
		{".5,", 0.5f, 3},
		{"12.345678,", 12.345678f, 10},
		{"-0.000001,", -0.000001f, 10},
		{"1e40,", 1e38f, 5},
		{"5e40,", 3.4028234e38f, 5},
		{"-5e40,", -3.4028234e38f, 6},
		{"1E38,", 1e38f, 5},
		{"5e-40,", 1.1754944e-38f, 6},
		{"1e-40,", 1e-38f, 6},
		{"2e-5,", 2e-5f, 5},
		{"123456789012345678901234,", 1.2345679e23f, 25},
		{"abc,", 0.0f, 0},
		{"1.5x,", 1.5f, 3},
		{"", 0.0f, 0},
		{"-", 0.0f, 1},
		{"1e", 1.0f, 2},
	};
	for (const NPfloatCase& c : cases) {
		size_t n = strlen(c.text);
		std::vector<char> exact(c.text, c.text + n);
		const char* p = exact.data();
		float v = npCSVfloat(&p, exact.data() + n);
		EXPECT_EQ(v, c.value) << c.text;
		EXPECT_EQ(p - exact.data(), c.consumed) << c.text;
	}
}

// What the writer prints, the reader reads back to a float that prints the same.
TEST(CsvNumber, FloatTextRoundTrips)
{
	std::mt19937 rng(3);
	std::uniform_real_distribution<float> wide(-1e6f, 1e6f);
	for (int i = 0; i < 200000; i++) {
		float f = (i & 1) ? wide(rng) : npFloatOfBits(rng() & 0xbfffffffu);	// |f| < 2
		char text[kNPnumberTextMax + 1];
		int n = npFormatFloat(text, f);
		text[n] = ',';
		const char* p = text;
		float back = npCSVfloat(&p, text + n + 1);
		ASSERT_EQ(p, text + n + 1);
		ASSERT_EQ(npFormatted(back), std::string(text, (size_t)n));
	}
}

// Nothing read is infinite or NaN: what would overflow reads as the largest float of its
// sign, printf's "inf" and "nan" are fields like any other (so the next field keeps its
// place), and the exponent clamps above stay as they are.
TEST(CsvNumber, FloatFieldsAreAlwaysFinite)
{
	const float kMax = FLT_MAX;
	const std::string digits39(39, '9');
	const std::string longFraction = "340282356779733661637539395458142568448.000000,";
	const struct { std::string text; float value; int consumed; } cases[] = {
		{"40e37,", kMax, 6},	// exponent 37 is below the clamp, the product is not
		{"-40e37,", -kMax, 7},
		{digits39 + ",", kMax, 40},
		{"-" + digits39 + ".5,", -kMax, 43},
		{longFraction, kMax, (int)longFraction.size()},	// halfway past FLT_MAX: a cast would give inf
		{"340282346638528859811704183484516925440.000000,", kMax, 47},
		{"99e99999999,", 3.4028234e38f, 12},
		{"inf,", kMax, 4},
		{"-inf,", -kMax, 5},
		{"+INF,", kMax, 5},
		{"Infinity,", kMax, 9},
		{"inf", kMax, 3},
		{"inf\n", kMax, 3},
		{"nan,", 0.0f, 4},
		{"-nan,", 0.0f, 5},
		{"NaN", 0.0f, 3},
		{"info,", 0.0f, 0},	// not a number: left unread like any letter
		{"nano,", 0.0f, 0},
	};
	for (const auto& c : cases) {
		std::vector<char> exact(c.text.begin(), c.text.end());
		const char* p = exact.data();
		float v = npCSVfloat(&p, exact.data() + exact.size());
		EXPECT_EQ(v, c.value) << c.text;
		EXPECT_FALSE(std::signbit(v) && v == 0.0f) << c.text;
		EXPECT_EQ(p - exact.data(), c.consumed) << c.text;
	}
	// whatever the writer prints reads back as a finite float, which then prints the same
	const float odd[] = {INFINITY, -INFINITY, NAN, -NAN, FLT_MAX, -FLT_MAX};
	for (float f : odd) {
		char text[kNPnumberTextMax + 2];
		int n = npFormatFloat(text, f);
		text[n] = ',';
		text[n + 1] = '7';
		const char* p = text;
		float back = npCSVfloat(&p, text + n + 2);
		EXPECT_EQ(p, text + n + 1) << std::string(text, (size_t)n);
		EXPECT_TRUE(std::isfinite(back)) << std::string(text, (size_t)n);
		EXPECT_EQ(back, std::isnan(f) ? 0.0f : (f > 0 ? FLT_MAX : -FLT_MAX)) << std::string(text, (size_t)n);
		char again[kNPnumberTextMax + 1];
		int m = npFormatFloat(again, back);
		const char* q = again;
		EXPECT_EQ(npCSVfloat(&q, again + m), back);
	}
}

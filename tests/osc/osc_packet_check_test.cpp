// The packet checks on their own: each case a datagram and what the check says of it. The
// accepted ones are read by the library afterwards; in the sanitizer builds every case is an
// exact-size copy, so a read past its end is seen.
#include <stdlib.h>
#include <string.h>
#include "tests/osc/osc_test_support.h"
#include "osc/osc_packet_check.h"

// Feeds hand-built datagrams to the message check and the bundle check and compares the reason
// each returns, where null means accepted. Every datagram is first copied into a heap block of its
// own, because a std::string keeps a zero behind its last byte that could hide a read past the
// end. The message table covers address, type tags and arguments; the bundle table covers the
// header and the element sizes.
static const char* npTestMessageProblem(const std::string& bytes)
{
	// An empty message still gets a block of one byte, so the copy has a valid pointer, but the
	// check is told the true length of 0.
	char* copy = (char*)malloc(bytes.size() ? bytes.size() : 1);
	memcpy(copy, bytes.data(), bytes.size());
	const char* reason = npOscMessageProblem(copy, bytes.size());
	// The packet goes before the reason is read, so a reason must be text that does not point into
	// the packet.
	free(copy);
	return reason;
}

TEST(NPoscPacketCheck, MessagesAreWalkedAsTheLibraryReadsThem)
{
	// An address or string ends at a zero that closes a four-byte word, so the zero after the @
	// does not end that address. A blob size of -3 rounded up to a multiple of four wraps to 0 in
	// 32 bits, and a walk trusting it would not move on. In the first of the three hex datagrams
	// the address takes four bytes, and the size fffffff0 then stands before only four more.
	const struct { const char* what; std::string bytes; const char* reason; } cases[] = {
		{"a float", NPtestOsc("/1/fader1").f(0.5f).bytes(), nullptr},
		{"an address alone", npTestOscString("/np/null"), nullptr},
		{"empty type tags", npTestOscString("/np/null") + npTestOscString(","), nullptr},
		{"strings and a blob", NPtestOsc("/a").s("xyz").arg('b', npTestOscInt(3) + std::string("abc\0", 4)).i(7).bytes(), nullptr},
		{"a zero inside the address", std::string("/1 \x01@\0\x01" "fader2\0\0\0", 16) + npTestOscString(",i")
			+ npTestOscInt(1), nullptr},
		{"an address of zeros is four bytes", npTestOscHex("00000000 2c690000 00000001"), nullptr},
		// the three datagrams that took the library's walk gigabytes past their end
		{"an address starting with a zero", npTestOscHex("00414243 2c626200 fffffff0 00000000"),
			"blob past the end of the message"},
		{"a string argument starting with a zero", npTestOscHex("2f610000 2c736262 00000000 00585a5a "
			"ffffff00 00000000 00000000"), "blob past the end of the message"},
		{"a blob size read past the end", npTestOscHex("00002d2f 2c626200 7762ffff"),
			"blob past the end of the message"},
		{"a blob without its size", npTestOscString("/a") + npTestOscString(",b"), "blob size past the end of the message"},
		{"a blob whose size wraps", npTestOscString("/a") + npTestOscString(",b") + npTestOscInt(-3) + "abcd",
			"blob past the end of the message"},
		{"nothing", "", "zero length messages not permitted"},
		{"not a multiple of four", "/ab", "message size must be multiple of four"},
		{"an address without its end", "/abcdefg", "unterminated address pattern"},
		{"no comma", npTestOscString("/a") + npTestOscString("i"), "type tags not present"},
		{"tags without their end", npTestOscString("/a") + ",iii", "type tags were not terminated before end of message"},
		{"an integer cut off", npTestOscString("/a") + npTestOscString(",ii") + npTestOscInt(1),
			"arguments exceed message size"},
		{"a double cut off", npTestOscString("/a") + npTestOscString(",d") + npTestOscInt(1),
			"arguments exceed message size"},
		{"a string missing", npTestOscString("/a") + npTestOscString(",s"), "arguments exceed message size"},
		{"a string without its end", npTestOscString("/a") + npTestOscString(",s") + "abcd", "unterminated string"},
		{"an unknown tag", npTestOscString("/a") + npTestOscString(",q"), "unknown type tag"},
	};
	for (const auto& c : cases) {
		const char* reason = npTestMessageProblem(c.bytes);
		// The reason is streamed only when the expectation fails, and then it is not null.
		if (!c.reason) EXPECT_EQ(reason, nullptr) << c.what << ": " << reason;
		else EXPECT_STREQ(reason ? reason : "(accepted)", c.reason) << c.what;
	}
}

TEST(NPoscPacketCheck, BundleLayoutAndElementSizes)
{
	std::string good = NPtestOsc("/1/fader1").f(0.5f).bytes();
	// A complete header of 16 bytes: the name with its closing zero and an eight-byte time tag. It
	// is a valid bundle by itself, and the cases append elements to it.
	std::string head = npTestOscString("#bundle") + npTestOscInt(0) + npTestOscInt(1);
	const struct { const char* what; std::string bytes; const char* reason; } cases[] = {
		{"two messages", npTestOscBundle({good, good}), nullptr},
		{"no elements", head, nullptr},
		{"too short", npTestOscString("#bundle"), "packet too short for bundle"},
		{"another name", npTestOscString("#bundlx") + npTestOscInt(0) + npTestOscInt(1), "bad bundle address pattern"},
		{"a size below zero", head + npTestOscInt(-4) + good, "bundle element size below zero"},
		{"a size past the end", head + npTestOscInt(400) + good, "packet too short for bundle element"},
		{"a size not of four", head + npTestOscInt(3) + "abcd", "bundle element size must be multiple of four"},
	};
	for (const auto& c : cases) {
		char* copy = (char*)malloc(c.bytes.size());
		memcpy(copy, c.bytes.data(), c.bytes.size());
		// Even the cut-off header and the name #bundlx must count as bundles here, so that the
		// bundle check gets to name their fault.
		EXPECT_TRUE(npOscIsBundle(copy, c.bytes.size())) << c.what;
		const char* reason = npOscBundleProblem(copy, c.bytes.size());
		free(copy);
		if (!c.reason) EXPECT_EQ(reason, nullptr) << c.what << ": " << reason;
		else EXPECT_STREQ(reason ? reason : "(accepted)", c.reason) << c.what;
	}
}

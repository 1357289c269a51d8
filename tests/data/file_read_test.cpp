// Block reads of table files: a regular file read on the loaders' crew in pieces gives the
// bytes and the stream position a plain read gives, block after block, to the end; a pipe
// is read as a stream.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "tests/support.h"
#include "data/file_load.h"

namespace {

std::string npTestBytes(size_t size)
{
	std::string text(size, '\0');
	uint32_t seed = 12345;
	for (char& c : text) {
		seed = seed * 1103515245u + 12345u;
		c = (char)(seed >> 24);
	}
	return text;
}

// Reads the rest of the stream in blocks of `blockSize` and, when it has positions, checks
// the position after each (`start` bytes were read before).
std::string npTestReadAll(FILE* f, int64_t blockSize, bool seekable, int64_t start)
{
	std::vector<char> block((size_t)blockSize);
	std::string all;
	for (;;) {
		int64_t got = npFileReadBlock(f, block.data(), blockSize);
		if (got <= 0) break;
		all.append(block.data(), (size_t)got);
		if (seekable) EXPECT_EQ((int64_t)ftello(f), start + (int64_t)all.size());
		if (got < blockSize) break;
	}
	EXPECT_EQ(npFileReadBlock(f, block.data(), blockSize), 0);	// at the end
	return all;
}

TEST(FileReadBlock, PiecesOnTheCrewGiveTheFileAsItIs)
{
	std::string dir = npTestTempDir();
	struct Case { size_t size; int64_t block; } cases[] = {
		{0, kNPfileBlockSize},
		{100, kNPfileBlockSize},
		{(size_t)(2 << 20) + 17, kNPfileBlockSize},	// one block, read in pieces
		{(size_t)kNPfileBlockSize * 2 + 5, kNPfileBlockSize},	// whole blocks, then a short one
		{(size_t)(5 << 20) + 3, (int64_t)(3 << 20) + 1},	// blocks that end inside a piece
	};
	for (const Case& c : cases) {
		std::string text = npTestBytes(c.size);
		std::string path = dir + "/read.bin";
		FILE* w = fopen(path.c_str(), "wb");
		fwrite(text.data(), 1, text.size(), w);
		fclose(w);
		FILE* f = fopen(path.c_str(), "rb");
		ASSERT_NE(f, nullptr);
		// a stream already partly read goes on from where it is
		std::string head(c.size ? 7 : 0, '\0');
		if (c.size) ASSERT_EQ(fread(&head[0], 1, 7, f), 7u);
		std::string all = head + npTestReadAll(f, c.block, true, (int64_t)head.size());
		fclose(f);
		EXPECT_TRUE(all == text) << c.size;
		// through a pipe the same bytes come, read as a stream
		FILE* p = popen(("cat '" + path + "'").c_str(), "r");
		ASSERT_NE(p, nullptr);
		std::string piped = npTestReadAll(p, c.block, false, 0);
		pclose(p);
		EXPECT_TRUE(piped == text) << c.size;
	}
	npTestRemoveTree(dir);
}

}	// namespace

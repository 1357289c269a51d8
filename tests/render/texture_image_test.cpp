// Single images to textures: numbered in load order, failures reported for image files only.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <GL/glx.h>	// after GoogleTest: X11's macros would clash with its names
#include "tests/support.h"
#include "tests/gl_support.h"
#include "tests/web/github_fixture.h"
#include "render/texture.h"

namespace {

// Two images and two files that are none, in a fresh folder.
struct NPimageFiles {
	std::string dir = npTestTempDir();
	NPimageFiles()
	{
		npFixturePNG(dir + "/one.png", 8, 255, 0, 0);
		FIBITMAP* palette = FreeImage_Allocate(4, 4, 8);
		FreeImage_Save(FIF_PNG, palette, (dir + "/palette.png").c_str(), 0);
		FreeImage_Unload(palette);
		npFixtureWrite(dir + "/fake.png", "no image at all");
		npFixtureWrite(dir + "/notes.txt", "no image either");
	}
	~NPimageFiles() { npTestRemoveTree(dir); }
};

// Loads the four files; checks what a data record counts and says.
void npTestLoadFour(NPdata* data, const NPimageFiles& files, int* first, int* second)
{
	int count = data->io.texture.textureCount;
	NPstdoutCapture capture;
	capture.start();
	*first = npLoadImage(data, (files.dir + "/one.png").c_str());
	*second = npLoadImage(data, (files.dir + "/palette.png").c_str());
	int fake = npLoadImage(data, (files.dir + "/fake.png").c_str());
	int text = npLoadImage(data, (files.dir + "/notes.txt").c_str());
	std::string log = capture.stop();
	EXPECT_NE(*first, 0);
	EXPECT_NE(*second, 0);
	EXPECT_NE(*first, *second);
	EXPECT_EQ(fake, 0);
	EXPECT_EQ(text, 0);
	EXPECT_EQ(data->io.texture.textureCount, count + 2);
	EXPECT_EQ(npTestCount(log, "err 4332 - failed to load image:\n"), 1);
	EXPECT_NE(log.find(files.dir + "/fake.png\n"), std::string::npos);
}

}	// namespace

TEST(NPtextureImage, WithoutAWindowImagesAreCheckedAndNumbered)
{
	if (glXGetCurrentContext()) GTEST_SKIP() << "a GL context is current";
	NPdata* data = npTestData();
	NPimageFiles files;
	int first = 0, second = 0;
	npTestLoadFour(data, files, &first, &second);
	EXPECT_EQ(first, 1);
	EXPECT_EQ(second, 2);
	npTestFree(data);
}

TEST(NPtextureImage, InAWindowImagesBecomeGlTextures)
{
	NP_REQUIRE_GL();
	NPdata* data = npTestGlData();
	NPimageFiles files;
	int first = 0, second = 0;
	npTestLoadFour(data, files, &first, &second);
	EXPECT_TRUE(glIsTexture((GLuint)first));
	EXPECT_TRUE(glIsTexture((GLuint)second));
	npTestGlFree(data);
}

namespace {

uint32_t npTestCrc32(const std::string& bytes)
{
	uint32_t crc = 0xffffffffu;
	for (unsigned char b : bytes) {
		crc ^= b;
		for (int k = 0; k < 8; k++) crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
	}
	return ~crc;
}

std::string npTestBigEndian(uint32_t value)
{
	char b[4] = {(char)(value >> 24), (char)(value >> 16), (char)(value >> 8), (char)value};
	return std::string(b, 4);
}

std::string npTestPngChunk(const char* type, const std::string& body)
{
	std::string typed = std::string(type, 4) + body;
	return npTestBigEndian((uint32_t)body.size()) + typed + npTestBigEndian(npTestCrc32(typed));
}

// A whole, valid PNG of one-bit grey pixels, all black: a few kilobytes for any size.
void npTestWriteBlackPng(const std::string& path, uint32_t width, uint32_t height)
{
	std::string header = npTestBigEndian(width) + npTestBigEndian(height) + std::string("\x01\x00\x00\x00\x00", 5);
	size_t row = 1 + (width + 7) / 8;	// the filter byte and the bits
	std::vector<BYTE> raw(row * height, 0);
	std::vector<BYTE> packed(raw.size() / 100 + 1024);
	DWORD size = FreeImage_ZLibCompress(packed.data(), (DWORD)packed.size(), raw.data(), (DWORD)raw.size());
	ASSERT_GT(size, 0u);
	std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + npTestPngChunk("IHDR", header)
		+ npTestPngChunk("IDAT", std::string((const char*)packed.data(), size)) + npTestPngChunk("IEND", "");
	npFixtureWrite(path, png);
}

}	// namespace

// The header says how many pixels the decoded image would take: one far over the limit is
// refused before it is decoded, however small its file; one under it loads.
TEST(NPtextureImage, ImagesOverThePixelLimitAreRefusedFromTheirHeader)
{
	NPdata* data = npTestData();
	std::string dir = npTestTempDir();
	const struct { const char* name; uint32_t width, height; bool refused; } cases[] = {
		{"bomb.png", 20000, 20000, true},
		{"long.png", 200000, 400, true},
		{"fits.png", 1024, 512, false},
	};
	for (const auto& c : cases) {
		std::string path = dir + "/" + c.name;
		npTestWriteBlackPng(path, c.width, c.height);
		int count = data->io.texture.textureCount;
		NPstdoutCapture out;
		out.start();
		int number = npLoadImage(data, path.c_str());
		std::string log = out.stop();
		std::string refusal = "err 4906 - image " + std::to_string(c.width) + "x" + std::to_string(c.height)
			+ " not loaded, more than " + std::to_string(kNPimagePixelMax) + " pixels: " + path;
		EXPECT_EQ(log.find(refusal) != std::string::npos, c.refused) << c.name << "\n" << log;
		EXPECT_EQ(number != 0, !c.refused) << c.name;
		EXPECT_EQ(data->io.texture.textureCount, count + (c.refused ? 0 : 1)) << c.name;
		EXPECT_EQ(log.find("err 4332"), std::string::npos) << c.name << ": the refusal is the one report";
	}
	npTestRemoveTree(dir);
	npTestFree(data);
}

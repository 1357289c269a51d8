// Textures in a GL context: the start-up search of the image folders and its numbering,
// what the uploads hold, images too large for the GL, images given to the file loader, and
// textured and untextured nodes and grids on screen.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <sys/stat.h>
#include <string>
#include <vector>
#include <GL/gl.h>
#include "core/data.h"
#include "data/file_load.h"
#include "render/draw.h"
#include "render/texture.h"
#include "tests/gl_support.h"
#include "tests/support.h"
#include "tests/render/image_fixture.h"

namespace {

// Writes small images into a temporary folder, loads them through npLoadTextures, npLoadTexDir,
// npLoadImage or npLoadFile, and reads back from the GL what the returned numbers hold. A
// texture's number doubles as its GL name, and io.texture.textureCount is the highest one given
// out. The fixture therefore clears both before a test, so that numbering starts at 1. Where the
// order matters, the files differ in width, and the width read back tells which file a number came
// from. The last test draws whole frames and counts red pixels instead.
const int W = kNPtestGlWidth, H = kNPtestGlHeight;

struct NPtexSize {
	int width, height, alphaBits;
};

// Reads level 0 of the texture. Binding a name that has no texture creates an empty one in this
// kind of context, so a wrong number shows up as a width of 0 and not as a GL error. Texture 0 is
// bound again afterwards, which drops any earlier binding.
NPtexSize npTexSize(int number)
{
	NPtexSize size = {0, 0, 0};
	glBindTexture(GL_TEXTURE_2D, (GLuint)number);
	glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &size.width);
	glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &size.height);
	glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &size.alphaBits);
	glBindTexture(GL_TEXTURE_2D, 0);
	return size;
}

class NPtextureTest : public ::testing::Test {
protected:
	NPdata* data = nullptr;
	std::string dir, images;
	void SetUp() override
	{
		// The skip returns from SetUp with data still null, and TearDown runs all the same, hence
		// its check.
		if (!npTestGlReady()) GTEST_SKIP() << "no X display for GL tests";
		data = npTestGlData();
		dir = npTestTempDir();
		images = dir + "/usr/images";
		// mkdir makes one level at a time, so usr has to exist before usr/images.
		mkdir((dir + "/usr").c_str(), 0755);
		mkdir(images.c_str(), 0755);
		// the program's folders, as if the executable lay in the test folder
		snprintf(data->io.file.appPath, sizeof(data->io.file.appPath), "%s/", dir.c_str());
		snprintf(data->io.file.imagePath, sizeof(data->io.file.imagePath), "%s/", images.c_str());
		// Names and count are reset together: with the count alone at 0, old textures would keep
		// the low names and the next load would not get number 1. glDeleteTextures ignores names
		// that are not in use.
		for (GLuint name = 1; name <= (GLuint)data->io.texture.textureCount; name++)
			glDeleteTextures(1, &name);
		data->io.texture.textureCount = 0;
	}
	void TearDown() override
	{
		if (data) npTestGlFree(data);
	}
	std::string loadTextures()
	{
		NPstdoutCapture capture;
		capture.start();
		npLoadTextures(data);
		return capture.stop();
	}
	// The format follows from the file name's extension, and the width serves as the pattern's
	// seed too. A failed ASSERT in here leaves this helper but not the calling test, which then
	// goes on without the file.
	void image(const std::string& name, int width, int height, int bpp = 24)
	{
		FREE_IMAGE_FORMAT format = FreeImage_GetFIFFromFilename(name.c_str());
		ASSERT_TRUE(npFixtureImage(images + "/" + name, format, width, height, bpp, width));
	}
};

}	// namespace

// The map*.jpg files are loaded first and not again when the folder itself is read: 2 maps, a, b,
// c and the one in d_sub make 6, where a second pass over the maps would give 8.
TEST_F(NPtextureTest, FoldersAreNumberedInNameOrderMapImagesFirstCapturesNever)
{
	// made out of order: a listing of the folder is in no particular order either
	image("c_odd24.bmp", 5, 3);
	image("map_b.jpg", 10, 4);
	image("a_rgba32.png", 6, 2, 32);
	ASSERT_TRUE(npFixturePaletteImage(images + "/b_palette8.png", 7, 3));
	image("map00001.jpg", 9, 4);
	mkdir((images + "/d_sub").c_str(), 0755);
	// An image one folder down, numbered after those of the folder above it.
	ASSERT_TRUE(npFixtureImage(images + "/d_sub/e.png", FIF_PNG, 11, 2, 24, 1));
	// the program's own screenshots and thumbnails beside the textures
	image("zorq130203140509.jpg", 12, 2);
	image("zorq0001.tiff", 13, 2);
	FILE* notes = fopen((images + "/notes.txt").c_str(), "w");
	fputs("no image", notes);
	fclose(notes);

	std::string log = loadTextures();
	ASSERT_EQ(data->io.texture.textureCount, 6) << log;
	const int widths[6] = {9, 10, 6, 7, 5, 11};	// map00001, map_b, a, b, c, d_sub/e
	for (int k = 1; k <= 6; k++) EXPECT_EQ(npTexSize(k).width, widths[k - 1]) << "texture " << k;
	EXPECT_NE(log.find("texture search: usr/images/map*.jpg\n"), std::string::npos);
	EXPECT_NE(log.find("texture search: usr/images\n"), std::string::npos);
	EXPECT_NE(log.find("texture search: usr/global/images\n"), std::string::npos);
	EXPECT_NE(log.find("texture count: 6\n"), std::string::npos);
	// usr/global/images was never made, so its search must warn and leave the count alone.
	EXPECT_NE(log.find("warn 4331 - err or empty folder: " + dir + "/usr/global/images\n"),
		std::string::npos);
	// the same again on the next run, with one more screenshot in the folder
	image("zorq130203140510.jpg", 14, 2);
	// The textures go as well as the count, so that the second run can hand out 1 to 6 again.
	for (GLuint name = 1; name <= 6; name++) glDeleteTextures(1, &name);
	data->io.texture.textureCount = 0;
	loadTextures();
	ASSERT_EQ(data->io.texture.textureCount, 6);
	for (int k = 1; k <= 6; k++) EXPECT_EQ(npTexSize(k).width, widths[k - 1]) << "texture " << k;
}

// The names a, b and c fix the load order, so numbers 1, 2 and 3 stand for 24, 32 and 8 bits. The
// checks ask whether alpha is stored at all, since the GL chooses the exact number of bits.
TEST_F(NPtextureTest, DepthsAreUploadedAsTheyAreOrConvertedTo32Bits)
{
	image("a24.png", 5, 3, 24);
	image("b32.png", 4, 3, 32);
	ASSERT_TRUE(npFixturePaletteImage(images + "/c8.png", 3, 3));
	loadTextures();
	ASSERT_EQ(data->io.texture.textureCount, 3);
	EXPECT_EQ(npTexSize(1).alphaBits, 0);	// RGB
	EXPECT_GT(npTexSize(2).alphaBits, 0);	// RGBA
	EXPECT_GT(npTexSize(3).alphaBits, 0);	// a palette image converted to 32 bits
}

TEST_F(NPtextureTest, NoImagesAtAll)
{
	std::string log = loadTextures();
	EXPECT_EQ(data->io.texture.textureCount, 0);
	EXPECT_NE(log.find("No textures loaded!!!\n"), std::string::npos);
	EXPECT_NE(log.find("Max Texture Size: "), std::string::npos);
	GLint most = 0;
	glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
	// The limit is taken from the GL even when there is nothing to load.
	EXPECT_EQ(data->io.texture.maxTextureSize, most);
}

TEST_F(NPtextureTest, OddWidthRowsArriveUnsheared)
{
	// 24-bit rows of 5 pixels are 15 bytes, padded to 16 by FreeImage
	struct Case {
		int width, height, bpp;
	};
	// Rows of 7 and 6 pixels at 24 bits are 21 and 18 bytes, padded to 24 and 20; 3 pixels at 32
	// bits are 12 bytes and need no padding. A wrong row length would shift each row further than
	// the one before.
	for (Case c : {Case{5, 4, 24}, Case{7, 3, 24}, Case{3, 5, 32}, Case{6, 3, 24}}) {
		std::string path = images + "/odd" + std::to_string(c.width) + ".bmp";
		ASSERT_TRUE(npFixtureImage(path, FIF_BMP, c.width, c.height, c.bpp, 3));
		int number = npLoadImage(data, path.c_str());
		ASSERT_GT(number, 0);
		std::vector<uint8_t> got((size_t)c.width * c.height * 3);
		glBindTexture(GL_TEXTURE_2D, (GLuint)number);
		// The buffer has no row padding. At the default alignment of 4 the GL would write 16 bytes
		// for a row of 15 and run past the end of the vector.
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, got.data());
		glBindTexture(GL_TEXTURE_2D, 0);
		int wrong = 0;
		for (int y = 0; y < c.height; y++)
			for (int x = 0; x < c.width; x++) {
				// Row 0 is the bottom row both in FreeImage and in the texture, so y needs no
				// flip. BMP is lossless, which allows an exact comparison.
				RGBQUAD want = npFixturePixel(x, y, 3);
				const uint8_t* p = &got[((size_t)y * c.width + x) * 3];
				if (p[0] != want.rgbRed || p[1] != want.rgbGreen || p[2] != want.rgbBlue) wrong++;
			}
		EXPECT_EQ(wrong, 0) << c.width << " x " << c.height << " at " << c.bpp << " bits";
	}
}

TEST_F(NPtextureTest, ImagesLargerThanTheGlTakesAreScaledAndCounted)
{
	// Stands in for a GL with a small limit, so that modest images are already too large.
	data->io.texture.maxTextureSize = 64;
	image("wide.png", 200, 100);
	image("tall.png", 30, 256);
	std::string path = images + "/wide.png";
	NPstdoutCapture capture;
	capture.start();
	int wide = npLoadImage(data, path.c_str());
	int tall = npLoadImage(data, (images + "/tall.png").c_str());
	std::string log = capture.stop();
	ASSERT_EQ(wide, 1);
	ASSERT_EQ(tall, 2);
	// The longer side becomes 64 and the other keeps the proportion: 100 * 64 / 200 = 32. For the
	// tall image 30 * 64 / 256 = 7.5, cut down to 7.
	EXPECT_EQ(npTexSize(1).width, 64);
	EXPECT_EQ(npTexSize(1).height, 32);
	EXPECT_EQ(npTexSize(2).height, 64);
	EXPECT_EQ(npTexSize(2).width, 7);
	EXPECT_EQ(log.find("err 4494"), std::string::npos);
	EXPECT_NE(log.find("warn 4903 - image 200x100 scaled to 64x32 to fit the GL: " + path),
		std::string::npos);
}

TEST_F(NPtextureTest, FolderLinksBackUpTheTreeAreNotFollowedAgain)
{
	image("a.png", 3, 3);
	mkdir((images + "/sub").c_str(), 0755);
	ASSERT_TRUE(npFixtureImage(images + "/sub/b.png", FIF_PNG, 4, 4, 24, 2));
	// Both links lead back to the images folder, one by a relative and one by an absolute path.
	// Following either would load a.png and b.png again, so a count of 2 shows that neither was.
	ASSERT_EQ(symlink("..", (images + "/sub/up").c_str()), 0);
	ASSERT_EQ(symlink(images.c_str(), (images + "/sub/again").c_str()), 0);
	NPstdoutCapture capture;
	capture.start();
	npLoadTexDir(images.c_str(), nullptr, data);
	capture.stop();
	EXPECT_EQ(data->io.texture.textureCount, 2);
}

TEST_F(NPtextureTest, NullFolderAndMissingFolder)
{
	NPstdoutCapture capture;
	capture.start();
	npLoadTexDir(nullptr, nullptr, data);
	npLoadTexDir((dir + "/none").c_str(), nullptr, data);
	std::string log = capture.stop();
	EXPECT_NE(log.find("err 4330 - npLoadTexDir null dirPath\n"), std::string::npos);
	EXPECT_NE(log.find("warn 4331 - err or empty folder: " + dir + "/none\n"), std::string::npos);
}

TEST_F(NPtextureTest, AnImageGivenToTheLoaderGoesOntoTheCurrentNode)
{
	NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
	npSelectNode(pin, data);
	image("first.png", 4, 4);
	image("second.png", 5, 5);
	NPstdoutCapture capture;
	capture.start();
	npLoadFile((images + "/first.png").c_str(), data);
	npLoadFile((images + "/second.png").c_str(), data);
	capture.stop();
	EXPECT_EQ(data->io.texture.textureCount, 2);
	// The second image replaces the first on the node, while the first stays loaded and counted.
	EXPECT_EQ(pin->texture_id, 2);
	EXPECT_EQ(npTexSize(pin->texture_id).width, 5);
}

namespace {

// Red pixels of a textured shape under white light: red well above green and blue.
int npRedPixels(const std::vector<uint8_t>& rgba)
{
	int n = 0;
	// Comparing channels keeps out white and grey, however bright: 200, 20, 20 counts, 200, 200,
	// 200 does not.
	for (size_t i = 0; i < rgba.size(); i += 4)
		if (rgba[i] > 90 && rgba[i] > 3 * rgba[i + 1] && rgba[i] > 3 * rgba[i + 2]) n++;
	return n;
}

}	// namespace

TEST_F(NPtextureTest, TexturedGridAndPinShowTheTextureUntexturedOnesDoNot)
{
	RGBQUAD red = {0, 0, 255, 255};	// blue, green, red, alpha
	ASSERT_TRUE(npFixtureImage(images + "/red.png", FIF_PNG, 16, 16, 24, 0, &red));
	ASSERT_EQ(npLoadImage(data, (images + "/red.png").c_str()), 1);
	NPnode* grid = data->map.nodeRoot[kNPnodeRootGrid];
	// Loading alone has put the texture on the grid; nothing in this test assigns it.
	ASSERT_EQ(grid->texture_id, 1);
	npDrawFrame(data);
	int gridRed = npRedPixels(npTestReadBack());
	EXPECT_GT(gridRed, W * H / 4);	// the plane under the grid lines
	grid->texture_id = 2;	// no such texture: lines only
	npDrawFrame(data);
	EXPECT_EQ(npRedPixels(npTestReadBack()), 0);

	// With the grid untextured and the pin white, red in the next frames can come from the pin's
	// texture alone.
	grid->texture_id = 0;
	NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
	pin->geometry = kNPgeoCube;
	pin->color = {255, 255, 255, 255};
	pin->scale = {16.0f, 16.0f, 16.0f};
	pin->texture_id = 1;
	npDrawFrame(data);
	EXPECT_GT(npRedPixels(npTestReadBack()), 50);
	// One texture is loaded, so number 5 does not exist and the cube must appear without red.
	pin->texture_id = 5;
	npDrawFrame(data);
	EXPECT_EQ(npRedPixels(npTestReadBack()), 0);
}

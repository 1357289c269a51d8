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

// Screenshots and thumbnails written from the frame: their files, names, sizes and pixels,
// and the window's view, size and HUD level afterwards.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdio.h>
#include <string.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>
#include <FreeImage.h>
#include <GL/gl.h>
#include "core/data.h"
#include "render/draw.h"
#include "render/texture.h"
#include "tests/gl_support.h"
#include "tests/support.h"

namespace {

const int W = kNPtestGlWidth, H = kNPtestGlHeight;

std::vector<std::string> npFilesLike(const std::string& dir, const char* pattern)
{
	std::vector<std::string> found;
	DIR* d = opendir(dir.c_str());
	if (!d) return found;
	while (struct dirent* e = readdir(d))
		if (fnmatch(pattern, e->d_name, 0) == 0) found.push_back(dir + "/" + e->d_name);
	closedir(d);
	return found;
}

// Grid-line pixels (blue well above red and green) in columns x0 .. x1 of a bitmap.
int npBluePixels(FIBITMAP* image, int x0, int x1)
{
	int n = 0;
	for (unsigned y = 0; y < FreeImage_GetHeight(image); y++)
		for (int x = x0; x <= x1 && x < (int)FreeImage_GetWidth(image); x++) {
			RGBQUAD c;
			FreeImage_GetPixelColor(image, (unsigned)x, y, &c);
			if (c.rgbBlue > 60 && c.rgbBlue > 2 * c.rgbRed && c.rgbBlue > 2 * c.rgbGreen) n++;
		}
	return n;
}

// Bright text pixels in a rectangle of the bitmap, rows counted from the bottom.
int npBrightPixels(FIBITMAP* image, int x0, int y0, int x1, int y1)
{
	int n = 0;
	for (int y = y0; y <= y1; y++)
		for (int x = x0; x <= x1; x++) {
			RGBQUAD c;
			if (!FreeImage_GetPixelColor(image, (unsigned)x, (unsigned)y, &c)) continue;
			if (c.rgbRed > 150 && c.rgbGreen > 150 && c.rgbBlue > 150) n++;
		}
	return n;
}

// FreeImage's TIFF reader lists every EXIF tag libtiff does not know on standard error.
FIBITMAP* npLoadTiffQuietly(const std::string& path)
{
	fflush(stderr);
	int saved = dup(2);
	int sink = open("/dev/null", O_WRONLY);
	dup2(sink, 2);
	close(sink);
	FIBITMAP* image = FreeImage_Load(FIF_TIFF, path.c_str(), 0);
	dup2(saved, 2);
	close(saved);
	return image;
}

class NPscreenshotTest : public ::testing::Test {
protected:
	NPdata* data = nullptr;
	std::string dir;
	void SetUp() override
	{
		if (!npTestGlReady()) GTEST_SKIP() << "no X display for GL tests";
		// close enough that the grid spans the whole view, thumbnail or window
		data = npTestGlData(300.0f);
		data->io.hud.drawHUD = 1;
		dir = npTestTempDir();
		snprintf(data->io.file.imagePath, sizeof(data->io.file.imagePath), "%s/", dir.c_str());
	}
	void TearDown() override
	{
		if (data) npTestGlFree(data);
	}
	std::string grab()
	{
		NPstdoutCapture capture;
		capture.start();
		npScreenGrab(data);
		return capture.stop();
	}
};

}	// namespace

TEST_F(NPscreenshotTest, ScreenshotIsTheWindowsFrameAsAJpeg)
{
	data->io.gl.screenGrab = 1;
	std::string log = grab();
	EXPECT_EQ(data->io.gl.screenGrab, 0);
	std::vector<std::string> files = npFilesLike(dir, "zorq[0-9]*.jpg");
	ASSERT_EQ(files.size(), 1u) << log;
	EXPECT_EQ(files[0].size(), dir.size() + 1 + strlen("zorqYYMMDDhhmmss.jpg"));
	EXPECT_NE(log.find("Saved Screenshot: " + files[0] + "\n"), std::string::npos);
	FIBITMAP* image = FreeImage_Load(FIF_JPEG, files[0].c_str(), 0);
	ASSERT_NE(image, nullptr);
	EXPECT_EQ(FreeImage_GetWidth(image), (unsigned)W);
	EXPECT_EQ(FreeImage_GetHeight(image), (unsigned)H);
	EXPECT_GT(npBluePixels(image, 0, W - 1), 1000);
	// with the HUD: the frame rate box at the top right
	EXPECT_GT(npBrightPixels(image, W - 100, H - 22, W - 10, H - 8), 30);
	FreeImage_Unload(image);
}

TEST_F(NPscreenshotTest, TwoScreenshotsWithinOneSecondMakeTwoFiles)
{
	for (int i = 0; i < 2; i++) {
		data->io.gl.screenGrab = 1;
		grab();
	}
	EXPECT_EQ(npFilesLike(dir, "zorq*.jpg").size(), 2u);

	char path[4096];
	std::string folder = dir + "/";
	npScreenshotPath(path, (int)sizeof(path), folder.c_str(), "zorq130203140509");
	EXPECT_EQ(std::string(path), folder + "zorq130203140509.jpg");
	fclose(fopen(path, "w"));
	npScreenshotPath(path, (int)sizeof(path), folder.c_str(), "zorq130203140509");
	EXPECT_EQ(std::string(path), folder + "zorq130203140509-2.jpg");
	fclose(fopen(path, "w"));
	npScreenshotPath(path, (int)sizeof(path), folder.c_str(), "zorq130203140509");
	EXPECT_EQ(std::string(path), folder + "zorq130203140509-3.jpg");
}

TEST_F(NPscreenshotTest, AScreenshotThatCannotBeWrittenSaysSo)
{
	snprintf(data->io.file.imagePath, sizeof(data->io.file.imagePath), "%s/missing/", dir.c_str());
	data->io.gl.screenGrab = 1;
	std::string log = grab();
	EXPECT_NE(log.find("err 4334 - screenshot failed: " + dir + "/missing/zorq"), std::string::npos);
	EXPECT_EQ(data->io.gl.screenGrab, 0);
}

TEST_F(NPscreenshotTest, ThumbnailIs480By270WithoutTheHudAndTheNextFrameIsWhole)
{
	// a window narrower than the thumbnail: with and without a framebuffer of its own, every
	// column of the thumbnail is drawn
	for (int framebuffer : {1, 0}) {
		data->io.texture.thumbnailFramebuffer = framebuffer;
		data->io.hud.console.hud_level = 2;
		std::string name = "scene" + std::to_string(framebuffer);
		npThumbnailRequest(name.c_str(), data);
		EXPECT_EQ(data->io.gl.screenGrab, 2);
		EXPECT_EQ(std::string(data->io.texture.thumbnailName), dir + "/" + name);
		std::string log = grab();
		std::string path = dir + "/" + name + ".tiff";
		EXPECT_NE(log.find("Saved Thumbnail: " + path + "\n"), std::string::npos) << log;
		EXPECT_EQ(log.find("Resize:"), std::string::npos);
		FIBITMAP* image = npLoadTiffQuietly(path);
		ASSERT_NE(image, nullptr) << path;
		EXPECT_EQ(FreeImage_GetWidth(image), 480u);
		EXPECT_EQ(FreeImage_GetHeight(image), 270u);
		EXPECT_EQ(FreeImage_GetBPP(image), 32u);
		RGBQUAD corner;
		FreeImage_GetPixelColor(image, 3, 3, &corner);
		EXPECT_EQ(corner.rgbReserved, 255);	// opaque, as the window is
		EXPECT_GT(npBluePixels(image, 0, 200), 300) << "framebuffer " << framebuffer;
		EXPECT_GT(npBluePixels(image, 410, 479), 100) << "framebuffer " << framebuffer;
		// hud_level 0 while it was drawn: no panel and no frame rate
		EXPECT_EQ(npBrightPixels(image, 0, 150, 160, 269), 0);
		EXPECT_EQ(npBrightPixels(image, 370, 240, 479, 269), 0);
		FreeImage_Unload(image);

		EXPECT_EQ(data->io.gl.screenGrab, 0);
		EXPECT_EQ(data->io.hud.console.hud_level, 2);
		EXPECT_EQ(data->io.gl.windowSize[0], W);
		EXPECT_EQ(data->io.gl.windowSize[1], H);
		GLint viewport[4];
		glGetIntegerv(GL_VIEWPORT, viewport);
		EXPECT_EQ(viewport[2], W);
		EXPECT_EQ(viewport[3], H);
		NPcamera* cam = (NPcamera*)data->map.currentCam->data;
		EXPECT_FLOAT_EQ(cam->aspect_ratio, (float)W / (float)H);
		// the frame the pass leaves for the screen is the normal one, HUD and all
		std::vector<uint8_t> px = npTestReadBack();
		int bright = 0;
		for (int y = H - 22; y < H - 8; y++)
			for (int x = W - 100; x < W - 10; x++) {
				const uint8_t* p = &px[((size_t)y * W + x) * 4];
				if (p[0] > 150 && p[1] > 150 && p[2] > 150) bright++;
			}
		EXPECT_GT(bright, 30) << "framebuffer " << framebuffer;
	}
}

TEST_F(NPscreenshotTest, ARequestWithoutANameDrawsTheFrameAndFails)
{
	data->io.texture.thumbnailName[0] = '\0';
	data->io.gl.screenGrab = 2;
	std::string log = grab();
	EXPECT_NE(log.find("err 4334 - screenshot failed: .tiff"), std::string::npos);
	EXPECT_EQ(data->io.gl.screenGrab, 0);
}

// A disk that is full (here: a file size limit) fails the write: no empty or cut picture is
// left under the name, and a scene's earlier thumbnail stays as it was.
TEST_F(NPscreenshotTest, AFailedWriteLeavesNoPictureBehind)
{
	std::string earlier = "the earlier thumbnail";
	{
		FILE* f = fopen((dir + "/stage.tiff").c_str(), "w");
		ASSERT_NE(f, nullptr);
		fputs(earlier.c_str(), f);
		fclose(f);
	}
	struct rlimit old;
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
	struct rlimit small = old;
	small.rlim_cur = 4096;
	void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
	data->io.gl.screenGrab = 1;
	std::string shot = grab();
	snprintf(data->io.texture.thumbnailName, sizeof(data->io.texture.thumbnailName), "%s/stage", dir.c_str());
	data->io.gl.screenGrab = 2;
	std::string thumbnail = grab();
	setrlimit(RLIMIT_FSIZE, &old);
	signal(SIGXFSZ, oldHandler);

	EXPECT_NE(shot.find("err 4334 - screenshot failed: " + dir + "/zorq"), std::string::npos) << shot;
	EXPECT_EQ(npFilesLike(dir, "zorq*").size(), 0u) << "a failed screenshot left a file";
	EXPECT_NE(thumbnail.find("err 4334 - screenshot failed: " + dir + "/stage.tiff"), std::string::npos) << thumbnail;
	char kept[64] = {0};
	FILE* f = fopen((dir + "/stage.tiff").c_str(), "r");
	ASSERT_NE(f, nullptr);
	size_t got = fread(kept, 1, sizeof(kept) - 1, f);
	fclose(f);
	EXPECT_EQ(std::string(kept, got), earlier);
	EXPECT_EQ(npFilesLike(dir, "*.part").size(), 0u);
}

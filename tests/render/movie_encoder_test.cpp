// The movie encoder with a stand-in for ffmpeg that writes the raw frames it is given to
// the movie's file, so what the thread wrote can be read back byte by byte: the copies of a
// picture that fill a movie's time, the frames dropped while the encoder falls behind, the
// thread's name and its join.
#include <stdlib.h>
#include <sys/stat.h>
#include <string.h>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "render/movie.h"
#include "tests/support.h"

namespace {

// A stand-in that writes its standard input to its last argument, once `gate` exists.
std::string npFakeEncoder(const std::string& dir, const std::string& gate)
{
	std::string path = dir + "/fake-ffmpeg.sh";
	std::string script = "#!/bin/sh\nwhile [ ! -e '" + gate + "' ]; do sleep 0.01; done\n"
		"for last; do :; done\nexec cat > \"$last\"\n";
	FILE* f = fopen(path.c_str(), "w");
	if (!f) return "";
	fputs(script.c_str(), f);
	fclose(f);
	chmod(path.c_str(), 0755);
	return path;
}

// The picture ffmpeg is given for a frame of one byte value everywhere.
std::string npUniformYuv(const NPmovieEncoder* e, char fill)
{
	std::string rgba(e->frameBytes, fill), yuv(e->yuvBytes, '\0');
	npMovieRgbaToYuv((const uint8_t*)rgba.data(), e->width, e->height, (uint8_t*)&yuv[0]);
	return yuv;
}

void npTouch(const std::string& path)
{
	FILE* f = fopen(path.c_str(), "w");
	if (f) fclose(f);
}

class NPmovieEncoderTest : public NPdataTest {
protected:
	std::string dir, gate;
	void SetUp() override
	{
		dir = npTestTempDir();
		gate = dir + "/go";
		setenv(kNPmovieEncoderVariable, npFakeEncoder(dir, gate).c_str(), 1);
		NPdataTest::SetUp();
	}
	void TearDown() override
	{
		unsetenv(kNPmovieEncoderVariable);
		NPdataTest::TearDown();
	}
	void put(NPmovieEncoder* e, char fill, int64_t repeatBefore)
	{
		uint8_t* buffer = npMovieFrameTake(e, true);
		ASSERT_NE(buffer, nullptr);
		memset(buffer, fill, e->frameBytes);
		npMovieFramePut(e, buffer, repeatBefore);
	}
};

TEST(NPmovieKind, ByExtensionOrFolder)
{
	std::string dir = npTestTempDir();
	struct Case { std::string path; int kind; } cases[] = {
		{"a.mp4", kNPmovieMp4}, {"talk/A.MP4", kNPmovieMp4}, {"x.webm", kNPmovieWebm},
		{"frames/", kNPmoviePngs}, {dir, kNPmoviePngs}, {"a.mp4/", kNPmoviePngs},
		{"a.gif", kNPmovieNone}, {"", kNPmovieNone}, {"some.mp4.d/name", kNPmovieNone},
		{dir + "/missing", kNPmovieNone},
	};
	for (const Case& c : cases) EXPECT_EQ(npMovieKind(c.path.c_str()), c.kind) << c.path;
}

// Copies of the picture before a frame and at the end fill the movie's time; the movie
// appears under its name only once whole, and the thread is gone after the close.
TEST_F(NPmovieEncoderTest, CopiesFillTheTimeBeforeAFrameAndAtTheEnd)
{
	npTouch(gate);
	std::string path = dir + "/m.mp4";
	NPstdoutCapture out;
	out.start();
	NPmovieEncoder* e = npMovieEncoderOpen(data, path.c_str(), 5, 3, 30.0);	// made 4 x 2
	ASSERT_NE(e, nullptr) << out.stop();
	EXPECT_EQ(e->frameBytes, 4u * 2u * kNPmovieBytesPerPixel);
	EXPECT_EQ(npTestThreadsNamed("zorq-movie"), 1);
	put(e, 'A', 0);
	put(e, 'B', 3);	// three more frames of A before B
	put(e, 'C', 0);
	std::string a = npUniformYuv(e, 'A'), b = npUniformYuv(e, 'B'), c = npUniformYuv(e, 'C');
	EXPECT_EQ(a.size(), 4u * 2u * 3u / 2u);
	EXPECT_EQ(npMovieEncoderClose(data, e, 2), 1);	// C for two more frames
	std::string log = out.stop();
	EXPECT_TRUE(npTestThreadsGone("zorq-movie"));
	std::string expect = a + a + a + a + b + c + c + c;
	EXPECT_EQ(npTestReadFile(path), expect);
	struct stat st;
	EXPECT_NE(stat((path + ".part").c_str(), &st), 0);
	EXPECT_NE(log.find("Saved Movie: " + path + ", 8 frames, 0.27 s, 0 dropped"), std::string::npos)
		<< log;
}

// While the encoder does not read, the frames past its buffers are refused at once and
// counted, and the ones it holds are all written once it reads again.
TEST_F(NPmovieEncoderTest, AnEncoderBehindDropsFramesWithoutWaiting)
{
	std::string path = dir + "/slow.mp4";
	NPstdoutCapture out;
	out.start();
	// a frame larger than a pipe holds: the thread's first write waits for the reader
	NPmovieEncoder* e = npMovieEncoderOpen(data, path.c_str(), 256, 256, 30.0);
	ASSERT_NE(e, nullptr) << out.stop();
	std::vector<uint8_t> luma;	// the first byte ffmpeg gets of each frame
	int taken = 0, dropped = 0;
	for (int k = 0; k < 3 * kNPmovieBuffers; k++) {
		uint8_t* buffer = npMovieFrameTake(e, false);
		if (!buffer) {
			npMovieEncoderDropped(e);
			dropped++;
			continue;
		}
		memset(buffer, 'a' + 8 * taken, e->frameBytes);
		luma.push_back((uint8_t)npUniformYuv(e, (char)('a' + 8 * taken))[0]);
		npMovieFramePut(e, buffer, 0);
		taken++;
	}
	EXPECT_EQ(taken, kNPmovieBuffers);
	EXPECT_EQ(dropped, 2 * kNPmovieBuffers);
	npTouch(gate);
	EXPECT_EQ(npMovieEncoderClose(data, e, 0), 1);
	std::string log = out.stop();
	std::string movie = npTestReadFile(path);
	size_t picture = (size_t)256 * 256 * 3 / 2;
	ASSERT_EQ(movie.size(), (size_t)kNPmovieBuffers * picture);
	for (int k = 0; k < kNPmovieBuffers; k++)
		EXPECT_EQ((uint8_t)movie[(size_t)k * picture], luma[k]) << "frame " << k << " in order";
	EXPECT_NE(log.find(std::to_string(kNPmovieBuffers) + " frames, 0.30 s, "
		+ std::to_string(2 * kNPmovieBuffers) + " dropped"), std::string::npos) << log;
}

// BT.709 in the studio range (the standard's values, within the rounding of 8-bit sums),
// the picture turned the right way up: OpenGL's rows come bottom first, a video's top first.
TEST(NPmovieYuv, StudioRangeColoursTopRowFirst)
{
	struct Case { uint8_t r, g, b, y, u, v; } cases[] = {
		{255, 255, 255, 235, 128, 128}, {0, 0, 0, 16, 128, 128}, {255, 0, 0, 63, 102, 240},
		{0, 255, 0, 173, 42, 26}, {0, 0, 255, 32, 240, 118},
	};
	for (const Case& c : cases) {
		// 2 x 4: the bottom two rows (read first) black, the top two the colour
		uint8_t rgba[2 * 4 * 4] = {};
		for (int i = 4; i < 8; i++) {
			rgba[4 * i] = c.r;
			rgba[4 * i + 1] = c.g;
			rgba[4 * i + 2] = c.b;
		}
		uint8_t yuv[2 * 4 * 3 / 2];
		npMovieRgbaToYuv(rgba, 2, 4, yuv);
		std::string colour = std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
		for (int i = 0; i < 4; i++) EXPECT_NEAR(yuv[i], c.y, 1) << "top rows " << colour;
		for (int i = 4; i < 8; i++) EXPECT_EQ(yuv[i], 16) << "bottom rows black " << colour;
		EXPECT_NEAR(yuv[8], c.u, 1) << colour;
		EXPECT_NEAR(yuv[10], c.v, 1) << colour;
		EXPECT_EQ(yuv[9], 128) << colour;
		EXPECT_EQ(yuv[11], 128) << colour;
	}
}

}	// namespace

// The movie encoder with a stand-in for ffmpeg that writes the raw frames it is given to
// the movie's file, so what the thread wrote can be read back byte by byte: the copies of a
// picture that fill a movie's time, the frames dropped while the encoder falls behind, the
// thread's name and its join.
#include <stdlib.h>
#include <sys/stat.h>
#include <string.h>
#include <string>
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

void npTouch(const std::string& path)
{
	FILE* f = fopen(path.c_str(), "w");
	if (f) fclose(f);
}

class NPmovieEncoderTest : public ::testing::Test {
protected:
	std::string dir, gate;
	NPdata* data = nullptr;
	void SetUp() override
	{
		dir = npTestTempDir();
		gate = dir + "/go";
		setenv(kNPmovieEncoderVariable, npFakeEncoder(dir, gate).c_str(), 1);
		data = npTestData();
	}
	void TearDown() override
	{
		unsetenv(kNPmovieEncoderVariable);
		npTestFree(data);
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
	EXPECT_EQ(e->frameBytes, 4u * 2u * 3u);
	EXPECT_EQ(npTestThreadsNamed("zorq-movie"), 1);
	put(e, 'A', 0);
	put(e, 'B', 3);	// three more frames of A before B
	put(e, 'C', 0);
	size_t bytes = e->frameBytes;
	EXPECT_EQ(npMovieEncoderClose(data, e, 2), 1);	// C for two more frames
	std::string log = out.stop();
	EXPECT_EQ(npTestThreadsNamed("zorq-movie"), 0);
	std::string expect = std::string(4 * bytes, 'A') + std::string(bytes, 'B')
		+ std::string(3 * bytes, 'C');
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
	int taken = 0, dropped = 0;
	for (int k = 0; k < 3 * kNPmovieBuffers; k++) {
		uint8_t* buffer = npMovieFrameTake(e, false);
		if (!buffer) {
			npMovieEncoderDropped(e);
			dropped++;
			continue;
		}
		memset(buffer, 'a' + taken % 26, e->frameBytes);
		npMovieFramePut(e, buffer, 0);
		taken++;
	}
	EXPECT_EQ(taken, kNPmovieBuffers);
	EXPECT_EQ(dropped, 2 * kNPmovieBuffers);
	npTouch(gate);
	EXPECT_EQ(npMovieEncoderClose(data, e, 0), 1);
	std::string log = out.stop();
	std::string movie = npTestReadFile(path);
	ASSERT_EQ(movie.size(), (size_t)kNPmovieBuffers * 256 * 256 * 3);
	for (int k = 0; k < kNPmovieBuffers; k++)
		EXPECT_EQ(movie[(size_t)k * 256 * 256 * 3], 'a' + k) << "frame " << k << " in order";
	EXPECT_NE(log.find(std::to_string(kNPmovieBuffers) + " frames, 0.30 s, "
		+ std::to_string(2 * kNPmovieBuffers) + " dropped"), std::string::npos) << log;
}

}	// namespace

// Movies made by the real program: batch movies read back by ffprobe and decoded by ffmpeg
// (frames, size, length; still frames the same, a turntable's not), a batch movie stopped
// by SIGTERM, the encoder's failures, and a recording of the window started and stopped
// with the key and the console word as a person does it.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "core/os/os.h"
#include "render/movie.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support.h"

namespace {

struct NPprobe {
	int frames = -1, width = 0, height = 0;
	double duration = 0.0;
	std::string codec;
};

// What ffprobe reads from a movie, every frame decoded and counted.
NPprobe npProbe(const std::string& path)
{
	NPprobe probe;
	std::string out;
	if (!npRunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
			"-show_entries", "stream=nb_read_frames,width,height,codec_name:format=duration",
			"-of", "default=nw=1", path}, &out))
		return probe;
	auto field = [&](const char* name) -> std::string {
		size_t at = out.find(std::string(name) + "=");
		if (at == std::string::npos) return "";
		size_t from = at + strlen(name) + 1;
		return out.substr(from, out.find('\n', from) - from);
	};
	probe.frames = atoi(field("nb_read_frames").c_str());
	probe.width = atoi(field("width").c_str());
	probe.height = atoi(field("height").c_str());
	probe.duration = atof(field("duration").c_str());
	probe.codec = field("codec_name");
	return probe;
}

// The frames of a movie decoded to RGB, one string each.
std::vector<std::string> npDecodeFrames(const std::string& path, int width, int height)
{
	std::vector<std::string> frames;
	std::string raw;
	if (!npRunTool({"ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24",
			"pipe:1"}, &raw))
		return frames;
	size_t size = (size_t)width * (size_t)height * 3;
	for (size_t at = 0; size > 0 && at + size <= raw.size(); at += size)
		frames.push_back(raw.substr(at, size));
	return frames;
}

// Mean difference of two frames per byte.
double npFrameDifference(const std::string& a, const std::string& b)
{
	if (a.size() != b.size() || a.empty()) return 1e9;
	double sum = 0.0;
	for (size_t i = 0; i < a.size(); i++) sum += abs((int)(uint8_t)a[i] - (int)(uint8_t)b[i]);
	return sum / (double)a.size();
}

bool npExists(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0;
}

long long npFileSize(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

// Waits for the process to end: its exit status, -2 when a signal ended it, -1 when it did
// not end in time (it is then killed).
int npWaitEnd(pid_t pid, double seconds)
{
	double until = nposGetTime() + seconds;
	int status = 0;
	while (nposGetTime() < until) {
		if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
		nposSleep(0.02);
	}
	kill(pid, SIGKILL);
	waitpid(pid, nullptr, 0);
	return -1;
}

class NPmovieTest : public NPprogramTest {
protected:
	std::string program;
	std::string savedAsan;
	bool hadAsan = false;
	// The programs run here end normally, so an address-sanitizer build's exit leak check
	// would report the GL driver's own allocations from a module already unloaded: they
	// leave it out, as the desktop tests' programs do.
	void SetUp() override
	{
		NPprogramTest::SetUp();
		if (IsSkipped()) return;
		const char* asan = getenv("ASAN_OPTIONS");
		hadAsan = asan != nullptr;
		savedAsan = asan ? asan : "";
		setenv("ASAN_OPTIONS", (savedAsan + (hadAsan ? ":" : "") + "detect_leaks=0").c_str(), 1);
		// scripts/install-deps.sh installs ffmpeg with everything else the tests need
		ASSERT_TRUE(npRunTool({"ffmpeg", "-version"}, nullptr)) << "ffmpeg is missing: run "
			"scripts/install-deps.sh";
		// a copy of the program with its own usr/ folder, so its movies stay in the test's
		std::string app = dir + "/app";
		program = app + "/zorq";
		ASSERT_TRUE(npProgramFolderMake(app));
		std::string demo = npReadFile(std::string(ZORQ_SOURCE_DIR) + "/usr/csv/zorqdemo.csv");
		ASSERT_TRUE(npWriteFile(app + "/usr/csv/zorqdemo.csv", demo));
	}
	void TearDown() override
	{
		if (hadAsan) setenv("ASAN_OPTIONS", savedAsan.c_str(), 1);
		else unsetenv("ASAN_OPTIONS");
		NPprogramTest::TearDown();
	}
	int runToEnd(std::vector<std::string> args, std::vector<std::string> env = {})
	{
		args.insert(args.begin(), program);
		pid_t child = npSpawnLogged(args, env, logPath, true);
		if (child < 0) return -3;
		return npWaitEnd(child, 240.0);
	}
};

TEST_F(NPmovieTest, BatchMoviesHaveTheAskedFramesSizeAndLength)
{
	struct Case {
		std::string name, size, frames, fps;
		int width, height, count;
		double seconds;
		const char* codec;
	} cases[] = {
		{"demo.mp4", "320x240", "45", "30", 320, 240, 45, 1.5, "h264"},
		{"slow.mp4", "200x120", "12", "8", 200, 120, 12, 1.5, "h264"},
		{"odd.mp4", "161x101", "10", "", 160, 100, 10, 10.0 / 30.0, "h264"},	// made even
		{"demo.webm", "256x144", "20", "20", 256, 144, 20, 1.0, "vp9"},
	};
	for (const Case& c : cases) {
		std::string out = dir + "/" + c.name;
		std::vector<std::string> args = {"--render", out, "-f", "zorqdemo.csv", "--size", c.size,
			"--frames", c.frames};
		if (!c.fps.empty()) args.insert(args.end(), {"--fps", c.fps});
		ASSERT_EQ(runToEnd(args), 0) << log();
		NPprobe probe = npProbe(out);
		EXPECT_EQ(probe.codec, c.codec) << c.name;
		EXPECT_EQ(probe.frames, c.count) << c.name;
		EXPECT_EQ(probe.width, c.width) << c.name;
		EXPECT_EQ(probe.height, c.height) << c.name;
		EXPECT_NEAR(probe.duration, c.seconds, 0.06) << c.name;
		EXPECT_FALSE(npExists(out + ".part")) << c.name;
		std::string text = log();
		EXPECT_NE(text.find("Saved Movie: " + out + ", " + std::to_string(c.count) + " frames"),
			std::string::npos) << text;
		EXPECT_NE(text.find("Movie: "), std::string::npos) << "progress lines: " << text;
	}
}

// A PNG sequence is exact: the frames of a still scene (the empty grid) are the same bytes,
// a turntable's differ from one to the next; the H.264 movies of the same agree within the
// encoder's loss.
TEST_F(NPmovieTest, StillFramesAreTheSameATurntablesDiffer)
{
	std::string still = dir + "/still/", turn = dir + "/turn/";
	ASSERT_EQ(runToEnd({"--render", still, "--size", "160x120", "--frames", "6"}), 0) << log();
	ASSERT_EQ(runToEnd({"--render", turn, "-f", "zorqdemo.csv", "--size", "160x120", "--frames",
		"6", "--orbit", "90"}), 0) << log();
	for (int k = 1; k <= 6; k++) {
		char name[32];
		snprintf(name, sizeof(name), "%06d.png", k);
		ASSERT_TRUE(npExists(still + name)) << name;
		ASSERT_TRUE(npExists(turn + name)) << name;
		EXPECT_EQ(npReadFile(still + name), npReadFile(still + "000001.png")) << name;
		if (k > 1) {
			char before[32];
			snprintf(before, sizeof(before), "%06d.png", k - 1);
			EXPECT_NE(npReadFile(turn + name), npReadFile(turn + before)) << name;
		}
	}
	EXPECT_FALSE(npExists(dir + "/still.part"));

	std::string stillMovie = dir + "/still.mp4", turnMovie = dir + "/turn.mp4";
	ASSERT_EQ(runToEnd({"--render", stillMovie, "--size", "160x120", "--frames", "10"}), 0);
	// the camera's turn alone: the scene without a table has nothing else that moves
	ASSERT_EQ(runToEnd({"--render", turnMovie, "--size", "160x120", "--frames", "10", "--orbit",
		"180"}), 0);
	std::vector<std::string> a = npDecodeFrames(stillMovie, 160, 120);
	std::vector<std::string> b = npDecodeFrames(turnMovie, 160, 120);
	ASSERT_EQ(a.size(), 10u);
	ASSERT_EQ(b.size(), 10u);
	for (size_t k = 1; k < a.size(); k++) {
		EXPECT_LT(npFrameDifference(a[k], a[0]), 0.5) << "still frame " << k;
		EXPECT_GT(npFrameDifference(b[k], b[k - 1]), 1.0) << "turntable frame " << k;
	}
}

// Frames are steps of scene time, not of the clock: the demonstration table's nodes turn by
// their rates 60 steps a second, so a movie at 10 frames a second shows each of its frames
// as the one at 30 does a third of the way on (frame k at (k + 1) / 10 s, frame 3k + 2 at
// (3k + 3) / 30 s), however long the frames took to draw.
TEST_F(NPmovieTest, FramesAreStepsOfSceneTime)
{
	std::string slow = dir + "/slow/", fast = dir + "/fast/";
	ASSERT_EQ(runToEnd({"--render", slow, "-f", "zorqdemo.csv", "--size", "160x120", "--frames",
		"3", "--fps", "10"}), 0) << log();
	ASSERT_EQ(runToEnd({"--render", fast, "-f", "zorqdemo.csv", "--size", "160x120", "--frames",
		"9", "--fps", "30"}), 0) << log();
	for (int k = 0; k < 3; k++) {
		char a[32], b[32], c[32];
		snprintf(a, sizeof(a), "%06d.png", k + 1);
		snprintf(b, sizeof(b), "%06d.png", 3 * k + 3);
		snprintf(c, sizeof(c), "%06d.png", 3 * k + 2);
		std::string frame = npReadFile(slow + a);
		ASSERT_FALSE(frame.empty()) << a;
		EXPECT_EQ(frame, npReadFile(fast + b)) << a << " against " << b;
		EXPECT_NE(frame, npReadFile(fast + c)) << a << " against " << c << ": the nodes move";
	}
}

// SIGTERM in the middle of a long batch movie: the frames so far are a movie that plays.
TEST_F(NPmovieTest, AMovieStoppedBySigtermPlays)
{
	std::string out = dir + "/long.mp4";
	pid = npSpawnLogged({program, "--render", out, "-f", "zorqdemo.csv", "--size", "160x120",
		"--frames", "100000"}, {}, logPath, true);
	ASSERT_GT(pid, 0);
	ASSERT_TRUE(waitFor("Recording: " + out, 60.0)) << log();
	// frames are going to the encoder once its file grows
	double until = nposGetTime() + 60.0;
	while (npFileSize(out + ".part") < 20000 && nposGetTime() < until) nposSleep(0.02);
	ASSERT_GE(npFileSize(out + ".part"), 20000) << log();
	ASSERT_EQ(kill(pid, SIGTERM), 0);
	int status = npWaitEnd(pid, 60.0);
	pid = -1;
	EXPECT_EQ(status, 128 + SIGTERM) << log();
	NPprobe probe = npProbe(out);
	EXPECT_GT(probe.frames, 0) << log();
	EXPECT_EQ(probe.width, 160);
	EXPECT_FALSE(npExists(out + ".part"));
	std::string text = log();
	EXPECT_NE(text.find("warn 5959 - stopped by a signal after "), std::string::npos) << text;
	EXPECT_NE(text.find("Saved Movie: " + out), std::string::npos) << text;
}

// A missing encoder, a folder that is not there and an encoder that ends in the middle (as
// on a full disk, its input then breaks) are said, end with 1 and leave nothing under the
// movie's name or its temporary one; the broken pipe does not end the program.
TEST_F(NPmovieTest, EncoderFailuresLeaveNoMovie)
{
	std::string quitter = dir + "/quitter.sh";
	ASSERT_TRUE(npWriteFile(quitter, "#!/bin/sh\nhead -c 200000 > /dev/null\nexit 1\n"));
	chmod(quitter.c_str(), 0755);
	struct Case {
		std::string out, env, says;
	} cases[] = {
		{dir + "/a.mp4", "ZORQ_FFMPEG=" + dir + "/no-such-ffmpeg",
			"err 5952 - cannot start the movie encoder " + dir + "/no-such-ffmpeg: No such file"},
		{dir + "/none/b.mp4", "", "err 5951 - cannot write the movie " + dir + "/none/b.mp4"},
		{dir + "/c.mp4", "ZORQ_FFMPEG=" + quitter, "err 5956 - the movie encoder failed (exit "
			"status 1, Broken pipe): " + dir + "/c.mp4 was not written"},
		{dir + "/frames", "ZORQ_FFMPEG=" + quitter, "err 5956 - the movie encoder failed"},
	};
	for (const Case& c : cases) {
		std::vector<std::string> env;
		if (!c.env.empty()) env.push_back(c.env);
		std::string out = c.out + (c.out.find('.') == std::string::npos ? "/" : "");
		EXPECT_EQ(runToEnd({"--render", out, "--size", "320x240", "--frames", "40"}, env), 1)
			<< log();
		EXPECT_NE(log().find(c.says), std::string::npos) << log();
		// the start-up says so already when the encoder is not there
		bool missing = c.env.find("no-such-ffmpeg") != std::string::npos;
		EXPECT_EQ(log().find("warn 5960 - no movie encoder") != std::string::npos, missing) << log();
		EXPECT_FALSE(npExists(c.out)) << c.out;
		EXPECT_FALSE(npExists(c.out + ".part")) << c.out;
	}
}

// A person records the window: F5 starts, F5 again ends the movie under usr/images; the
// console words record a movie without the HUD to a name of their own.
TEST_F(NPmovieTest, TheKeyAndTheConsoleRecordTheWindow)
{
	start(program);
	ASSERT_TRUE(waitFor("System Ready...", 60.0)) << log();
	ASSERT_TRUE(findWindow());
	keys({"F5"});
	ASSERT_TRUE(waitFor("Recording: " + dir + "/app/usr/images/zorq", 30.0)) << log();
	// a turning camera keeps frames coming while the movie records
	xdo({"keydown", "Right"});
	double until = nposGetTime() + 30.0;
	std::string images = dir + "/app/usr/images/";
	auto partSize = [&]() -> long long {
		std::string text = log();
		size_t at = text.find("Recording: ");
		if (at == std::string::npos) return -1;
		size_t from = at + 11;
		std::string path = text.substr(from, text.find(',', from) - from);
		return npFileSize(path + ".part");
	};
	while (partSize() < 1000 && nposGetTime() < until) nposSleep(0.05);
	xdo({"keyup", "Right"});
	ASSERT_GE(partSize(), 1000) << log();
	keys({"F5"});
	ASSERT_TRUE(waitFor("Saved Movie: " + images + "zorq", 60.0)) << log();
	std::string text = log();
	size_t at = text.find("Saved Movie: ") + 13;
	std::string movie = text.substr(at, text.find(',', at) - at);
	ASSERT_EQ(movie.substr(movie.size() - 4), ".mp4");
	NPprobe probe = npProbe(movie);
	EXPECT_GT(probe.frames, 0) << text;
	EXPECT_EQ(probe.codec, "h264");
	NPwindowShot shot;
	ASSERT_TRUE(this->shot(&shot));
	EXPECT_EQ(probe.width, shot.width & ~1);
	EXPECT_EQ(probe.height, shot.height & ~1);
	EXPECT_FALSE(npExists(movie + ".part"));

	size_t mark = log().size();
	std::string named = dir + "/bare.webm";
	keys({"Return"});
	this->text("record nohud " + named);
	keys({"Return"});
	ASSERT_TRUE(waitFor("Recording: " + named, 30.0, 1, mark)) << log().substr(mark);
	this->text("record stop");
	keys({"Return"});
	ASSERT_TRUE(waitFor("Saved Movie: " + named, 60.0, 1, mark)) << log().substr(mark);
	NPprobe bare = npProbe(named);
	EXPECT_GT(bare.frames, 0);
	EXPECT_EQ(bare.codec, "vp9");
	EXPECT_EQ(bare.width, probe.width);
	// the panel down the left edge is in the first movie and not in the one without the HUD
	std::vector<std::string> withHud = npDecodeFrames(movie, probe.width, probe.height);
	std::vector<std::string> without = npDecodeFrames(named, bare.width, bare.height);
	ASSERT_FALSE(withHud.empty());
	ASSERT_FALSE(without.empty());
	int lit[2] = {0, 0};
	for (int which = 0; which < 2; which++) {
		const std::string& frame = which == 0 ? withHud.back() : without.back();
		for (int y = 20; y < 440; y++)
			for (int x = 10; x < 145; x++) {
				const uint8_t* p = (const uint8_t*)frame.data() + ((size_t)y * probe.width + x) * 3;
				if (p[0] > 90 || p[1] > 90 || p[2] > 90) lit[which]++;
			}
	}
	EXPECT_GT(lit[0], 4 * lit[1] + 1000) << lit[0] << " with the HUD, " << lit[1] << " without";
}

// An encoder that falls behind never holds the window up: while it reads nothing, the window
// goes on answering keys, the frames it has no room for are dropped and counted, and the
// picture before each fills its time, so the movie still lasts as long as the recording.
TEST_F(NPmovieTest, ARecordingDropsWhatTheEncoderCannotTakeAndTheWindowGoesOn)
{
	std::string gate = dir + "/go", fake = dir + "/fake-ffmpeg.sh";
	ASSERT_TRUE(npWriteFile(fake, "#!/bin/sh\nwhile [ ! -e '" + gate + "' ]; do sleep 0.01; done\n"
		"for last; do :; done\nexec cat > \"$last\"\n"));
	chmod(fake.c_str(), 0755);
	setenv(kNPmovieEncoderVariable, fake.c_str(), 1);
	start(program);
	unsetenv(kNPmovieEncoderVariable);
	ASSERT_TRUE(waitFor("System Ready...", 60.0)) << log();
	ASSERT_TRUE(findWindow());
	keys({"F5"});
	ASSERT_TRUE(waitFor(" frames a second (H.264 MP4)", 30.0)) << log();
	int width = 0, height = 0;
	std::string started = log();
	size_t size = started.find(", ", started.find("Recording: "));
	ASSERT_EQ(sscanf(started.c_str() + size, ", %dx%d", &width, &height), 2) << started;
	xdo({"keydown", "Right"});
	// every key is answered while the encoder takes nothing: the frame loop does not wait
	for (int k = 0; k < 20; k++) {
		keys({"n"});
		ASSERT_TRUE(waitFor("New pin id:", 30.0, k + 1)) << log();
	}
	xdo({"keyup", "Right"});
	npWriteFile(gate, "");
	keys({"F5"});
	ASSERT_TRUE(waitFor("Saved Movie: ", 60.0)) << log();
	std::string text = log();
	size_t at = text.find("Saved Movie: ") + 13;
	std::string movie = text.substr(at, text.find(',', at) - at);
	long long frames = 0, dropped = 0;
	double seconds = 0.0;
	ASSERT_EQ(sscanf(text.c_str() + text.find(", ", at), ", %lld frames, %lf s, %lld dropped", &frames,
		&seconds, &dropped), 3) << text;
	EXPECT_GT(dropped, 0) << text;
	EXPECT_GT(frames, dropped) << "copies fill the dropped frames' time";
	// the stand-in keeps what it was given: one 4:2:0 picture of the window a frame
	long long picture = (long long)width * height * 3 / 2;
	EXPECT_EQ(npFileSize(movie), frames * picture) << text;
}

// Stopping the program while it records, with SIGTERM or by closing the window (the window
// manager's close message), finishes the movie so that it plays.
TEST_F(NPmovieTest, StoppingTheProgramWhileRecordingFinishesTheMovie)
{
	for (const std::string how : {"SIGTERM", "close"}) {
		start(program);
		ASSERT_TRUE(waitFor("System Ready...", 60.0)) << log();
		ASSERT_TRUE(findWindow());
		keys({"F5"});
		ASSERT_TRUE(waitFor("Recording: ", 30.0)) << log();
		std::string text = log();
		size_t from = text.find("Recording: ") + 11;
		std::string movie = text.substr(from, text.find(',', from) - from);
		xdo({"keydown", "Right"});
		double until = nposGetTime() + 30.0;
		while (npFileSize(movie + ".part") < 1000 && nposGetTime() < until) nposSleep(0.05);
		xdo({"keyup", "Right"});
		ASSERT_GE(npFileSize(movie + ".part"), 1000) << how << "\n" << log();
		if (how == "SIGTERM") {
			ASSERT_EQ(kill(pid, SIGTERM), 0);
		} else {
			XEvent close = {};
			close.xclient.type = ClientMessage;
			close.xclient.window = window;
			close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
			close.xclient.format = 32;
			close.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
			close.xclient.data.l[1] = CurrentTime;
			XSendEvent(display, window, False, NoEventMask, &close);
			XFlush(display);
		}
		EXPECT_EQ(npWaitEnd(pid, 60.0), 0) << how << "\n" << log();
		pid = -1;
		EXPECT_NE(log().find("Saved Movie: " + movie), std::string::npos) << how << "\n" << log();
		NPprobe probe = npProbe(movie);
		EXPECT_GT(probe.frames, 0) << how;
		EXPECT_EQ(probe.codec, "h264") << how;
		EXPECT_FALSE(npExists(movie + ".part")) << how;
	}
}

}	// namespace

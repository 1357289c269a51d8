// zorq-bench movie [N]: a batch movie of the demonstration table, 1280 x 720 and N frames
// (300) at 30 a second with the camera turning once, written as H.264 through ffmpeg, against
// drawing the same frames without keeping them (each finished). The two runs take turns,
// three times each, so a change of the machine's load weighs on both; the best of each counts.
#include <stdio.h>
#include <string>
#include <unistd.h>
#include <GL/freeglut.h>
#include "bench/bench.h"
#include "core/data.h"
#include "data/file_load.h"
#include "render/antialias.h"
#include "render/movie.h"

constexpr int kNPbenchMovieWidth = 1280;
constexpr int kNPbenchMovieHeight = 720;
constexpr int kNPbenchMovieRounds = 3;

static double npBenchMovieRun(NPdata* data, NPmsaaTarget* target, const char* out, int frames)
{
	NPmovieFrames asked = {out, frames, kNPmovieFpsDefault, 360.0, 0, false};
	double t0 = npBenchNow();
	int status = npMovieFramesRun(data, target, &asked);
	double seconds = npBenchNow() - t0;
	return status == 0 ? seconds : -1.0;
}

static int npBenchMovie(int argc, char** argv)
{
	int frames = (int)npBenchArg(argc, argv, 2, 300, 1);
	int saved = -1;
	NPdata* data = npBenchOpenWindow("movie", 640, 360, &saved);
	if (!data) return 1;
	std::string table = std::string(ZORQ_SOURCE_DIR) + "/usr/csv/zorqdemo.csv";
	npLoadFile(table.c_str(), data);
	while (npLoadRunning() > 0 || npFileLoading(&data->io.file)) usleep(1000);
	NPmsaaTarget target;
	if (!npMsaaBegin(&target, kNPbenchMovieWidth, kNPbenchMovieHeight, GL_RGBA8)) {
		npBenchUnmute(saved);
		fprintf(stderr, "zorq-bench movie: cannot draw off screen\n");
		npBenchCloseWindow(data);
		return 1;
	}
	// what the load handed over is applied and every list built before anything is timed
	npBenchMovieRun(data, &target, nullptr, 30);
	char out[64];
	snprintf(out, sizeof(out), "/tmp/zorq-bench-movie-%d.mp4", (int)getpid());
	double draw = 1e30, movie = 1e30;
	bool failed = false;
	for (int round = 0; round < kNPbenchMovieRounds && !failed; round++) {
		double d = npBenchMovieRun(data, &target, nullptr, frames);
		double m = npBenchMovieRun(data, &target, out, frames);
		failed = m < 0.0;
		if (d < draw) draw = d;
		if (m >= 0.0 && m < movie) movie = m;
	}
	double bytes = npBenchFileBytes(out);
	unlink(out);
	npMsaaEnd(&target, data);
	npBenchUnmute(saved);
	if (failed) {
		fprintf(stderr, "zorq-bench movie: the movie could not be written (is ffmpeg installed?)\n");
		npBenchCloseWindow(data);
		return 1;
	}
	printf("movie: %d frames of %dx%d at %g a second, the demonstration table turning once\n",
		frames, kNPbenchMovieWidth, kNPbenchMovieHeight, kNPmovieFpsDefault);
	npBenchFigure("draw_s", draw, "s");
	npBenchFigure("movie_s", movie, "s");
	npBenchFigure("draw_fps", frames / draw, "fps");
	npBenchFigure("movie_fps", frames / movie, "fps");
	npBenchFigure("movie_to_draw", movie / draw, "x");
	npBenchFigure("movie_bytes", bytes, "bytes");
	npBenchCloseWindow(data);
	return 0;
}

NP_BENCH_COMMAND(movie, "movie", "[N]  (an X display and ffmpeg: N frames, 300 by default)",
	npBenchMovie);

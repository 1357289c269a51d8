// zorq-bench idle [SECONDS]: the CPU time the real frame loop (GLUT's main loop with the
// program's callbacks, in a real window; Xvfb will do) takes while the scene is still, at 0,
// 221,184 and 1,000,000 nodes in 9-node trees; against it, in the same run, the same loop
// while the camera turns and every frame is drawn, which is what a still scene cost when
// every frame was drawn. Each size runs in a process of its own: GLUT's main loop runs
// once per process.
// zorq-bench idle-one N [SECONDS]: one size, as `idle` runs it.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>
#include <GL/freeglut.h>
#include "bench/bench.h"
#include "core/data.h"
#include "core/frame.h"
#include "render/window.h"

static double npBenchCpuSeconds()
{
	struct rusage usage;
	getrusage(RUSAGE_SELF, &usage);
	return (double)usage.ru_utime.tv_sec + 1e-6 * (double)usage.ru_utime.tv_usec
		+ (double)usage.ru_stime.tv_sec + 1e-6 * (double)usage.ru_stime.tv_usec;
}

// The phases of one run, stepped by GLUT timers inside the main loop.
struct NPbenchIdleRun {
	NPdata* data;
	double seconds;
	double busySeconds;
	double cpu[4], wall[4];
	int64_t drawn[4], walks[4];
	int phase;
};

static NPbenchIdleRun sNPidle;

static void npBenchIdleMark(int at)
{
	sNPidle.cpu[at] = npBenchCpuSeconds();
	sNPidle.wall[at] = npBenchNow();
	sNPidle.drawn[at] = npFrameLoopState()->drawn;
	sNPidle.walks[at] = npFrameLoopState()->walks;
}

static void npBenchIdlePhase(int phase)
{
	NPbenchIdleRun* run = &sNPidle;
	NPnode* cam = run->data->map.currentCam;
	switch (phase) {
	case 0:	// the turning camera has warmed up: the busy spell begins
		npBenchIdleMark(0);
		glutTimerFunc((unsigned)(run->busySeconds * 1000.0), npBenchIdlePhase, 1);
		return;
	case 1:	// the camera stops; a second for the last frames to go
		npBenchIdleMark(1);
		cam->rotate_rate.z = 0.0f;
		npFrameWake();
		glutTimerFunc(1000, npBenchIdlePhase, 2);
		return;
	case 2:
		npBenchIdleMark(2);
		glutTimerFunc((unsigned)(run->seconds * 1000.0), npBenchIdlePhase, 3);
		return;
	default:
		npBenchIdleMark(3);
		glutLeaveMainLoop();
		return;
	}
}

static int npBenchIdleOne(int argc, char** argv)
{
	long count = npBenchCountArg(argc, argv, 0, 0, 0);
	double seconds = (double)npBenchArg(argc, argv, 1, 10, 1);
	int saved;
	NPdata* data = npBenchOpenWindow("idle-one", 0, 0, &saved);
	if (!data) return 1;
	int made = count > 0 ? npBenchBuildTrees(data, (int)count) : 0;
	if (made > 0) npBenchLayoutBlock(data);
	for (int r = kNPnodeRootUser; r < data->map.nodeRootCount; r++)
		data->map.nodeRoot[r]->rotate_rate.y = 0.0f;	// a still block
	sNPidle = NPbenchIdleRun{};
	sNPidle.data = data;
	sNPidle.seconds = seconds;
	sNPidle.busySeconds = 3.0;
	data->map.currentCam->rotate_rate.z = 0.01f;
	npFrameWake();
	glutTimerFunc(1000, npBenchIdlePhase, 0);
	npGlutMainLoop(data);
	npBenchUnmute(saved);

	const NPbenchIdleRun& r = sNPidle;
	double busyWall = r.wall[1] - r.wall[0], idleWall = r.wall[3] - r.wall[2];
	double busyCpu = (r.cpu[1] - r.cpu[0]) / busyWall, idleCpu = (r.cpu[3] - r.cpu[2]) / idleWall;
	npBenchFigure("nodes", made, "nodes");
	npBenchFigure("busy_fps", (double)(r.drawn[1] - r.drawn[0]) / busyWall, "fps");
	npBenchFigure("busy_cpu_per_s", busyCpu, "s");
	npBenchFigure("idle_seconds", idleWall, "s");
	npBenchFigure("idle_cpu_s", r.cpu[3] - r.cpu[2], "s");
	npBenchFigure("idle_core_percent", 100.0 * idleCpu, "%");
	npBenchFigure("idle_frames_drawn", (double)(r.drawn[3] - r.drawn[2]), "frames");
	npBenchFigure("idle_motion_walks", (double)(r.walks[3] - r.walks[2]), "walks");
	npBenchFigure("idle_to_busy", busyCpu > 0.0 ? idleCpu / busyCpu : 0.0, "ratio");
	// GLUT has ended with its main loop: the record goes without the window
	npFreeData(data);
	return 0;
}

NP_BENCH_COMMAND(idleOne, "idle-one", "N [SECONDS]", npBenchIdleOne);

static int npBenchIdle(int argc, char** argv)
{
	long seconds = npBenchArg(argc, argv, 0, 10, 1);
	static const long kSizes[] = {0, 221184, 1000000};
	char self[4096];
	ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
	if (n <= 0) return 1;
	self[n] = '\0';
	int status = 0;
	for (long size : kSizes) {
		char command[4200];
		snprintf(command, sizeof(command), "'%s' idle-one %ld %ld", self, size, seconds);
		FILE* child = popen(command, "r");
		if (!child) return 1;
		char line[512];
		while (fgets(line, sizeof(line), child)) printf("idle_%ld_%s", size, line);
		fflush(stdout);
		if (pclose(child) != 0) status = 1;
	}
	return status;
}

NP_BENCH_COMMAND(idle, "idle", "[SECONDS]", npBenchIdle);

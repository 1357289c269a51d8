// The window the drawing benchmarks share.
#include <stdio.h>
#include <GL/freeglut.h>
#include "bench/bench.h"
#include "core/data.h"
#include "render/window.h"

NPdata* npBenchOpenWindow(const char* command, int width, int height, int* muted)
{
	NPdata* data = npBenchData();
	data->io.gl.fullscreen = 0;
	if (width > 0 && height > 0) {
		data->io.gl.window_size_xy[0] = width;
		data->io.gl.window_size_xy[1] = height;
	}
	*muted = npBenchMute();	// the window's start-up lines are not figures
	if (!npGlutInit(data)) {
		npBenchUnmute(*muted);
		*muted = -1;
		fprintf(stderr, "zorq-bench %s: needs an X display (Xvfb will do)\n", command);
		npFreeData(data);
		return nullptr;
	}
	// the window is shown and settled before anything is timed
	for (int i = 0; i < 10; i++) glutMainLoopEvent();
	npWindowReshape(data->io.gl.window_size_xy[0], data->io.gl.window_size_xy[1]);
	return data;
}

void npBenchCloseWindow(NPdata* data)
{
	glutDestroyWindow(data->io.gl.windowID);
	npFreeData(data);
}

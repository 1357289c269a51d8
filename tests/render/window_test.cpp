// The window and frame loop: start-up lines, full screen and back, reshape, pass state,
// frame pacing, and closing the window ending the main loop.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <functional>
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include "core/frame.h"
#include "core/os/os.h"
#include "render/draw.h"
#include "render/window.h"
#include "tests/gl_support.h"
#include "tests/support.h"

namespace {

// Checks the window callbacks, GL pass state and frame loop against a live display. The fixture
// tests borrow a ready GL record, call the render functions directly and read the result back from
// GL, the record or the captured output. The two standalone tests open their own window through
// npGlutInit: one pumps events by hand, the other runs the main loop in a child process until a
// close message ends it. Callbacks run only while events are dispatched, so a test that changes
// the window has to pump before it looks.
class NPwindowTest : public ::testing::Test {
protected:
	NPdata* data = nullptr;
	void SetUp() override
	{
		if (!npTestGlReady()) GTEST_SKIP() << "no X display for GL tests";
		data = npTestGlData();
		// The reshape log depends on how many calls came before, so every test starts counting
		// from zero.
		data->io.gl.reshapeCount = 0;
	}
	void TearDown() override
	{
		// TearDown also runs when SetUp skipped, and then `data` is still null.
		if (data) npTestGlFree(data);
	}
};

void npPumpEvents(int rounds)
{
	for (int i = 0; i < rounds; i++) {
		glutMainLoopEvent();
		nposSleep(0.01);
	}
}

// Pumps at least `rounds` rounds and then on until `done` holds: the display server is
// another process, and on a busy machine it may answer after any fixed number of rounds.
void npPumpEventsUntil(int rounds, const std::function<bool()>& done)
{
	npPumpEvents(rounds);
	// The condition is tried before each further round, and the wait itself pumps: without that no
	// reshape or display callback would run and `done` could stay false until the deadline.
	npTestWaitUntil([&] {
		if (done()) return true;
		npPumpEvents(1);
		return false;
	});
}

}  // namespace

TEST_F(NPwindowTest, ReshapePostsFromTheFourthCallAndKeepsTheAspectForZeroHeight)
{
	NPstdoutCapture out;
	// Counting from zero, 640x480, 800x600 and 320x240 must not give the line, while 1024x768, the
	// fourth call, and 400x300 must.
	struct Case { int w, h; bool posted; } cases[] = {
		{640, 480, false}, {800, 600, false}, {320, 240, false}, {1024, 768, true}, {400, 300, true}};
	data->io.gl.fullscreen = 0;
	for (const Case& c : cases) {
		out.start();
		npWindowReshape(c.w, c.h);
		std::string log = out.stop();
		char line[64];
		snprintf(line, sizeof(line), "Resize: %dx%d\n", c.w, c.h);
		// Compares the whole output, so a posted case fails if anything besides the one line is
		// printed.
		EXPECT_EQ(log == line, c.posted) << log;
		EXPECT_EQ(data->io.gl.windowSize[0], c.w);
		EXPECT_EQ(data->io.gl.window_size_xy[1], c.h);
	}
	NPcamera* cam = (NPcamera*)data->map.currentCam->data;
	EXPECT_FLOAT_EQ(cam->aspect_ratio, 400.0f / 300.0f);

	out.start();
	// A height of 0 gives no usable ratio, so the camera keeps 400/300 from the last case. The
	// check comes after both reshapes and so covers the full-screen one as well.
	npWindowReshape(500, 0);
	data->io.gl.fullscreen = 1;	// full screen: only the current size follows
	npWindowReshape(kNPtestGlWidth, kNPtestGlHeight);
	out.stop();
	EXPECT_FLOAT_EQ(cam->aspect_ratio, 400.0f / 300.0f);
	// The windowed size still holds 500x0 from the call before full screen, while windowSize has
	// moved on to the test size.
	EXPECT_EQ(data->io.gl.window_size_xy[0], 500);
	EXPECT_EQ(data->io.gl.window_size_xy[1], 0);
	EXPECT_EQ(data->io.gl.windowSize[0], kNPtestGlWidth);
}

TEST_F(NPwindowTest, ZeroHeightStillSetsTheViewport)
{
	NPstdoutCapture out;
	out.start();
	npWindowReshape(500, 0);
	out.stop();
	GLint viewport[4];
	glGetIntegerv(GL_VIEWPORT, viewport);
	EXPECT_EQ(viewport[2], 500);
	EXPECT_EQ(viewport[3], 0);
	out.start();
	// Puts the viewport back to the test size after the 500x0 one.
	npWindowReshape(kNPtestGlWidth, kNPtestGlHeight);
	out.stop();
}

TEST_F(NPwindowTest, AlphaModeChoosesTheBlendFunction)
{
	// Mode 0 turns blending off, so its -1 factors are never compared. Mode 5 has no factors of
	// its own and must give the same pair as mode 1.
	struct Case { int mode; bool blend; GLint src, dst; } cases[] = {
		{0, false, -1, -1},
		{1, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
		{2, true, GL_SRC_ALPHA, GL_DST_COLOR},
		{3, true, GL_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA},
		{5, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
	};
	for (const Case& c : cases) {
		data->io.gl.alpha_mode = c.mode;
		npSetSceneState(data);
		EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.blend) << c.mode;
		EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
		if (!c.blend) continue;
		GLint src = 0, dst = 0;
		glGetIntegerv(GL_BLEND_SRC, &src);
		glGetIntegerv(GL_BLEND_DST, &dst);
		EXPECT_EQ(src, c.src) << c.mode;
		EXPECT_EQ(dst, c.dst) << c.mode;
	}
	data->io.gl.alpha_mode = 1;
	// Alpha mode 1 was set just before, so blending found off here is due to the pick pass;
	// likewise the 0.5 red background would show up if the pass did not force black.
	data->io.gl.pickRender = 1;	// identifier colours: no lighting, no blending, black clear
	data->io.background_rgba[0] = 0.5f;
	npSetSceneState(data);
	EXPECT_FALSE(glIsEnabled(GL_BLEND));
	EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
	GLfloat clear[4];
	glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
	EXPECT_EQ(clear[0], 0.0f);
	data->io.gl.pickRender = 0;
	npSetSceneState(data);
	glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
	EXPECT_FLOAT_EQ(clear[0], 0.5f);
	EXPECT_EQ(clear[3], 0.0f);
}

TEST_F(NPwindowTest, NormalizeModeOneSkipsRescalingForOneFrame)
{
	// The mode is set once per case and the state applied twice: mode 1 must read off, then on,
	// while 2 stays on and 0 stays off.
	struct Case { int mode; bool first, second; } cases[] = {{1, false, true}, {2, true, true}, {0, false, false}};
	for (const Case& c : cases) {
		data->io.gl.normalizeMode = c.mode;
		npSetShadeState(data);
		EXPECT_EQ(glIsEnabled(GL_NORMALIZE) == GL_TRUE, c.first) << c.mode;
		npSetShadeState(data);
		EXPECT_EQ(glIsEnabled(GL_NORMALIZE) == GL_TRUE, c.second) << c.mode;
	}
	// Only 1 gives smooth shading; 0 and the out-of-range 3 both give flat.
	struct Shade { int model; GLint expect; } shades[] = {{1, GL_SMOOTH}, {0, GL_FLAT}, {3, GL_FLAT}};
	for (const Shade& s : shades) {
		data->io.gl.shadeModel = s.model;
		npSetShadeState(data);
		GLint model = 0;
		glGetIntegerv(GL_SHADE_MODEL, &model);
		EXPECT_EQ(model, s.expect);
	}
	EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(NPwindowTest, GeometryListsHoldTheTwentyShapes)
{
	uint32_t base = data->io.gl.listBase;
	// glGenLists returns 0 on failure, so 0 can't be a valid base. The shapes' lists are numbered
	// from it, one per geometry code.
	ASSERT_NE(base, 0u);
	for (int code = 0; code < kNPgeoCount; code++) EXPECT_TRUE(glIsList(base + code)) << code;
}

TEST_F(NPwindowTest, MissingCameraIsRepairedAndPendingGlErrorsAreReported)
{
	data->map.currentCam = nullptr;
	glEnable(0x7fff);	// leaves GL_INVALID_ENUM pending
	NPstdoutCapture out;
	out.start();
	npDrawFrame(data);
	std::string log = out.stop();
	EXPECT_EQ(data->map.currentCam, data->map.nodeRoot[kNPnodeRootCamera]);
	EXPECT_NE(log.find("err 2354 - currentCam is NULL"), std::string::npos);
	// 1280 is GL_INVALID_ENUM in decimal. GL holds an error until it is asked for, so the one
	// raised before the frame is still there for it to report.
	EXPECT_NE(log.find("err: 2388 - OpenGL error: 1280\n"), std::string::npos) << log;
}

TEST_F(NPwindowTest, FrameSleepsOutItsPeriodUnlessItIsAlreadyLate)
{
	// A long period, so that a frame drawn slowly (a busy machine, a sanitizer build) still
	// ends far from it: one that slept out its period takes at least that long, one that
	// did not takes only its drawing. The period runs from one swap to the next.
	data->io.gl.fullscreen = 0;
	data->io.framePeriod = 1.5;
	NPstdoutCapture out;
	out.start();
	npFrameFirstReset();
	npFrameDisplay();	// the first frame has no swap before it to wait for
	double t0 = nposGetTime();
	npFrameWake();	// something to show in each of the frames
	npFrameDisplay();
	double onTime = nposGetTime() - t0;
	EXPECT_GE(onTime, 1.4);
	EXPECT_GE(data->io.timeDelta, 1.49);

	nposSleep(2.0);	// the program was busy for longer than a period since the last swap
	t0 = nposGetTime();
	npFrameWake();
	npFrameDisplay();
	double late = nposGetTime() - t0;
	out.stop();
	EXPECT_LT(late, 1.2);
	EXPECT_GE(data->io.timeDelta, 2.0);
	// windowed: the position is kept for leaving full screen and for saving
	EXPECT_EQ(data->io.gl.position_xy[0], glutGet(GLUT_WINDOW_X));
	EXPECT_EQ(data->io.gl.position_xy[1], glutGet(GLUT_WINDOW_Y));
}

TEST(NPwindowStart, DefaultWindowGoesFullScreenAndComesBackToItsGeometry)
{
	NP_REQUIRE_GL();
	std::string log;
	NPdata* data = npTestData(false);
	NPstdoutCapture out;
	out.start();
	npGlutInit(data);
	npPumpEventsUntil(20, [] {
		return glutGet(GLUT_WINDOW_WIDTH) == glutGet(GLUT_SCREEN_WIDTH)
			&& glutGet(GLUT_WINDOW_HEIGHT) == glutGet(GLUT_SCREEN_HEIGHT)
			&& glutGet(GLUT_WINDOW_X) == 0 && glutGet(GLUT_WINDOW_Y) == 0;
	});
	int fullWidth = glutGet(GLUT_WINDOW_WIDTH), fullHeight = glutGet(GLUT_WINDOW_HEIGHT);
	int fullX = glutGet(GLUT_WINDOW_X), fullY = glutGet(GLUT_WINDOW_Y);
	npFullscreenToggle(data);
	// the start-up lines went to standard output only; what follows reached the console
	auto inConsole = [&](const char* text) {
		for (int i = 0; i < kNPconsoleLineMax; i++)
			if (strcmp(data->io.hud.console.line[i], text) == 0) return true;
		return false;
	};
	int64_t framesBefore = data->io.frameCount;
	npPumpEventsUntil(20, [&] {
		return glutGet(GLUT_WINDOW_WIDTH) == 800 && glutGet(GLUT_WINDOW_HEIGHT) == 510
			&& glutGet(GLUT_WINDOW_X) == 40 && glutGet(GLUT_WINDOW_Y) == 40
			&& data->io.gl.window_size_xy[0] == 800 && data->io.gl.window_size_xy[1] == 510
			&& data->io.frameCount > framesBefore && inConsole("Exit FullScreen");
	});
	log = out.stop();

	EXPECT_EQ(data->ctrl.startup, 0);
	EXPECT_GT(data->io.gl.windowID, 0);
	EXPECT_NE(data->io.gl.listBase, 0u);
	const char* lines[] = {"freeglut ver: ", "OpenGL Stereo 3D: ", "FullScreen Window\n", "Zorq home page: ",
		"System Ready...\n", "Press '1' key to get hints!!!\n", "Exit FullScreen\n"};
	size_t at = 0;
	for (const char* line : lines) {
		size_t found = log.find(line, at);
		EXPECT_NE(found, std::string::npos) << line << " in\n" << log;
		if (found != std::string::npos) at = found;
	}
	EXPECT_EQ(fullWidth, glutGet(GLUT_SCREEN_WIDTH));
	EXPECT_EQ(fullHeight, glutGet(GLUT_SCREEN_HEIGHT));
	EXPECT_EQ(fullX, 0);	// covers the screen, also without a window manager
	EXPECT_EQ(fullY, 0);
	EXPECT_EQ(data->io.gl.fullscreen, 0);
	EXPECT_EQ(glutGet(GLUT_WINDOW_WIDTH), 800);
	EXPECT_EQ(glutGet(GLUT_WINDOW_HEIGHT), 510);
	EXPECT_EQ(glutGet(GLUT_WINDOW_X), 40);
	EXPECT_EQ(glutGet(GLUT_WINDOW_Y), 40);
	EXPECT_EQ(data->io.gl.window_size_xy[0], 800);
	EXPECT_EQ(data->io.gl.window_size_xy[1], 510);
	EXPECT_FALSE(inConsole("OpenGL Stereo 3D: NO") || inConsole("OpenGL Stereo 3D: YES"));
	EXPECT_TRUE(inConsole("System Ready..."));
	EXPECT_TRUE(inConsole("Exit FullScreen"));
	EXPECT_GT(data->io.frameCount, 0);	// the pumped events ran frames

	glutDestroyWindow(data->io.gl.windowID);
	npPumpEvents(2);
	npTestFree(data);
}

// Asks the window manager protocol to close the current window, as a title bar button does,
// once the window has shown a few frames.
static void npCloseCurrentWindow(int)
{
	// GLUT timers fire once, so the function arms itself again every 50 ms until three frames have
	// been drawn.
	if (!gData || gData->io.frameCount < 3) {
		glutTimerFunc(50, npCloseCurrentWindow, 0);
		return;
	}
	void* x11 = dlopen("libX11.so.6", RTLD_NOW);
	if (!x11) return;
	auto openDisplay = (Display* (*)(const char*))dlsym(x11, "XOpenDisplay");
	auto internAtom = (Atom(*)(Display*, const char*, Bool))dlsym(x11, "XInternAtom");
	auto sendEvent = (Status(*)(Display*, Window, Bool, long, XEvent*))dlsym(x11, "XSendEvent");
	auto flush = (int (*)(Display*))dlsym(x11, "XFlush");
	auto closeDisplay = (int (*)(Display*))dlsym(x11, "XCloseDisplay");
	// A second connection to the same server. Window ids are valid across connections, so the id
	// of freeglut's window can be used on this one.
	Display* display = openDisplay(nullptr);
	if (!display) return;
	XEvent event;
	memset(&event, 0, sizeof(event));
	event.xclient.type = ClientMessage;
	event.xclient.window = (Window)glXGetCurrentDrawable();
	event.xclient.message_type = internAtom(display, "WM_PROTOCOLS", False);
	event.xclient.format = 32;
	event.xclient.data.l[0] = (long)internAtom(display, "WM_DELETE_WINDOW", False);
	event.xclient.data.l[1] = CurrentTime;
	// With an empty event mask, X delivers the event to the client that created the window, which
	// is freeglut's own connection.
	sendEvent(display, event.xclient.window, False, NoEventMask, &event);
	flush(display);
	closeDisplay(display);
}

TEST(NPwindowClose, ClosingTheWindowReturnsFromTheLoopAndShutsDown)
{
	const char* display = getenv("DISPLAY");
	if (!display || !display[0]) GTEST_SKIP() << "no X display for GL tests";
	// The threadsafe style starts the test binary afresh for the child, so it inherits no window
	// or GL state from earlier tests.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The message is printed only if the main loop returns, so a loop that ended the process
	// itself would fail even with exit code 0. The frame count is read before npCloseData, which
	// frees the record.
	EXPECT_EXIT(
		{
			setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
			NPdata* data = npTestData(false);
			data->io.gl.fullscreen = 0;
			npGlutInit(data);
			npTestPinGlDriver();
			glutTimerFunc(100, npCloseCurrentWindow, 0);
			npGlutMainLoop(data);
			int frames = data->io.frameCount;
			npCloseData(data);
			fprintf(stderr, "loop returned after %s frames, record freed: %s\n",
				frames > 0 ? "some" : "no", gData ? "no" : "yes");
			exit(0);
		},
		::testing::ExitedWithCode(0), "loop returned after some frames, record freed: yes");
}

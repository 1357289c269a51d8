// The window: GLUT set-up and callbacks, drawing and showing the frames the frame step
// (core/frame_step.cpp) decides on, reshape and the full-screen toggle. All of it runs on
// the main thread.
// Xlib is used here, not through the platform layer, for three things GLUT cannot do:
// probing the display before GLUT would end the process on failure, moving a full-screen
// window to the origin without a window manager, and reading Shift+Tab. They act on GLUT's
// own X connection and window, which only this file holds.
#include <stdio.h>
#include <stdlib.h>
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <GL/glx.h>
#include <unistd.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include "render/window.h"
#include "render/antialias.h"
#include "core/data.h"
#include "core/frame.h"
#include "core/os/os.h"
#include "core/stop_signal.h"
#include "render/draw.h"
#include "render/hud.h"
#include "render/movie.h"

// The project's home page, posted once the window is up.
static const char* kNPhomePage = "Zorq home page: https://zorq.dev";
// GLUT applies moves and full-screen requests between events; a few frames later they
// have settled and the window's position can be read back.
static const int kNPwindowSettleFrames = 3;

// Every input event may change what is drawn: it wakes the frame loop and asks for a frame.
static void npWindowAsk();
static void npWindowPoll(int value);
static void npOnKeyDown(unsigned char key, int x, int y)
{
	npFrameWake();
	npKeyDown(key, x, y);
	npWindowAsk();
}
static void npOnKeyUp(unsigned char key, int x, int y)
{
	npFrameWake();
	npKeyUp(key, x, y);
	npWindowAsk();
}
static void npOnSpecialDown(int key, int x, int y)
{
	npFrameWake();
	npSpecialDown(key, x, y);
	npWindowAsk();
}
static void npOnSpecialUp(int key, int x, int y)
{
	npFrameWake();
	npSpecialUp(key, x, y);
	npWindowAsk();
}
static void npOnMouseButton(int button, int state, int x, int y)
{
	npFrameWake();
	npMouseButton(button, state, x, y);
	npWindowAsk();
}
static void npOnMouseDrag(int x, int y)
{
	npFrameWake();
	npMouseDrag(x, y);
	npWindowAsk();
}
static void npOnMousePassive(int x, int y)
{
	npFrameWake();
	npMousePassive(x, y);
	npWindowAsk();
}
static void npOnMouseWheel(int wheel, int direction, int x, int y)
{
	npFrameWake();
	npMouseWheel(wheel, direction, x, y);
	npWindowAsk();
}
static void npOnWindowMoved(int x, int y)
{
	(void)x;
	(void)y;
	npFrameWake();	// the next frame keeps the new position
	npWindowAsk();
}

// GLUT gets no idle callback: with one it would never sleep. The loop's own poll (below)
// sees the stop signal and what workers change while no frame is asked for.
void npGlutCallbacks()
{
	glutKeyboardFunc(npOnKeyDown);
	glutKeyboardUpFunc(npOnKeyUp);
	glutSpecialFunc(npOnSpecialDown);
	glutSpecialUpFunc(npOnSpecialUp);
	glutMouseFunc(npOnMouseButton);
	glutMotionFunc(npOnMouseDrag);
	glutPassiveMotionFunc(npOnMousePassive);
	glutMouseWheelFunc(npOnMouseWheel);
	glutDisplayFunc(npFrameDisplay);
	glutIdleFunc(nullptr);
	glutReshapeFunc(npWindowReshape);
	glutPositionFunc(npOnWindowMoved);
	npWindowPoll(-1);
}

// freeglut ends the process with a line of its own when there is no display; find out first
// so that the program can say so in its log and shut down in order. The probe connection
// is kept until GLUT has its own: an X server with no clients left resets itself and
// refuses connections for a moment.
// X turns Tab with Shift into ISO_Left_Tab, which GLUT drops as a key without a character;
// bound to the Tab character on GLUT's connection it arrives as Tab with Shift held.
static void npWindowBindShiftTab()
{
	Display* display = glXGetCurrentDisplay();
	if (!display) return;
	static const unsigned char kTab[] = "\t";
	XRebindKeysym(display, XK_ISO_Left_Tab, nullptr, 0, kTab, 1);
}

// The window says which process and machine it belongs to, as window managers and tools
// that look for a program's windows (xdotool search --pid) expect.
static void npWindowOwnerSet()
{
	Display* display = glXGetCurrentDisplay();
	GLXDrawable window = glXGetCurrentDrawable();
	if (!display || !window) return;
	unsigned long pid = (unsigned long)getpid();
	Atom netPid = XInternAtom(display, "_NET_WM_PID", False);
	XChangeProperty(display, (Window)window, netPid, XA_CARDINAL, 32, PropModeReplace,
		(unsigned char*)&pid, 1);
	char host[256] = "";
	if (gethostname(host, sizeof(host) - 1) == 0 && host[0]) {
		XTextProperty machine;
		char* names[1] = {host};
		if (XStringListToTextProperty(names, 1, &machine)) {
			XSetWMClientMachine(display, (Window)window, &machine);
			XFree(machine.value);
		}
	}
}

static Display* npDisplayProbe(NPdata* data)
{
	const char* name = getenv("DISPLAY");
	Display* display = XOpenDisplay(nullptr);
	if (!display)
		npPostMsgf(data, 1, "err 5901 - cannot open the display: %s",
			name && name[0] ? name : "DISPLAY is not set");
	return display;
}

int npGlutStart(NPdata* data)
{
	if (!glutGet(GLUT_INIT_STATE)) {
		Display* probe = npDisplayProbe(data);
		if (!probe) return 0;
		// the program's own command line is not GLUT's: the flag pass reads it
		int argc = 0;
		char name[] = "zorq";
		char* argv[] = {name, nullptr};
		glutInit(&argc, argv);
		XCloseDisplay(probe);
	}
	glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
	return 1;
}

int npGlutInit(NPdata* data)
{
	data = npData(data);
	NPgl* gl = &data->io.gl;
	if (!npGlutStart(data)) return 0;
	npPostMsgf(data, 7, "freeglut ver: %d", glutGet(GLUT_VERSION));

	// asked before the window exists: is a quad-buffered stereo visual available?
	glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH | GLUT_STEREO);
	gl->stereo = glutGet(GLUT_DISPLAY_MODE_POSSIBLE) ? 1 : 0;
	npPostMsg(data, gl->stereo ? "OpenGL Stereo 3D: YES" : "OpenGL Stereo 3D: NO", 7);
	unsigned mode = GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH | (gl->stereo ? GLUT_STEREO : 0);
	if (npAntialiasAsked()) {
		// a visual with samples, when the display has one; the window is made either way
		glutSetOption(GLUT_MULTISAMPLE, kNPmsaaSamples);
		glutInitDisplayMode(mode | GLUT_MULTISAMPLE);
		if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE)) mode |= GLUT_MULTISAMPLE;
	}
	glutInitDisplayMode(mode);

	glutInitWindowPosition(gl->position_xy[0], gl->position_xy[1]);
	glutInitWindowSize(gl->window_size_xy[0], gl->window_size_xy[1]);
	gl->windowID = glutCreateWindow(gl->windowTitle);
	glutSetWindow(gl->windowID);
	glutHideWindow();	// hidden until every display list and texture is built
	nposWindowReady(1);
	npWindowBindShiftTab();
	npWindowOwnerSet();

	npGlutCallbacks();
	npInitGLResources(data);
	npAntialiasWindowStart(data);

	glutShowWindow();
	if (gl->fullscreen) {
		npPostMsg(data, "FullScreen Window", 7);
		glutFullScreen();
	}
	data->ctrl.startup = 0;	// from here on messages are queued for the console too
	npPostMsg(data, kNPhomePage, 7);
	npPostMsg(data, "System Ready...", 7);
	npPostMsg(data, data->map.hintText, 7);
	return 1;
}

void npGlutMainLoop(NPdata* data)
{
	(void)data;
	glutMainLoop();
	nposWindowReady(0);
}

// After leaving full screen: a window frame may have shifted the client area away from
// position_xy; move it by the difference once. GLUT applies a move between events, so the
// position can only be read back in the frame after the move was asked for.
static void npWindowPositionCheck(NPgl* gl)
{
	if (--gl->positionCheck > 0) return;
	int x = glutGet(GLUT_WINDOW_X), y = glutGet(GLUT_WINDOW_Y);
	if (x != gl->position_xy[0] || y != gl->position_xy[1])
		glutPositionWindow(2 * gl->position_xy[0] - x, 2 * gl->position_xy[1] - y);
}

// Without a window manager freeglut makes a window full screen by resizing it in place,
// which leaves it offset by its old position; once the screen-sized reshape arrives, put it
// at the screen origin directly (glutPositionWindow would leave full screen). With a window
// manager it is already there and nothing happens.
static void npWindowOriginCheck(NPgl* gl, int width, int height)
{
	if (!gl->fullscreen) return;
	if (width != glutGet(GLUT_SCREEN_WIDTH) || height != glutGet(GLUT_SCREEN_HEIGHT)) return;
	if (glutGet(GLUT_WINDOW_X) == 0 && glutGet(GLUT_WINDOW_Y) == 0) return;
	Display* display = glXGetCurrentDisplay();
	GLXDrawable window = glXGetCurrentDrawable();
	if (!display || !window) return;
	XMoveWindow(display, (Window)window, 0, 0);
	XFlush(display);
}

// A stop signal ends the loop between two frames, never inside one.
static bool npFrameStopCheck()
{
	if (!npStopSignal()) return false;
	glutLeaveMainLoop();
	return true;
}

// The loop is awake from the frame it asks for until a frame finds nothing changed; `asked`
// tells the display callback that the frame was asked for here, not by an exposed window.
static bool sNPloopAwake = false;
static bool sNPframeAsked = false;

static void npWindowAsk()
{
	if (!gData) return;
	sNPloopAwake = true;
	sNPframeAsked = true;
	glutPostRedisplay();
}

static void npWindowAgain(NPdata* data)
{
	(void)data;
	npWindowAsk();
}

static void npWindowSleep(NPdata* data)
{
	(void)data;
	sNPloopAwake = false;
}

// While the loop sleeps the poll looks once a frame period for a reason to wake; while it
// is awake it only watches for the stop signal. It runs as long as the main loop does, so a
// hidden window, which GLUT does not redraw, still sees the signal.
static bool sNPpollArmed = false;

static double sNPlastDisplay = 0.0;
static void npWindowHiddenStep(NPdata* data);

static void npWindowPoll(int value)
{
	// -1 starts the poll; a timer calls it with 0, and only one chain of timers runs
	if (value < 0 && sNPpollArmed) return;
	sNPpollArmed = false;
	NPdata* data = gData;
	if (!data || npFrameStopCheck()) return;
	if (value >= 0 && !sNPloopAwake && npFrameWakeDue(data)) npWindowAsk();
	// GLUT draws no window that is covered whole or unmapped, and drops the frame asked
	// for meanwhile: the frame's work (OSC, the database, channels, the console) goes on
	// without drawing, and the frame is asked for again
	else if (value >= 0 && sNPloopAwake && nposGetTime() - sNPlastDisplay > 4.0 * data->io.framePeriod)
		npWindowHiddenStep(data);
	int ms = (int)(data->io.framePeriod * 1000.0);
	glutTimerFunc(ms > 1 ? (unsigned)ms : 1u, npWindowPoll, 0);
	sNPpollArmed = true;
}

static void npWindowDraw(NPdata* data)
{
	npMovieWindowFrameBegin(data);
	if (data->io.gl.screenGrab) npScreenGrab(data);
	else npDrawFrame(data);
	npMovieWindowFrameEnd(data);
}

static void npWindowShow(NPdata* data)
{
	NPgl* gl = &data->io.gl;
	glutSwapBuffers();
	if (gl->positionCheck) npWindowPositionCheck(gl);
	else if (!gl->fullscreen) {
		// kept so that leaving full screen and a globals save find the windowed position
		gl->position_xy[0] = glutGet(GLUT_WINDOW_X);
		gl->position_xy[1] = glutGet(GLUT_WINDOW_Y);
	}
}

static const NPframeTarget kNPwindowTarget = {npWindowDraw, npWindowShow, npWindowAgain,
	npWindowSleep, false, nullptr, 0.0};

static const NPframeTarget kNPhiddenTarget = {nullptr, nullptr, npWindowAgain, npWindowSleep, false, nullptr,
	0.0};

static void npWindowHiddenStep(NPdata* data)
{
	sNPframeAsked = false;
	npFrameStep(data, &kNPhiddenTarget, true);
}

void npFrameDisplay()
{
	NPdata* data = gData;
	if (!data || npFrameStopCheck()) return;
	sNPlastDisplay = nposGetTime();
	bool asked = sNPframeAsked;
	sNPframeAsked = false;
	npFrameStep(data, &kNPwindowTarget, asked);
}

void npSetViewSize(NPdata* data, int width, int height)
{
	data = npData(data);
	NPgl* gl = &data->io.gl;
	gl->windowSize[0] = width;
	gl->windowSize[1] = height;
	NPnode* cam = data->map.currentCam;
	NPcamera* camData = cam && cam->type == kNPnodeCamera ? (NPcamera*)cam->data : nullptr;
	float fov = 35.0f, aspect = 1.7777778f, clipNear = 0.2f, clipFar = 2000.0f;
	if (camData) {
		if (height > 0) camData->aspect_ratio = (float)width / (float)height;
		fov = camData->fov;
		aspect = camData->aspect_ratio;
		clipNear = camData->clip_near;
		clipFar = camData->clip_far;
	}
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	glViewport(0, 0, width, height);
	gluPerspective(fov, aspect, clipNear, clipFar);
	glMatrixMode(GL_MODELVIEW);
	npConsoleLayout(data);
}

void npWindowReshape(int width, int height)
{
	NPdata* data = gData;
	if (!data) return;
	NPgl* gl = &data->io.gl;
	if (!gl->fullscreen) {
		gl->window_size_xy[0] = width;
		gl->window_size_xy[1] = height;
	}
	// the first reshapes come from the window being created and made full screen
	if (++gl->reshapeCount >= 4) npPostMsgf(data, 7, "Resize: %dx%d", width, height);
	npFrameWake();
	npWindowOriginCheck(gl, width, height);
	npSetViewSize(data, width, height);
}

void npFullscreenToggle(NPdata* data)
{
	data = npData(data);
	NPgl* gl = &data->io.gl;
	if (gl->fullscreen) {
		gl->fullscreen = 0;
		glutReshapeWindow(gl->window_size_xy[0], gl->window_size_xy[1]);
		glutPositionWindow(gl->position_xy[0], gl->position_xy[1]);
		gl->positionCheck = kNPwindowSettleFrames;
		npPostMsg(data, "Exit FullScreen", 7);
		return;
	}
	gl->position_xy[0] = glutGet(GLUT_WINDOW_X);
	gl->position_xy[1] = glutGet(GLUT_WINDOW_Y);
	gl->window_size_xy[0] = gl->windowSize[0];
	gl->window_size_xy[1] = gl->windowSize[1];
	printf("FullScreen Window\n");
	glutShowWindow();
	glutFullScreen();
	gl->fullscreen = 1;
}

/*
 * Gives the OpenGL tests one shared window and, for each test, a scene record to draw in it.
 * npTestGlReady must have returned true before npTestGlData is called, since that selects the
 * window it opened. The camera is then aimed, the test draws, and the pixels are read back or a
 * scene point is projected to find its pixel. GL objects live in the shared context, so
 * npTestGlFree has to delete them before the record goes.
 */
#include "tests/gl_support.h"

// Must precede the GL headers, or glext.h leaves out prototypes such as glDeleteProgram.
#define GL_GLEXT_PROTOTYPES 1

#include <stdlib.h>
#include <string.h>
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <GL/glext.h>
#include "render/draw.h"
#include "render/gl_driver_pin.h"
#include "render/window.h"
#include "scene/node_motion.h"
#include "tests/support.h"

static int sWindow = 0;

void npTestPinGlDriver()
{
	npGlPinDriver();
}

// Tests draw into the window themselves; GLUT only needs a display callback to exist.
static void npTestNoDisplay()
{
}

bool npTestGlReady()
{
	static int state = -1;	// -1 unknown, 0 no display, 1 window open
	// Later calls reuse the first answer and only make the window current again.
	if (state >= 0) {
		if (state == 1) glutSetWindow(sWindow);
		return state == 1;
	}
	const char* display = getenv("DISPLAY");
	// Checked before glutInit, because freeglut ends the whole process when it cannot open a
	// display.
	if (!display || !display[0]) {
		state = 0;
		return false;
	}
	// The final 0 keeps a value already set in the environment.
	setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
	if (!glutGet(GLUT_INIT_STATE)) {
		int argc = 0;
		char name[] = "zorq-tests";
		char* argv[] = {name, nullptr};
		glutInit(&argc, argv);
	}
	glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
	glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH);
	glutInitWindowPosition(0, 0);
	glutInitWindowSize(kNPtestGlWidth, kNPtestGlHeight);
	sWindow = glutCreateWindow("zorq-tests");
	glutDisplayFunc(npTestNoDisplay);
	npTestPinGlDriver();
	state = sWindow > 0 ? 1 : 0;
	return state == 1;
}

void npTestAimCamera(NPdata* data, float x, float y, float z, float tilt, float heading)
{
	NPnode* cam = data->map.currentCam;
	cam->translate = {x, y, z};
	cam->rotate = {tilt, heading, 0.0f};
	// Zero rates keep leftover motion from shifting the requested pose.
	cam->rotate_rate = {0.0f, 0.0f, 0.0f};
	cam->translate_rate = {0.0f, 0.0f, 0.0f};
	npCameraMotion(cam, data);
}

NPdata* npTestGlData(float height)
{
	NPdata* data = npTestData(true);
	glutSetWindow(sWindow);
	NPstdoutCapture quiet;
	quiet.start();
	npInitGLResources(data);
	npWindowReshape(kNPtestGlWidth, kNPtestGlHeight);
	quiet.stop();
	npTestAimCamera(data, 0.0f, 0.0f, height, 0.0f, 0.0f);
	// the frame rate, console and panel lie over the scene: tests of the scene see it alone,
	// and the HUD's own tests switch them on
	data->io.hud.drawHUD = 0;
	return data;
}

void npTestGlFree(NPdata* data)
{
	// A base of 0 means no lists to delete.
	if (data->io.gl.listBase) glDeleteLists(data->io.gl.listBase, kNPgeoListCount);
	if (data->io.hud.glyphBase) glDeleteLists(data->io.hud.glyphBase, kNPhudGlyphCount);
	if (data->io.hud.labels.program) glDeleteProgram(data->io.hud.labels.program);
	// textures are named by their numbers: the next record numbers from 1 again
	for (GLuint name = 1; name <= (GLuint)data->io.texture.textureCount; name++)
		glDeleteTextures(1, &name);
	if (data->io.gl.lodListBase) glDeleteLists(data->io.gl.lodListBase, 2 * kNPgeoCount);
	npTestFree(data);
}

std::vector<uint8_t> npTestReadBack()
{
	// Four bytes per pixel, bottom row first: pixel (x, y) starts at (y * kNPtestGlWidth + x) * 4.
	std::vector<uint8_t> pixels((size_t)kNPtestGlWidth * kNPtestGlHeight * 4);
	glReadBuffer(GL_BACK);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glReadPixels(0, 0, kNPtestGlWidth, kNPtestGlHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
	return pixels;
}

void npTestProject(NPdata* data, float x, float y, float z, float* wx, float* wy)
{
	NPcamera* cam = (NPcamera*)data->map.currentCam->data;
	double model[16], proj[16], wz;
	GLint viewport[4];
	GLfloat p[16];
	// The projection is whatever GL holds now, while the view comes from the camera's own matrix.
	// The resulting y counts from the bottom, like the rows of npTestReadBack.
	glGetFloatv(GL_PROJECTION_MATRIX, p);
	for (int i = 0; i < 16; i++) {
		model[i] = cam->matrix[i];
		proj[i] = p[i];
	}
	glGetIntegerv(GL_VIEWPORT, viewport);
	double ox, oy;
	gluProject(x, y, z, model, proj, viewport, &ox, &oy, &wz);
	*wx = (float)ox;
	*wy = (float)oy;
}

// One frame into the back buffer(s): the camera view, the scene pass (twice in stereo) and
// the HUD pass. Also what the picking and screenshot passes render.
#include <stdio.h>
#include <GL/freeglut.h>
#include <GL/glu.h>
#include "core/data.h"
#include "render/draw.h"
#include "render/hud.h"
#include "render/matrix.h"

static void npScenePass(NPdata* data, NPnode* cam)
{
	glLoadIdentity();
	// the tiny y offset keeps the look-at defined when the camera looks straight down
	double ex = cam->translate.x, ey = cam->translate.y, ez = cam->translate.z;
	gluLookAt(ex, ey, ez, ex + cam->rotate_vec.x, ey + cam->rotate_vec.y + 1e-10,
		ez + cam->rotate_vec.z, 0.0, 0.0, 1.0);
	NPcamera* camData = (NPcamera*)cam->data;
	if (camData) {
		glGetFloatv(GL_MODELVIEW_MATRIX, camData->matrix);
		npMatInvert(camData->matrix, camData->inverseMatrix);
	}
	npSetSceneState(data);
	npSetShadeState(data);
	npDrawNodes(data);
}

void npDrawFrame(NPdata* data)
{
	data = npData(data);
	NPmap* map = &data->map;
	NPgl* gl = &data->io.gl;
	if (!map->currentCam) {
		map->currentCam = __atomic_load_n(&map->nodeRoot[kNPnodeRootCamera], __ATOMIC_RELAXED);
		npPostMsg(data, "err 2354 - currentCam is NULL", 1);
	}
	NPnode* cam = map->currentCam;
	if (!cam) return;

	NPmouse* mouse = &data->io.mouse;
	if (mouse->cursorDirty) {
		glutSetCursor(mouse->tool == kNPtoolSelect ? GLUT_CURSOR_CROSSHAIR : GLUT_CURSOR_INHERIT);
		mouse->cursorDirty = 0;
	}

	glMatrixMode(GL_MODELVIEW);
	if (gl->stereo) {
		glDrawBuffer(GL_BACK_RIGHT);
		npScenePass(data, cam);
		glDrawBuffer(GL_BACK_LEFT);
	}
	npScenePass(data, cam);

	glPushMatrix();
	glLoadIdentity();
	gluLookAt(0.0, 0.0, 100.0, 0.0, 1e-10, 99.0, 0.0, 0.0, 1.0);
	npDrawHud(data);
	glPopMatrix();

	GLenum err = glGetError();
	if (err != GL_NO_ERROR) printf("err: 2388 - OpenGL error: %d\n", (int)err);
}

// The OpenGL state of each scene pass: depth, lights, blending by alpha mode, and the shade
// and normal-rescaling modes.
#include <GL/gl.h>
#include "core/data.h"
#include "render/draw.h"

void npSetSceneState(NPdata* data)
{
	data = npData(data);
	NPgl* gl = &data->io.gl;
	glEnable(GL_DEPTH_TEST);
	glDepthFunc(GL_LESS);
	if (gl->pickRender) {
		// identifier colours must reach the pixel unchanged
		glDisable(GL_LIGHTING);
		glDisable(GL_BLEND);
		glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
	} else {
		glEnable(GL_LIGHTING);
		glEnable(GL_BLEND);
		const float* bg = data->io.background_rgba;
		glClearColor(bg[0], bg[1], bg[2], 0.0f);
	}
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

	switch (gl->alpha_mode) {
	case 0: glDisable(GL_BLEND); break;
	case 2: glBlendFunc(GL_SRC_ALPHA, GL_DST_COLOR); break;
	case 3: glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA); break;
	default: glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;	// 1 and anything else
	}

	static const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
	static const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
	// set after the camera view, so the lights stay fixed in world space
	static const GLfloat position0[4] = {-1500.0f, 1200.0f, -1800.0f, 1.0f};
	static const GLfloat position1[4] = {1500.0f, -1200.0f, 1800.0f, 1.0f};
	glEnable(GL_COLOR_MATERIAL);
	glEnable(GL_LIGHT0);
	glEnable(GL_LIGHT1);
	glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
	glLightfv(GL_LIGHT0, GL_SPECULAR, white);
	glLightfv(GL_LIGHT0, GL_AMBIENT, black);
	glLightfv(GL_LIGHT0, GL_POSITION, position0);
	glLightfv(GL_LIGHT1, GL_DIFFUSE, white);
	glLightfv(GL_LIGHT1, GL_SPECULAR, white);
	glLightfv(GL_LIGHT1, GL_AMBIENT, black);
	glLightfv(GL_LIGHT1, GL_POSITION, position1);
}

void npSetShadeState(NPdata* data)
{
	data = npData(data);
	NPgl* gl = &data->io.gl;
	glEnable(GL_CULL_FACE);
	glShadeModel(gl->shadeModel == 1 ? GL_SMOOTH : GL_FLAT);
	switch (gl->normalizeMode) {
	case 1:
		glDisable(GL_NORMALIZE);
		gl->normalizeMode = 2;	// on from the next frame
		break;
	case 2: glEnable(GL_NORMALIZE); break;
	default: glDisable(GL_NORMALIZE); break;
	}
}

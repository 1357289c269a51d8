// The mouse record: buttons, drag deltas, the current tool, the pick and camera modes and the
// orbit state that the frame update applies to the current camera.
#pragma once

#include <stdint.h>
#include "scene/node.h"

struct NPdata;

enum {
	kNPtoolNull = 0, kNPtoolSelect = 1, kNPtoolCreate = 2, kNPtoolLink = 3, kNPtoolCombo = 4,
	kNPtoolMove = 5, kNPtoolRotate = 6, kNPtoolSize = 7, kNPtoolTopo = 8, kNPtoolGeometry = 9,
	kNPtoolColor = 10, kNPtoolTexture = 11, kNPtoolHide = 12, kNPtoolTag = 13
};
enum { kNPpickCamera = 1, kNPpickGrid = 2, kNPpickPin = 3 };

// Drag modes (cam_mode): what a drag in progress does.
enum {
	kNPcamModeNone = 0, kNPcamModeLook = 1, kNPcamModeFly = 2, kNPcamModeZoom = 4,
	kNPcamModeExamine = 5, kNPcamModeDragRight = 6, kNPcamModeDragLeft = 7
};

struct NPmouse {
	int32_t cursorDirty;
	int32_t cam_mode;
	int32_t pick_mode;
	int32_t tool;
	uint8_t buttonLeft;
	uint8_t buttonRight;
	uint8_t click;
	int32_t mouseX, mouseY;
	float flySpeed;
	float smoothX, smoothY;
	float dragX, dragY;
	NPfloatXYZ orbitTarget;
	int32_t approach;
	uint8_t createPending;
	NPnode* linkA;	// the link tool's pending start node
	int32_t size;
};

// Post-init, after the globals file (main thread).
void npInitMouse(NPdata* data);

// GLUT callbacks; the button and drag handling arrives with the mouse code.
void npMouseButton(int button, int state, int x, int y);
void npMouseDrag(int x, int y);
void npMousePassive(int x, int y);
void npMouseWheel(int wheel, int direction, int x, int y);

// Per-frame steps (input/camera.cpp, input/region_test.cpp).
void npMouseSmooth(NPdata* data);
void npOrbitTarget(NPdata* data);
void npCameraNavigate(NPnode* camera, NPdata* data);
void npCameraOrbit(NPdata* data, NPnode* camera);
void npRegionTest(NPnode* node, NPdata* data);
// The tool drag of one selected or current node (the tools code fills it). Called by the
// frame walk, which may run on a crew thread: it may change only `node` and read shared state.
void npToolDrag(NPdata* data, NPnode* node);

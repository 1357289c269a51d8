// The mouse record: buttons, drag deltas, the current tool, the pick and camera modes and the
// orbit state that the frame update applies to the current camera; the mouse callbacks and
// the per-frame steps that apply them.
#pragma once

#include <stdint.h>
#include "scene/node.h"

struct NPdata;

enum {
	kNPtoolNull = 0, kNPtoolSelect = 1, kNPtoolCreate = 2, kNPtoolLink = 3, kNPtoolCombo = 4,
	kNPtoolMove = 5, kNPtoolRotate = 6, kNPtoolSize = 7, kNPtoolTopo = 8, kNPtoolGeometry = 9,
	kNPtoolColor = 10, kNPtoolTexture = 11, kNPtoolHide = 12, kNPtoolTag = 13, kNPtoolAlpha = 14,
	kNPtoolChannel = 15, kNPtoolFreeze = 16, kNPtoolSetHigh = 17, kNPtoolSetLow = 18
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

// GLUT's button numbers and states
enum { kNPbuttonLeft = 0, kNPbuttonMiddle = 1, kNPbuttonRight = 2 };
enum { kNPbuttonDown = 0, kNPbuttonUp = 1 };
// A release this soon after its press is a click, unless the pointer moved more than the
// drag-cancel sum (squared pixels, summed over the motion events) in between.
constexpr double kNPclickSeconds = 0.45;
constexpr float kNPdragCancelSum = 20.0f;
// The HUD panel's column, in window pixels from the top left: a Select press there shows
// no region box. The panel's 21 items are drawn kNPhudItemHeight (21) apart from 5 pixels
// below the top, so the column ends 5 + 21 x 21 pixels down.
constexpr int kNPhudColumnLeft = 5, kNPhudColumnRight = 150;
constexpr int kNPhudColumnTop = 5, kNPhudColumnBottom = 5 + 21 * 21;

// Post-init, after the globals file (main thread): the record's defaults, and the press
// times, drag-cancel sum and smoothing ring beside it.
void npInitMouse(NPdata* data);

// GLUT callbacks (main thread). Each takes the modifier states of the event first.
void npMouseButton(int button, int state, int x, int y);
void npMouseDrag(int x, int y);
void npMousePassive(int x, int y);
void npMouseWheel(int wheel, int direction, int x, int y);

// The same events with what the callbacks ask GLUT and the clock for passed in: the
// modifier mask (glutGetModifiers bits) and, for buttons, the time in seconds. Window
// pixels, y downward. Main thread; picking draws into the current GL context.
void npMouseButtonEvent(NPdata* data, int button, int state, int x, int y, int modifiers,
	double seconds);
void npMouseDragEvent(NPdata* data, int x, int y, int modifiers);
void npMouseWheelEvent(NPdata* data, int direction, int modifiers);

// Picking (input/pick.cpp). npPickAt renders one picking frame, reads the pixel at (x, y),
// y upward, and acts on what it names; it returns the picked id (pickID), or -1 when the
// press only cancelled a pending Link A. npPickNode is the acting half, for an id that
// was read back.
int npPickAt(NPdata* data, int x, int y);
void npPickNode(NPdata* data, int id);
// True while the click being handled counts as a right click (tools, HUD items).
bool npPickRight(NPdata* data);

// The region box of the Select tool (input/region_box.cpp), in window pixels with y upward.
NPnode* npRegionBox(NPdata* data);
void npRegionBoxStart(NPdata* data, int x, int y, bool show);
void npRegionBoxSpan(NPdata* data, int x, int y);

// Per-frame steps (input/camera.cpp, input/region_test.cpp).
void npMouseSmooth(NPdata* data);
void npMouseSmoothReset();
void npOrbitTarget(NPdata* data);
void npCameraNavigate(NPnode* camera, NPdata* data);
void npCameraOrbit(NPdata* data, NPnode* camera);
void npRegionTest(NPnode* node, NPdata* data);
// The tool drag of one selected or current node (input/tool_drag.cpp). Called by the frame
// walk, which may run on a crew thread: it changes only `node` and reads shared state.
void npToolDrag(NPdata* data, NPnode* node);

// The mouse record: buttons, drag deltas, the current tool and the pick and camera modes.
#pragma once

#include <stdint.h>

struct NPnode;
struct NPdata;

enum {
	kNPtoolNull = 0, kNPtoolSelect = 1, kNPtoolCreate = 2, kNPtoolLink = 3, kNPtoolCombo = 4,
	kNPtoolMove = 5, kNPtoolRotate = 6, kNPtoolSize = 7, kNPtoolTopo = 8, kNPtoolGeometry = 9,
	kNPtoolColor = 10, kNPtoolTexture = 11, kNPtoolHide = 12, kNPtoolTag = 13
};
enum { kNPpickCamera = 1, kNPpickGrid = 2, kNPpickPin = 3 };

struct NPmouse {
	int32_t x, y;
	int32_t buttonL, buttonR, buttonC;
	float deltaX, deltaY;
	float smoothX, smoothY;
	int32_t tool;
	int32_t cam_mode;
	int32_t pick_mode;
	NPnode* linkA;	// the link tool's pending start node
	int32_t size;
};

void npInitMouse(NPdata* data);

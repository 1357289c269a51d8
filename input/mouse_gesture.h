// What the mouse code keeps beside the mouse record between events: the press times, the
// drag-cancel sum and what the presses picked. Inside the input folder only.
#pragma once

struct NPmouseGesture {
	double pressLeft;	// seconds of the last left and right press
	double pressRight;
	float cancelSum;	// squared pointer movement since the gesture began
	bool dragged;	// the sum passed kNPdragCancelSum: the release is no click
	int rightPickId;	// the node the last right press picked, 0 for none
	bool pickRight;	// the click being handled is a right one (a Select click on release)
	int pressTool;	// the tool of the gesture's first press: a tool the press chose does not
			// act on the release of the same click
	bool regionArmed;	// a Select press outside the HUD panel: a drag shows the region box
};

// The one gesture record (main thread).
NPmouseGesture* npMouseGesture();
void npMouseGestureReset();

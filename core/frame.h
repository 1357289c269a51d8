// The frame: the per-frame update and its steps, and the frame step that decides whether the
// frame is drawn, paces it and asks for the next one. The window and the batch render only
// draw and show what the frame step hands them (render/window.cpp, render/batch_render.cpp).
#pragma once

#include <stdint.h>

struct NPdata;

// The per-frame update: housekeeping, the subsystems' steps, node motion, the message drain
// and, on the first frame, the command-line flags. Main thread.
void npFrameUpdate(NPdata* data);
// The command-line flags are applied at the end of the first frame of the process; this
// makes the next frame the first one again, and the frame loop starts afresh (for tests
// that start several data records).
void npFrameFirstReset();

// The update as the frame step runs it: the motion walk is left out (`motion` false) when
// nothing woke the frame and the last walk moved nothing, so a still node costs nothing.
void npFrameRun(NPdata* data, bool motion);
// Whether the first frame, which applies the command-line flags, is still to come.
bool npFrameFirstPending();
// Starts the frame loop's record afresh (npFrameFirstReset calls it).
void npFrameLoopReset();

// What the frame step draws into and shows with; null entries are skipped.
struct NPframeTarget {
	void (*draw)(NPdata* data);	// the frame into the back buffer (or screenshot pass)
	void (*show)(NPdata* data);	// swaps the buffers
	void (*again)(NPdata* data);	// asks for the next frame at once
	void (*wait)(NPdata* data);	// asks to be called again when npFrameWakeDue says so
	bool everyFrame;	// draws whether or not anything changed (the batch render)
	// when set and true, the frame moves no node: the batch render holds motion in frames
	// that began while loads ran, so a picture shows the same number of steps every time
	const bool* holdMotion;
	// seconds of scene time a frame advances (a batch movie's 1/60 s motion step): the frames
	// are not paced, and the frame clock and the channel player read scene time; 0 keeps
	// the wall clock and the pace
	double sceneStep;
};

// One frame: the update, then, when anything drawn may have changed, the drawing, the pace
// to one frame period after the last shown frame, the swap and the frame clock; when nothing
// changed, neither draws nor swaps and leaves the loop to sleep until woken. `asked` is
// false when the frame was not asked for by the loop itself (the window was exposed): such
// a frame is always drawn. Returns whether the frame was drawn. Main thread.
bool npFrameStep(NPdata* data, const NPframeTarget* target, bool asked);

// Something that a frame shows changed outside the frame's own steps (an input event, a
// command, a message, a worker's hand-over): the next frame is drawn. Any thread.
void npFrameWake();
// Main thread, while the loop sleeps: whether a frame is due now (woken, or a source that
// keeps frames coming is running, or the console caret's blink turned), or a step without
// drawing (a database round to start or take in).
bool npFrameWakeDue(NPdata* data);

// What the frame loop keeps about itself, for the pace and for tests.
constexpr int kNPframeSwapLog = 64;
// The most the pace shortens a sleep by to make up for sleeps that end late (seconds).
constexpr double kNPframePaceSlack = 0.001;
struct NPframeLoop {
	int64_t drawn;	// frames drawn since the loop started
	int64_t still;	// frames that found nothing changed and drew nothing
	int64_t walks;	// motion walks run
	double lastShow;	// clock reading at the last swap, 0 before the first
	double swapAt[kNPframeSwapLog];	// clock readings at the last swaps, a ring
	int64_t swaps;
	double overrun;	// how late the pace's sleeps have ended lately, at most kNPframePaceSlack
	bool moving;	// the last motion walk changed a node or a camera
	bool busyLast;	// the last frame had a source running that keeps frames coming
	bool lastStill;	// the last frame drew nothing
	int8_t blinkDrawn;	// the caret's blink in the last drawn frame, -1 before one
};
const NPframeLoop* npFrameLoopState();

// The clock the scene moves by (seconds): the wall clock, or while frames step scene time
// (NPframeTarget::sceneStep) the time those steps have reached. The channel player reads it.
double npFrameSceneClock();
// Starts scene time at `start` (seconds, on the wall clock's scale) for frames that step it;
// a negative value goes back to the wall clock. Main thread.
void npFrameSceneClockSet(double start);

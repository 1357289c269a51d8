// The frame step: whether a frame has anything new to show, the pace of the frames that do
// (one frame period from swap to swap) and the frame clock. A frame in which nothing drawn
// can have changed neither draws nor swaps, and the loop sleeps until something wakes it:
// an input event, a command, a message, or a source that keeps frames coming while it runs
// (a load, a playing channel, queued OSC input, a pending screenshot, the caret's blink).
#include <math.h>
#include "core/frame.h"
#include "scene/layout.h"
#include "db/db_sync.h"
#include "core/data.h"
#include "core/os/os.h"
#include "channel/channel.h"
#include "data/file_load.h"
#include "osc/osc_ring.h"
#include "scene/node_motion.h"
#include "scene/tag.h"
#include "core/window_geometry.h"

static NPframeLoop sNPloop = {0, 0, 0, 0.0, {}, 0, 0.0, false, false, false, -1};
// Set from any thread; the frame step takes it.
static int sNPwake = 1;
// Scene time while frames step it, negative while the wall clock rules. Set by the main
// thread; a loader binding channels reads it, so it is read and written whole.
static double sNPsceneClock = -1.0;

double npFrameSceneClock()
{
	double clock;
	__atomic_load(&sNPsceneClock, &clock, __ATOMIC_RELAXED);
	return clock >= 0.0 ? clock : nposGetTime();
}

void npFrameSceneClockSet(double start)
{
	__atomic_store(&sNPsceneClock, &start, __ATOMIC_RELAXED);
}

const NPframeLoop* npFrameLoopState()
{
	return &sNPloop;
}

void npFrameLoopReset()
{
	sNPloop = NPframeLoop{0, 0, 0, 0.0, {}, 0, 0.0, false, false, false, -1};
	__atomic_store_n(&sNPwake, 1, __ATOMIC_RELAXED);
	npFrameSceneClockSet(-1.0);
	npMotionChangedTake();
}

void npFrameWake()
{
	if (!__atomic_load_n(&sNPwake, __ATOMIC_RELAXED)) __atomic_store_n(&sNPwake, 1, __ATOMIC_RELEASE);
}

static bool npFrameWakeTake()
{
	return __atomic_exchange_n(&sNPwake, 0, __ATOMIC_ACQ_REL) != 0;
}

// Sources that change what is drawn without an event of their own, frame after frame while
// they run.
static bool npFrameBusy(NPdata* data)
{
	NPio* io = &data->io;
	if (npFrameFirstPending() || io->gl.screenGrab || io->gl.positionCheck > 0) return true;
	if (npLoadRunning() > 0 || npFileLoading(&io->file)) return true;
	// what workers handed over and the frame applies, some of it a stretch a frame
	if (__atomic_load_n(&io->file.mapPending, __ATOMIC_RELAXED)) return true;
	if (__atomic_load_n(&data->map.staged, __ATOMIC_RELAXED)) return true;
	if (__atomic_load_n(&data->map.loadSelectId, __ATOMIC_RELAXED)) return true;
	if (npTagPendingCount(data) > 0 || npWindowGeometryPending()) return true;
	if (__atomic_load_n(&io->message.queIndex, __ATOMIC_ACQUIRE) > 0) return true;
	if (io->osc.ring && npOscRingCount(io->osc.ring) > 0) return true;
	if (npLayoutMoving()) return true;
	return npChPlaying(data);
}

static int npFrameBlinkAt(double t)
{
	return t - floor(t) < 0.5 ? 1 : 0;
}

// The caret blinks twice a second while the console takes input: a frame is due at each turn.
static bool npFrameCaretTurned(NPdata* data, int blink)
{
	return data->io.hud.console.inputShown && blink != sNPloop.blinkDrawn;
}

bool npFrameWakeDue(NPdata* data)
{
	data = npData(data);
	if (__atomic_load_n(&sNPwake, __ATOMIC_ACQUIRE)) return true;
	if (npFrameBusy(data)) return true;
	// a database round to start or take in, a file dialog to look at: the step runs, and
	// draws only if it changes something
	if (npdbSyncWorkDue(data) || npFileDialogOpen()) return true;
	return npFrameCaretTurned(data, npFrameBlinkAt(nposGetTime()));
}

// Frames are shown one frame period apart, swap to swap: the sleep ends where the period of
// the last shown frame does, whatever the drawing and the swap itself took. A sleep ends a
// little after it was asked to (a fraction of a millisecond on a busy machine, enough to
// turn 60 frames a second into 59); the sleep is asked to end earlier by what the last ones
// overran, at most kNPframePaceSlack, so that the period holds on average.
static void npFramePace(NPdata* data)
{
	if (sNPloop.lastShow <= 0.0) return;
	double target = sNPloop.lastShow + data->io.framePeriod;
	double asked = target - sNPloop.overrun;
	if (!(asked > nposGetTime())) return;
	nposSleepUntil(asked);
	double late = nposGetTime() - target;
	double overrun = sNPloop.overrun + 0.25 * late;
	sNPloop.overrun = overrun < 0.0 ? 0.0 : overrun > kNPframePaceSlack ? kNPframePaceSlack : overrun;
}

// The clock at the swap: `timeDelta` is the time from the last shown frame when frames came
// one after another; after a still spell it keeps the last rate, which the FPS box shows.
static void npFrameClock(NPdata* data, double shownAt, bool afterStill, double sceneStep)
{
	NPio* io = &data->io;
	if (io->timeStart == 0.0) io->timeStart = shownAt;
	else if (sceneStep > 0.0) io->timeDelta = sceneStep;
	else if (!afterStill && sNPloop.lastShow > 0.0) io->timeDelta = shownAt - sNPloop.lastShow;
	sNPloop.lastShow = shownAt;
	sNPloop.swapAt[sNPloop.swaps % kNPframeSwapLog] = shownAt;
	sNPloop.swaps++;
	io->timeLast = nposGetTime();
}

bool npFrameStep(NPdata* data, const NPframeTarget* target, bool asked)
{
	data = npData(data);
	NPio* io = &data->io;
	NPframeLoop* loop = &sNPloop;
	// after a still spell the clock starts again from now: the caret's blink reads it, and
	// the sleep was no frame's work
	bool afterStill = loop->lastStill;
	if (afterStill) io->timeLast = nposGetTime();

	// a frame that steps scene time moves the scene by its step, however long it took
	bool stepped = target->sceneStep > 0.0;
	if (stepped) {
		double clock = npFrameSceneClock() + target->sceneStep;
		npFrameSceneClockSet(clock);
		io->timeDelta = target->sceneStep;
	}
	bool woken = npFrameWakeTake();
	bool busy = npFrameBusy(data);
	bool motion = woken || busy || loop->moving || loop->busyLast || target->everyFrame;
	if (target->holdMotion && *target->holdMotion) motion = false;
	npFrameRun(data, motion);
	if (motion) {
		loop->walks++;
		loop->moving = npMotionChangedTake();
	}
	// what the update itself changed: a command it ran, a message it posted
	woken = npFrameWakeTake() || woken;
	busy = busy || npFrameBusy(data);
	bool draw = target->everyFrame || !asked || woken || busy || loop->busyLast || loop->moving
		|| npFrameCaretTurned(data, io->blink);
	loop->busyLast = busy;
	loop->lastStill = !draw;
	if (!draw) {
		loop->still++;
		io->timeLast = nposGetTime();
		if (target->wait) target->wait(data);
		return false;
	}

	if (target->draw) target->draw(data);
	loop->blinkDrawn = (int8_t)io->blink;
	if (!stepped) npFramePace(data);
	if (target->again) target->again(data);
	double shownAt = nposGetTime();
	if (target->show) target->show(data);
	npFrameClock(data, shownAt, afterStill, target->sceneStep);
	loop->drawn++;
	return true;
}

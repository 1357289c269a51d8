// The frame update: what workers handed over, the frame counters and per-frame limits, the
// per-frame steps of the input, channel, database and GitHub subsystems, node motion, the
// message drain and the first-frame flags, in that order.
#include <math.h>
#include "core/frame.h"
#include "core/cmd_line.h"
#include "core/data.h"
#include "scene/node_motion.h"
#include "scene/layout.h"
#include "scene/node_id_map.h"
#include "scene/tag.h"
#include "data/file_load.h"
#include "data/map_file.h"
#include "core/window_geometry.h"
#include "render/movie.h"

static bool sNPfirstFrame = true;

bool npFrameFirstPending()
{
	return sNPfirstFrame;
}

// Nodes removed off the main thread are freed now that no frame is walking them; values a
// loader read for nodes in use (the cameras, the main grid) take effect; refusals at the
// child limit are summed up once the load or frame that made them is over; map files,
// labels and a window geometry that workers handed over are applied.
static void npFrameHandOvers(NPdata* data)
{
	npNodeFreeRetired(data);
	npMapApplyStaged(data);
	if (!npFileLoading(&data->io.file)) npNodeLimitSummary(data);
	npGlobalsUpdate(data);
	npTagUpdate(data);
	npWindowGeometryUpdate(data);
}

static void npFrameHousekeeping(NPdata* data)
{
	NPio* io = &data->io;
	io->frameCount++;
	io->warnLimitCount = 0;
	__atomic_store_n(&io->msgLimitCount, 0, __ATOMIC_RELAXED);
	npMouseSmooth(data);
	io->blink = io->timeLast - floor(io->timeLast) < 0.5 ? 1 : 0;
}

// Each returns at once when it has nothing to do.
static void npFrameSubsystemSteps(NPdata* data)
{
	npOscUpdate(data);
	npConsoleUpdate(data);
	npChTick(data);
	npdbUpdate(data);
	npGithubUpdate(data);
	npFileDialogStep(data);
	npMovieUpdate(data);
}

// A globals file or OSC message may have set the subsample between frames.
static void npFrameDrawLimits(NPdata* data)
{
	data->io.gl.subsample = npSubsampleClamp(data->io.gl.subsample);
}

// Each pointer movement is applied in one frame only.
static void npFramePointerDone(NPdata* data)
{
	data->io.mouse.smoothX = 0.0f;
	data->io.mouse.smoothY = 0.0f;
}

static void npFrameFirstFlags(NPdata* data)
{
	if (!sNPfirstFrame) return;
	npFlagPass(data, data->io.argc, data->io.argv);
	sNPfirstFrame = false;
}

void npFrameRun(NPdata* data, bool motion)
{
	data = npData(data);
	npFrameHandOvers(data);
	npFrameHousekeeping(data);
	npFrameSubsystemSteps(data);
	// layout steps move root nodes before their motion is applied
	npLayoutUpdate(data);
	if (motion) npNodeUpdate(data);
	npFrameDrawLimits(data);
	npMsgDrain(data);
	npFramePointerDone(data);
	npFrameFirstFlags(data);
}

void npFrameUpdate(NPdata* data)
{
	npFrameRun(data, true);
}

void npFrameFirstReset()
{
	sNPfirstFrame = true;
	npFrameLoopReset();
}

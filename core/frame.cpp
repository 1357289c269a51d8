// The frame update: counters and per-frame limits, the per-frame steps of the input, channel,
// database and GitHub subsystems, node motion, the message drain and the first-frame flags.
#include <math.h>
#include "core/frame.h"
#include "core/cmd_line.h"
#include "core/data.h"
#include "scene/node_motion.h"
#include "scene/layout.h"
#include "scene/node_id_map.h"
#include "scene/tag.h"
#include "data/map_file.h"
#include "core/window_geometry.h"

static bool sNPfirstFrame = true;

void npFrameFirstReset()
{
	sNPfirstFrame = true;
}

void npFrameUpdate(NPdata* data)
{
	data = npData(data);
	NPio* io = &data->io;
	// nodes removed off the main thread are freed now that no frame is walking them
	npNodeFreeRetired(data);
	// values a loader read for nodes in use (the cameras, the main grid) take effect now
	npMapApplyStaged(data);
	// refusals at the child limit are summed up once the load or frame that made them is over
	if (!npFileLoading(&io->file)) npNodeLimitSummary(data);
	// map files and labels that loading workers handed over
	npGlobalsUpdate(data);
	npTagUpdate(data);
	npWindowGeometryUpdate(data);

	io->frameCount++;
	io->warnLimitCount = 0;
	__atomic_store_n(&io->msgLimitCount, 0, __ATOMIC_RELAXED);
	npMouseSmooth(data);
	io->blink = io->timeLast - floor(io->timeLast) < 0.5 ? 1 : 0;
	// subsystem steps, in this order; each returns at once when it has nothing to do
	npOscUpdate(data);
	npConsoleUpdate(data);
	npChTick(data);
	npdbUpdate(data);
	npGithubUpdate(data);

	// layout steps move root nodes before their motion is applied
	npLayoutUpdate(data);
	npNodeUpdate(data);
	// a globals file or OSC message may have set it between frames
	io->gl.subsample = npSubsampleClamp(io->gl.subsample);

	npMsgDrain(data);
	// each pointer movement is applied in one frame only
	io->mouse.smoothX = 0.0f;
	io->mouse.smoothY = 0.0f;

	if (sNPfirstFrame) {
		npFlagPass(data, io->argc, io->argv);
		sNPfirstFrame = false;
	}
}

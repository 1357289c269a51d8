// zorq-bench walk: the demonstration block (221,184 nodes in the main build), all selected,
// then one colour step applied to the selection through the selection walk.
#include <stdlib.h>
#include "bench/bench.h"
#include "core/command.h"
#include "core/data.h"

static int npBenchWalk(int argc, char** argv)
{
	int rounds = (int)npBenchArg(argc, argv, 0, 5, 1);
	NPdata* data = npBenchData();
	gNPinitialized = true;
	data->ctrl.startup = 0;	// lines are queued, so they can be counted
	int saved = npBenchMute();
	npCtrlCommand(kNPcmdDemo2, data);
	data->io.msgLimitCount = 0;
	npCtrlCommand(kNPcmdSelectAll, data);
	npCtrlCommand(kNPcmdPin, data);	// back to pin mode: a selected user root is current
	npSelectNode(data->map.nodeRoot[kNPnodeRootUser], data);
	npMsgDrain(data);

	double best = 0.0;
	int lines = 0;
	for (int r = 0; r < rounds; r++) {
		data->io.msgLimitCount = 0;	// as at the start of a frame
		double t0 = npBenchNow();
		npCtrlCommand(kNPcmdColorNext, data);
		double t1 = npBenchNow();
		if (r == 0 || t1 - t0 < best) best = t1 - t0;
		lines = data->io.message.queIndex;
		npMsgDrain(data);
	}
	npBenchUnmute(saved);

	int nodes = data->map.nodeCount;
	npBenchFigure("nodes", nodes, "nodes");
	npBenchFigure("walk_ms", best * 1e3, "ms");
	npBenchFigure("walk_ns_per_node", best * 1e9 / nodes, "ns");
	npBenchFigure("walk_lines", lines, "lines");
	return 0;
}

NP_BENCH_COMMAND(walk, "walk", "[ROUNDS]  selection walk over the 221,184-node block", npBenchWalk);

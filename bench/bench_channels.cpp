// zorq-bench channels B [NODES]: the player's pass over B bindings (over 100,000 nodes), binding a
// million-node scene to a 50,000-entry map, and deleting those bound nodes.
#include <stdlib.h>
#include <string.h>
#include "bench/bench.h"
#include "channel/ch_internal.h"
#include "core/data.h"
#include "core/work_crew.h"

constexpr int kNPbenchChTracks = 64;
constexpr int kNPbenchChRows = 1000;

// Rows 0 .. kNPbenchChRows - 1 of every track, written as the loader would.
static void npBenchFillStore(NPdata* data)
{
	NPchStore* store = data->io.ch.store;
	npChCreateTracks(store, kNPbenchChTracks, data);
	npChStoreBegin(store, kNPbenchChTracks);
	char line[kNPbenchChTracks * 16];
	for (int r = 0; r < kNPbenchChRows; r++) {
		int n = 0;
		for (int k = 0; k < kNPbenchChTracks; k++)
			n += snprintf(line + n, sizeof(line) - (size_t)n, "%s%d.5", k ? "," : "", (r + k) % 200);
		npChStoreRow(store, r, line, n, kNPbenchChTracks);
		npChStorePublish(store, r);
	}
}

// `perChannel` entries for each of `channels` channels, the attributes taken in turn.
static void npBenchFillMap(NPdata* data, int channels, int perChannel, const char* const* names,
	int nameCount)
{
	NPchMapTable* map = data->io.ch.map;
	npChMapClear(map);
	int n = 0;
	for (int c = 1; c <= channels; c++)
		for (int j = 0; j < perChannel; j++, n++)
			npChMapAppend(map, c, (c + j) % kNPbenchChTracks, names[n % nameCount], data);
	npChMapIndex(map);
}

static void npBenchNameChannels(NPdata* data, int channels)
{
	int i = 0;
	for (int id = 1; id < kNPnodeMax; id++) {
		NPnode* node = data->map.nodeID[id];
		if (!node || node->type != kNPnodePin) continue;
		node->ch_input_id = (i++ % channels) + 1;
	}
}

static double npBenchTimeSync(NPdata* data)
{
	int saved = npBenchMute();
	double t0 = npBenchNow();
	npChSyncMap(data);
	double t1 = npBenchNow();
	npBenchUnmute(saved);
	return t1 - t0;
}

static int npBenchChannels(int argc, char** argv)
{
	long bindings = npBenchArg(argc, argv, 0, 500000, 1);
	const int nodes = (int)npBenchCountArg(argc, argv, 1, 100000, 1);
	int perNode = (int)((bindings + nodes - 1) / nodes);
	if (perNode * 1000 > kNPchMapMax) perNode = kNPchMapMax / 1000;

	// the pass: five properties a node, of all three forms
	static const char* const kApplyNames[] = {"translate_x", "rotate_z", "scale_y",
		"color_index", "color_r", "ratio", "geometry", "hide", "rotate_x", "scale_z"};
	NPdata* data = npBenchData();
	npBenchBuildTrees(data, nodes);
	npBenchFillStore(data);
	npBenchFillMap(data, 1000, perNode, kApplyNames, 10);
	npBenchNameChannels(data, 1000);
	npBenchTimeSync(data);
	npChBindLock();
	int bound = npChBindCount(data->io.ch.bindings);
	npChBindUnlock();
	for (int r = 0; r < 3; r++) npChApplyRow(data, r);
	const int passes = 60;
	double t0 = npBenchNow();
	for (int r = 0; r < passes; r++) npChApplyRow(data, r % kNPbenchChRows);
	double t1 = npBenchNow();
	npBenchFigure("bindings", bound, "bindings");
	npBenchFigure("apply_ns_per_binding", (t1 - t0) * 1e9 / ((double)passes * bound), "ns");
	npBenchFigure("apply_ms_per_tick", (t1 - t0) * 1e3 / passes, "ms");
	npBenchFigure("threads", bound >= 65536 ? npCrewSize() : 1, "threads");
	npFreeData(data);

	// the rebinding after a million-node table: one entry a channel, 50,000 channels
	static const char* const kSyncNames[] = {"translate_x", "rotate_z", "scale_y", "ratio",
		"color_index", "geometry", "texture_id", "color_g", "hide"};
	data = npBenchData();
	int made = npBenchBuildTrees(data, kNPnodeMax - 64);
	npBenchFillStore(data);
	npBenchFillMap(data, kNPchMapMax, 1, kSyncNames, 9);
	npBenchNameChannels(data, kNPchMapMax);
	double sync = npBenchTimeSync(data);
	npChBindLock();
	bound = npChBindCount(data->io.ch.bindings);
	npChBindUnlock();
	npBenchFigure("sync_nodes", made, "nodes");
	npBenchFigure("sync_bindings", bound, "bindings");
	npBenchFigure("sync_ms", sync * 1e3, "ms");

	// deleting every bound node: each removes its own bindings, no scan of the tables
	int saved = npBenchMute();
	double t2 = npBenchNow();
	npBenchDeleteRoots(data);
	double t3 = npBenchNow();
	npBenchUnmute(saved);
	npChBindLock();
	int left = npChBindCount(data->io.ch.bindings);
	npChBindUnlock();
	npBenchFigure("delete_bound_ns_per_node", (t3 - t2) * 1e9 / made, "ns");
	npBenchFigure("bindings_left", left, "bindings");
	npFreeData(data);
	return 0;
}

NP_BENCH_COMMAND(channels, "channels", "[B [NODES]]", npBenchChannels);

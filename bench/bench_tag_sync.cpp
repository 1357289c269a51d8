// zorq-bench tag-sync N: N pins and N tags with the same record ids, the tags in random
// order; the time to add the tags, and the sync's two halves: the walk on a worker thread
// as a load runs it, and the frames that look the records up and write the labels.
#include <stdio.h>
#include <string.h>
#include <thread>
#include <vector>
#include "bench/bench.h"
#include "core/data.h"
#include "scene/tag.h"

static int npBenchTagSync(int argc, char** argv)
{
	long count = npBenchCountArg(argc, argv, 0, 100000, 1);
	NPdata* data = npBenchData();
	int made = npBenchBuildTrees(data, (int)count);
	// record ids 1 .. N on the pins in tree order, the tags in a shuffled order
	int record = 0;
	for (int id = 1; id < kNPnodeMax; id++) {
		NPnode* node = data->map.nodeID[id];
		if (node && node->type == kNPnodePin) node->record_id = ++record;
	}
	std::vector<int> order((size_t)record);
	for (int i = 0; i < record; i++) order[(size_t)i] = i + 1;
	uint64_t seed = 0x9e3779b97f4a7c15ull;
	for (int i = record - 1; i > 0; i--) {
		seed = seed * 6364136223846793005ull + 1442695040888963407ull;
		int j = (int)((seed >> 33) % (uint64_t)(i + 1));
		int t = order[(size_t)i];
		order[(size_t)i] = order[(size_t)j];
		order[(size_t)j] = t;
	}

	double t0 = npBenchNow();
	for (int i = 0; i < record; i++) {
		NPtagRecord* tag = npNewTag(data);
		if (!tag) break;
		tag->id = i + 1;
		tag->record_id = order[(size_t)i];
		int n = snprintf(tag->title, sizeof(tag->title), "record title %d", order[(size_t)i]);
		tag->titleLength = n;
		npTagAdd(tag, data);
	}
	double t1 = npBenchNow();
	int saved = npBenchMute();
	std::thread worker([data] { npSyncTags(data); });
	worker.join();
	double t2 = npBenchNow();
	npBenchUnmute(saved);
	int64_t labels = npTagPendingCount(data);
	int frames = 0;
	while (npTagPendingCount(data) > 0) {
		npTagUpdate(data);
		frames++;
	}
	double t3 = npBenchNow();

	// every pin must show its own tag
	int wrong = 0;
	for (int id = 1; id < kNPnodeMax; id++) {
		NPnode* node = data->map.nodeID[id];
		if (!node || node->type != kNPnodePin) continue;
		char want[64];
		snprintf(want, sizeof(want), "record title %d", node->record_id);
		if (strcmp(node->tag->title, want) != 0) wrong++;
	}

	npBenchFigure("nodes", made, "nodes");
	npBenchFigure("tags", npTagCount(data), "tags");
	npBenchFigure("add_ns_per_tag", (t1 - t0) * 1e9 / record, "ns");
	npBenchFigure("walk_s", t2 - t1, "s");
	npBenchFigure("apply_s", t3 - t2, "s");
	npBenchFigure("sync_s", t3 - t1, "s");
	npBenchFigure("sync_ns_per_node", (t3 - t1) * 1e9 / (double)labels, "ns");
	npBenchFigure("apply_frames", frames, "frames");
	npBenchFigure("labels_wrong", wrong, "nodes");
	npFreeData(data);
	return wrong ? 1 : 0;
}

NP_BENCH_COMMAND(tagSync, "tag-sync", "N", npBenchTagSync);

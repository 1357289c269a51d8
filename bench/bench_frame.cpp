// zorq-bench frame N: the per-frame update over N nodes in 9-node trees, without a window.
#include <stdlib.h>
#include <vector>
#include "bench/bench.h"
#include "core/data.h"
#include "core/frame.h"
#include "core/work_crew.h"
#include "scene/node_motion.h"

// Roots laid out as the demonstration block lays them: 32 × 32 columns, 10 units per layer,
// turning slowly so that every node really moves.
void npBenchLayoutBlock(NPdata* data)
{
	NPmap* map = &data->map;
	for (int r = kNPnodeRootUser; r < map->nodeRootCount; r++) {
		int n = r - kNPnodeRootUser;
		NPnode* root = map->nodeRoot[r];
		root->translate = {5.0f * (float)(n % 32 - 16), 5.0f * (float)((n / 32) % 32 - 16),
			10.0f * (float)(n / 1024)};
		root->rotate_rate.y = 0.5f;
	}
}

// The memory floor of the walk on one thread: one byte from each line of a node record that
// motion reads, for every node in the same order, and nothing else.
static volatile long sNPbenchTouchSink;

// Parent before children, as the nodes were made; the stack is kept from call to call.
static long npBenchTouch(const NPnode* root)
{
	static std::vector<const NPnode*> stack;
	long sum = 0;
	stack.push_back(root);
	while (!stack.empty()) {
		const NPnode* node = stack.back();
		stack.pop_back();
		const unsigned char* p = (const unsigned char*)node;
		for (size_t at = 0; at < kNPnodeMotionBytes; at += 64) sum += p[at];
		for (int i = npNodeChildCount(node) - 1; i >= 0; i--) {
			const NPnode* child = npNodeChild(node, i);
			if (child) stack.push_back(child);
		}
	}
	return sum;
}

// The seconds `frames` updates take, after one that is not timed: the first frame runs the
// one-off command-line pass.
static double npBenchUpdates(NPdata* data, int frames)
{
	npFrameUpdate(data);
	double t0 = npBenchNow();
	for (int f = 0; f < frames; f++) npFrameUpdate(data);
	return npBenchNow() - t0;
}

static void npBenchUpdateFigures(double seconds, int frames, int nodes)
{
	npBenchFigure("update_ms_per_frame", seconds * 1e3 / frames, "ms");
	npBenchFigure("update_ns_per_node", seconds * 1e9 / ((double)frames * nodes), "ns");
}

static int npBenchFrame(int argc, char** argv)
{
	long count = npBenchCountArg(argc, argv, 0, 1000000, 9);
	int frames = (int)npBenchArg(argc, argv, 1, 200, 1);
	NPdata* data = npBenchData();
	int made = npBenchBuildTrees(data, (int)count);
	npBenchLayoutBlock(data);

	double updates = npBenchUpdates(data, frames);

	long touched = 0;
	double t2 = npBenchNow();
	for (int f = 0; f < frames; f++)
		for (int r = kNPnodeRootUser; r < data->map.nodeRootCount; r++)
			touched += npBenchTouch(data->map.nodeRoot[r]);
	double t3 = npBenchNow();

	int nodes = data->map.nodeCount;
	npBenchFigure("nodes", made, "nodes");
	npBenchFigure("threads", nodes >= kNPmotionCrewNodes ? npCrewSize() : 1, "threads");
	npBenchUpdateFigures(updates, frames, nodes);
	sNPbenchTouchSink = touched;	// keeps the reads from being optimised away
	npBenchFigure("touch_ns_per_node", (t3 - t2) * 1e9 / ((double)frames * made), "ns");
	npFreeData(data);
	return 0;
}

NP_BENCH_COMMAND(frame, "frame", "N [FRAMES]", npBenchFrame);

// zorq-bench frame-links [ROOTS [LINKS]]: the update of a graph, roots of 100 pins with links
// between random pins; links are stepped from both ends, in walk order.
static int npBenchFrameLinks(int argc, char** argv)
{
	int roots = (int)npBenchArg(argc, argv, 0, 2000, 1);
	int links = (int)npBenchArg(argc, argv, 1, 300000, 0);
	NPdata* data = npBenchData();
	int muted = npBenchMute();
	NPnode** pins = (NPnode**)malloc(sizeof(NPnode*) * (size_t)roots * 100);
	int made = 0;
	for (int r = 0; r < roots && pins; r++) {
		NPnode* root = npNodeNew(data, nullptr, kNPnodePin);
		if (!root) break;
		for (int k = 0; k < 100; k++) {
			NPnode* pin = npNodeNew(data, root, kNPnodePin);
			if (pin) pins[made++] = pin;
		}
	}
	unsigned seed = 3;
	for (int l = 0; l < links && made > 1; l++) {
		seed = seed * 1103515245u + 12345u;
		NPnode* a = pins[(seed >> 8) % (unsigned)made];
		seed = seed * 1103515245u + 12345u;
		NPnode* b = pins[(seed >> 8) % (unsigned)made];
		if (a != b && npNodeChildCount(a) < kNPnodeChildMax - 1
			&& npNodeChildCount(b) < kNPnodeChildMax - 1)
			npNodeNewLink(b, data, a);
	}
	free(pins);
	npBenchUnmute(muted);
	const int frames = 50;
	double updates = npBenchUpdates(data, frames);
	int nodes = data->map.nodeCount;
	npBenchFigure("nodes", nodes, "nodes");
	npBenchUpdateFigures(updates, frames, nodes);
	npFreeData(data);
	return 0;
}

NP_BENCH_COMMAND(frame_links, "frame-links", "[ROOTS [LINKS]]", npBenchFrameLinks);

// zorq-bench frame-chain [N [FRAMES]]: the update of one chain N levels deep, every node
// turning; the walk below the shared top levels is one thread's, one node per level.
static int npBenchFrameChain(int argc, char** argv)
{
	long count = npBenchCountArg(argc, argv, 0, 1000000, 1);
	int frames = (int)npBenchArg(argc, argv, 1, 20, 1);
	NPdata* data = npBenchData();
	NPnode* at = nullptr;
	int made = 0;
	for (; made < count; made++) {
		at = npNodeNew(data, at, kNPnodePin);
		if (!at) break;
		at->rotate_rate.y = 0.5f;
	}
	double updates = npBenchUpdates(data, frames);
	npBenchFigure("nodes", made, "nodes");
	npBenchUpdateFigures(updates, frames, made);
	data->io.msgLimitCount = 1 << 30;	// the frames reset it; two report lines a node
	double t2 = npBenchNow();
	data->map.nodeRootIndex = kNPnodeRootUser;
	if (made > 0) npNodeDelete(data, data->map.nodeRoot[kNPnodeRootUser]);
	double t3 = npBenchNow();
	npBenchFigure("delete_ns_per_node", (t3 - t2) * 1e9 / (made > 0 ? made : 1), "ns");
	npFreeData(data);
	return 0;
}

NP_BENCH_COMMAND(frame_chain, "frame-chain", "[N [FRAMES]]", npBenchFrameChain);

// zorq-bench link-chain N: load linking of one N-node chain whose rows come child first
// (every row waits for its parent), of the same chain parent first, and of leaves listed
// before the chain that holds them (each leaf's parent lies deep in a linked chain).
#include <vector>
#include "bench/bench.h"
#include "core/data.h"
#include "scene/node_id_map.h"

struct NPbenchRow {
	int level, id, parent;
};

// Rows through the map as the node-table reader hands them over; returns the seconds
// spent linking.
static double npBenchLinkRows(const std::vector<NPbenchRow>& rows, int* nodes)
{
	NPdata* data = npBenchData();
	int before = data->map.nodeCount;
	int saved = npBenchMute();
	npMapSortReset(data);
	for (const NPbenchRow& r : rows)
		npMapNodePublish(data, npMapNodeAdd(data, r.level, r.id, kNPnodePin, r.parent, 36));
	double t0 = npBenchNow();
	npMapSortLink(data);
	double t1 = npBenchNow();
	npBenchUnmute(saved);
	*nodes = data->map.nodeCount - before;
	npFreeData(data);
	return t1 - t0;
}

static void npBenchLinkFigure(const char* name, const std::vector<NPbenchRow>& rows)
{
	int nodes = 0;
	double seconds = npBenchLinkRows(rows, &nodes);
	char label[64];
	snprintf(label, sizeof(label), "%s_ns_per_row", name);
	npBenchFigure(label, seconds * 1e9 / (double)rows.size(), "ns");
	snprintf(label, sizeof(label), "%s_nodes", name);
	npBenchFigure(label, nodes, "nodes");
}

static int npBenchLinkChain(int argc, char** argv)
{
	int count = (int)npBenchCountArg(argc, argv, 0, 100000, 2);
	std::vector<NPbenchRow> chain;
	for (int k = 0; k < count; k++) chain.push_back({k, 10 + k, k ? 9 + k : 0});
	std::vector<NPbenchRow> childFirst(chain.rbegin(), chain.rend());
	npBenchLinkFigure("child_first", childFirst);
	npBenchLinkFigure("parent_first", chain);

	// half the nodes a chain, the other half one leaf on every chain node, listed first
	int half = count / 2;
	std::vector<NPbenchRow> leaves;
	for (int k = 0; k < half; k++) leaves.push_back({k + 1, 10 + half + k, 10 + k});
	leaves.insert(leaves.end(), chain.begin(), chain.begin() + half);
	npBenchLinkFigure("leaves_first", leaves);
	return 0;
}

NP_BENCH_COMMAND(linkChain, "link-chain", "N", npBenchLinkChain);

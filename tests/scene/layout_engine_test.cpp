// The layout engine at its edges: graphs of no, one or two nodes, nodes without edges,
// stars and separate pieces settle at finite places, pieces stay near each other; and a
// coarser level is a proper graph that holds every finer node and shrinks a star at once.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <set>
#include <vector>
#include "scene/layout_engine.h"
#include "tests/scene/layout_graphs.h"

namespace {

NPtestGraph npTestEdges(int count, std::vector<std::pair<int, int>> edges)
{
	NPtestGraph g;
	g.count = count;
	g.edges = edges;
	g.finish();
	return g;
}

NPtestGraph npTestStar(int leaves)
{
	NPtestGraph g;
	g.count = leaves + 1;
	for (int i = 1; i <= leaves; i++) g.edges.push_back({0, i});
	g.finish();
	return g;
}

TEST(LayoutEngine, SmallAndOddGraphsSettleAtFinitePlaces)
{
	struct Case { const char* name; NPtestGraph graph; double spanMax; };
	std::vector<Case> cases = {
		{"empty", npTestEdges(0, {}), 0},
		{"one node", npTestEdges(1, {}), 0},
		{"one edge", npTestEdges(2, {{0, 1}}), 20},
		{"two nodes, no edge", npTestEdges(2, {}), 200},
		{"three pieces", npTestEdges(7, {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}}), 200},
		{"star", npTestStar(1000), 400},
		{"many small pieces", npTestEdges(400, [] {
			std::vector<std::pair<int, int>> e;
			for (int i = 0; i < 400; i += 2) e.push_back({i, i + 1});
			return e;
		}()), 400},
	};
	for (Case& c : cases) {
		SCOPED_TRACE(c.name);
		NPlayoutEngine engine;
		ASSERT_TRUE(npLayoutEngineInit(&engine, c.graph.count, c.graph.start.data(),
			c.graph.target.data(), 3));
		int guard = 0;
		while (npLayoutEngineStep(&engine) && guard < 100000) guard++;
		EXPECT_LT(guard, 100000);
		std::vector<float> pos(3 * (size_t)c.graph.count + 3, 0.0f);
		npLayoutEnginePositions(&engine, pos.data(), 8.0f);
		double span = 0;
		for (int i = 0; i < c.graph.count; i++) {
			for (int a = 0; a < 3; a++) ASSERT_TRUE(std::isfinite(pos[3 * (size_t)i + a])) << i;
			for (int j = 0; j < i; j++) span = std::max(span, npTestDistance(pos.data(), i, j));
		}
		// pieces are held together: two hundred pairs fill a ball some fifty links across
		EXPECT_LE(span, c.spanMax);
		if (c.graph.count == 2 && !c.graph.edges.empty()) EXPECT_NEAR(span, 8.0, 0.5);
		npLayoutEngineFree(&engine);
	}
}

// Checks that a level is a graph: sorted lists without self-loops or repeats, every edge at
// both ends.
void npTestExpectGraph(const NPlayoutLevel& l)
{
	for (int i = 0; i < l.count; i++)
		for (int k = l.start[i]; k < l.start[i + 1]; k++) {
			int j = l.target[k];
			ASSERT_TRUE(j >= 0 && j < l.count);
			EXPECT_NE(j, i);
			if (k > l.start[i]) EXPECT_LT(l.target[k - 1], j);
			EXPECT_TRUE(std::binary_search(l.target + l.start[j], l.target + l.start[j + 1], i));
		}
}

TEST(LayoutEngine, CoarserLevelsHoldEveryNodeAndShrink)
{
	struct Case { const char* name; NPtestGraph graph; double shrinkAtMost; };
	std::vector<Case> cases = {
		{"lattice", npTestLattice(10), 0.6},
		{"star", npTestStar(500), 0.01},
		{"random", npTestRandomGraph(2000, 8000, 5), 0.6},
	};
	for (Case& c : cases) {
		SCOPED_TRACE(c.name);
		NPlayoutLevel fine = {};
		fine.count = c.graph.count;
		fine.start = (int*)malloc(sizeof(int) * c.graph.start.size());
		fine.target = (int*)malloc(sizeof(int) * (c.graph.target.size() + 1));
		memcpy(fine.start, c.graph.start.data(), sizeof(int) * c.graph.start.size());
		memcpy(fine.target, c.graph.target.data(), sizeof(int) * c.graph.target.size());
		NPlayoutLevel coarse;
		ASSERT_TRUE(npLayoutCoarsen(&fine, &coarse, 17));
		EXPECT_LE(coarse.count, c.shrinkAtMost * fine.count + 1);
		npTestExpectGraph(coarse);
		// every fine node is held, every coarse node holds one, and an edge between two
		// coarse nodes is there exactly when some fine edge joins what they hold
		std::vector<int> held(coarse.count, 0);
		std::set<std::pair<int, int>> joined;
		for (int i = 0; i < fine.count; i++) {
			ASSERT_TRUE(fine.coarse[i] >= 0 && fine.coarse[i] < coarse.count);
			held[fine.coarse[i]]++;
			for (int k = fine.start[i]; k < fine.start[i + 1]; k++) {
				int a = fine.coarse[i], b = fine.coarse[fine.target[k]];
				if (a != b) joined.insert({a, b});
			}
		}
		for (int n : held) EXPECT_GT(n, 0);
		std::set<std::pair<int, int>> edges;
		for (int i = 0; i < coarse.count; i++)
			for (int k = coarse.start[i]; k < coarse.start[i + 1]; k++) edges.insert({i, coarse.target[k]});
		EXPECT_EQ(edges, joined);
		npLayoutLevelFree(&fine);
		npLayoutLevelFree(&coarse);
	}
}

}	// namespace

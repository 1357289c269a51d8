// What the force layout makes of graphs whose good shape is known: two dense clusters
// joined by one edge end far apart, a lattice comes out as a lattice, a tree's branches do
// not cross at the root; and the same seed gives the same layout again.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "scene/layout_engine.h"
#include "tests/scene/layout_graphs.h"

namespace {

std::vector<float> npTestLayOut(const NPtestGraph& g, uint64_t seed, int* steps = nullptr)
{
	NPlayoutEngine engine;
	std::vector<float> pos(3 * (size_t)g.count + 3);
	if (!npLayoutEngineInit(&engine, g.count, g.start.data(), g.target.data(), seed)) {
		ADD_FAILURE() << "engine did not start";
		return pos;
	}
	int guard = 0;
	while (npLayoutEngineStep(&engine) && guard < 100000) guard++;
	EXPECT_LT(guard, 100000) << "the layout never settled";
	npLayoutEnginePositions(&engine, pos.data(), 8.0f);
	if (steps) *steps = engine.steps;
	npLayoutEngineFree(&engine);
	return pos;
}

TEST(LayoutQuality, TwoDenseClustersJoinedByOneEdgeEndFarApart)
{
	for (uint64_t seed : {1u, 2u, 3u}) {
		NPtestGraph g = npTestTwoClusters(60, 0.4, 77 + seed);
		std::vector<float> pos = npTestLayOut(g, seed);
		double separation = npTestClusterSeparation(pos.data(), 60);
		EXPECT_GT(separation, 3.0) << "seed " << seed;
	}
}

TEST(LayoutQuality, LatticeComesOutAsALattice)
{
	NPtestGraph g = npTestLattice(20);
	std::vector<float> pos = npTestLayOut(g, 11);
	double share = npTestNeighbourShare(g, pos.data());
	EXPECT_GE(share, 0.8);
}

TEST(LayoutQuality, TreeBranchesDoNotCrossAtTheRoot)
{
	for (int branches : {3, 4, 6}) {
		std::vector<int> branchOf;
		NPtestGraph g = npTestTree(branches, 6, &branchOf);
		std::vector<float> pos = npTestLayOut(g, 6);
		EXPECT_EQ(npTestCrossedBranches(pos.data(), branchOf, branches), 0)
			<< branches << " branches";
	}
}

// Over many seeds and root degrees, not just a lucky one: the layout is a local search from
// a random start, so a rare seed may still leave one stem bent across a neighbour's, but at
// least 95 % of these trees come out with every pair of root branches apart. (Seeded, so the
// same trees pass every run; before hub edges pulled less, 17 of these 60 crossed, now none.)
TEST(LayoutQuality, TreeBranchesStayApartOverManySeeds)
{
	int trees = 0, crossed = 0;
	std::string which;
	for (int branches : {3, 4, 5, 6, 8}) {
		std::vector<int> branchOf;
		NPtestGraph g = npTestTree(branches, 6, &branchOf);
		for (uint64_t seed = 1; seed <= 12; seed++) {
			std::vector<float> pos = npTestLayOut(g, seed);
			trees++;
			if (npTestCrossedBranches(pos.data(), branchOf, branches) == 0) continue;
			crossed++;
			which += " " + std::to_string(branches) + " branches seed " + std::to_string(seed) + ";";
		}
	}
	EXPECT_GE(20 * (trees - crossed), 19 * trees)
		<< crossed << " of " << trees << " crossed:" << which;
}

// Edges at a hub pull less so a tree's branches part, but a big star's leaves still stay
// near their hub: a 10x10x10 lattice with a hub of 300 leaves hung on one corner.
TEST(LayoutQuality, HubLeavesStayNearTheirHub)
{
	NPtestGraph g = npTestLattice(10);
	const int hub = g.count++;
	g.edges.push_back({0, hub});
	for (int k = 0; k < 300; k++) g.edges.push_back({hub, g.count++});
	g.finish();
	std::vector<float> pos = npTestLayOut(g, 3);
	double lattice = 0, leaves = 0;
	int latticeEdges = 0;
	for (int i = 0; i < 1000; i++)
		for (int k = g.start[i]; k < g.start[i + 1]; k++)
			if (g.target[k] < 1000) {
				lattice += npTestDistance(pos.data(), i, g.target[k]);
				latticeEdges++;
			}
	for (int i = hub + 1; i < g.count; i++) leaves += npTestDistance(pos.data(), hub, i);
	lattice /= latticeEdges;
	leaves /= 300;
	EXPECT_LT(leaves, 4.0 * lattice) << "leaf edges " << leaves << ", lattice edges " << lattice;
}

TEST(LayoutQuality, SameSeedSameLayout)
{
	NPtestGraph g = npTestRandomGraph(3000, 9000, 4);
	std::vector<float> a = npTestLayOut(g, 9), b = npTestLayOut(g, 9), c = npTestLayOut(g, 10);
	EXPECT_EQ(a, b);
	EXPECT_NE(a, c);
}

// The octree's sum of the repulsion agrees with the sum over every pair of nodes.
TEST(LayoutQuality, OctreeRepulsionAgreesWithThePairSum)
{
	NPtestGraph g = npTestRandomGraph(2000, 2000, 8);
	std::vector<float> pos(3 * 2000);
	uint64_t s = 99;
	for (float& v : pos) v = (float)(npTestRandom(s) % 100000) / 1000.0f;
	NPoctree tree = {};
	ASSERT_TRUE(npOctreeBuild(&tree, pos.data(), 2000));
	for (int power : {1, 3}) {
	double worst = 0;
	for (int i = 0; i < 2000; i += 37) {
		float f[3] = {0, 0, 0}, exact[3] = {0, 0, 0};
		npOctreeRepulse(&tree, pos.data(), i, 0.5f, power == 3 ? 1.0f : 0.0f, power == 1 ? 1.0f : 0.0f, f);
		npOctreeRepulse(&tree, pos.data(), i, 0.0f, power == 3 ? 1.0f : 0.0f, power == 1 ? 1.0f : 0.0f, exact);
		double brute[3] = {0, 0, 0};
		for (int j = 0; j < 2000; j++) {
			if (j == i) continue;
			double d[3], d2 = 0;
			for (int a = 0; a < 3; a++) {
				d[a] = pos[3 * i + a] - pos[3 * j + a];
				d2 += d[a] * d[a];
			}
			for (int a = 0; a < 3; a++) brute[a] += d[a] / (power == 1 ? d2 : d2 * d2);
		}
		double norm = sqrt(brute[0] * brute[0] + brute[1] * brute[1] + brute[2] * brute[2]);
		for (int a = 0; a < 3; a++) {
			EXPECT_NEAR(exact[a], brute[a], 1e-3 * norm + 1e-4);
			worst = std::max(worst, fabs(f[a] - brute[a]) / norm);
		}
	}
	EXPECT_LT(worst, 0.05) << "power " << power;
	}
	npOctreeFree(&tree);
}

}	// namespace

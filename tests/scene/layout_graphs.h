// Graphs whose good layouts are known, and the figures that say how close a layout came:
// shared by the layout tests and the layout benchmark.
#pragma once

#include <math.h>
#include <stdint.h>
#include <algorithm>
#include <array>
#include <vector>

struct NPtestGraph {
	int count = 0;
	std::vector<std::pair<int, int>> edges;
	std::vector<int> start, target;	// adjacency lists, both directions

	void finish()
	{
		std::vector<std::vector<int>> lists(count);
		for (auto& e : edges) {
			if (e.first == e.second) continue;
			lists[e.first].push_back(e.second);
			lists[e.second].push_back(e.first);
		}
		start.assign(1, 0);
		target.clear();
		for (auto& l : lists) {
			std::sort(l.begin(), l.end());
			l.erase(std::unique(l.begin(), l.end()), l.end());
			target.insert(target.end(), l.begin(), l.end());
			start.push_back((int)target.size());
		}
	}
	int degree(int i) const { return start[i + 1] - start[i]; }
	bool linked(int a, int b) const
	{
		return std::binary_search(target.begin() + start[a], target.begin() + start[a + 1], b);
	}
};

inline uint64_t npTestRandom(uint64_t& s)
{
	s ^= s << 13; s ^= s >> 7; s ^= s << 17;
	return s;
}

// Two clusters of `size` nodes, each pair inside a cluster linked with chance `density`,
// and one edge between them (node 0 to node `size`).
inline NPtestGraph npTestTwoClusters(int size, double density, uint64_t seed)
{
	NPtestGraph g;
	g.count = 2 * size;
	for (int c = 0; c < 2; c++)
		for (int i = 0; i < size; i++)
			for (int j = i + 1; j < size; j++)
				if ((double)(npTestRandom(seed) % 1000000) / 1e6 < density)
					g.edges.push_back({c * size + i, c * size + j});
	g.edges.push_back({0, size});
	g.finish();
	return g;
}

inline NPtestGraph npTestLattice(int side)
{
	NPtestGraph g;
	g.count = side * side * side;
	auto at = [side](int x, int y, int z) { return (z * side + y) * side + x; };
	for (int z = 0; z < side; z++)
		for (int y = 0; y < side; y++)
			for (int x = 0; x < side; x++) {
				if (x + 1 < side) g.edges.push_back({at(x, y, z), at(x + 1, y, z)});
				if (y + 1 < side) g.edges.push_back({at(x, y, z), at(x, y + 1, z)});
				if (z + 1 < side) g.edges.push_back({at(x, y, z), at(x, y, z + 1)});
			}
	g.finish();
	return g;
}

// A root (node 0) with `branches` children, each the top of a full binary tree `depth`
// levels deep. branchOf[i] is the branch of node i (-1 for the root).
inline NPtestGraph npTestTree(int branches, int depth, std::vector<int>* branchOf)
{
	NPtestGraph g;
	g.count = 1;
	branchOf->assign(1, -1);
	for (int b = 0; b < branches; b++) {
		int top = g.count++;
		branchOf->push_back(b);
		g.edges.push_back({0, top});
		std::vector<int> level = {top};
		for (int d = 1; d < depth; d++) {
			std::vector<int> next;
			for (int p : level)
				for (int k = 0; k < 2; k++) {
					int c = g.count++;
					branchOf->push_back(b);
					g.edges.push_back({p, c});
					next.push_back(c);
				}
			level = next;
		}
	}
	g.finish();
	return g;
}

// A random graph of `count` nodes and `edges` edges (fewer only when repeats among the
// last few thousand slip through): a chain through every node (so
// it is one piece) and the rest between random pairs, mostly near each other in number so
// that it has the local structure real networks have.
inline NPtestGraph npTestRandomGraph(int count, int edges, uint64_t seed)
{
	NPtestGraph g;
	g.count = count;
	std::vector<uint64_t> seen;
	for (int i = 1; i < count; i++) g.edges.push_back({i - 1, i});
	auto key = [](int a, int b) { return a < b ? ((uint64_t)a << 32) | (uint64_t)b : ((uint64_t)b << 32) | (uint64_t)a; };
	for (auto& e : g.edges) seen.push_back(key(e.first, e.second));
	std::sort(seen.begin(), seen.end());
	std::vector<uint64_t> more;
	while ((int)g.edges.size() < edges && count > 2) {
		int a = (int)(npTestRandom(seed) % (uint64_t)count);
		int span = (npTestRandom(seed) % 8) == 0 ? count - 1 : 64;
		int b = (int)((a + 1 + npTestRandom(seed) % (uint64_t)span) % (uint64_t)count);
		if (a == b) continue;
		uint64_t k = key(a, b);
		if (std::binary_search(seen.begin(), seen.end(), k)) continue;
		more.push_back(k);
		g.edges.push_back({a, b});
		if (more.size() > 4096) {	// folded into the sorted list now and then
			seen.insert(seen.end(), more.begin(), more.end());
			std::sort(seen.begin(), seen.end());
			more.clear();
		}
	}
	g.finish();
	return g;
}

inline double npTestDistance(const float* p, int a, int b)
{
	double dx = p[3 * a] - p[3 * b], dy = p[3 * a + 1] - p[3 * b + 1], dz = p[3 * a + 2] - p[3 * b + 2];
	return sqrt(dx * dx + dy * dy + dz * dz);
}

// Distance between the centres of nodes [0, size) and [size, 2 size), over the larger of
// the two clusters' radii (the farthest node from its centre).
inline double npTestClusterSeparation(const float* p, int size)
{
	double c[2][3] = {};
	for (int k = 0; k < 2; k++)
		for (int i = 0; i < size; i++)
			for (int a = 0; a < 3; a++) c[k][a] += p[3 * (k * size + i) + a] / size;
	double radius = 0;
	for (int k = 0; k < 2; k++)
		for (int i = 0; i < size; i++) {
			double d2 = 0;
			for (int a = 0; a < 3; a++) {
				double d = p[3 * (k * size + i) + a] - c[k][a];
				d2 += d * d;
			}
			radius = std::max(radius, sqrt(d2));
		}
	double d2 = 0;
	for (int a = 0; a < 3; a++) d2 += (c[0][a] - c[1][a]) * (c[0][a] - c[1][a]);
	return radius > 0 ? sqrt(d2) / radius : 0;
}

// Share of the nodes whose nearest nodes in space, as many as the node has neighbours, are
// exactly its neighbours in the graph.
inline double npTestNeighbourShare(const NPtestGraph& g, const float* p)
{
	int good = 0;
	std::vector<std::pair<double, int>> near(g.count);
	for (int i = 0; i < g.count; i++) {
		int k = g.degree(i);
		for (int j = 0; j < g.count; j++) near[j] = {j == i ? INFINITY : npTestDistance(p, i, j), j};
		std::partial_sort(near.begin(), near.begin() + k, near.end());
		bool all = true;
		for (int m = 0; m < k && all; m++) all = g.linked(i, near[m].second);
		good += all;
	}
	return g.count ? (double)good / g.count : 0;
}

// Pairs of the root's branches that no plane separates: branches that do not cross fill
// regions of their own. For each pair the nodes are centred and scaled into the unit ball
// and a plane is sought by perceptron steps from the one halfway between the two branches'
// centres; the steps find a separating plane whenever one leaves a margin of a thousandth
// of the ball, well within a hundred thousand steps.
inline int npTestCrossedBranches(const float* p, const std::vector<int>& branchOf, int branches)
{
	int crossed = 0;
	for (int x = 0; x < branches; x++)
		for (int y = x + 1; y < branches; y++) {
			std::vector<std::array<double, 4>> pts;	// x, y, z, side (+1 for y)
			double c[2][3] = {}, n[2] = {};
			for (size_t i = 0; i < branchOf.size(); i++) {
				int b = branchOf[i];
				if (b != x && b != y) continue;
				int k = b == y;
				for (int a = 0; a < 3; a++) c[k][a] += p[3 * i + a];
				n[k]++;
				pts.push_back({p[3 * i], p[3 * i + 1], p[3 * i + 2], k ? 1.0 : -1.0});
			}
			double mid[3], w[4];
			for (int a = 0; a < 3; a++) {
				c[0][a] /= n[0];
				c[1][a] /= n[1];
				mid[a] = 0.5 * (c[0][a] + c[1][a]);
				w[a] = c[1][a] - c[0][a];
			}
			w[3] = 0;
			double reach = 1e-12;
			for (auto& q : pts) {
				double d2 = 0;
				for (int a = 0; a < 3; a++) d2 += (q[a] - mid[a]) * (q[a] - mid[a]);
				reach = std::max(reach, sqrt(d2));
			}
			for (auto& q : pts)
				for (int a = 0; a < 3; a++) q[a] = (q[a] - mid[a]) / reach;
			bool clean = false;
			for (int epoch = 0; epoch < 100000 && !clean; epoch++) {
				clean = true;
				for (auto& q : pts) {
					double side = w[3] + q[0] * w[0] + q[1] * w[1] + q[2] * w[2];
					if (side * q[3] > 0) continue;
					clean = false;
					for (int a = 0; a < 3; a++) w[a] += q[3] * q[a];
					w[3] += q[3];
					break;	// one step at a time, from the first point on the wrong side
				}
			}
			crossed += !clean;
		}
	return crossed;
}

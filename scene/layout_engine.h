// The force-directed 3D layout of a graph, apart from the scene: a multilevel spring and
// charge model whose charges are summed through an octree (Barnes-Hut), so a step costs
// n log n. The caller hands it the graph as adjacency lists and steps it as time allows;
// positions can be read between any two steps. Seeded: the same graph and seed give the
// same layout on any number of threads.
#pragma once

#include <stdint.h>

// Coarser levels stop once a level has this few nodes or shrinks by less than a fifth.
constexpr int kNPlayoutLevelMax = 40;
constexpr int kNPlayoutCoarsest = 40;

// A graph of `count` nodes: the neighbours of node i are target[start[i] .. start[i + 1]),
// every edge listed at both of its ends, without self-loops or repeats.
struct NPlayoutLevel {
	int count;
	int* start;	// count + 1
	int* target;
	float* pos;	// x, y, z per node
	int* coarse;	// the node of the next coarser level that holds this one; null on the last
};

// The octree over one level's positions, rebuilt every step. Cells are stored parent
// before children, the children of a cell side by side.
struct NPoctCell {
	float cx, cy, cz, mass;	// centre of charge and how many nodes it holds
	float half;	// half the cell's edge
	int child;	// first child cell, -1 for a leaf
	int childCount;
	int begin, end;	// its nodes: order[begin .. end)
};
struct NPoctree {
	NPoctCell* cell;
	int cellCount, cellRoom;
	uint64_t* key;	// scratch: place in the tree and node number, sorted
	int* order;	// nodes by place in the tree, near ones side by side
	int room;	// nodes key and order hold
};

struct NPlayoutEngine {
	NPlayoutLevel level[kNPlayoutLevelMax];
	int levels;
	int current;	// the level being laid out; 0 is the graph itself
	int iteration;	// steps on the current level
	int steps;	// steps on every level
	float K;	// natural edge length of the current level
	float step;	// how far each node moves in the next step
	float energy;	// sum of the squared forces of the last step
	float energyBefore;
	int progress;	// steps in a row that lowered the energy
	bool settled;
	bool gravity;	// the graph has several pieces: a weak pull keeps them together
	uint64_t seed;
	float* force;	// 3 per node of level 0
	float* sliceEnergy;	// per slice of the force run, summed in order so it repeats
	int* top;	// node of level 0 -> the node of the current level that holds it
	NPoctree tree;
};

// Builds the levels of the graph and places the coarsest at random from `seed`. False when
// memory ran out; the engine is then empty and may be freed.
bool npLayoutEngineInit(NPlayoutEngine* engine, int count, const int* start, const int* target,
	uint64_t seed);
// One step on the current level; moves to the next finer level when that one has settled.
// Returns false once the whole layout has settled (or was empty).
bool npLayoutEngineStep(NPlayoutEngine* engine);
// Positions of the nodes of level 0, 3 floats each, scaled so that an edge is about
// `edgeLength` long and centred on the origin. Nodes of a level not yet reached sit where
// the coarser node holding them is.
void npLayoutEnginePositions(const NPlayoutEngine* engine, float* out, float edgeLength);
void npLayoutEngineFree(NPlayoutEngine* engine);

// --- the parts, for the tests and the benchmark ---------------------------------------------
bool npOctreeBuild(NPoctree* tree, const float* pos, int count);
// Adds the repulsion on node i to f: the sum over the others of (p_i - p_j) times
// (longStrength / d^2 + shortStrength / d^4), d = |p_i - p_j| (charges falling off as 1 / d
// and as 1 / d^3), far cells taken whole when their edge is below theta times their distance.
void npOctreeRepulse(const NPoctree* tree, const float* pos, int i, float theta,
	float shortStrength, float longStrength, float* f);
void npOctreeFree(NPoctree* tree);
// Builds the next coarser level from `fine` (a matching of neighbours, leaves joined to their
// only neighbour); false when memory ran out.
bool npLayoutCoarsen(const NPlayoutLevel* fine, NPlayoutLevel* coarse, uint64_t seed);
void npLayoutLevelFree(NPlayoutLevel* level);
// A repeatable random number in [0, 1) from a seed and a counter.
float npLayoutRandom(uint64_t seed, uint64_t n);

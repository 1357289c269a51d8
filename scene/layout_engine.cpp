// The multilevel layout: the coarsest level starts at random and settles, then each finer
// level starts from the coarser one (a node where its coarse node was, jittered) and
// settles in turn. A step on a level: charges repel through the octree, edges
// pull (d^2 / K), and every node moves a common step length along its force; the step
// grows while the energy keeps falling and shrinks when it rises, and a level has settled
// once the step is a small part of K. Forces are summed on the work crew, one slice of
// nodes each; nothing a slice writes is read by another, so the result is the same on
// any number of threads.
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include "scene/layout_engine.h"
#include "core/work_crew.h"

namespace {

constexpr float kNPlayoutCharge = 0.2f;	// repulsion C K^2 / d, C K^4 / d^3 on the last level
constexpr float kNPlayoutTheta = 0.9f;	// cells nearer than edge / theta are opened
constexpr float kNPlayoutCool = 0.9f;	// step change per step
constexpr float kNPlayoutTolerance = 0.005f;	// settled when the step is below this part of K
constexpr float kNPlayoutShrink = 0.8f;	// K of a finer level to K of the coarser one
constexpr float kNPlayoutGravity = 0.5f;	// pull on what strays from the ball of a graph in pieces
constexpr int kNPlayoutSlice = 256;
constexpr float kNPlayoutRestShort = 0.72f;	// C^(1/5): where two charges rest on an edge
constexpr double kNPlayoutScaleHeld = 2.5;	// most the last level starts spread out (see the switch)
constexpr int kNPlayoutStepsCoarsest = 400;
constexpr int kNPlayoutStepsLevel = 200;
constexpr int kNPlayoutStepsLast = 60;
constexpr float kNPlayoutHubCut = 3.0f;	// edges whose ends' degrees sum past this times the mean
constexpr float kNPlayoutHubPullLeast = 0.1f;	// the weakest a hub edge pulls

// How much weaker an edge pulls whose ends are hubs: by the fourth power of the share that
// three times the mean degree is of their degrees' sum (a mesh or a tree's inner edges
// stay as they are; a tree's root edges are hub edges), but never below a tenth, so the
// leaves of a big star stay near their hub. A hub's neighbours then stand farther
// out, and the branches that leave it have room to part instead of crossing beside it.
inline float npLayoutHubPull(int degrees, float cut)
{
	if ((float)degrees <= cut) return 1.0f;
	float r = cut / (float)degrees;
	r *= r;
	return fmaxf(r * r, kNPlayoutHubPullLeast);
}

struct NPforceRun {
	NPlayoutEngine* engine;
	const NPlayoutLevel* level;
	float centre[3];
	float reach;	// radius of the ball that holds the level at one node a K^3
	float hubCut;	// degree sum past which an edge pulls less (npLayoutHubPull)
};

void npLayoutForceSlice(void* argument, int begin, int end)
{
	NPforceRun* run = (NPforceRun*)argument;
	NPlayoutEngine* e = run->engine;
	const NPlayoutLevel* level = run->level;
	const float* pos = level->pos;
	const float K = e->K;
	// long-ranged charges (K^2 / d) untangle the coarse levels; the graph itself is finished
	// with short-ranged ones (K^4 / d^3), which do not squeeze the rim of a mesh
	const bool last = e->current == 0 && e->levels > 1;
	const float shortStrength = last ? kNPlayoutCharge * K * K * K * K : 0.0f;
	// (any share of long-ranged ones left there squeezes a mesh's rim again)
	const float longStrength = last ? 0.0f : kNPlayoutCharge * K * K;
	float energy = 0.0f;
	for (int k = begin; k < end; k++) {
		int i = e->tree.order[k];
		float f[3] = {0.0f, 0.0f, 0.0f};
		npOctreeRepulse(&e->tree, pos, i, kNPlayoutTheta, shortStrength, longStrength, f);
		const float* p = &pos[3 * i];
		const int degree = level->start[i + 1] - level->start[i];
		for (int a = level->start[i]; a < level->start[i + 1]; a++) {
			const int j = level->target[a];
			const float* q = &pos[3 * j];
			float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
			float d = sqrtf(dx * dx + dy * dy + dz * dz) / K;	// d^2 / K along the unit vector
			d *= npLayoutHubPull(degree + level->start[j + 1] - level->start[j], run->hubCut);
			f[0] += dx * d; f[1] += dy * d; f[2] += dz * d;
		}
		if (e->gravity) {
			// pulls only what lies outside the ball the nodes would fill, so the pieces come
			// together without squeezing any of them
			float dx = run->centre[0] - p[0], dy = run->centre[1] - p[1], dz = run->centre[2] - p[2];
			float d = sqrtf(dx * dx + dy * dy + dz * dz);
			float out = d - run->reach;
			if (out > 0.0f) {
				float s = kNPlayoutGravity * out * out / (K * d);
				f[0] += dx * s; f[1] += dy * s; f[2] += dz * s;
			}
		}
		float* out = &e->force[3 * i];
		out[0] = f[0]; out[1] = f[1]; out[2] = f[2];
		energy += f[0] * f[0] + f[1] * f[1] + f[2] * f[2];
	}
	e->sliceEnergy[begin / kNPlayoutSlice] = energy;
}

// Counts the pieces of level 0 by a walk with its own queue.
bool npLayoutHasPieces(const NPlayoutLevel* level)
{
	if (level->count <= 1) return false;
	int* queue = (int*)malloc(sizeof(int) * (size_t)level->count);
	char* seen = (char*)calloc((size_t)level->count, 1);
	if (!queue || !seen) {
		free(queue);
		free(seen);
		return true;
	}
	int head = 0, tail = 0;
	queue[tail++] = 0;
	seen[0] = 1;
	while (head < tail) {
		int u = queue[head++];
		for (int e = level->start[u]; e < level->start[u + 1]; e++) {
			int v = level->target[e];
			if (!seen[v]) {
				seen[v] = 1;
				queue[tail++] = v;
			}
		}
	}
	free(queue);
	free(seen);
	return tail < level->count;
}

void npLayoutStartLevel(NPlayoutEngine* e)
{
	e->iteration = 0;
	e->progress = 0;
	e->energyBefore = INFINITY;
	e->step = e->current == e->levels - 1 ? e->K : 0.1f * e->K;
	// which node of this level holds each node of level 0
	const NPlayoutLevel* base = &e->level[0];
	for (int i = 0; i < base->count; i++) {
		int n = i;
		for (int l = 0; l < e->current; l++) n = e->level[l].coarse[n];
		e->top[i] = n;
	}
}

float npLayoutEdgeLength(const float* pos, int a, int b)
{
	float dx = pos[3 * a] - pos[3 * b], dy = pos[3 * a + 1] - pos[3 * b + 1];
	float dz = pos[3 * a + 2] - pos[3 * b + 2];
	return sqrtf(dx * dx + dy * dy + dz * dz);
}

}	// namespace

void npLayoutEngineFree(NPlayoutEngine* engine)
{
	for (int l = 0; l < kNPlayoutLevelMax; l++) npLayoutLevelFree(&engine->level[l]);
	free(engine->force);
	free(engine->sliceEnergy);
	free(engine->top);
	npOctreeFree(&engine->tree);
	memset(engine, 0, sizeof(*engine));
}

bool npLayoutEngineInit(NPlayoutEngine* e, int count, const int* start, const int* target,
	uint64_t seed)
{
	memset(e, 0, sizeof(*e));
	e->seed = seed;
	if (count < 0) count = 0;
	NPlayoutLevel* base = &e->level[0];
	base->count = count;
	int edges = count > 0 ? start[count] : 0;
	base->start = (int*)malloc(sizeof(int) * ((size_t)count + 1));
	base->target = (int*)malloc(sizeof(int) * (size_t)(edges > 0 ? edges : 1));
	base->pos = (float*)calloc((size_t)count * 3 + 3, sizeof(float));
	e->force = (float*)calloc((size_t)count * 3 + 3, sizeof(float));
	e->sliceEnergy = (float*)calloc((size_t)count / kNPlayoutSlice + 1, sizeof(float));
	e->top = (int*)calloc((size_t)count + 1, sizeof(int));
	if (!base->start || !base->target || !base->pos || !e->force || !e->sliceEnergy || !e->top) {
		npLayoutEngineFree(e);
		return false;
	}
	if (count > 0) memcpy(base->start, start, sizeof(int) * ((size_t)count + 1));
	else base->start[0] = 0;
	if (edges > 0) memcpy(base->target, target, sizeof(int) * (size_t)edges);
	e->levels = 1;
	e->gravity = npLayoutHasPieces(base);
	while (e->levels < kNPlayoutLevelMax) {
		NPlayoutLevel* fine = &e->level[e->levels - 1];
		if (fine->count <= kNPlayoutCoarsest) break;
		NPlayoutLevel* coarse = &e->level[e->levels];
		if (!npLayoutCoarsen(fine, coarse, seed + (uint64_t)e->levels * 7919u)) {
			npLayoutEngineFree(e);
			return false;
		}
		if (coarse->count * 5 > fine->count * 4) {	// it hardly shrank: stop here
			npLayoutLevelFree(coarse);
			free(fine->coarse);
			fine->coarse = nullptr;
			break;
		}
		e->levels++;
	}
	e->current = e->levels - 1;
	NPlayoutLevel* top = &e->level[e->current];
	// the coarsest level at random in a cube that holds it at about one K a node
	e->K = 1.0f;
	float side = cbrtf((float)(top->count > 0 ? top->count : 1)) * e->K;
	for (int i = 0; i < top->count * 3; i++)
		top->pos[i] = (npLayoutRandom(seed, (uint64_t)i) - 0.5f) * side;
	npLayoutStartLevel(e);
	e->settled = count == 0;
	return true;
}

bool npLayoutEngineStep(NPlayoutEngine* e)
{
	if (e->settled) return false;
	NPlayoutLevel* level = &e->level[e->current];
	const int n = level->count;
	if (!npOctreeBuild(&e->tree, level->pos, n)) {
		e->settled = true;	// out of memory: stop where it is
		return false;
	}
	NPforceRun run = {e, level, {0.0f, 0.0f, 0.0f}, 0.62f * cbrtf((float)n) * e->K,
		kNPlayoutHubCut * (float)level->start[n] / (float)(n > 0 ? n : 1)};
	if (e->gravity) {
		double c[3] = {0, 0, 0};
		for (int i = 0; i < n; i++)
			for (int a = 0; a < 3; a++) c[a] += level->pos[3 * i + a];
		for (int a = 0; a < 3; a++) run.centre[a] = (float)(c[a] / (n > 0 ? n : 1));
	}
	npCrewRun(n, kNPlayoutSlice, npLayoutForceSlice, &run);
	float energy = 0.0f;
	for (int s = 0; s * kNPlayoutSlice < n; s++) energy += e->sliceEnergy[s];
	for (int i = 0; i < n; i++) {
		float* f = &e->force[3 * i];
		float length = sqrtf(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
		if (length <= 0.0f) continue;
		float s = e->step / length;
		float* p = &level->pos[3 * i];
		p[0] += f[0] * s; p[1] += f[1] * s; p[2] += f[2] * s;
	}
	if (energy < e->energyBefore) {
		if (++e->progress >= 5) {
			e->progress = 0;
			e->step /= kNPlayoutCool;
		}
	} else {
		e->progress = 0;
		e->step *= kNPlayoutCool;
	}
	e->energyBefore = energy;
	e->energy = energy;
	e->iteration++;
	e->steps++;

	int most = e->current == e->levels - 1 ? kNPlayoutStepsCoarsest
		: e->current == 0 ? kNPlayoutStepsLast : kNPlayoutStepsLevel;
	if (e->step >= kNPlayoutTolerance * e->K && e->iteration < most) return true;
	if (e->current == 0) {
		e->settled = true;
		return false;
	}
	// the next finer level starts where its coarse nodes are, each node jittered a little
	NPlayoutLevel* fine = &e->level[e->current - 1];
	float K = e->K * kNPlayoutShrink;
	for (int i = 0; i < fine->count; i++) {
		const float* c = &level->pos[3 * fine->coarse[i]];
		for (int a = 0; a < 3; a++)
			fine->pos[3 * i + a] = c[a] + (npLayoutRandom(e->seed ^ 0x5bd1e995u,
				(uint64_t)(3 * i + a) + (uint64_t)e->current * 0x100000000ull) - 0.5f) * 0.2f * K;
	}
	if (e->current == 1) {
		// the short-ranged charges of the last level rest at a shorter edge: start it there,
		// from the mean of every edge. Edges inside one coarse node are only the jitter
		// long: where most are such (a graph of small pieces), the scale is held to a few
		// times what the edges between coarse nodes alone would give, or the pieces would
		// start far apart and stay so.
		double all = 0, between = 0;
		int edges = fine->start[fine->count], crossing = 0;
		for (int i = 0; i < fine->count; i++)
			for (int k = fine->start[i]; k < fine->start[i + 1]; k++) {
				double d = npLayoutEdgeLength(fine->pos, i, fine->target[k]);
				all += d;
				if (fine->coarse[i] == fine->coarse[fine->target[k]]) continue;
				between += d;
				crossing++;
			}
		if (edges > 0 && all > 0) {
			double scale = kNPlayoutRestShort * K * edges / all;
			if (crossing > 0 && between > 0)
				scale = fmin(scale, kNPlayoutScaleHeld * kNPlayoutRestShort * K * crossing / between);
			else scale = 1.0;
			for (int i = 0; i < 3 * fine->count; i++) fine->pos[i] *= (float)scale;
		}
	}
	e->current--;
	e->K = K;
	npLayoutStartLevel(e);
	return true;
}

void npLayoutEnginePositions(const NPlayoutEngine* e, float* out, float edgeLength)
{
	const NPlayoutLevel* base = &e->level[0];
	const NPlayoutLevel* level = &e->level[e->current];
	if (base->count == 0) return;
	double c[3] = {0, 0, 0};
	for (int i = 0; i < level->count; i++)
		for (int a = 0; a < 3; a++) c[a] += level->pos[3 * i + a];
	for (int a = 0; a < 3; a++) c[a] /= level->count > 0 ? level->count : 1;
	// the scale from the mean edge of level 0 as it stands, so the picture keeps its size
	// while the levels unfold
	double length = 0;
	int edges = 0;
	for (int i = 0; i < base->count; i++)
		for (int k = base->start[i]; k < base->start[i + 1]; k++) {
			const float* p = &level->pos[3 * e->top[i]];
			const float* q = &level->pos[3 * e->top[base->target[k]]];
			float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
			length += sqrt((double)(dx * dx + dy * dy + dz * dz));
			edges++;
		}
	float scale = edges > 0 && length > 0 ? (float)(edgeLength * edges / length)
		: edgeLength / (e->K > 0.0f ? e->K : 1.0f);
	for (int i = 0; i < base->count; i++) {
		const float* p = &level->pos[3 * e->top[i]];
		for (int a = 0; a < 3; a++) out[3 * i + a] = (float)((p[a] - c[a]) * scale);
	}
}

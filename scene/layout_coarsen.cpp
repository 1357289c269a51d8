// Coarser levels of a graph for the multilevel layout: neighbours are paired off (each
// node with its least connected free neighbour, in a seeded random order), and a node left
// alone with a single neighbour joins that neighbour's pair, so a star shrinks at once
// instead of by one leaf a level.
#include <algorithm>
#include <stdlib.h>
#include <string.h>
#include "scene/layout_engine.h"

float npLayoutRandom(uint64_t seed, uint64_t n)
{
	// splitmix64 of the pair: cheap, and every (seed, n) gives its own number
	uint64_t z = seed + 0x9e3779b97f4a7c15ull * (n + 1);
	z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
	z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
	z ^= z >> 31;
	return (float)(z >> 40) / (float)(1 << 24);
}

void npLayoutLevelFree(NPlayoutLevel* level)
{
	free(level->start);
	free(level->target);
	free(level->pos);
	free(level->coarse);
	memset(level, 0, sizeof(*level));
}

bool npLayoutCoarsen(const NPlayoutLevel* fine, NPlayoutLevel* coarse, uint64_t seed)
{
	memset(coarse, 0, sizeof(*coarse));
	const int n = fine->count;
	int* match = (int*)malloc(sizeof(int) * (size_t)(n > 0 ? n : 1));
	int* visit = (int*)malloc(sizeof(int) * (size_t)(n > 0 ? n : 1));
	int* of = (int*)malloc(sizeof(int) * (size_t)(n > 0 ? n : 1));
	if (!match || !visit || !of) {
		free(match); free(visit); free(of);
		return false;
	}
	for (int i = 0; i < n; i++) {
		match[i] = -1;
		visit[i] = i;
	}
	for (int i = n - 1; i > 0; i--) {	// seeded shuffle of the visiting order
		int j = (int)(npLayoutRandom(seed, (uint64_t)i) * (float)(i + 1));
		if (j > i) j = i;
		std::swap(visit[i], visit[j]);
	}
	int count = 0;
	for (int k = 0; k < n; k++) {
		int u = visit[k];
		if (match[u] >= 0) continue;
		int best = -1, bestDegree = 0;
		for (int e = fine->start[u]; e < fine->start[u + 1]; e++) {
			int v = fine->target[e];
			if (match[v] >= 0 || v == u) continue;
			int degree = fine->start[v + 1] - fine->start[v];
			if (best < 0 || degree < bestDegree) {
				best = v;
				bestDegree = degree;
			}
		}
		int degreeU = fine->start[u + 1] - fine->start[u];
		if (best < 0 && degreeU == 1) {
			// a leaf whose neighbour is taken rides with it
			match[u] = fine->target[fine->start[u]];
			of[u] = -1;
			continue;
		}
		of[u] = count;
		match[u] = best >= 0 ? best : u;
		if (best >= 0) {
			match[best] = u;
			of[best] = count;
		}
		count++;
	}
	// leaves that rode along take their neighbour's coarse node (that one is never a rider:
	// riders only join nodes already matched when they were visited)
	for (int u = 0; u < n; u++)
		if (of[u] < 0) of[u] = of[match[u]];
	free(match);
	free(visit);

	coarse->count = count;
	coarse->start = (int*)calloc((size_t)count + 1, sizeof(int));
	coarse->pos = (float*)calloc((size_t)count * 3 + 3, sizeof(float));
	int edges = fine->start[n];
	coarse->target = (int*)malloc(sizeof(int) * (size_t)(edges > 0 ? edges : 1));
	int* fill = (int*)malloc(sizeof(int) * ((size_t)count + 1));
	if (!coarse->start || !coarse->pos || !coarse->target || !fill) {
		free(fill);
		free(of);
		npLayoutLevelFree(coarse);
		return false;
	}
	// edges between different coarse nodes, then each list sorted and its repeats dropped
	for (int u = 0; u < n; u++)
		for (int e = fine->start[u]; e < fine->start[u + 1]; e++)
			if (of[u] != of[fine->target[e]]) coarse->start[of[u] + 1]++;
	for (int c = 0; c < count; c++) coarse->start[c + 1] += coarse->start[c];
	memcpy(fill, coarse->start, sizeof(int) * ((size_t)count + 1));
	for (int u = 0; u < n; u++)
		for (int e = fine->start[u]; e < fine->start[u + 1]; e++) {
			int cv = of[fine->target[e]];
			if (of[u] != cv) coarse->target[fill[of[u]]++] = cv;
		}
	int write = 0;
	for (int c = 0; c < count; c++) {
		int b = coarse->start[c], e = coarse->start[c + 1];
		std::sort(coarse->target + b, coarse->target + e);
		coarse->start[c] = write;
		for (int k = b; k < e; k++)
			if (k == b || coarse->target[k] != coarse->target[k - 1])
				coarse->target[write++] = coarse->target[k];
	}
	coarse->start[count] = write;
	free(fill);
	NPlayoutLevel* f = (NPlayoutLevel*)fine;
	free(f->coarse);
	f->coarse = of;
	return true;
}

// The octree of the layout's charge sums. Nodes are sorted by their place along a
// space-filling curve (14 bits an axis, the node number in the low 22 bits of the same
// key), so every cell's nodes are one run of the sorted order and the tree is cut top-down
// from that order with a stack instead of one insertion per node.
#include <algorithm>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include "scene/layout_engine.h"

namespace {

constexpr int kNPoctBits = 14;	// levels of the tree and bits of each axis in a key
constexpr int kNPoctIndexBits = 22;	// node numbers of one key: 4,194,304
constexpr int kNPoctLeaf = 8;	// a cell of this few nodes is summed node by node
constexpr int kNPoctStack = 8 * (kNPoctBits + 2);

inline uint64_t npOctSpread(uint64_t v)
{
	// the 14 bits of v two bits apart: bit k moves to bit 3k
	uint64_t x = v & 0x3fff;
	uint64_t out = 0;
	for (int k = 0; k < kNPoctBits; k++) out |= ((x >> k) & 1u) << (3 * k);
	return out;
}

bool npOctGrow(NPoctree* tree, int need)
{
	if (need <= tree->cellRoom) return true;
	int room = tree->cellRoom ? tree->cellRoom : 1024;
	while (room < need) room *= 2;
	NPoctCell* bigger = (NPoctCell*)realloc(tree->cell, sizeof(NPoctCell) * (size_t)room);
	if (!bigger) return false;
	tree->cell = bigger;
	tree->cellRoom = room;
	return true;
}

}	// namespace

void npOctreeFree(NPoctree* tree)
{
	free(tree->cell);
	free(tree->key);
	free(tree->order);
	memset(tree, 0, sizeof(*tree));
}

bool npOctreeBuild(NPoctree* tree, const float* pos, int count)
{
	tree->cellCount = 0;
	if (count <= 0 || count >= (1 << kNPoctIndexBits)) return count == 0;
	if (count > tree->room) {
		free(tree->key);
		free(tree->order);
		tree->key = (uint64_t*)malloc(sizeof(uint64_t) * (size_t)count);
		tree->order = (int*)malloc(sizeof(int) * (size_t)count);
		tree->room = tree->key && tree->order ? count : 0;
		if (!tree->room) return false;
	}
	float lo[3] = {pos[0], pos[1], pos[2]}, hi[3] = {pos[0], pos[1], pos[2]};
	for (int i = 1; i < count; i++)
		for (int a = 0; a < 3; a++) {
			float v = pos[3 * i + a];
			if (v < lo[a]) lo[a] = v;
			if (v > hi[a]) hi[a] = v;
		}
	float half = 0.0f;
	float centre[3];
	for (int a = 0; a < 3; a++) {
		centre[a] = 0.5f * (lo[a] + hi[a]);
		half = fmaxf(half, 0.5f * (hi[a] - lo[a]));
	}
	half = half * 1.001f + 1e-6f;
	float cells = (float)(1 << kNPoctBits);
	float scale = cells / (2.0f * half);
	for (int i = 0; i < count; i++) {
		uint64_t code = 0;
		for (int a = 0; a < 3; a++) {
			float q = (pos[3 * i + a] - (centre[a] - half)) * scale;
			uint64_t c = q <= 0.0f ? 0 : q >= cells - 1.0f ? (uint64_t)cells - 1 : (uint64_t)q;
			code |= npOctSpread(c) << (2 - a);
		}
		tree->key[i] = (code << kNPoctIndexBits) | (uint64_t)i;
	}
	std::sort(tree->key, tree->key + count);
	const uint64_t indexMask = ((uint64_t)1 << kNPoctIndexBits) - 1;
	for (int i = 0; i < count; i++) tree->order[i] = (int)(tree->key[i] & indexMask);

	if (!npOctGrow(tree, 1)) return false;
	tree->cell[0] = {centre[0], centre[1], centre[2], 0.0f, half, -1, 0, 0, count};
	tree->cellCount = 1;
	// cells still to cut and their depth; a cell's centre is its box centre until the sums
	int stack[kNPoctStack * 8];
	int depthOf[kNPoctStack * 8];
	int top = 0;
	stack[top] = 0;
	depthOf[top++] = 0;
	while (top > 0) {
		top--;
		int c = stack[top], depth = depthOf[top];
		NPoctCell cell = tree->cell[c];
		if (cell.end - cell.begin <= kNPoctLeaf || depth >= kNPoctBits) continue;
		int shift = kNPoctIndexBits + 3 * (kNPoctBits - 1 - depth);
		int first = tree->cellCount;
		if (!npOctGrow(tree, first + 8)) return false;
		int n = 0;
		for (int b = cell.begin; b < cell.end;) {
			int octant = (int)((tree->key[b] >> shift) & 7);
			int e = b + 1;
			while (e < cell.end && (int)((tree->key[e] >> shift) & 7) == octant) e++;
			float h = cell.half * 0.5f;
			NPoctCell child = {cell.cx + ((octant & 4) ? h : -h), cell.cy + ((octant & 2) ? h : -h),
				cell.cz + ((octant & 1) ? h : -h), 0.0f, h, -1, 0, b, e};
			tree->cell[first + n++] = child;
			b = e;
		}
		tree->cell[c].child = first;
		tree->cell[c].childCount = n;
		tree->cellCount = first + n;
		for (int k = 0; k < n; k++) {
			stack[top] = first + k;
			depthOf[top++] = depth + 1;
		}
	}
	// sums from the last cell back: every child comes after its parent
	for (int c = tree->cellCount - 1; c >= 0; c--) {
		NPoctCell* cell = &tree->cell[c];
		double x = 0, y = 0, z = 0, m = 0;
		if (cell->child < 0) {
			for (int b = cell->begin; b < cell->end; b++) {
				const float* p = &pos[3 * tree->order[b]];
				x += p[0]; y += p[1]; z += p[2];
			}
			m = cell->end - cell->begin;
		} else {
			for (int k = 0; k < cell->childCount; k++) {
				const NPoctCell* ch = &tree->cell[cell->child + k];
				x += (double)ch->cx * ch->mass; y += (double)ch->cy * ch->mass;
				z += (double)ch->cz * ch->mass; m += ch->mass;
			}
		}
		cell->mass = (float)m;
		if (m > 0) {
			cell->cx = (float)(x / m); cell->cy = (float)(y / m); cell->cz = (float)(z / m);
		}
	}
	return true;
}

void npOctreeRepulse(const NPoctree* tree, const float* pos, int i, float theta,
	float shortStrength, float longStrength, float* f)
{
	if (tree->cellCount == 0) return;
	const float px = pos[3 * i], py = pos[3 * i + 1], pz = pos[3 * i + 2];
	const float theta2 = theta * theta;
	float fx = 0, fy = 0, fz = 0;
	int stack[kNPoctStack];
	int top = 0;
	stack[top++] = 0;
	while (top > 0) {
		const NPoctCell* cell = &tree->cell[stack[--top]];
		float dx = px - cell->cx, dy = py - cell->cy, dz = pz - cell->cz;
		float r2 = dx * dx + dy * dy + dz * dz;
		float edge = 2.0f * cell->half;
		if (cell->child >= 0 && edge * edge < theta2 * r2) {
			float s = cell->mass * (longStrength + shortStrength / r2) / r2;
			fx += dx * s; fy += dy * s; fz += dz * s;
			continue;
		}
		if (cell->child < 0) {
			for (int b = cell->begin; b < cell->end; b++) {
				int j = tree->order[b];
				if (j == i) continue;
				const float* q = &pos[3 * j];
				float ex = px - q[0], ey = py - q[1], ez = pz - q[2];
				float d2 = ex * ex + ey * ey + ez * ez;
				if (d2 < 1e-12f) continue;
				float s = (longStrength + shortStrength / d2) / d2;
				fx += ex * s; fy += ey * s; fz += ez * s;
			}
			continue;
		}
		for (int k = 0; k < cell->childCount && top < kNPoctStack; k++)
			stack[top++] = cell->child + k;
	}
	f[0] += fx;
	f[1] += fy;
	f[2] += fz;
}

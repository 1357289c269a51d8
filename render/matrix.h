// 4 x 4 matrices kept on the CPU beside OpenGL's, column-major as OpenGL stores them.
// Drawing composes each node's model-view here and hands it to OpenGL with one load, so the
// node's window and world positions come without reading OpenGL state back per node.
#pragma once

#include <math.h>

struct NPmat4 {
	float m[16];	// m[column * 4 + row]
};

constexpr float kNPdegToRad = 0.017453292519943295f;

inline void npMatTranslate(NPmat4* a, float x, float y, float z)
{
	float* m = a->m;
	for (int r = 0; r < 4; r++) m[12 + r] += m[r] * x + m[4 + r] * y + m[8 + r] * z;
}

inline void npMatScale(NPmat4* a, float x, float y, float z)
{
	float* m = a->m;
	for (int r = 0; r < 4; r++) {
		m[r] *= x;
		m[4 + r] *= y;
		m[8 + r] *= z;
	}
}

inline void npMatScale1(NPmat4* a, float k)
{
	npMatScale(a, k, k, k);
}

// Rotation by `deg` degrees about one positive axis; a zero angle leaves the matrix exactly
// as it was, which keeps the common unrotated node cheap.
inline void npMatRotateZ(NPmat4* a, float deg)
{
	if (deg == 0.0f) return;
	float s = sinf(deg * kNPdegToRad), c = cosf(deg * kNPdegToRad);
	float* m = a->m;
	for (int r = 0; r < 4; r++) {
		float c0 = m[r], c1 = m[4 + r];
		m[r] = c0 * c + c1 * s;
		m[4 + r] = c1 * c - c0 * s;
	}
}

inline void npMatRotateX(NPmat4* a, float deg)
{
	if (deg == 0.0f) return;
	float s = sinf(deg * kNPdegToRad), c = cosf(deg * kNPdegToRad);
	float* m = a->m;
	for (int r = 0; r < 4; r++) {
		float c1 = m[4 + r], c2 = m[8 + r];
		m[4 + r] = c1 * c + c2 * s;
		m[8 + r] = c2 * c - c1 * s;
	}
}

inline void npMatRotateY(NPmat4* a, float deg)
{
	if (deg == 0.0f) return;
	float s = sinf(deg * kNPdegToRad), c = cosf(deg * kNPdegToRad);
	float* m = a->m;
	for (int r = 0; r < 4; r++) {
		float c0 = m[r], c2 = m[8 + r];
		m[r] = c0 * c - c2 * s;
		m[8 + r] = c0 * s + c2 * c;
	}
}

// M × (x, y, z, 1), the homogeneous result in out[4].
inline void npMatApply(const NPmat4& a, float x, float y, float z, float out[4])
{
	const float* m = a.m;
	for (int r = 0; r < 4; r++) out[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
}

// General inverse; false (and `out` the identity) when the matrix is singular.
bool npMatInvert(const float in[16], float out[16]);

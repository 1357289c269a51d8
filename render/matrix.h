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

// Rotation by `deg` degrees in the plane of columns `i` and `j`, turning i towards j; a
// zero angle leaves the matrix exactly as it was, which keeps the common unrotated node cheap.
inline void npMatRotatePlane(NPmat4* a, int i, int j, float deg)
{
	if (deg == 0.0f) return;
	float s = sinf(deg * kNPdegToRad), c = cosf(deg * kNPdegToRad);
	float* m = a->m;
	for (int r = 0; r < 4; r++) {
		float ci = m[4 * i + r], cj = m[4 * j + r];
		m[4 * i + r] = ci * c + cj * s;
		m[4 * j + r] = cj * c - ci * s;
	}
}

// Rotation about one positive axis.
inline void npMatRotateX(NPmat4* a, float deg) { npMatRotatePlane(a, 1, 2, deg); }
inline void npMatRotateY(NPmat4* a, float deg) { npMatRotatePlane(a, 2, 0, deg); }
inline void npMatRotateZ(NPmat4* a, float deg) { npMatRotatePlane(a, 0, 1, deg); }

// M × (x, y, z, 1), the homogeneous result in out[4].
inline void npMatApply(const NPmat4& a, float x, float y, float z, float out[4])
{
	const float* m = a.m;
	for (int r = 0; r < 4; r++) out[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
}

// General inverse; false (and `out` the identity) when the matrix is singular.
bool npMatInvert(const float in[16], float out[16]);

// The medium and coarse lists of the shapes that are tessellated (spheres, cones, tori, pins,
// cylinders), compiled once per GL context beside the full lists, and the calls that draw a
// shape at a level. Cubes and the platonic solids have nothing coarser: every level calls
// their full list.
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <math.h>
#include "core/data.h"
#include "render/draw.h"
#include "render/draw_lod.h"

bool npLodHasLists(int code)
{
	switch (code) {
	case kNPgeoSphereWire: case kNPgeoSphere: case kNPgeoConeWire: case kNPgeoCone:
	case kNPgeoTorusWire: case kNPgeoTorus: case kNPgeoPin: case kNPgeoPinWire:
	case kNPgeoCylinderWire: case kNPgeoCylinder:
		return true;
	default:
		return false;
	}
}

// --- the meshes -------------------------------------------------------------------------
// Each solid shape is one list of independent triangles and each wire shape one of lines:
// a software rasteriser pays for every primitive a list holds, and GLUT's shapes hold one per
// ring or stack. Triangles turn counter-clockwise seen from outside.

static float npLodAngle(int i, int n)
{
	return 6.2831853f * (float)i / (float)n;
}

// The torus around the z axis: ring radius `ring`, tube radius `tube`; vertex (i, j) lies
// at ring step i and tube step j.
static void npLodTorusVertex(float tube, float ring, int i, int rings, int j, int sides)
{
	float u = npLodAngle(i, rings), v = npLodAngle(j, sides);
	float cu = cosf(u), su = sinf(u), cv = cosf(v), sv = sinf(v);
	glNormal3f(cu * cv, su * cv, sv);
	glVertex3f(cu * (ring + tube * cv), su * (ring + tube * cv), tube * sv);
}

static void npLodTorusMesh(float tube, float ring, int sides, int rings, bool solid)
{
	glBegin(solid ? GL_TRIANGLES : GL_LINES);
	for (int i = 0; i < rings; i++) {
		for (int j = 0; j < sides; j++) {
			if (solid) {
				npLodTorusVertex(tube, ring, i, rings, j, sides);
				npLodTorusVertex(tube, ring, i + 1, rings, j, sides);
				npLodTorusVertex(tube, ring, i + 1, rings, j + 1, sides);
				npLodTorusVertex(tube, ring, i, rings, j, sides);
				npLodTorusVertex(tube, ring, i + 1, rings, j + 1, sides);
				npLodTorusVertex(tube, ring, i, rings, j + 1, sides);
			} else {
				npLodTorusVertex(tube, ring, i, rings, j, sides);
				npLodTorusVertex(tube, ring, i + 1, rings, j, sides);
				npLodTorusVertex(tube, ring, i, rings, j, sides);
				npLodTorusVertex(tube, ring, i, rings, j + 1, sides);
			}
		}
	}
	glEnd();
}

// A sphere of radius r about the origin; vertex (i, j) at slice i and stack j from the bottom.
static void npLodSphereVertex(float r, int i, int slices, int j, int stacks)
{
	float t = 3.14159265f * (float)j / (float)stacks;
	float u = npLodAngle(i, slices);
	float n[3] = {sinf(t) * cosf(u), sinf(t) * sinf(u), -cosf(t)};
	glNormal3fv(n);
	glVertex3f(r * n[0], r * n[1], r * n[2]);
}

static void npLodSphereMesh(float r, int slices, int stacks, bool solid)
{
	glBegin(solid ? GL_TRIANGLES : GL_LINES);
	for (int j = 0; j < stacks; j++) {
		for (int i = 0; i < slices; i++) {
			if (!solid) {
				npLodSphereVertex(r, i, slices, j, stacks);	// along the meridian
				npLodSphereVertex(r, i, slices, j + 1, stacks);
				if (j == 0) continue;	// no circle at the pole
				npLodSphereVertex(r, i, slices, j, stacks);
				npLodSphereVertex(r, i + 1, slices, j, stacks);
				continue;
			}
			// the triangle that would shrink to the pole is left out
			if (j > 0) {
				npLodSphereVertex(r, i, slices, j, stacks);
				npLodSphereVertex(r, i + 1, slices, j, stacks);
				npLodSphereVertex(r, i + 1, slices, j + 1, stacks);
			}
			if (j < stacks - 1) {
				npLodSphereVertex(r, i, slices, j, stacks);
				npLodSphereVertex(r, i + 1, slices, j + 1, stacks);
				npLodSphereVertex(r, i, slices, j + 1, stacks);
			}
		}
	}
	glEnd();
}

// A cone standing on its base of radius r at z = 0 with its apex at z = h, closed below.
static void npLodConeMesh(float r, float h, int slices, bool solid)
{
	float slant = sqrtf(r * r + h * h);
	float nr = h / slant, nz = r / slant;	// the side's normal, outward and up
	glBegin(solid ? GL_TRIANGLES : GL_LINES);
	for (int i = 0; i < slices; i++) {
		float a0 = npLodAngle(i, slices), a1 = npLodAngle(i + 1, slices);
		float am = 0.5f * (a0 + a1);
		if (solid) {
			glNormal3f(nr * cosf(a0), nr * sinf(a0), nz);
			glVertex3f(r * cosf(a0), r * sinf(a0), 0.0f);
			glNormal3f(nr * cosf(a1), nr * sinf(a1), nz);
			glVertex3f(r * cosf(a1), r * sinf(a1), 0.0f);
			glNormal3f(nr * cosf(am), nr * sinf(am), nz);
			glVertex3f(0.0f, 0.0f, h);
			glNormal3f(0.0f, 0.0f, -1.0f);	// the base, facing down
			glVertex3f(0.0f, 0.0f, 0.0f);
			glVertex3f(r * cosf(a1), r * sinf(a1), 0.0f);
			glVertex3f(r * cosf(a0), r * sinf(a0), 0.0f);
		} else {
			glNormal3f(nr * cosf(a0), nr * sinf(a0), nz);
			glVertex3f(r * cosf(a0), r * sinf(a0), 0.0f);
			glVertex3f(0.0f, 0.0f, h);
			glVertex3f(r * cosf(a0), r * sinf(a0), 0.0f);
			glNormal3f(nr * cosf(a1), nr * sinf(a1), nz);
			glVertex3f(r * cosf(a1), r * sinf(a1), 0.0f);
		}
	}
	glEnd();
}

// As the full pin: turned to point down from its head at z = 5 to the origin.
static void npLodPinMesh(int level, bool solid)
{
	glTranslatef(0.0f, 0.0f, 5.0f);
	glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
	npLodConeMesh(0.5f, 5.0f, kNPlodPinSlices[level], solid);
	npLodSphereMesh(0.5f, kNPlodPinSlices[level], kNPlodPinStacks[level], solid);
}

static void npLodCompile(int code, int level, GLUquadric* q)
{
	bool solid = (code & 1) != 0 || code == kNPgeoPin;
	int slices = kNPlodConeSlices[level];
	switch (code) {
	case kNPgeoSphereWire:
	case kNPgeoSphere:
		// GLU's sphere, for the texture coordinates it carries, as at full detail
		if (!q) return;
		gluQuadricDrawStyle(q, solid ? GLU_FILL : GLU_LINE);
		gluQuadricNormals(q, solid ? GLU_SMOOTH : GLU_FLAT);
		glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
		gluSphere(q, 1.0, kNPlodSphereSlices[level], kNPlodSphereStacks[level]);
		return;
	case kNPgeoConeWire:
	case kNPgeoCone:
		npLodConeMesh(1.0f, 2.0f, slices, solid);
		return;
	case kNPgeoTorusWire:
	case kNPgeoTorus:
		npLodTorusMesh(0.15f, 1.5f, kNPlodTorusSides[level], kNPlodTorusRings[level], solid);
		return;
	case kNPgeoPin:
	case kNPgeoPinWire:
		npLodPinMesh(level, solid);
		return;
	case kNPgeoCylinderWire:
	case kNPgeoCylinder:
		if (!q) return;
		gluQuadricDrawStyle(q, solid ? GLU_FILL : GLU_LINE);
		gluQuadricNormals(q, solid ? GLU_SMOOTH : GLU_FLAT);
		glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
		gluCylinder(q, 1.0, 1.0, 2.0, slices, 1);
		if (!solid) return;
		gluQuadricOrientation(q, GLU_INSIDE);	// the bottom faces -z
		gluDisk(q, 0.0, 1.0, slices, 1);
		gluQuadricOrientation(q, GLU_OUTSIDE);
		glTranslatef(0.0f, 0.0f, 2.0f);
		gluDisk(q, 0.0, 1.0, slices, 1);
		return;
	default:
		return;
	}
}

// Lists of level L (medium 1, coarse 2) start at lodListBase + (L - 1) x kNPgeoCount.
static GLuint npLodListOf(uint32_t base, int code, int level)
{
	return base + (GLuint)((level - kNPlodMedium) * kNPgeoCount + code);
}

uint32_t npBuildLodLists(NPdata* data)
{
	data = npData(data);
	NPgl* gl = &data->io.gl;
	gl->lodListBase = 0;
	GLuint base = glGenLists(2 * kNPgeoCount);
	if (!base) return 0;	// the full lists serve every level
	GLUquadric* q = gluNewQuadric();
	if (q) gluQuadricTexture(q, GL_TRUE);
	for (int level = kNPlodMedium; level <= kNPlodCoarse; level++) {
		for (int code = 0; code < kNPgeoCount; code++) {
			if (!npLodHasLists(code)) continue;
			glNewList(npLodListOf(base, code, level), GL_COMPILE);
			glPushMatrix();
			npLodCompile(code, level, q);
			glPopMatrix();
			glEndList();
		}
	}
	if (q) gluDeleteQuadric(q);
	gl->lodListBase = base;
	return base;
}

void npLodCallList(const NPdrawPass* pass, int code, int level)
{
	// codes 20 .. 49 are reserved, empty lists, and codes outside 0 .. 49 have no list: nothing
	if (code < 0 || code >= kNPgeoCount || !pass->listBase) return;
	if (level == kNPlodFull || !pass->lodListBase || !npLodHasLists(code))
		glCallList(pass->listBase + (GLuint)code);
	else
		glCallList(npLodListOf(pass->lodListBase, code, level));
}

void npLodTorus(const NPdrawPass* pass, float ratio, bool solid, int level)
{
	if (ratio == 0.0f) ratio = 0.1f;
	if (ratio == 0.1f) {
		npLodCallList(pass, solid ? kNPgeoTorus : kNPgeoTorusWire, level);
		return;
	}
	if (level == kNPlodFull) {
		if (solid) glutSolidTorus(1.5 * ratio, 1.5, 7, 16);
		else glutWireTorus(1.5 * ratio, 1.5, 7, 16);
		return;
	}
	npLodTorusMesh(1.5f * ratio, 1.5f, kNPlodTorusSides[level], kNPlodTorusRings[level], solid);
}

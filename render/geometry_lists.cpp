// The shapes, compiled once per GL context into display lists listBase + 0 .. 19.
// Cones, cylinders and pins are built from z = 0 upward; drawing centres them where needed.
#include <GL/freeglut.h>
#include <GL/glu.h>
#include "core/data.h"
#include "render/draw.h"

// Records the shapes as display lists, each found by adding its code to the base.
// npBuildGeometryLists reserves the range, then runs npCompileShape for each code, sharing one GLU
// quadric among spheres and cylinders; the other shapes come from GLUT or from immediate-mode
// quads. A GL context must be current.
static void npCubeQuads()
{
	// Half the wire cube's edge, 1.4142 / 2, so that solid and wire cube coincide: a corner at 1
	// lands on 0.707107.
	const float e = 0.707107f;
	// per face: normal, then four corners counter-clockwise seen from outside
	static const float kFaces[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
	static const float kCorners[6][4][3] = {
		{{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
		{{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
		{{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},
		{{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
		{{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},
		{{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
	};
	static const float kTex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
	glBegin(GL_QUADS);
	for (int f = 0; f < 6; f++) {
		glNormal3fv(kFaces[f]);
		for (int c = 0; c < 4; c++) {
			glTexCoord2fv(kTex[c]);
			glVertex3f(kCorners[f][c][0] * e, kCorners[f][c][1] * e, kCorners[f][c][2] * e);
		}
	}
	glEnd();
}

static void npPinShape(bool solid)
{
	// The shift and half turn map z to 5 - z: the apex goes from 5 to 0, the cone's base and the
	// head's centre from 0 to 5.
	glTranslatef(0.0f, 0.0f, 5.0f);
	glRotatef(180.0f, 0.0f, 1.0f, 0.0f);	// the cone points down to the origin
	if (solid) {
		glutSolidCone(0.5, 5.0, 10, 1);
		glutSolidSphere(0.5, 10, 10);
	} else {
		glutWireCone(0.5, 5.0, 10, 1);
		glutWireSphere(0.5, 10, 10);
	}
}

// q may be null only for shapes not built by GLU. Its draw style and normals persist between
// calls, so each case that uses it sets both.
static void npCompileShape(int code, GLUquadric* q)
{
	switch (code) {
	case kNPgeoCubeWire: glutWireCube(1.4142); break;
	case kNPgeoCube: npCubeQuads(); break;
	case kNPgeoSphereWire:
	case kNPgeoSphere:
		gluQuadricDrawStyle(q, code == kNPgeoSphere ? GLU_FILL : GLU_LINE);
		gluQuadricNormals(q, code == kNPgeoSphere ? GLU_SMOOTH : GLU_FLAT);
		glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
		gluSphere(q, 1.0, 24, 12);
		break;
	case kNPgeoConeWire: glutWireCone(1.0, 2.0, 24, 1); break;
	case kNPgeoCone: glutSolidCone(1.0, 2.0, 24, 1); break;
	case kNPgeoTorusWire: glutWireTorus(0.15, 1.5, 7, 16); break;
	case kNPgeoTorus: glutSolidTorus(0.15, 1.5, 7, 16); break;
	case kNPgeoDodecahedronWire: glScalef(0.6f, 0.6f, 0.6f); glutWireDodecahedron(); break;
	case kNPgeoDodecahedron: glScalef(0.6f, 0.6f, 0.6f); glutSolidDodecahedron(); break;
	case kNPgeoOctahedronWire: glutWireOctahedron(); break;
	case kNPgeoOctahedron: glutSolidOctahedron(); break;
	case kNPgeoTetrahedronWire: glutWireTetrahedron(); break;
	case kNPgeoTetrahedron: glutSolidTetrahedron(); break;
	case kNPgeoIcosahedronWire: glutWireIcosahedron(); break;
	case kNPgeoIcosahedron: glutSolidIcosahedron(); break;
	case kNPgeoPin: npPinShape(true); break;
	case kNPgeoPinWire: npPinShape(false); break;
	case kNPgeoCylinderWire:
		gluQuadricDrawStyle(q, GLU_LINE);
		gluQuadricNormals(q, GLU_FLAT);
		glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
		gluCylinder(q, 1.0, 1.0, 2.0, 24, 1);
		break;
	case kNPgeoCylinder:
		gluQuadricDrawStyle(q, GLU_FILL);
		gluQuadricNormals(q, GLU_SMOOTH);
		glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
		gluCylinder(q, 1.0, 1.0, 2.0, 24, 1);
		gluQuadricOrientation(q, GLU_INSIDE);	// the bottom faces -z
		gluDisk(q, 0.0, 1.0, 24, 1);
		// Restored for the top cap, which faces +z, and for shapes compiled later with the same
		// quadric.
		gluQuadricOrientation(q, GLU_OUTSIDE);
		glTranslatef(0.0f, 0.0f, 2.0f);
		gluDisk(q, 0.0, 1.0, 24, 1);
		break;
	default: break;
	}
}

uint32_t npBuildGeometryLists(NPdata* data)
{
	data = npData(data);
	GLuint base = glGenLists(kNPgeoListCount);
	if (!base) {
		npPostMsg(data, "err 4488 - glGenLists() failed", 1);
		data->io.gl.listBase = 0;
		return 0;
	}
	GLUquadric* q = gluNewQuadric();
	if (q) gluQuadricTexture(q, GL_TRUE);
	for (int code = 0; code < kNPgeoCount; code++) {
		glNewList(base + (GLuint)code, GL_COMPILE);
		// Recorded into the list, so a shape's own moves, such as the cylinder's shift by 2, do
		// not carry over to what is drawn next.
		glPushMatrix();
		bool quadric = code == kNPgeoSphereWire || code == kNPgeoSphere
			|| code == kNPgeoCylinderWire || code == kNPgeoCylinder;
		// Without a quadric the spheres and cylinders become empty lists, while the other shapes
		// are still compiled.
		if (q || !quadric) npCompileShape(code, q);
		glPopMatrix();
		glEndList();
	}
	if (q) gluDeleteQuadric(q);
	data->io.gl.listBase = base;
	return base;
}

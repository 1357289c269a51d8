// Small spheres, tori and pins as sprites. The placing walk turns such a shape into one point
// of the pass's batch: its centre, colour, axis, radius and width in pixels. The batch is one
// draw of points through the shader below; each pixel of a point's square finds the eye ray
// through it by taking its window position back through the projection, meets the shape
// along that ray (a sphere exactly; a torus as the tube about the ring point nearest the
// ray; a pin as its head and the cone below it), writes the depth of that point and lights
// it as the fixed-function lights light a vertex: the scene's ambient and each light's
// ambient and diffuse share of the colour, from the lights' eye-space positions.
#define GL_GLEXT_PROTOTYPES 1
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include "core/data.h"
#include "render/draw.h"
#include "render/draw_lod.h"
#include "render/draw_sprite.h"
#include "render/gl_shader.h"
#include "render/matrix.h"

// The vertex stage finds, once a sprite, the eye ray through its centre, where the centre
// falls in the window and how far one pixel reaches at its depth, in shape radii. Across a
// sprite the rays part by a fraction of a degree: each pixel's ray is the centre's moved over
// by the pixel's offset. Under a perspective the eye sits at the origin and the centre's ray
// is the centre's own direction; under a parallel projection every ray is `parallelRay`.
static const char* kNPspriteVertexShader =
	"#version 120\n"
	"uniform vec4 viewport;\n"
	"uniform vec3 parallelRay;\n"
	"uniform float perspective;\n"
	"varying vec3 centre;\n"
	"varying vec3 axis;\n"
	"varying vec4 shape;\n"
	"varying vec3 ray;\n"
	"varying vec2 window;\n"
	"varying vec2 pixel;\n"
	"void main() {\n"
	"  centre = gl_Vertex.xyz;\n"
	"  axis = gl_Normal;\n"
	"  shape = gl_MultiTexCoord0;\n"
	"  gl_FrontColor = gl_Color;\n"
	"  vec4 clip = gl_ProjectionMatrix * gl_Vertex;\n"
	"  gl_Position = clip;\n"
	"  gl_PointSize = shape.y;\n"
	"  vec2 ndc = clip.xy / clip.w;\n"
	"  window = viewport.xy + (ndc * 0.5 + 0.5) * viewport.zw;\n"
	"  ray = normalize(mix(parallelRay, centre, perspective));\n"
	"  float R = max(shape.x, 1e-30);\n"
	"  pixel = 2.0 * clip.w / (vec2(gl_ProjectionMatrix[0][0], gl_ProjectionMatrix[1][1])\n"
	"    * viewport.zw * R);\n"
	"}\n";

// Each kind of sprite has its own fragment program, made from the one source below with KIND
// set: a software rasteriser runs every branch of a shader whatever the pixel needs, so one
// program for all kinds made every sphere pay for the torus's and the pin's search. Units are
// the shape's radius, measured from its centre. A pin's tip lies one radius below the centre
// along its axis and its head, of radius 0.5 / 2.75, 2.25 / 2.75 above.
static const char* kNPspriteFragmentShader =
	"varying vec3 centre;\n"
	"varying vec3 axis;\n"
	"varying vec4 shape;\n"
	"varying vec3 ray;\n"
	"varying vec2 window;\n"
	"varying vec2 pixel;\n"
	"vec3 lit(vec3 p, vec3 n) {\n"
	"  vec3 c = gl_Color.rgb;\n"
	"  vec3 sum = gl_LightModel.ambient.rgb * c;\n"
	"  for (int i = 0; i < 2; i++) {\n"
	"    vec4 lp = gl_LightSource[i].position;\n"
	"    vec3 l = normalize(lp.xyz - p * lp.w);\n"
	"    sum += gl_LightSource[i].ambient.rgb * c;\n"
	"    sum += gl_LightSource[i].diffuse.rgb * c * max(dot(n, l), 0.0);\n"
	"  }\n"
	"  return clamp(sum, 0.0, 1.0);\n"
	"}\n"
	"void main() {\n"
	"  vec3 n = vec3(0.0, 0.0, 1.0);\n"
	"  vec3 r = ray;\n"
	"  vec3 o = vec3((gl_FragCoord.xy - window) * pixel, 0.0);\n"
	"  vec3 q = o - dot(o, r) * r;\n"
	"  float qq = dot(q, q);\n"
	"  if (qq >= 1.0) discard;\n"
	"  vec3 s;\n"
	"#if KIND == 1\n"
	"  s = q - sqrt(1.0 - qq) * r;\n"
	"  n = s;\n"
	"#elif KIND == 2\n"
	"  float ring = 1.0 / (1.0 + shape.w), tube = shape.w / (1.0 + shape.w);\n"
	"  vec3 x = q - sqrt(1.0 - qq) * r;\n"
	"  vec3 g = vec3(0.0);\n"
	"  for (int i = 0; i < 3; i++) {\n"
	"    vec3 flat = x - dot(x, axis) * axis;\n"
	"    float len = length(flat);\n"
	"    g = len > 1e-6 ? flat * (ring / len) : g;\n"
	"    x = q + dot(g - q, r) * r;\n"
	"  }\n"
	"  vec3 e = x - g;\n"
	"  float ee = dot(e, e);\n"
	"  if (ee >= tube * tube) discard;\n"
	"  s = x - sqrt(tube * tube - ee) * r;\n"
	"  n = s - g;\n"
	"#else\n"
	"  const float headR = 0.5 / 2.75;\n"
	"  vec3 tip = -axis, head = axis * (2.25 / 2.75);\n"
	"  float best = 1e9;\n"
	"  vec3 hq = (q - head) - dot(q - head, r) * r;\n"
	"  float hh = dot(hq, hq);\n"
	"  if (hh < headR * headR) {\n"
	"    s = head + hq - sqrt(headR * headR - hh) * r;\n"
	"    n = s - head;\n"
	"    best = dot(s, r);\n"
	"  }\n"
	"  vec3 d2 = head - tip, w0 = q - tip;\n"
	"  float b = dot(r, d2), c = dot(d2, d2), d = dot(r, w0), e = dot(d2, w0);\n"
	"  float den = c - b * b;\n"
	"  float u = clamp(den > 1e-6 ? (e - b * d) / den : 1.0, 0.0, 1.0);\n"
	"  vec3 A = tip + u * d2;\n"
	"  vec3 x = q + dot(A - q, r) * r;\n"
	"  vec3 off = x - A;\n"
	"  float rad = headR * u, dd = dot(off, off);\n"
	"  if (dd < rad * rad) {\n"
	"    vec3 sc = x - sqrt(rad * rad - dd) * r;\n"
	"    if (dot(sc, r) < best) {\n"
	"      vec3 dir = d2 / sqrt(c);\n"
	"      vec3 radial = sc - A;\n"
	"      radial -= dot(radial, dir) * dir;\n"
	"      n = normalize(radial) - (headR / sqrt(c)) * dir;\n"
	"      s = sc;\n"
	"      best = dot(sc, r);\n"
	"    }\n"
	"  }\n"
	"  if (best > 1e8) discard;\n"
	"#endif\n"
	"  vec3 p = centre + shape.x * s;\n"
	"  vec4 clip = gl_ProjectionMatrix * vec4(p, 1.0);\n"
	"  float z = clip.z / clip.w;\n"
	"  gl_FragDepth = 0.5 * (gl_DepthRange.diff * z + gl_DepthRange.near + gl_DepthRange.far);\n"
	"  gl_FragColor = vec4(lit(p, normalize(n)), gl_Color.a);\n"
	"}\n";

static_assert(sizeof(NPgl::spriteKindProgram) / sizeof(uint32_t) == kNPspriteKindCount,
	"a program for each kind of sprite");

bool npBuildSpriteProgram(NPdata* data)
{
	data = npData(data);
	NPgl* gl = &data->io.gl;
	gl->spriteProgram = 0;
	for (int k = 0; k < kNPspriteKindCount; k++) gl->spriteKindProgram[k] = 0;
	if (!npGLversionAtLeast(2, 1)) return false;	// GLSL 1.20 came with OpenGL 2.1
	static const char* kPrefix[kNPspriteKindCount] = {nullptr, "#version 120\n#define KIND 1\n",
		"#version 120\n#define KIND 2\n", "#version 120\n#define KIND 3\n"};
	GLuint vertex = npGLshader(GL_VERTEX_SHADER, "", kNPspriteVertexShader);
	bool made = vertex != 0;
	for (int k = kNPspriteSphere; k < kNPspriteKindCount && made; k++) {
		GLuint fragment = npGLshader(GL_FRAGMENT_SHADER, kPrefix[k], kNPspriteFragmentShader);
		gl->spriteKindProgram[k] = npGLprogram(vertex, fragment, nullptr, 0);
		made = gl->spriteKindProgram[k] != 0;
		if (fragment) glDeleteShader(fragment);
	}
	if (vertex) glDeleteShader(vertex);
	if (!made) {
		for (int k = 0; k < kNPspriteKindCount; k++) {
			if (gl->spriteKindProgram[k]) glDeleteProgram(gl->spriteKindProgram[k]);
			gl->spriteKindProgram[k] = 0;
		}
	}
	while (glGetError() != GL_NO_ERROR) {}
	if (!made) {
		npPostMsg(data, "warn 4907 - sprite shader not made, small shapes drawn from their lists",
			kNPmsgWarn);
		return false;
	}
	gl->spriteProgram = gl->spriteKindProgram[kNPspriteSphere];
	return true;
}

static int npSpriteKind(int code)
{
	switch (code) {
	case kNPgeoSphere: return kNPspriteSphere;
	case kNPgeoTorus: return kNPspriteTorus;
	case kNPgeoPin: return kNPspritePin;
	default: return -1;
	}
}

bool npSpriteOf(const NPdrawPass* pass, int code, int topo, float ratio, const NPmat4& m,
	bool textured, NPlodPoint* point)
{
	if (!pass->sprites || textured) return false;
	int kind = npSpriteKind(code);
	if (kind < 0) return false;
	NPlodShape shape;
	if (!npLodShapeOf(code, ratio, npGeometryCentred(code, topo), 1.0f, &shape)) return false;
	const float* a = m.m;
	float n2[3];
	for (int c = 0; c < 3; c++)
		n2[c] = a[4 * c] * a[4 * c] + a[4 * c + 1] * a[4 * c + 1] + a[4 * c + 2] * a[4 * c + 2];
	float lo = fminf(n2[0], fminf(n2[1], n2[2])), hi = fmaxf(n2[0], fmaxf(n2[1], n2[2]));
	// a shape scaled unevenly is no longer round: it keeps its list
	if (!(lo > 0.0f) || hi > lo * 1.0001f) return false;
	float scale = sqrtf(hi);
	float radius = shape.radius * scale;
	float eye[3];
	for (int r = 0; r < 3; r++) eye[r] = a[8 + r] * shape.centreZ + a[12 + r];
	const float* p = pass->projection.m;
	float w = p[3] * eye[0] + p[7] * eye[1] + p[11] * eye[2] + p[15];
	float nearest = w - radius * pass->wSlope;
	if (!(nearest > 0.0f)) return false;
	float pixels = 2.0f * radius * pass->pixelScale / nearest;
	if (!(pixels <= (kind == kNPspritePin ? kNPspritePinPixels : kNPspritePixels))) return false;
	point->x = eye[0];
	point->y = eye[1];
	point->z = eye[2];
	float axisLength = sqrtf(n2[2]);
	for (int r = 0; r < 3; r++) point->axis[r] = a[8 + r] / axisLength;
	point->sprite[0] = radius;
	// the square holds the shape's outline, seen from the centre's distance, with half a pixel
	// to spare for the perspective that moves the outline's middle off the centre's window point
	point->sprite[1] = 2.0f * radius * pass->pixelScale / w + 0.5f;
	point->sprite[2] = (float)kind;
	point->sprite[3] = code == kNPgeoTorus ? (ratio == 0.0f ? 0.1f : fabsf(ratio)) : 0.0f;
	return true;
}

// Moves the points of `kind` to the front of the range; returns how many there are.
static int npSpritesOfKindFirst(NPlodPoint* points, int count, int kind)
{
	int front = 0;
	for (int i = 0; i < count; i++) {
		if (points[i].sprite[2] != (float)kind) continue;
		if (i != front) {
			NPlodPoint t = points[front];
			points[front] = points[i];
			points[i] = t;
		}
		front++;
	}
	return front;
}

int npSpritesAfterDots(NPlodPoint* points, int count)
{
	return npSpritesOfKindFirst(points, count, kNPspriteDot);
}

void npSpritesDraw(NPdrawPass* pass, NPlodPoint* points, int count)
{
	if (count <= 0) return;
	const NPgl* gl = &pass->data->io.gl;
	const float* p = pass->projection.m;
	// a perspective puts a w that grows with depth into the fourth row
	float perspective = p[3] != 0.0f || p[7] != 0.0f || p[11] != 0.0f ? 1.0f : 0.0f;
	float parallel[3] = {0.0f, 0.0f, -1.0f};
	float unproject[16];
	if (perspective == 0.0f) {
		// the view direction: the line from the near plane's point to the far plane's
		if (!npMatInvert(p, unproject)) return;
		float a[4], b[4];
		for (int r = 0; r < 4; r++) {
			a[r] = unproject[8 + r] * -1.0f + unproject[12 + r];
			b[r] = unproject[8 + r] + unproject[12 + r];
		}
		if (a[3] == 0.0f || b[3] == 0.0f) return;
		for (int r = 0; r < 3; r++) parallel[r] = b[r] / b[3] - a[r] / a[3];
	} else if (!npMatInvert(p, unproject)) {
		return;	// no view to take pixels back through
	}
	glLoadIdentity();
	glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
	glEnableClientState(GL_VERTEX_ARRAY);
	glEnableClientState(GL_COLOR_ARRAY);
	glEnableClientState(GL_NORMAL_ARRAY);
	glEnableClientState(GL_TEXTURE_COORD_ARRAY);
	glVertexPointer(3, GL_FLOAT, sizeof(NPlodPoint), &points[0].x);
	glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(NPlodPoint), points[0].rgba);
	glNormalPointer(GL_FLOAT, sizeof(NPlodPoint), points[0].axis);
	glTexCoordPointer(4, GL_FLOAT, sizeof(NPlodPoint), points[0].sprite);
	int first = 0;
	for (int kind = kNPspriteSphere; kind < kNPspriteKindCount && first < count; kind++) {
		int n = kind == kNPspriteKindCount - 1 ? count - first
			: npSpritesOfKindFirst(points + first, count - first, kind);
		GLuint program = gl->spriteKindProgram[kind];
		if (n > 0 && program) {
			glUseProgram(program);
			glUniform4fv(glGetUniformLocation(program, "viewport"), 1, pass->viewport);
			glUniform3fv(glGetUniformLocation(program, "parallelRay"), 1, parallel);
			glUniform1f(glGetUniformLocation(program, "perspective"), perspective);
			glDrawArrays(GL_POINTS, first, n);
		}
		first += n;
	}
	glDisableClientState(GL_TEXTURE_COORD_ARRAY);
	glDisableClientState(GL_NORMAL_ARRAY);
	glDisableClientState(GL_COLOR_ARRAY);
	glDisableClientState(GL_VERTEX_ARRAY);
	glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
	glUseProgram(0);
}

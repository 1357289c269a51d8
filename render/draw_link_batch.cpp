// Link lines in one batch. A graph of half a million links drew each line between its own
// glBegin and glEnd under its own matrix; the lines are gathered in eye space instead and
// handed to OpenGL in one call, before the next shape of the walk, so nothing is drawn out
// of the walk's order.
#include <math.h>
#include <stdlib.h>
#include <GL/gl.h>
#include "core/data.h"
#include "render/draw.h"
#include "render/draw_pass.h"

static_assert(sizeof(NPgl::linkVertices) / sizeof(NPlinkVertex*) == kNPlinkWidthsMax,
	"a batch of link lines for each width batched at once");

static bool npLinkLinesGrow(NPgl* gl, int batch, int need)
{
	int capacity = gl->linkVertexCapacity[batch] ? gl->linkVertexCapacity[batch] : kNPlinkVertexFirst;
	while (capacity < need) {
		if (capacity > (1 << 29)) return false;
		capacity *= 2;
	}
	NPlinkVertex* grown = (NPlinkVertex*)realloc(gl->linkVertices[batch],
		sizeof(NPlinkVertex) * (size_t)capacity);
	if (!grown) return false;
	gl->linkVertices[batch] = grown;
	gl->linkVertexCapacity[batch] = capacity;
	return true;
}

// The batch of lines `width` wide, opened when there is none yet.
static int npLinkBatchOf(NPdrawPass* pass, float width)
{
	for (int k = 0; k < pass->linkWidths; k++)
		if (pass->linkLineWidth[k] == width) return k;
	if (pass->linkWidths == kNPlinkWidthsMax) npLinkLinesFlush(pass);
	int k = pass->linkWidths++;
	pass->linkLineWidth[k] = width;
	pass->linkVertexCount[k] = 0;
	return k;
}

void npLinkLineNormal(const NPdrawPass* pass, const NPfloatXYZ& a, const NPfloatXYZ& b, float n[3])
{
	const float* eye = &pass->viewInverse.m[12];	// the camera's place in the world
	float u[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
	float e[3] = {eye[0] - 0.5f * (a.x + b.x), eye[1] - 0.5f * (a.y + b.y), eye[2] - 0.5f * (a.z + b.z)};
	float uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
	float k = uu > 0.0f ? (e[0] * u[0] + e[1] * u[1] + e[2] * u[2]) / uu : 0.0f;
	for (int c = 0; c < 3; c++) n[c] = e[c] - k * u[c];
	float length = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
	if (!(length > 0.0f)) {
		n[0] = n[1] = 0.0f;	// seen end on, or no length: facing up
		n[2] = 1.0f;
		return;
	}
	for (int c = 0; c < 3; c++) n[c] /= length;
}

// The world point p and normal n in eye space: p under the view, n as OpenGL takes a normal,
// by the inverse transpose of the view.
static void npLinkVertex(const NPdrawPass* pass, const NPfloatXYZ& p, const float n[3],
	NPlinkVertex* v)
{
	const float* m = pass->view.m;
	v->x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
	v->y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
	v->z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
	const float* inv = pass->viewInverse.m;
	for (int r = 0; r < 3; r++)
		v->normal[r] = inv[4 * r] * n[0] + inv[4 * r + 1] * n[1] + inv[4 * r + 2] * n[2];
	for (int c = 0; c < 4; c++) v->rgba[c] = pass->color[c];
}

bool npLinkLineAdd(NPdrawPass* pass, const NPfloatXYZ& a, const NPfloatXYZ& b, const float n[3],
	float width)
{
	NPgl* gl = &pass->data->io.gl;
	width = npPassValidLineWidth(pass, width);
	NPlinkVertex ends[2];
	npLinkVertex(pass, a, n, &ends[0]);
	npLinkVertex(pass, b, n, &ends[1]);
	int batch = npLinkBatchOf(pass, width);
	int& count = pass->linkVertexCount[batch];
	if (count + 2 > gl->linkVertexCapacity[batch] && !npLinkLinesGrow(gl, batch, count + 2))
		return false;
	NPlinkVertex* v = &gl->linkVertices[batch][count];
	v[0] = ends[0];
	v[1] = ends[1];
	count += 2;
	return true;
}

void npLinkLinesFlush(NPdrawPass* pass)
{
	int widths = pass->linkWidths;
	if (widths <= 0) return;
	pass->linkWidths = 0;
	glLoadIdentity();
	glEnableClientState(GL_VERTEX_ARRAY);
	glEnableClientState(GL_NORMAL_ARRAY);
	glEnableClientState(GL_COLOR_ARRAY);
	for (int k = 0; k < widths; k++) {
		const NPlinkVertex* v = pass->data->io.gl.linkVertices[k];
		if (pass->linkVertexCount[k] <= 0 || !v) continue;
		npPassLineWidth(pass, pass->linkLineWidth[k]);
		glVertexPointer(3, GL_FLOAT, sizeof(NPlinkVertex), &v[0].x);
		glNormalPointer(GL_FLOAT, sizeof(NPlinkVertex), v[0].normal);
		glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(NPlinkVertex), v[0].rgba);
		glDrawArrays(GL_LINES, 0, pass->linkVertexCount[k]);
	}
	glDisableClientState(GL_COLOR_ARRAY);
	glDisableClientState(GL_NORMAL_ARRAY);
	glDisableClientState(GL_VERTEX_ARRAY);
	// a colour array leaves the current colour undefined
	glColor4ub(pass->color[0], pass->color[1], pass->color[2], pass->color[3]);
	npPassShapeDrawn(pass);
}

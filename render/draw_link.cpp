// Links. A link hangs under both of its ends, so the traversal meets it twice; it is drawn at
// the second meeting, when both ends have been placed in this frame and their world
// positions are current.
#include <math.h>
#include <GL/gl.h>
#include "core/data.h"
#include "render/draw.h"
#include "render/draw_pass.h"

void npQueueLink(NPdata* data, NPnode* link)
{
	data = npData(data);
	NPio* io = &data->io;
	if (link->linkDrawn) {
		if (io->linkQueCount >= kNPlinkQueMax) {
			npPostMsg(data, "err 6289 - kNPlinkQueMax exceeded", 1);
			return;
		}
		io->linkQue[io->linkQueCount++] = link;
		return;
	}
	if (io->linkPreQueCount >= kNPlinkQueMax) {
		npPostMsg(data, "err 6290 - kNPlinkQueMax exceeded", 1);
		return;
	}
	io->linkPreQue[io->linkPreQueCount++] = link;
	link->linkDrawn = 1;
}

// With level of detail a link's cylinder no wider on screen than its line, at its nearer end,
// is left to the line, which covers the pixels it would light; the width to draw the line
// then, or 0 when the cylinder is drawn.
static float npLinkLineForCylinder(const NPdrawPass* pass, const NPnode* link, const NPmat4& m,
	const NPfloatXYZ& a, const NPfloatXYZ& b)
{
	if (!pass->lod || link->geometry != kNPgeoCylinder || link->texture_id) return 0.0f;
	const float* c = m.m;
	float across = 0.0f;	// the cylinder's radius in eye units: its local x and y scale
	for (int k = 0; k < 2; k++) {
		float n2 = c[4 * k] * c[4 * k] + c[4 * k + 1] * c[4 * k + 1] + c[4 * k + 2] * c[4 * k + 2];
		across = n2 > across ? n2 : across;
	}
	across = sqrtf(across);
	const float* v = pass->view.m;
	const float* p = pass->projection.m;
	float nearest = 1e30f;
	const NPfloatXYZ* ends[2] = {&a, &b};
	for (const NPfloatXYZ* end : ends) {
		float e[3];
		for (int r = 0; r < 3; r++)
			e[r] = v[r] * end->x + v[4 + r] * end->y + v[8 + r] * end->z + v[12 + r];
		float w = p[3] * e[0] + p[7] * e[1] + p[11] * e[2] + p[15] - across * pass->wSlope;
		nearest = w < nearest ? w : nearest;
	}
	if (!(nearest > 0.0f)) return 0.0f;	// an end at or behind the eye
	float pixels = 2.0f * across * pass->pixelScale / nearest;
	float line = npPassValidLineWidth(pass, link->line_width);
	if (line < 1.0f) line = 1.0f;
	return pixels <= line ? line : 0.0f;
}

void npDrawLink(NPdrawPass* pass, NPnode* link)
{
	NPnode* a = __atomic_load_n(&link->parent, __ATOMIC_RELAXED);
	NPnode* b = npNodeChild(link, 0);
	if (!a || !b) {
		npPostMsg(pass->data, "err 7422 - link parent missing", 1);
		return;
	}
	if (link->hide || a->hide || b->hide) return;

	NPfloatXYZ d = {a->world.x - b->world.x, a->world.y - b->world.y, a->world.z - b->world.z};
	float length = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
	// two ends at one point give no direction; any axis will do for a link of length 0
	NPfloatXYZ u = {0.0f, 0.0f, 1.0f};
	if (length > 0.0f) u = {d.x / length, d.y / length, d.z / length};
	link->world = {a->world.x - d.x * 0.5f, a->world.y - d.y * 0.5f, a->world.z - d.z * 0.5f};

	npPassNodeColor(pass, link);
	NPmat4 m = pass->view;
	npMatTranslate(&m, a->world.x, a->world.y, a->world.z);
	NPmat4 shape = m;
	// turn local +z to point from A to B
	float uz = u.z > 1.0f ? 1.0f : (u.z < -1.0f ? -1.0f : u.z);
	npMatRotateZ(&shape, atan2f(u.y, u.x) * 57.29578f - 90.0f);
	npMatRotateX(&shape, asinf(uz) * 57.29578f + 90.0f);
	npMatScale(&shape, link->ratio, link->ratio, length * 0.5f);
	npMatTranslate(&shape, 0.0f, 0.0f, 1.0f);
	float asLine = npLinkLineForCylinder(pass, link, shape, a->world, b->world);

	// the line is lit as the side of the link's cylinder that faces the eye, not by whatever
	// normal the shape drawn before it left
	float normal[3];
	npLinkLineNormal(pass, a->world, b->world, normal);
	float width = asLine > 0.0f ? asLine : link->line_width;
	if (!pass->lod || !npLinkLineAdd(pass, a->world, b->world, normal, width)) {
		npPassLinesDrawn(pass);
		npPassLoad(m);
		npPassLineWidth(pass, width);
		glNormal3fv(normal);
		glBegin(GL_LINES);
		glVertex3f(0.0f, 0.0f, 0.0f);
		glVertex3f(-d.x, -d.y, -d.z);
		glEnd();
	}

	npPassScreen(pass, shape, link->tag_offset, link);
	if (asLine > 0.0f) pass->lodCount[kNPlodPoint]++;
	else npPassGeometry(pass, link, shape);
	npPassTagList(pass, link);

	if (pass->pick) return;
	NPmat4 h = shape;
	npMatScale(&h, 1.1f, 1.1f, 1.4142f);
	npPassLineWidth(pass, 1.0f);
	if ((link->selected || link == pass->currentNode) && pass->listBase) npPassLinesDrawn(pass);
	if (link->selected && pass->listBase) {
		glColor4ub(255, 255, 0, 204);
		npPassLoad(h);
		glCallList(pass->listBase + kNPgeoCubeWire);
	}
	if (link == pass->currentNode && pass->listBase) {
		npMatRotateZ(&h, 22.0f);
		glColor4ub(255, 0, 0, 255);
		npPassLoad(h);
		glCallList(pass->listBase + kNPgeoCubeWire);
	}
}

void npLinkFetch(const NPnode* link, int stage)
{
	if (stage == 0) {
		__builtin_prefetch(&link->parent);
		__builtin_prefetch(&link->linkDrawn);
		__builtin_prefetch(&link->world);
		__builtin_prefetch(&link->ratio);
		__builtin_prefetch(&link->line_width);
		__builtin_prefetch(&link->screen);
		return;
	}
	// a link's far end is the first child in its table
	NPchildTable* table = __atomic_load_n(&link->childTable, __ATOMIC_RELAXED);
	if (stage == 1) {
		NPnode* near = __atomic_load_n(&link->parent, __ATOMIC_RELAXED);
		if (near) {
			__builtin_prefetch(&near->world);
			__builtin_prefetch(&near->hide);
		}
		if (table) __builtin_prefetch(table->first);
		return;
	}
	NPnode* far = table ? __atomic_load_n(&table->first[0], __ATOMIC_RELAXED) : nullptr;
	if (far) {
		__builtin_prefetch(&far->world);
		__builtin_prefetch(&far->hide);
	}
}

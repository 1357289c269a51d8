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
	npPassLoad(m);
	npPassLineWidth(pass, link->line_width);
	glBegin(GL_LINES);
	glVertex3f(0.0f, 0.0f, 0.0f);
	glVertex3f(-d.x, -d.y, -d.z);
	glEnd();

	// turn local +z to point from A to B
	float uz = u.z > 1.0f ? 1.0f : (u.z < -1.0f ? -1.0f : u.z);
	npMatRotateZ(&m, atan2f(u.y, u.x) * 57.29578f - 90.0f);
	npMatRotateX(&m, asinf(uz) * 57.29578f + 90.0f);
	npMatScale(&m, link->ratio, link->ratio, length * 0.5f);
	npMatTranslate(&m, 0.0f, 0.0f, 1.0f);

	npPassScreen(pass, m, link->tag_offset, link);
	npPassGeometry(pass, link, m);
	npPassTagList(pass, link);

	if (pass->pick) return;
	NPmat4 h = m;
	npMatScale(&h, 1.1f, 1.1f, 1.4142f);
	npPassLineWidth(pass, 1.0f);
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

// Grids: the textured plane, the cell lines of every layer, the current-grid outline and the
// sub-grids, which are placed relative to the centre of their parent grid.
#include <stdio.h>
#include <GL/gl.h>
#include "core/data.h"
#include "render/draw.h"
#include "render/draw_pass.h"

static void npGridPlane(NPdrawPass* pass, NPnode* grid, float W, float H, bool sub)
{
	if (!pass->pick) {
		glColor4ub(255, 255, 255, sub ? grid->color.a : 255);
		glEnable(GL_TEXTURE_2D);
		glBindTexture(GL_TEXTURE_2D, (GLuint)grid->texture_id);
		glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
		glDisable(GL_TEXTURE_GEN_S);
		glDisable(GL_TEXTURE_GEN_T);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	}
	glBegin(GL_QUADS);
	glTexCoord2f(0.0f, 0.0f);
	glVertex3f(0.0f, 0.0f, -0.4f);
	glTexCoord2f(1.0f, 0.0f);
	glVertex3f(W, 0.0f, -0.4f);
	glTexCoord2f(1.0f, 1.0f);
	glVertex3f(W, H, -0.4f);
	glTexCoord2f(0.0f, 1.0f);
	glVertex3f(0.0f, H, -0.4f);
	glEnd();
	if (!pass->pick) glDisable(GL_TEXTURE_2D);
}

// A table may hold any segment count; beyond these the lines are denser than any window
// shows, and an unbounded count would stall the frame (INT_MAX would never end the loop).
constexpr int kNPgridLinesMax = 1000;	// lines across x and across y
constexpr int kNPgridLayersMax = 100;	// layers in z

static int npGridClamp(int segments, int most)
{
	return segments > most ? most : segments;
}

static void npGridLines(NPdrawPass* pass, NPnode* grid, float W, float H)
{
	NPintXYZ n = grid->segments;
	n.x = npGridClamp(n.x, kNPgridLinesMax);
	n.y = npGridClamp(n.y, kNPgridLinesMax);
	n.z = npGridClamp(n.z, kNPgridLayersMax);
	const NPfloatXYZ& cell = grid->aux_a;
	bool current = grid == pass->currentNode;
	for (int k = 0; k <= n.z; k++) {
		float z = (float)k * cell.z;
		if (current) {
			if (!pass->pick) glColor4ub(255, 255, 0, 192);
			glBegin(GL_LINE_STRIP);
			glVertex3f(0.0f, 0.0f, z);
			glVertex3f(W, 0.0f, z);
			glVertex3f(W, H, z);
			glVertex3f(0.0f, H, z);
			glVertex3f(0.0f, 0.0f, z);
			glEnd();
			glBegin(GL_LINES);
			glVertex3f(W * 0.5f, 0.0f, z);
			glVertex3f(W * 0.5f, H, z);
			glVertex3f(0.0f, H * 0.5f, z);
			glVertex3f(W, H * 0.5f, z);
			glEnd();
			if (!pass->pick) glColor4ub(grid->color.r, grid->color.g, grid->color.b, grid->color.a);
		}
		glBegin(GL_LINES);
		for (int i = 0; i <= n.x; i++) {
			glVertex3f((float)i * cell.x, 0.0f, z);
			glVertex3f((float)i * cell.x, H, z);
		}
		for (int j = 0; j <= n.y; j++) {
			glVertex3f(0.0f, (float)j * cell.y, z);
			glVertex3f(W, (float)j * cell.y, z);
		}
		glEnd();
	}
}

// Draws one grid in `frame` and leaves in `m` the frame of its sub-grids: its centre.
static void npDrawOneGrid(NPdrawPass* pass, NPnode* grid, const NPmat4& frame, NPmat4* out)
{
	if (pass->pick) {
		uint8_t rgb[3];
		npIdColor(grid->id, rgb);
		printf("r: %d   g: %d   b: %d\n", rgb[0], rgb[1], rgb[2]);
		glColor4ub(rgb[0], rgb[1], rgb[2], 255);
	}
	// load linking re-levels moved subtrees while frames are drawn
	bool sub = __atomic_load_n(&grid->branch_level, __ATOMIC_RELAXED) > 0;
	if (sub) glDisable(GL_CULL_FACE);
	glDisable(GL_LIGHTING);

	float W = (float)grid->segments.x * grid->aux_a.x;
	float H = (float)grid->segments.y * grid->aux_a.y;
	NPmat4& m = *out;
	m = frame;
	npMatTranslate(&m, grid->translate.x, grid->translate.y, grid->translate.z);
	npMatRotateZ(&m, -grid->rotate.y);
	npMatRotateX(&m, -grid->rotate.x);
	npMatRotateZ(&m, -grid->rotate.z);
	npMatScale(&m, grid->scale.x, grid->scale.y, grid->scale.z);
	npMatTranslate(&m, -W * 0.5f, -H * 0.5f, 0.0f);	// centred on its position
	npPassLoad(m);

	if (pass->pick || npTextureLoaded(&pass->data->io.texture, grid->texture_id))
		npGridPlane(pass, grid, W, H, sub);
	if (!grid->hide) {
		if (!pass->pick) glColor4ub(grid->color.r, grid->color.g, grid->color.b, grid->color.a);
		npPassLineWidth(pass, grid->line_width);
		npGridLines(pass, grid, W, H);
		npPassLineWidth(pass, 1.0f);
	}

	if (sub) glEnable(GL_CULL_FACE);
	if (!pass->pick) glEnable(GL_LIGHTING);

	npMatTranslate(&m, W * 0.5f, H * 0.5f, 0.0f);
}

// Sub-grids hang below sub-grids to any depth: the walk keeps its levels on the heap, in
// the order and with the frames of a recursive walk.
void npDrawGrid(NPdrawPass* pass, NPnode* grid, const NPmat4& frame)
{
	npPassLinesDrawn(pass);
	// grids take part in picking only in Grid mode
	if (pass->pick && pass->pickMode != kNPpickGrid) return;
	NPmat4 m;
	npDrawOneGrid(pass, grid, frame, &m);
	NPmap* map = &pass->data->map;
	// the main grid's children are drawn in world space, each on its own
	if (grid == __atomic_load_n(&map->nodeRoot[kNPnodeRootGrid], __ATOMIC_RELAXED)) return;

	NPdrawStack* stack = &pass->stack;
	stack->depth = 0;
	NPdrawLevel* level = npDrawStackPush(stack, grid);
	if (!level) return;
	level->m = m;
	while ((level = npDrawStackTop(stack))) {
		NPnode* child = npDrawLevelNext(level);
		if (!child) {
			stack->depth--;
			continue;
		}
		if (child->type != kNPnodeGrid) continue;
		npDrawOneGrid(pass, child, level->m, &m);
		if (npNodeChildCount(child) == 0) continue;
		NPdrawLevel* below = npDrawStackPush(stack, child);
		if (below) below->m = m;
		else npDrawStackFull(pass->data, stack->depth);
	}
}

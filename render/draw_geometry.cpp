// One node's shape: its display list (or a torus of its own ratio) at a level of detail, its
// texture state and its line width. Wire shapes are drawn solid in picking frames so their
// inside is pickable.
#include <string.h>
#include <GL/freeglut.h>
#include "core/data.h"
#include "render/draw.h"
#include "render/draw_lod.h"
#include "render/draw_sprite.h"
#include "render/draw_pass.h"

// Draws one node's shape from a given model-view matrix. npPassGeometry picks the level of detail
// and either records the node as a point or sprite or passes it to npPassShapeAt, which sets
// texture, line width and matrix and draws the shape. npDrawGeometry wraps this in a pass of its
// own for callers that hold only a node and the current GL matrix.
static void npTextureSetUp(int code, int textureId)
{
	glEnable(GL_TEXTURE_2D);
	glBindTexture(GL_TEXTURE_2D, (GLuint)textureId);
	if (code == kNPgeoCube || code == kNPgeoSphere || code == kNPgeoCylinder) {
		// these shapes carry their own texture coordinates
		glDisable(GL_TEXTURE_GEN_S);
		glDisable(GL_TEXTURE_GEN_T);
		return;
	}
	// Texture coordinates are taken from the shape's own x and y, before any transform, so the
	// picture sticks to the shape. With GL_REPEAT an x of -0.25 samples at 0.75.
	static const GLfloat planeS[4] = {1.0f, 0.0f, 0.0f, 0.0f};
	static const GLfloat planeT[4] = {0.0f, 1.0f, 0.0f, 0.0f};
	glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
	glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
	glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
	glTexGenfv(GL_S, GL_OBJECT_PLANE, planeS);
	glTexGenfv(GL_T, GL_OBJECT_PLANE, planeT);
	glEnable(GL_TEXTURE_GEN_S);
	glEnable(GL_TEXTURE_GEN_T);
	// Wrap modes belong to the texture object, and npGridPlane sets GL_CLAMP on the textures it
	// draws, so they are set again at each use.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

void npPassTorus(NPdrawPass* pass, float ratio, bool solid)
{
	npLodTorus(pass, ratio, solid, kNPlodFull);
}

void npPassShapeAt(NPdrawPass* pass, NPnode* node, const NPmat4& m, int level)
{
	npPassLinesDrawn(pass);
	int code = node->geometry;
	npPassLineWidth(pass, node->line_width);
	bool textured = !pass->pick && npTextureLoaded(&pass->data->io.texture, node->texture_id);
	if (textured) npTextureSetUp(code, node->texture_id);

	if (npGeometryCentred(code, node->topo)) {
		// The shift goes into a copy, as m is the caller's; it puts the shape's local z of 1 on
		// the node's position.
		NPmat4 centred = m;
		npMatTranslate(&centred, 0.0f, 0.0f, -1.0f);
		npPassLoad(centred);
	} else {
		npPassLoad(m);
	}
	// Swapped only after the centring test, so that test sees the node's own geometry code.
	if (pass->pick) code = npGeometryPickSolid(code);
	if (code == kNPgeoTorusWire || code == kNPgeoTorus)
		npLodTorus(pass, node->ratio, code == kNPgeoTorus, level);
	else
		npLodCallList(pass, code, level);

	if (textured) glDisable(GL_TEXTURE_2D);
	npPassLineWidth(pass, 1.0f);
	npPassShapeDrawn(pass);
}

// Sets no colour, line width, texture or centring: these are the caller's to arrange, the centring
// within m.
void npPassHighlightAt(NPdrawPass* pass, int code, float ratio, const NPmat4& m, int level)
{
	npPassLinesDrawn(pass);
	npPassLoad(m);
	if (code == kNPgeoTorusWire) npLodTorus(pass, ratio, false, level);
	else npLodCallList(pass, code, level);
}

void npPassGeometry(NPdrawPass* pass, NPnode* node, const NPmat4& m)
{
	int level = kNPlodFull;
	if (pass->lod) {
		bool textured = !pass->pick && npTextureLoaded(&pass->data->io.texture, node->texture_id);
		float eye[3];
		level = npLodNodeLevel(pass, node, m, textured, eye);
		// This must precede the count below, where level is an array index.
		if (level < 0) return;	// a code that draws nothing
		NPlodPoint sprite;
		if (level < kNPlodPoint
			&& npSpriteOf(pass, node->geometry, node->topo, node->ratio, m, textured, &sprite)) {
			level = kNPlodSprite;
			uint8_t* c = pass->color;
			// The sprite takes the pass colour of this moment, so the node's colour must be set
			// before the call, as npDrawLink does.
			memcpy(sprite.rgba, c, 4);
			npLodPointsAppend(pass, &sprite, 1);
		}
		pass->lodCount[level]++;
		if (level == kNPlodPoint) npLodPointAdd(pass, eye);
		// Relies on kNPlodSprite ranking above kNPlodPoint: if equal, a sprite would also be added
		// as a point; if lower, its full shape would be drawn too.
		if (level >= kNPlodPoint) return;
	}
	npPassShapeAt(pass, node, m, level);
}

void npDrawGeometry(NPnode* node, NPdata* data)
{
	if (!node) return;
	data = npData(data);
	NPdrawPass pass;
	npDrawPassShapes(&pass, data);
	NPmat4 m;
	glGetFloatv(GL_MODELVIEW_MATRIX, m.m);
	// The push and pop act on the current matrix mode, so GL_MODELVIEW must be current for the
	// caller's matrix to come back.
	glPushMatrix();
	npPassGeometry(&pass, node, m);
	glPopMatrix();
	npDrawPassEnd(&pass);
}

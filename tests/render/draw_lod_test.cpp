// Level of detail against full detail in a real GL context: whole pictures compared pixel by
// pixel, nodes outside the view still placed, nodes drawn as points seen and picked, what
// each kind of node becomes when it is tiny, the switch, and the walk shared by the crew
// drawing in the order of one walk.
#include <gtest/gtest.h>
#include <math.h>
#include <unistd.h>
#include <string>
#include <vector>
#include <GL/gl.h>
#include <GL/glu.h>
#include "core/command.h"
#include "data/file_load.h"
#include "render/draw.h"
#include "render/draw_lod.h"
#include "render/draw_pass.h"
#include "scene/tag.h"
#include "tests/gl_support.h"
#include "tests/support.h"

namespace {

// The share of pixels whose colour differs between two read-backs; alpha is not compared.
double npDiffering(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
	size_t pixels = a.size() / 4, differ = 0;
	for (size_t i = 0; i < pixels; i++)
		if (a[4 * i] != b[4 * i] || a[4 * i + 1] != b[4 * i + 1] || a[4 * i + 2] != b[4 * i + 2])
			differ++;
	return pixels ? (double)differ / (double)pixels : 1.0;
}

const uint8_t* npAt(const std::vector<uint8_t>& px, int x, int y)
{
	return &px[((size_t)y * kNPtestGlWidth + (size_t)x) * 4];
}

struct NPprimitives {
	int points = 0, lines = 0, polygons = 0;
};

class NPlodTest : public NPglTest {
protected:
	int count(int level) { return data->io.gl.lodCount[level]; }
	// One scene pass, without the heads-up display, which is not what these tests measure.
	std::vector<uint8_t> frame(bool fullDetail)
	{
		scenePassState();
		data->io.gl.fullDetail = fullDetail ? 1 : 0;
		npDrawNodes(data);
		return npTestReadBack();
	}
	// Feedback mode returns every primitive of a scene pass that would reach the rasteriser.
	NPprimitives primitives()
	{
		static GLfloat buffer[1 << 20];
		glFeedbackBuffer((GLsizei)(sizeof(buffer) / sizeof(buffer[0])), GL_3D, buffer);
		glRenderMode(GL_FEEDBACK);
		scenePassState();
		npDrawNodes(data);
		int n = glRenderMode(GL_RENDER);
		NPprimitives out;
		for (int i = 0; i < n;) {
			int token = (int)buffer[i++];
			if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
				out.lines++;
				i += 6;
			} else if (token == GL_POLYGON_TOKEN) {
				out.polygons++;
				i += 1 + 3 * (int)buffer[i];
			} else if (token == GL_POINT_TOKEN) {
				out.points++;
				i += 3;
			} else if (token == GL_PASS_THROUGH_TOKEN) {
				i += 1;
			} else {
				i += 3;	// bitmaps and pixel rectangles carry one vertex
			}
		}
		return out;
	}
	// The camera where the program starts it: the main camera's first preset.
	void defaultView() { npTestAimCamera(data, -27.0f, -25.0f, 9.0f, 75.0f, 30.0f); }
	NPnode* rootPin(float x, float y, float z, NPubyteRGBA color)
	{
		NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
		pin->translate = {x, y, z};
		pin->color = color;
		return pin;
	}
	// The scene pass of a frame, without the heads-up display.
	void scenePassState()
	{
		NPnode* cam = data->map.currentCam;
		glMatrixMode(GL_MODELVIEW);
		glLoadIdentity();
		double ex = cam->translate.x, ey = cam->translate.y, ez = cam->translate.z;
		gluLookAt(ex, ey, ez, ex + cam->rotate_vec.x, ey + cam->rotate_vec.y + 1e-10,
			ez + cam->rotate_vec.z, 0.0, 0.0, 1.0);
		NPcamera* camData = (NPcamera*)cam->data;
		glGetFloatv(GL_MODELVIEW_MATRIX, camData->matrix);
		npMatInvert(camData->matrix, camData->inverseMatrix);
		npSetSceneState(data);
		npSetShadeState(data);
	}
};

}  // namespace

TEST_F(NPlodTest, DemonstrationTableDiffersInFewPixels)
{
	defaultView();
	NPstdoutCapture quiet;
	quiet.start();
	npLoadFile((std::string(ZORQ_SOURCE_DIR) + "/usr/csv/zorqdemo.csv").c_str(), data);
	npTestWaitLoads();
	quiet.stop();
	ASSERT_EQ(npLoadRunning(), 0);
	ASSERT_GT(data->map.nodeCount, 60);

	// At the default view the table's nodes are drawn in full or culled; from further back
	// along the same line of sight (defaultView() moved back) the coarser lists and then points
	// take over.
	int coarser = 0, points = 0;
	for (float back : {1.0f, 1.5f, 2.0f, 3.0f}) {
		npTestAimCamera(data, -27.0f * back, -25.0f * back, 9.0f * back, 75.0f, 30.0f);
		std::vector<uint8_t> full = frame(true);
		std::vector<uint8_t> lod = frame(false);
		EXPECT_LE(npDiffering(full, lod), 0.005) << back << " times as far";
		coarser += count(kNPlodMedium) + count(kNPlodCoarse);
		points += count(kNPlodPoint);
	}
	EXPECT_GT(coarser, 0) << "nothing in the table is small";
	EXPECT_GT(points, 0) << "nothing in the table is tiny";
}

TEST_F(NPlodTest, DemonstrationBlockDiffersInAtMostTwoPercent)
{
	defaultView();
	NPstdoutCapture quiet;
	quiet.start();
	npCtrlCommand(kNPcmdDemo2, data);
	quiet.stop();
	ASSERT_GE(data->map.nodeCount, 221184);

	std::vector<uint8_t> full = frame(true);
	std::vector<uint8_t> lod = frame(false);
	EXPECT_GT(count(kNPlodCulled), 100000) << "the block reaches far beyond the view";
	EXPECT_LE(npDiffering(full, lod), 0.02);
}

// Nodes behind the camera and far to the side are not drawn, but their window and world
// positions are those of a full frame; a link between two of them still crosses the view.
TEST_F(NPlodTest, NodesOutsideTheViewKeepTheirPositionsAndTheirLinks)
{
	grid()->hide = 1;
	NPnode* behind = rootPin(10.0f, 20.0f, 900.0f, {255, 0, 0, 255});	// above the camera
	NPnode* left = rootPin(-3000.0f, 0.0f, 0.0f, {0, 255, 0, 255});
	NPnode* right = rootPin(3000.0f, 40.0f, 0.0f, {0, 255, 0, 255});
	NPnode* child = npNodeNew(data, right, kNPnodePin);
	ASSERT_TRUE(child);
	NPnode* link = npNodeNewLink(left, data, right);
	ASSERT_TRUE(link);
	link->geometry = 20;	// the line alone

	NPprimitives drawn = primitives();
	EXPECT_EQ(drawn.lines, 1) << "the link between two culled ends";
	EXPECT_EQ(drawn.polygons, 0);
	frame(false);
	EXPECT_EQ(count(kNPlodCulled), 4);	// three roots and the child

	std::vector<NPnode*> shown = {behind, left, right, child};
	std::vector<NPfloatXYZ> full;
	for (NPnode* node : shown) full.push_back(node->world);
	std::vector<NPfloatXYZ> screens;
	for (NPnode* node : shown) screens.push_back(node->screen);
	frame(true);	// the same frame with every shape drawn
	for (size_t i = 0; i < shown.size(); i++) {
		EXPECT_FLOAT_EQ(shown[i]->world.x, full[i].x) << i;
		EXPECT_FLOAT_EQ(shown[i]->world.y, full[i].y) << i;
		EXPECT_FLOAT_EQ(shown[i]->world.z, full[i].z) << i;
		EXPECT_FLOAT_EQ(shown[i]->screen.x, screens[i].x) << i;
		EXPECT_FLOAT_EQ(shown[i]->screen.y, screens[i].y) << i;
		EXPECT_FLOAT_EQ(shown[i]->screen.z, screens[i].z) << i;
	}
	// and they are where the camera sees them: a root's window position is its origin's
	float x, y;
	npTestProject(data, -3000.0f, 0.0f, 0.0f, &x, &y);
	EXPECT_NEAR(left->screen.x, x, 0.01f * fabsf(x) + 0.5f);
	EXPECT_NEAR(left->screen.y, y, 0.5f);
	EXPECT_NEAR(behind->world.z, 905.0f, 1e-3f);	// a pin's world point is its head
	EXPECT_NEAR(link->world.x, 0.0f, 1e-2f);
}

// Pins a pixel tall seen from far above are points of their colour, drawn in one batch, and
// a click on such a point picks its node; so are pins a table hangs under the main grid.
TEST_F(NPlodTest, NodesDrawnAsPointsAreSeenAndPicked)
{
	grid()->hide = 1;
	struct Case { float x, y; NPubyteRGBA color; int channel; bool underGrid; } cases[] = {
		{0.0f, 0.0f, {255, 0, 0, 255}, 0, false}, {60.0f, 30.0f, {0, 255, 0, 255}, 1, false},
		{-90.0f, -50.0f, {0, 0, 255, 255}, 2, false}, {130.0f, -80.0f, {255, 0, 0, 255}, 0, false},
		{-150.0f, 70.0f, {0, 255, 0, 255}, 1, true}, {100.0f, 90.0f, {0, 0, 255, 255}, 2, true},
	};
	std::vector<NPnode*> pins;
	for (const Case& c : cases) {
		NPnode* pin = c.underGrid ? npNodeNew(data, grid(), kNPnodePin) : rootPin(c.x, c.y, 0.0f, c.color);
		ASSERT_TRUE(pin);
		pin->translate = {c.x, c.y, 0.0f};
		pin->color = c.color;
		pin->scale = {0.3f, 0.3f, 0.3f};
		pins.push_back(pin);
	}
	NPprimitives drawn = primitives();
	EXPECT_EQ(drawn.points, (int)pins.size());
	EXPECT_EQ(drawn.polygons, 0);

	std::vector<uint8_t> px = frame(false);
	EXPECT_EQ(count(kNPlodPoint), (int)pins.size());
	for (size_t i = 0; i < pins.size(); i++) {
		// the point stands for the pin's middle, half its height up
		float wx, wy;
		npTestProject(data, cases[i].x, cases[i].y, 2.75f * 0.3f, &wx, &wy);
		int ix = (int)floorf(wx), iy = (int)floorf(wy);
		const uint8_t* p = npAt(px, ix, iy);
		int c = cases[i].channel;
		EXPECT_GT(p[c], 40) << "pin " << i;
		EXPECT_LT(p[(c + 1) % 3], p[c] / 2 + 1) << "pin " << i;
		NPstdoutCapture quiet;
		quiet.start();
		int id = npPickRender(data, ix, iy);
		quiet.stop();
		EXPECT_EQ(id, pins[i]->id) << "pin " << i;
	}
	NPstdoutCapture quiet;
	quiet.start();
	EXPECT_EQ(npPickRender(data, 5, 5), 0);	// between the points: the background
	quiet.stop();
}

// What a tiny node of each kind becomes: only plain shapes become points; a hidden node
// gives nothing, a textured one keeps a list, a wire shape with wide lines keeps a list, and
// a selected child's ring is a point of its own in front of the child's.
TEST_F(NPlodTest, TinyNodesOfEachKind)
{
	grid()->hide = 1;
	struct Case {
		const char* name;
		int geometry;
		float lineWidth;
		bool hide, textured, selected;
		int points, lists;
	} cases[] = {
		{"plain", kNPgeoTorus, 1.0f, false, false, false, 1, 0},
		{"hidden", kNPgeoTorus, 1.0f, true, false, false, 0, 0},
		{"textured", kNPgeoTorus, 1.0f, false, true, false, 0, 1},
		{"wire, thin lines", kNPgeoCubeWire, 1.0f, false, false, false, 1, 0},
		{"wire, wide lines", kNPgeoCubeWire, 4.0f, false, false, false, 0, 1},
		{"no shape", 20, 1.0f, false, false, false, 0, 0},
		{"selected", kNPgeoTorus, 1.0f, false, false, true, 2, 0},
		{"selected and hidden", kNPgeoTorus, 1.0f, true, false, true, 1, 0},
	};
	data->io.mouse.pick_mode = kNPpickPin;
	for (const Case& c : cases) {
		NPnode* root = rootPin(0.0f, 0.0f, 0.0f, {255, 255, 255, 255});
		root->hide = 1;	// only the child is measured
		NPnode* child = npNodeNew(data, root, kNPnodePin);
		ASSERT_TRUE(child);
		child->geometry = c.geometry;
		child->line_width = c.lineWidth;
		child->hide = c.hide;
		child->selected = c.selected;
		child->scale = {0.4f, 0.4f, 0.4f};
		if (c.textured) {
			data->io.texture.textureCount = 1;
			child->texture_id = 1;
		}
		root->selected = 0;
		data->map.currentPin = nullptr;	// no highlight but the selection's
		data->map.currentPinRootIndex = 0;
		frame(false);
		EXPECT_EQ(count(kNPlodPoint), c.points) << c.name;
		EXPECT_EQ(count(kNPlodFull) + count(kNPlodMedium) + count(kNPlodCoarse), c.lists) << c.name;
		data->io.texture.textureCount = 0;
		NPstdoutCapture quiet;
		quiet.start();
		npNodeDelete(data, root);
		quiet.stop();
	}
}

// With the switch every node is drawn as a single shape drawn on its own at full detail
// would be: the same picture, to the pixel. Without it the same scene does differ, so the
// scene is one that level of detail changes.
TEST_F(NPlodTest, TheSwitchDrawsEveryNodeAtFullDetail)
{
	grid()->hide = 1;
	std::vector<NPnode*> pins;
	for (int i = 0; i < 60; i++) {
		float x = -230.0f + 8.0f * (float)i, y = -120.0f + 4.0f * (float)i;
		NPnode* pin = rootPin(x, y, 0.0f, kNPpalette[1 + i % 18]);
		pin->geometry = i % 3 == 0 ? kNPgeoPin : (i % 3 == 1 ? kNPgeoSphere : kNPgeoTorus);
		float s = 0.2f + 0.25f * (float)(i % 20);	// from points to shapes of tens of pixels
		pin->scale = {s, s, s};
		pins.push_back(pin);
	}
	pins.push_back(rootPin(2000.0f, 0.0f, 0.0f, kNPpalette[2]));	// outside the view
	std::vector<uint8_t> withSwitch = frame(true);

	scenePassState();
	NPmat4 view;
	glGetFloatv(GL_MODELVIEW_MATRIX, view.m);
	for (NPnode* pin : pins) {
		NPmat4 m = view;
		npMatTranslate(&m, pin->translate.x, pin->translate.y, pin->translate.z);
		npMatScale(&m, pin->scale.x, pin->scale.y, pin->scale.z);
		glLoadMatrixf(m.m);
		glColor4ub(pin->color.r, pin->color.g, pin->color.b, pin->color.a);
		npDrawGeometry(pin, data);
	}
	std::vector<uint8_t> oneByOne = npTestReadBack();
	EXPECT_EQ(npDiffering(withSwitch, oneByOne), 0.0);

	std::vector<uint8_t> withLod = frame(false);
	EXPECT_GT(count(kNPlodPoint), 0);
	EXPECT_GT(count(kNPlodCulled), 0);
	EXPECT_GT(npDiffering(withLod, oneByOne), 0.0);
}

// A scene large enough for the crew, over more roots than one stretch of the walk holds:
// the text tag list fills in the order of one walk, and each link between trees of
// different stretches is drawn exactly once.
TEST_F(NPlodTest, SharedWalkDrawsInTheOrderOfOneWalk)
{
	grid()->hide = 1;
	const int roots = kNPdrawChunkRoots + 1500;
	std::vector<NPnode*> built;
	std::vector<NPnode*> rootNodes;
	for (int r = 0; r < roots; r++) {
		NPnode* root = npNodeNew(data, nullptr, kNPnodePin);
		ASSERT_TRUE(root);
		root->geometry = 20;	// nothing to rasterise: only the order counts
		root->translate = {(float)(r % 100) - 50.0f, (float)(r / 100) - 30.0f, 0.0f};
		root->tag_mode = 1;
		built.push_back(root);
		rootNodes.push_back(root);
		NPnode* child = npNodeNew(data, root, kNPnodePin);
		ASSERT_TRUE(child);
		child->geometry = 20;
		child->tag_mode = 1;
		built.push_back(child);
	}
	ASSERT_GE(data->map.nodeCount, kNPdrawCrewNodes);
	ASSERT_LT(built.size(), (size_t)kNPtagDrawMax);
	const int links = 40;
	for (int k = 0; k < links; k++) {
		// ends in the first stretch and in the second, the later end first for some
		NPnode* a = rootNodes[(size_t)(k * 97)];
		NPnode* b = rootNodes[(size_t)(kNPdrawChunkRoots + k * 31)];
		NPnode* link = k % 2 ? npNodeNewLink(a, data, b) : npNodeNewLink(b, data, a);
		ASSERT_TRUE(link);
		link->geometry = 20;
	}

	NPprimitives drawn = primitives();
	EXPECT_EQ(drawn.lines, links);
	EXPECT_EQ(data->io.linkPreQueCount, 0);
	data->io.hud.tagDrawCount = 0;
	frame(false);
	// links join the list after the tree that completes them
	std::vector<NPnode*> listed;
	for (int i = 0; i < data->io.hud.tagDrawCount; i++)
		if (data->io.hud.tagDraw[i]->type != kNPnodeLink) listed.push_back(data->io.hud.tagDraw[i]);
	ASSERT_EQ(listed.size(), built.size());
	for (size_t i = 0; i < built.size(); i++) ASSERT_EQ(listed[i], built[i]) << "visit " << i;
}

// A graph's links seen from afar: their lines go to OpenGL in one batch, the picture of one
// line drawn after another; cylinders thinner on screen than their line are left to the line,
// whose pixels hold all of theirs; a link near the eye, wider than its line, keeps its
// cylinder; and every line is a line still.
TEST_F(NPlodTest, LinkLinesInOneBatchDrawAsEachOnItsOwn)
{
	grid()->hide = 1;
	npTestAimCamera(data, 0.0f, 0.0f, 400.0f, 0.0f, 0.0f);
	std::vector<NPnode*> pins;
	for (int row = 0; row < 12; row++)
		for (int col = 0; col < 16; col++)
			pins.push_back(rootPin(-150.0f + 20.0f * (float)col, -110.0f + 20.0f * (float)row,
				(float)((row * 7 + col * 3) % 5) * 10.0f, kNPpalette[1 + (row + col) % 18]));
	for (NPnode* pin : pins) pin->geometry = 20;	// the ends draw nothing: only links show
	std::vector<NPnode*> links;
	for (int i = 0; i < (int)pins.size(); i++) {
		int col = i % 16;
		for (int j : {i + 1, i + 16, i + 17}) {
			if (j >= (int)pins.size() || (col == 15 && j != i + 16)) continue;
			NPnode* link = npNodeNewLink(pins[i], data, pins[j]);
			ASSERT_TRUE(link);
			link->color = kNPpalette[1 + (i + j) % 18];
			if (i % 5 == 0) link->line_width = 3.0f;	// widths change along the batch
			links.push_back(link);
		}
	}
	struct Compare { long lit, differ, lost; };
	auto compare = [](const std::vector<uint8_t>& full, const std::vector<uint8_t>& lod) {
		Compare out = {0, 0, 0};
		for (size_t i = 0; i < full.size() / 4; i++) {
			bool litFull = full[4 * i] + full[4 * i + 1] + full[4 * i + 2] > 0;
			bool litLod = lod[4 * i] + lod[4 * i + 1] + lod[4 * i + 2] > 0;
			out.lit += litFull;
			out.lost += litFull != litLod;
			int most = 0;
			for (int c = 0; c < 3; c++)
				most = std::max(most, abs((int)full[4 * i + c] - (int)lod[4 * i + c]));
			out.differ += most > 1;
		}
		return out;
	};

	for (NPnode* link : links) link->geometry = 20;	// the lines alone
	std::vector<uint8_t> full = frame(true);
	Compare lines = compare(full, frame(false));
	EXPECT_GT(lines.lit, 8000) << "the lines show";
	EXPECT_LE(lines.differ, lines.lit / 1000) << "of " << lines.lit << " lit pixels";

	for (NPnode* link : links) link->geometry = kNPgeoCylinder;
	full = frame(true);
	Compare thin = compare(full, frame(false));
	EXPECT_EQ(count(kNPlodPoint), (int)links.size()) << "every cylinder left to its line";
	EXPECT_LE(thin.lost, thin.lit / 1000) << "the lines cover the cylinders' pixels";

	NPnode* nearLink = npNodeNewLink(rootPin(-30.0f, 0.0f, 300.0f, kNPpalette[3]), data,
		rootPin(30.0f, 0.0f, 300.0f, kNPpalette[4]));
	ASSERT_TRUE(nearLink);
	nearLink->ratio = 2.0f;	// 4 units wide, 100 from the eye: many pixels
	frame(false);
	EXPECT_EQ(count(kNPlodPoint), (int)links.size());
	NPprimitives drawn = primitives();
	EXPECT_EQ(drawn.lines, (int)links.size() + 1);
	EXPECT_GT(drawn.polygons, 20) << "the near link's cylinder";
}

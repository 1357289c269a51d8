// The scene walk: nodes visited depth first in child order across child-list segments,
// chains and sub-grid chains far deeper than a thread stack drawn and picked, and shapes
// past many fence stretches of one pass all drawn.
#include <gtest/gtest.h>
#include <math.h>
#include <vector>
#include <GL/gl.h>
#include "render/draw.h"
#include "render/draw_pass.h"
#include "scene/tag.h"
#include "tests/gl_support.h"
#include "tests/support.h"

namespace {

class NPdrawWalkTest : public NPglTest {
protected:
	// A node that a walk places where its parent is, drawing nothing of its own.
	NPnode* invisible(NPnode* parent)
	{
		NPnode* node = npNodeNew(data, parent, kNPnodePin);
		if (!node) return nullptr;
		node->topo = kNPtopoGrid;	// children sit at the node's origin, and it is not lifted
		node->geometry = 20;	// a reserved, empty list
		node->translate = {0.0f, 0.0f, 0.0f};
		return node;
	}
	// A chain of `levels` nodes below a root at the origin; returns the deepest node.
	NPnode* chain(int levels)
	{
		NPnode* at = invisible(nullptr);
		for (int i = 1; i < levels && at; i++) at = invisible(at);
		return at;
	}
};

const uint8_t* npPixel(const std::vector<uint8_t>& px, float x, float y)
{
	int ix = (int)lroundf(x), iy = (int)lroundf(y);
	return &px[((size_t)iy * kNPtestGlWidth + ix) * 4];
}

}  // namespace

// The text tag list is filled in visiting order, so it shows the order of the walk. Every
// tree is built in depth-first order, which makes the ids of a correct walk ascend. One node
// has 13 children, spread over three segments of its child list.
TEST_F(NPdrawWalkTest, NodesAreVisitedDepthFirstInChildOrder)
{
	std::vector<NPnode*> built;
	auto add = [&](NPnode* parent) {
		NPnode* node = invisible(parent);
		node->translate = {parent ? 1.0f : (float)built.size(), 0.0f, 0.0f};
		node->tag_mode = 1;
		built.push_back(node);
		return node;
	};
	for (int tree = 0; tree < 3; tree++) {
		// a root with three children: the first has two leaves, the second 13 children
		// (every fourth with a child of two leaves), the third none
		NPnode* root = add(nullptr);
		NPnode* first = add(root);
		add(first);
		add(first);
		NPnode* second = add(root);
		for (int b = 0; b < 13; b++) {
			NPnode* child = add(second);
			if (b % 4 != 0) continue;
			NPnode* grandchild = add(child);
			add(grandchild);
			add(grandchild);
		}
		add(root);
	}
	ASSERT_LT(built.size(), (size_t)kNPtagDrawMax);
	for (size_t i = 1; i < built.size(); i++) ASSERT_GT(built[i]->id, built[i - 1]->id);

	npDrawFrame(data);
	npDrawNodes(data);	// the HUD pass emptied the list; one more scene pass fills it
	ASSERT_EQ(data->io.hud.tagDrawCount, (int)built.size());
	for (size_t i = 0; i < built.size(); i++)
		EXPECT_EQ(data->io.hud.tagDraw[i], built[i]) << "visit " << i;
}

// Far deeper than any thread stack: every level is placed, and the deepest node is drawn in
// its colour and picked by its id.
TEST_F(NPdrawWalkTest, ChainDeeperThanTheStackIsDrawnAndPicked)
{
	const int levels = 200000;
	NPnode* deepest = chain(levels);
	ASSERT_NE(deepest, nullptr);
	ASSERT_EQ(deepest->branch_level, levels - 1);
	deepest->geometry = kNPgeoCube;
	deepest->scale = {20.0f, 20.0f, 20.0f};
	deepest->color = {255, 0, 0, 255};
	deepest->world = {1e6f, 1e6f, 1e6f};
	grid()->hide = 1;

	npDrawFrame(data);
	EXPECT_NEAR(deepest->world.x, 0.0f, 1e-2f);
	EXPECT_NEAR(deepest->world.z, 0.0f, 1e-2f);
	float x, y;
	npTestProject(data, 0.0f, 0.0f, 0.0f, &x, &y);
	EXPECT_NEAR(deepest->screen.x, x, 0.5f);
	std::vector<uint8_t> px = npTestReadBack();
	const uint8_t* p = npPixel(px, x, y);
	EXPECT_GT(p[0], 60);
	EXPECT_LT(p[1], 30);

	EXPECT_EQ(npPickRender(data, (int)x, (int)y), deepest->id);
}

// Sub-grids below sub-grids: the deepest grid's lines are drawn, the hidden ones between
// it and the main grid still carry the frame down.
TEST_F(NPdrawWalkTest, SubGridChainDeeperThanTheStackIsDrawn)
{
	const int levels = 100000;
	NPnode* at = npNodeNew(data, grid(), kNPnodeGrid);
	for (int i = 1; i < levels && at; i++) {
		at->hide = 1;
		at->translate = at->rotate = {0.0f, 0.0f, 0.0f};	// in the plane of the main grid
		at = npNodeNew(data, at, kNPnodeGrid);
	}
	ASSERT_NE(at, nullptr);
	at->translate = at->rotate = {0.0f, 0.0f, 0.0f};
	at->color = {255, 0, 0, 255};
	grid()->hide = 1;

	npDrawFrame(data);
	std::vector<uint8_t> px = npTestReadBack();
	// the deepest grid lies where the main grid does: its corner line at (-180, -90)
	float x, y;
	npTestProject(data, -180.0f, 0.0f, 0.0f, &x, &y);
	bool red = false;
	for (int dx = -2; dx <= 2; dx++) {
		const uint8_t* p = npPixel(px, x + (float)dx, y);
		red = red || (p[0] > 60 && p[1] < 30 && p[2] < 30);
	}
	EXPECT_TRUE(red);
}

// A pass longer than many fence stretches draws every shape, with fences and, on a context
// without them, with the waits that replace them.
TEST_F(NPdrawWalkTest, ShapesAfterManyFenceStretchesAreDrawn)
{
	npTestAimCamera(data, 0.0f, 0.0f, 100.0f, 0.0f, 0.0f);
	grid()->hide = 1;
	const int count = 3 * kNPdrawFenceNodes + 7;
	NPnode* last = nullptr;
	for (int i = 0; i < count; i++) {
		last = npNodeNew(data, nullptr, kNPnodePin);
		ASSERT_NE(last, nullptr);
		last->geometry = kNPgeoCube;
		last->topo = kNPtopoCube;
		last->translate = {-20.0f + (float)(i % 40), -20.0f + (float)(i / 40 % 40), 0.0f};
		last->scale = {0.3f, 0.3f, 0.3f};
		last->color = {0, 0, 255, 255};
	}
	last->translate = {25.0f, 0.0f, 0.0f};
	last->scale = {3.0f, 3.0f, 3.0f};
	last->color = {255, 0, 0, 255};
	int fences = data->io.gl.fenceSync;
	for (int withFences : {fences, 0}) {
		data->io.gl.fenceSync = withFences;
		NPstdoutCapture out;
		out.start();
		npDrawFrame(data);
		std::string log = out.stop();
		EXPECT_EQ(log.find("err: 2388"), std::string::npos) << log;
		std::vector<uint8_t> px = npTestReadBack();
		const uint8_t* p = npPixel(px, last->screen.x, last->screen.y);
		EXPECT_GT(p[0], 60) << "fences " << withFences;
		EXPECT_EQ(npPickRender(data, (int)last->screen.x, (int)last->screen.y), last->id);
	}
	data->io.gl.fenceSync = fences;
}

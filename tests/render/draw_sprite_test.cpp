// Small shapes as sprites in a real GL context: the sprite picture against the lists' and
// full detail's, shape by shape and for the whole demonstration block seen from afar; the
// lists alone where the sprites are switched off or the shader is missing; a sprite follows
// its node's colour and place from one frame to the next and is still picked.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <vector>
#include <GL/gl.h>
#include <GL/glu.h>
#include "core/command.h"
#include "render/draw.h"
#include "render/draw_lod.h"
#include "render/draw_sprite.h"
#include "tests/gl_support.h"
#include "tests/support.h"

namespace {

// How two read-backs compare: the share of pixels off by more than `step` in a channel,
// and how many pixels each has that are not the background (black).
struct NPspriteCompare {
	double visible;
	long litA, litB;
};

NPspriteCompare npCompare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int step)
{
	NPspriteCompare out = {0.0, 0, 0};
	size_t pixels = a.size() / 4, off = 0;
	for (size_t i = 0; i < pixels; i++) {
		int most = 0;
		for (int c = 0; c < 3; c++) {
			int d = abs((int)a[4 * i + c] - (int)b[4 * i + c]);
			most = d > most ? d : most;
		}
		off += most > step;
		out.litA += a[4 * i] + a[4 * i + 1] + a[4 * i + 2] > 0;
		out.litB += b[4 * i] + b[4 * i + 1] + b[4 * i + 2] > 0;
	}
	out.visible = pixels ? (double)off / (double)pixels : 1.0;
	return out;
}

const uint8_t* npPixel(const std::vector<uint8_t>& px, int x, int y)
{
	return &px[((size_t)y * kNPtestGlWidth + (size_t)x) * 4];
}

class NPspriteTest : public NPglTest {
protected:
	void SetUp() override
	{
		NPglTest::SetUp();
		if (data && !data->io.gl.spriteProgram) GTEST_SKIP() << "the context has no GLSL";
	}
	int count(int level) { return data->io.gl.lodCount[level]; }
	// One scene pass without the heads-up display: `detail` 0 full, 1 lists and points,
	// 2 with sprites.
	std::vector<uint8_t> frame(int detail)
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
		data->io.gl.fullDetail = detail == 0;
		data->io.gl.sprites = detail == 2;
		npDrawNodes(data);
		data->io.gl.sprites = 1;
		return npTestReadBack();
	}
	NPnode* rootNode(int geometry, float x, float y, float scale, NPfloatXYZ rotate, NPubyteRGBA color)
	{
		NPnode* node = npNodeNew(data, nullptr, kNPnodePin);
		node->geometry = geometry;
		node->translate = {x, y, 0.0f};
		node->rotate = rotate;
		node->scale = {scale, scale, scale};
		node->color = color;
		return node;
	}
};

}  // namespace

// Rows of shapes a few to ten pixels wide, turned every way. Sprites are lit at every pixel
// and the lists at their vertices, and a sprite's outline is the true shape's where a list's
// is a polygon's: so a pixel may differ by a few shades, and pixels at the outline may be lit
// in one picture and not in the other. Off by more than an eighth of a channel's range (32)
// are at most 2 % of the window, and the lit pixels are as many within a fifth.
TEST_F(NPspriteTest, SpritesDrawTheShapesTheListsDraw)
{
	grid()->hide = 1;
	struct Case { const char* name; int geometry; float scale; } cases[] = {
		{"spheres", kNPgeoSphere, 3.0f},
		{"small spheres", kNPgeoSphere, 1.6f},
		{"tori", kNPgeoTorus, 2.5f},
		{"small tori", kNPgeoTorus, 1.4f},
		{"pins", kNPgeoPin, 1.6f},
		{"small pins", kNPgeoPin, 0.9f},
	};
	const NPfloatXYZ turns[] = {{0, 0, 0}, {90, 0, 0}, {45, 30, 0}, {60, 0, 45}, {20, 70, 10},
		{0, 90, 0}, {120, 0, 30}, {75, 15, 80}};
	for (const Case& c : cases) {
		std::vector<NPnode*> nodes;
		int k = 0;
		for (float y = -110.0f; y <= 110.0f; y += 22.0f)
			for (float x = -160.0f; x <= 160.0f; x += 20.0f, k++)
				nodes.push_back(rootNode(c.geometry, x, y, c.scale, turns[k % 8],
					kNPpalette[1 + k % 18]));
		std::vector<uint8_t> full = frame(0);
		std::vector<uint8_t> lists = frame(1);
		EXPECT_EQ(count(kNPlodSprite), 0) << c.name;
		std::vector<uint8_t> sprites = frame(2);
		EXPECT_EQ(count(kNPlodSprite), (int)nodes.size()) << c.name;
		for (const std::vector<uint8_t>* other : {&full, &lists}) {
			NPspriteCompare d = npCompare(*other, sprites, 32);
			EXPECT_LE(d.visible, 0.02) << c.name;
			EXPECT_GT(d.litA, (long)nodes.size() / 2) << c.name << ": the shapes show";
			EXPECT_NEAR((double)d.litB, (double)d.litA, 0.2 * (double)d.litA) << c.name;
		}
		NPstdoutCapture quiet;
		quiet.start();
		for (NPnode* node : nodes) npNodeDelete(data, node);
		quiet.stop();
	}
}

// Without the shader the scene pass is the lists' and points' alone, to the pixel.
TEST_F(NPspriteTest, WithoutTheShaderTheListsDrawAsBefore)
{
	grid()->hide = 1;
	for (int k = 0; k < 40; k++)
		rootNode(k % 3 == 0 ? kNPgeoPin : k % 3 == 1 ? kNPgeoSphere : kNPgeoTorus,
			-150.0f + 8.0f * (float)k, -80.0f + 4.0f * (float)k, 0.3f + 0.12f * (float)(k % 20),
			{30.0f * (float)k, 0.0f, 0.0f}, kNPpalette[1 + k % 18]);
	std::vector<uint8_t> switchedOff = frame(1);
	int lists = count(kNPlodFull) + count(kNPlodMedium) + count(kNPlodCoarse);
	uint32_t program = data->io.gl.spriteProgram;
	data->io.gl.spriteProgram = 0;
	std::vector<uint8_t> noShader = frame(2);
	data->io.gl.spriteProgram = program;
	EXPECT_EQ(count(kNPlodSprite), 0);
	EXPECT_EQ(count(kNPlodFull) + count(kNPlodMedium) + count(kNPlodCoarse), lists);
	EXPECT_EQ(npCompare(switchedOff, noShader, 0).visible, 0.0);
	frame(2);
	EXPECT_GT(count(kNPlodSprite), 0) << "the scene has shapes that become sprites";
}

// The whole demonstration block from afar: in the test's small window the tori are points
// and the pins sprites. Where a node is a few pixels across, any change of a shape's
// polygons moves pixels; sprites, true to the shape, differ from full detail by more than an
// eighth of a channel no more often than the coarser lists do, and light as many pixels.
TEST_F(NPspriteTest, DemonstrationBlockFromAfarLooksAsAtFullDetail)
{
	NPstdoutCapture quiet;
	quiet.start();
	npCtrlCommand(kNPcmdDemo2, data);
	quiet.stop();
	ASSERT_GE(data->map.nodeCount, 221184);
	float top = 0.0f;
	for (int i = kNPnodeRootUser; i < data->map.nodeRootCount; i++)
		top = fmaxf(top, data->map.nodeRoot[i]->translate.z);
	npTestAimCamera(data, 0.0f, -450.0f, 0.5f * top, 90.0f, 0.0f);
	std::vector<uint8_t> full = frame(0);
	std::vector<uint8_t> lists = frame(1);
	std::vector<uint8_t> sprites = frame(2);
	EXPECT_GT(count(kNPlodSprite), 40000) << "the shapes two pixels wide and more";
	NPspriteCompare d = npCompare(full, sprites, 32);
	NPspriteCompare withLists = npCompare(full, lists, 32);
	EXPECT_LE(d.visible, withLists.visible);
	EXPECT_LE(d.visible, 0.05);
	EXPECT_NEAR((double)d.litB, (double)d.litA, 0.03 * (double)d.litA);
}

// The batch is made again every frame from the nodes: a new colour or place shows in the
// very next frame, and a click on a sprite picks its node.
TEST_F(NPspriteTest, ASpriteFollowsItsNodeFromFrameToFrame)
{
	grid()->hide = 1;
	NPnode* ball = rootNode(kNPgeoSphere, 0.0f, 0.0f, 3.0f, {0, 0, 0}, {255, 0, 0, 255});
	struct Step { float x; NPubyteRGBA color; int channel; } steps[] = {
		{0.0f, {255, 0, 0, 255}, 0}, {0.0f, {0, 255, 0, 255}, 1}, {60.0f, {0, 255, 0, 255}, 1},
		{-80.0f, {0, 0, 255, 255}, 2},
	};
	float lastX = 0.0f;
	for (const Step& s : steps) {
		ball->translate.x = s.x;
		ball->color = s.color;
		std::vector<uint8_t> px = frame(2);
		ASSERT_EQ(count(kNPlodSprite), 1);
		float wx, wy;
		npTestProject(data, s.x, 0.0f, 0.0f, &wx, &wy);
		const uint8_t* p = npPixel(px, (int)wx, (int)wy);
		EXPECT_GT(p[s.channel], 60) << s.x;
		EXPECT_LT(p[(s.channel + 1) % 3], 10) << s.x;
		EXPECT_LT(p[(s.channel + 2) % 3], 10) << s.x;
		if (lastX != s.x) {
			float ox, oy;
			npTestProject(data, lastX, 0.0f, 0.0f, &ox, &oy);
			const uint8_t* q = npPixel(px, (int)ox, (int)oy);
			EXPECT_EQ(q[0] + q[1] + q[2], 0) << "nothing is left where it was";
		}
		lastX = s.x;
		NPstdoutCapture quiet;
		quiet.start();
		int id = npPickRender(data, (int)wx, (int)wy);
		quiet.stop();
		EXPECT_EQ(id, ball->id) << s.x;
	}
}

// The HUD pass in a real GL context: pixels read back from the frame for the frame rate, the
// panel, the console, text tags, the region box and the cursor; picking frames for HUD items
// and tag boxes; what the pass skips instead of drawing.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>
#include <GL/glu.h>
#include "core/command.h"
#include "core/data.h"
#include "render/draw.h"
#include "render/hud.h"
#include "render/window.h"
#include "tests/gl_support.h"
#include "tests/support.h"

namespace {

const int W = kNPtestGlWidth, H = kNPtestGlHeight;

struct NPpixels {
	std::vector<uint8_t> rgba;
	const uint8_t* at(int x, int y) const { return &rgba[((size_t)y * W + x) * 4]; }
	// pixels of text drawn in white over a dark box
	int bright(int x0, int y0, int x1, int y1) const
	{
		int n = 0;
		for (int y = y0 < 0 ? 0 : y0; y <= y1 && y < H; y++)
			for (int x = x0 < 0 ? 0 : x0; x <= x1 && x < W; x++) {
				const uint8_t* p = at(x, y);
				if (p[0] > 150 && p[1] > 150 && p[2] > 150) n++;
			}
		return n;
	}
};

NPpixels npFrame(NPdata* data)
{
	npDrawFrame(data);
	return NPpixels{npTestReadBack()};
}

// Window rows of panel item k (5 .. 25): its box's bottom edge.
int npItemBottom(int k)
{
	return H - 5 - kNPhudItemHeight * (k - 4);
}

class NPhudTest : public ::testing::Test {
protected:
	NPdata* data = nullptr;
	void SetUp() override
	{
		if (!npTestGlReady()) GTEST_SKIP() << "no X display for GL tests";
		data = npTestGlData();
		data->io.hud.drawHUD = 1;
		// nothing of the scene behind the overlays
		data->map.nodeRoot[kNPnodeRootGrid]->hide = 1;
	}
	void TearDown() override
	{
		if (data) npTestGlFree(data);
	}
	NPnode* item(int k) { return npNodeChild(data->map.nodeRoot[kNPnodeRootHUD], k); }
	NPconsole* console() { return &data->io.hud.console; }
	NPnode* taggedPin(float x, float y, const char* title)
	{
		NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
		pin->translate = {x, y, 0.0f};
		pin->color = {0, 0, 90, 255};	// dark: only label text is bright
		pin->tag_mode = 1;
		npSetTagTitle(pin->tag, title);
		return pin;
	}
};

// Values the pass handed to OpenGL, counted in feedback mode: 0 when it drew nothing.
int npFeedbackValues(NPdata* data, void (*draw)(NPdata*))
{
	static GLfloat buffer[1 << 16];
	glFeedbackBuffer((GLsizei)(sizeof(buffer) / sizeof(buffer[0])), GL_2D, buffer);
	glRenderMode(GL_FEEDBACK);
	draw(data);
	return glRenderMode(GL_RENDER);
}

void npHudPassOnly(NPdata* data)
{
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();
	gluLookAt(0.0, 0.0, 100.0, 0.0, 1e-10, 99.0, 0.0, 0.0, 1.0);
	npDrawHud(data);
	glPopMatrix();
}

}	// namespace

TEST_F(NPhudTest, FrameRateAtTheTopRightAndTheFirstPanelItemAtTheTopLeft)
{
	data->io.timeDelta = 1.0 / 50.0;
	NPpixels px = npFrame(data);
	EXPECT_STREQ(data->io.hud.fps.title, "FPS: 50.00");
	EXPECT_GT(px.bright(W - 105, H - 25, W - 5, H - 4), 30);
	int bottom = npItemBottom(5);
	EXPECT_GT(px.bright(5, bottom, 5 + (int)npTagBoxWidth(item(5)->tag), bottom + 21), 30);
	// below the panel's column and left of the frame rate nothing is drawn
	EXPECT_EQ(px.bright(160, 100, W - 110, H - 1), 0);

	// hud_level 1: one console line, no frame rate, no panel
	console()->hud_level = 1;
	px = npFrame(data);
	EXPECT_EQ(px.bright(W - 105, H - 25, W - 5, H - 4), 0);
	EXPECT_EQ(px.bright(5, bottom, 150, bottom + 21), 0);
}

TEST_F(NPhudTest, AZeroFrameTimeShowsARateOfZero)
{
	data->io.timeDelta = 0.0;
	npFrame(data);
	EXPECT_STREQ(data->io.hud.fps.title, "FPS:  0.00");
}

TEST_F(NPhudTest, PanelBoxColoursReachThePixels)
{
	NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
	pin->hide = 1;
	npSelectNode(pin, data);
	data->io.mouse.tool = kNPtoolMove;
	data->io.axes[0] = data->io.axes[1] = data->io.axes[2] = 1;
	NPpixels px = npFrame(data);
	// right of the readout texts, inside the outline: the box colour over black
	const uint8_t* x = px.at(146, npItemBottom(7) + 10);
	const uint8_t* z = px.at(146, npItemBottom(9) + 10);
	EXPECT_LT(x[0], 10);
	EXPECT_NEAR(x[1], 50, 6);	// green 0, 100, 0 at alpha 127
	EXPECT_NEAR(z[0], 63, 6);	// grey 127 at alpha 127
	EXPECT_NEAR(z[1], 63, 6);
	EXPECT_NEAR(z[2], 63, 6);

	// Camera mode: the mode item's border turns red
	data->io.mouse.pick_mode = kNPpickCamera;
	px = npFrame(data);
	// the outline runs one pixel inside the box's left edge
	const uint8_t* a = px.at(5, npItemBottom(10) + 10);
	const uint8_t* b = px.at(6, npItemBottom(10) + 10);
	const uint8_t* border = a[0] > b[0] ? a : b;
	EXPECT_GT(border[0], 150);
	EXPECT_LT(border[1], 40);
	EXPECT_STREQ(item(11)->tag->title, "tool: Target   ");
}

TEST_F(NPhudTest, PickingFramesFindPanelItemsAndTagBoxes)
{
	NPnode* pin = taggedPin(0.0f, 0.0f, "pick me");
	npFrame(data);
	int x = (int)pin->screen.x + 20, y = (int)pin->screen.y + 10;
	EXPECT_EQ(npPickRender(data, x, y), pin->id);
	for (int k : {5, 14, 18})	// items below 18 lie under the window's bottom
		 EXPECT_EQ(npPickRender(data, 100, npItemBottom(k) + 10), item(k)->id);
	EXPECT_EQ(npPickRender(data, 300, 150), 0);
	// the console and the frame rate are never picked
	EXPECT_EQ(npPickRender(data, W - 50, H - 15), 0);
}

TEST_F(NPhudTest, ConsoleShowsTheNewestLinesByLevel)
{
	data->io.hud.drawPanel = 0;
	for (int i = 0; i < kNPconsoleLineMax; i++) strcpy(console()->line[i], "MMMMMMMM");
	struct Case {
		int level, mode, lines;
	};
	// the box starts at (5, 5); line i's text sits 15 i above its first line
	const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 3}, {3, 0, 18}, {1, 4, 18}, {0, 1, 0}};
	for (const Case& c : cases) {
		console()->hud_level = c.level;
		console()->mode = c.mode;
		npConsoleLayout(data);
		NPpixels px = npFrame(data);
		for (int i = 0; i < 18; i++) {
			int y = 5 + 7 + 15 * i;
			int n = px.bright(9, y - 2, 9 + 8 * 9, y + 10);
			if (i < c.lines) EXPECT_GT(n, 20) << "level " << c.level << " mode " << c.mode << " line " << i;
			else EXPECT_EQ(n, 0) << "level " << c.level << " mode " << c.mode << " line " << i;
		}
	}
	console()->mode = 0;
}

TEST_F(NPhudTest, DatabaseMenuModeHidesThePanel)
{
	console()->mode = kNPconsoleModeMenu;
	console()->hud_level = 2;
	NPpixels px = npFrame(data);
	EXPECT_EQ(px.bright(100, npItemBottom(5), 150, npItemBottom(5) + 21), 0);
	console()->mode = 0;
	px = npFrame(data);
	EXPECT_GT(px.bright(5, npItemBottom(5), 150, npItemBottom(5) + 21), 30);
}

TEST_F(NPhudTest, ConsoleCursorBlinksAndTheMarkedInputIsInverted)
{
	data->io.hud.drawPanel = 0;
	console()->mode = kNPconsoleModeCmd;
	console()->inputShown = 1;
	console()->cursorColumn = 3;
	console()->cursorRow = 0;
	console()->inputSelected = 1;
	// text starts at (9, 12); the caret cell of column 3 begins 27 pixels on
	data->io.blink = 1;
	NPpixels px = npFrame(data);
	EXPECT_GT(px.bright(36, 6, 45, 14), 3);
	EXPECT_EQ(px.bright(16, 16, 35, 24), 0);
	data->io.blink = 0;
	px = npFrame(data);
	EXPECT_EQ(px.bright(36, 6, 45, 14), 0);
	const uint8_t* marked = px.at(25, 15);	// inverted to white, then covered at alpha 64
	EXPECT_NEAR(marked[0], 191, 8);
	EXPECT_NEAR(marked[2], 191, 8);
	console()->mode = 0;
	console()->inputShown = 0;
}

TEST_F(NPhudTest, TextTagsAtTheirNodesAndLinkTitlesByTheirShownPart)
{
	data->io.hud.drawHUD = 0;
	NPnode* plain = taggedPin(-60.0f, 0.0f, "id: 12345");
	NPnode* link = taggedPin(60.0f, -40.0f, "<a href=\"file:///tmp/x\">Docs</a>");
	EXPECT_EQ(npTagBoxWidth(link->tag), 46.0f);
	NPpixels px = npFrame(data);
	int px0 = (int)plain->screen.x, py0 = (int)plain->screen.y;
	EXPECT_GT(px.bright(px0 + 5, py0 + 2, px0 + 5 + 9 * 9, py0 + 20), 30);
	int lx = (int)link->screen.x, ly = (int)link->screen.y;
	EXPECT_GT(px.bright(lx + 5, ly + 2, lx + 5 + 4 * 9, ly + 20), 20);
	// nothing of the address: the box ends after four characters
	EXPECT_EQ(px.bright(lx + 47, ly, lx + 200, ly + 21), 0);
	EXPECT_EQ(data->io.hud.tagDrawCount, 0);	// emptied by the pass
	// hidden tags: the list is still emptied every frame
	data->io.hud.drawTags = 0;
	px = npFrame(data);
	EXPECT_EQ(px.bright(px0, py0, px0 + 100, py0 + 21), 0);
	EXPECT_EQ(data->io.hud.tagDrawCount, 0);
}

TEST_F(NPhudTest, TagModeTwoWritesInTheNodesColourWithoutAnOutline)
{
	data->io.hud.drawHUD = 0;
	NPnode* pin = taggedPin(0.0f, 0.0f, "WWWWWW");
	pin->tag_mode = 2;
	pin->color = {255, 40, 40, 255};
	NPpixels px = npFrame(data);
	int x = (int)pin->screen.x, y = (int)pin->screen.y;
	int red = 0;
	for (int yy = y + 4; yy < y + 20; yy++)
		for (int xx = x + 5; xx < x + 5 + 54; xx++) {
			const uint8_t* p = px.at(xx, yy);
			if (p[0] > 150 && p[1] < 80) red++;
		}
	EXPECT_GT(red, 30);
	EXPECT_EQ(px.bright(x, y, x + 70, y + 21), 0);
}

// The largest difference of any colour channel between two frames.
int npLargestDifference(const NPpixels& a, const NPpixels& b)
{
	int most = 0;
	for (size_t i = 0; i < a.rgba.size(); i++) {
		int d = abs((int)a.rgba[i] - (int)b.rgba[i]);
		most = d > most ? d : most;
	}
	return most;
}

TEST_F(NPhudTest, EveryWayOfDrawingTextPutsThePixelsInTheSamePlaces)
{
	NPhud* hud = &data->io.hud;
	ASSERT_NE(hud->font.texture, 0u);
	ASSERT_NE(hud->glyphBase, 0u);
	ASSERT_NE(hud->labels.program, 0u);
	data->io.timeDelta = 1.0 / 37.5;
	for (int i = 0; i < kNPconsoleLineMax; i++)
		snprintf(console()->line[i], sizeof(console()->line[i]), "line %d: ~!@#$%%^&*()_+|", i);
	taggedPin(-30.0f, 20.0f, "The quick brown fox 0123456789 {}[]");
	// a label at a fractional window position, one in the node's colour, overlapping ones
	NPnode* odd = taggedPin(41.3f, -33.7f, "gjpqy descenders");
	odd->tag_mode = 2;
	odd->color = {200, 120, 40, 255};
	taggedPin(45.0f, -30.0f, "over the last one");
	NPpixels shader = npFrame(data);
	uint32_t program = hud->labels.program;
	hud->labels.program = 0;
	NPpixels quads = npFrame(data);
	NPhudFont font = hud->font;
	hud->font.texture = 0;
	NPpixels lists = npFrame(data);
	uint32_t base = hud->glyphBase;
	hud->glyphBase = 0;
	NPpixels single = npFrame(data);
	hud->glyphBase = base;
	hud->font = font;
	hud->labels.program = program;

	EXPECT_GT(quads.bright(0, 0, W - 1, H - 1), 1000);
	// glyph quads, glyph lists and single bitmaps: the same pixels exactly
	EXPECT_TRUE(quads.rgba == lists.rgba);
	EXPECT_TRUE(lists.rgba == single.rgba);
	// the shader sums the three layers of a label in one step: the same but for rounding
	EXPECT_LE(npLargestDifference(shader, quads), 2);
	int moved = 0;	// text pixels where there are none, or none where there are
	for (int y = 0; y < H; y++)
		for (int x = 0; x < W; x++) {
			const uint8_t* a = shader.at(x, y);
			const uint8_t* b = quads.at(x, y);
			if ((a[0] > 150) != (b[0] > 150)) moved++;
		}
	EXPECT_EQ(moved, 0);
}

TEST_F(NPhudTest, RegionBoxIsDrawnWhicheverWayItIsDragged)
{
	data->io.hud.drawHUD = 0;
	data->io.mouse.tool = kNPtoolSelect;
	NPnode* box = data->ctrl.userTable[0]->node;
	box->hide = 0;
	box->translate = {200.0f, 150.0f, 0.0f};
	struct Case {
		float w, h;
		int x, y;
	};
	const Case cases[] = {{60, 40, 230, 170}, {-60, -40, 170, 130}, {-60, 40, 170, 170},
		{60, -40, 230, 130}};
	for (const Case& c : cases) {
		box->translate_vec = {c.w, c.h, 0.0f};
		NPpixels px = npFrame(data);
		EXPECT_GT(px.at(c.x, c.y)[0], 15) << c.w << " x " << c.h;	// 64, 32, 0 at alpha 100
		EXPECT_EQ(px.at(c.x + (c.w > 0 ? 80 : -80), c.y)[0], 0);
	}
	box->hide = 1;
	NPpixels px = npFrame(data);
	EXPECT_EQ(px.at(230, 130)[0], 0);
}

TEST_F(NPhudTest, AWindowOfNoHeightSkipsThePass)
{
	taggedPin(0.0f, 0.0f, "label");
	npFrame(data);
	data->io.hud.tagDrawCount = 1;
	data->io.hud.tagDraw[0] = data->map.nodeRoot[kNPnodeRootUser];
	data->io.gl.windowSize[1] = 0;
	EXPECT_EQ(npFeedbackValues(data, npHudPassOnly), 0);
	EXPECT_EQ(data->io.hud.tagDrawCount, 0);
	EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
	data->io.gl.windowSize[1] = H;
	EXPECT_GT(npFeedbackValues(data, npHudPassOnly), 0);
}

TEST_F(NPhudTest, NullEntriesTagsAndRegionOwnersAreSkipped)
{
	NPnode* pin = taggedPin(0.0f, 0.0f, "label");
	npFrame(data);
	NPtag* tag = pin->tag;
	pin->tag = nullptr;	// a node whose label could not be made
	data->io.hud.tagDraw[0] = nullptr;
	data->io.hud.tagDraw[1] = pin;
	data->io.hud.tagDrawCount = 2;
	data->io.mouse.tool = kNPtoolSelect;
	NPuser* user = data->ctrl.userTable[0];
	data->ctrl.userTable[0] = nullptr;
	NPstdoutCapture capture;
	capture.start();
	npHudPassOnly(data);
	std::string log = capture.stop();
	EXPECT_EQ(npTestCount(log, "err 4901 - null node in text tags list\n"), 1);
	data->ctrl.userTable[0] = user;
	NPnode* box = user->node;
	user->node = nullptr;
	npHudPassOnly(data);
	user->node = box;
	pin->tag = tag;
}

TEST_F(NPhudTest, HudLevelOutsideItsRangeIsKeptWithinIt)
{
	data->io.hud.drawPanel = 0;
	for (int i = 0; i < kNPconsoleLineMax; i++) strcpy(console()->line[i], "MMMMMMMM");
	console()->hud_level = 7;	// what a hand-edited globals file may hold
	NPpixels px = npFrame(data);
	EXPECT_GT(px.bright(9, 5 + 7 + 15 * 10 - 2, 81, 5 + 7 + 15 * 10 + 10), 20);
	npConsoleLayout(data);
	EXPECT_EQ(console()->hud_level, 3);
	EXPECT_EQ(data->io.hud.consoleView.boxHeight, 608);
	console()->hud_level = -3;
	px = npFrame(data);
	EXPECT_EQ(px.bright(9, 5, 81, 30), 0);
	npConsoleLayout(data);
	EXPECT_EQ(console()->hud_level, 0);
}

TEST(NPhudLayout, ConsoleBoxFollowsTheWindowAndTheLevel)
{
	NPdata* data = npTestData();
	NPconsole* console = &data->io.hud.console;
	NPconsoleView* view = &data->io.hud.consoleView;
	data->io.gl.windowSize[0] = 800;
	data->io.gl.windowSize[1] = 510;
	const int heights[4] = {0, 23, 53, 608};
	view->boxHeight = 0;
	for (int level : {1, 2, 3, 0}) {
		console->hud_level = level;
		npConsoleLayout(data);
		// level 0 leaves the height as it was
		EXPECT_EQ(view->boxHeight, level ? heights[level] : 608) << "level " << level;
		EXPECT_FLOAT_EQ(view->origin[0], 5.0f - 400.0f);
		EXPECT_FLOAT_EQ(view->origin[1], 5.0f - 255.0f);
	}
	for (int level = 0; level <= 3; level++)
		EXPECT_EQ(npConsoleShownLines(level, kNPconsoleModeMenu), 40);
	// the console size command steps the level and lays the box out again
	console->hud_level = 1;
	NPstdoutCapture quiet;
	quiet.start();
	npCtrlCommand(kNPcmdConsoleSize, data);
	EXPECT_EQ(view->boxHeight, 53);
	npCtrlCommand(kNPcmdConsoleSize, data);
	EXPECT_EQ(view->boxHeight, 608);
	npCtrlCommand(kNPcmdConsoleSize, data);
	quiet.stop();
	EXPECT_EQ(console->hud_level, 0);
	npTestFree(data);
}

// zorq-bench labels N [FRAMES]: N nodes with 24-character text tags shown, drawn by the HUD
// pass in a real 1280 x 1024 window (Xvfb will do), each frame finished. Against it, the
// baseline: the same characters at the same raster positions, one glutBitmapString a label
// and nothing else. The pass is also timed without its label shader (a quad a character),
// with text drawn as bitmaps through the glyph lists (one glCallLists a label), and with a
// GLUT call per character.
#include <stdio.h>
#include <string.h>
#include <vector>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/freeglut.h>
#include <GL/glext.h>
#include "bench/bench.h"
#include "core/data.h"
#include "render/hud.h"

static const int kNPlabelLength = 24;

struct NPbenchLabels {
	NPdata* data;
	std::vector<NPnode*> nodes;	// what the scene pass would have listed
};

static void npBenchLabelFrame(NPbenchLabels* b)
{
	NPdata* data = b->data;
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	NPhud* hud = &data->io.hud;
	int count = (int)b->nodes.size();
	if (count > kNPtagDrawMax) count = kNPtagDrawMax;
	memcpy(hud->tagDraw, b->nodes.data(), (size_t)count * sizeof(NPnode*));
	hud->tagDrawCount = count;
	npDrawHud(data);
}

static void npBenchStringFrame(NPbenchLabels* b)
{
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	glColor4ub(255, 255, 255, 180);
	for (NPnode* node : b->nodes) {
		glWindowPos2f(node->screen.x + 5.0f, node->screen.y + 6.0f);
		glutBitmapString(GLUT_BITMAP_9_BY_15, (const unsigned char*)node->tag->title);
	}
}

// Frames of each kind in turn, so that a machine whose load changes during the run weighs
// on all of them alike; the time of each kind summed over its frames.
static void npBenchTimes(int frames, void (*const kinds[])(NPbenchLabels*), int count,
	NPbenchLabels* b, double* times)
{
	for (int k = 0; k < count; k++) {
		times[k] = 0.0;
		kinds[k](b);	// warm up
		glFinish();
	}
	for (int f = 0; f < frames; f++)
		for (int k = 0; k < count; k++) {
			double t0 = npBenchNow();
			kinds[k](b);
			glFinish();
			times[k] += npBenchNow() - t0;
		}
}

// The pass without the label shader: box, outline and a quad a character from the font
// texture, batched.
static void npBenchQuadsFrame(NPbenchLabels* b)
{
	NPhud* hud = &b->data->io.hud;
	uint32_t program = hud->labels.program;
	hud->labels.program = 0;
	npBenchLabelFrame(b);
	hud->labels.program = program;
}

// The pass with text drawn as bitmaps through the glyph lists, one glCallLists a label.
static void npBenchListsFrame(NPbenchLabels* b)
{
	NPhud* hud = &b->data->io.hud;
	uint32_t texture = hud->font.texture;
	hud->font.texture = 0;
	npBenchLabelFrame(b);
	hud->font.texture = texture;
}

// The same with a GLUT call per character.
static void npBenchCharacterFrame(NPbenchLabels* b)
{
	NPhud* hud = &b->data->io.hud;
	uint32_t texture = hud->font.texture, base = hud->glyphBase;
	hud->font.texture = 0;
	hud->glyphBase = 0;
	npBenchLabelFrame(b);
	hud->font.texture = texture;
	hud->glyphBase = base;
}

static int npBenchLabels(int argc, char** argv)
{
	long count = npBenchCountArg(argc, argv, 0, 10000, 1);
	if (count > kNPtagDrawMax) count = kNPtagDrawMax;	// what one frame lists at most
	int frames = (int)npBenchArg(argc, argv, 1, 100, 1);
	int saved;
	NPdata* data = npBenchOpenWindow("labels", 1280, 1024, &saved);
	if (!data) return 1;
	int width = data->io.gl.windowSize[0], height = data->io.gl.windowSize[1];

	NPbenchLabels b;
	b.data = data;
	// labels spread over the window in rows, each row shifted, so that they overlap as a
	// crowded scene's do
	for (long i = 0; i < count; i++) {
		NPnode* node = npNodeNew(data, nullptr, kNPnodePin);
		if (!node || !node->tag) break;
		char title[kNPlabelLength + 1];
		snprintf(title, sizeof(title), "label %06d of the view", (int)(i % 1000000));
		npSetTagTitle(node->tag, title);
		node->tag_mode = 1;
		long column = i % 48, row = i / 48;
		node->screen.x = (float)((column * 23 + row * 7) % (width - 20));
		node->screen.y = (float)((row * 13) % (height - 21));
		node->screen.z = 0.5f;
		b.nodes.push_back(node);
	}
	data->io.hud.drawHUD = 0;	// the labels alone: no frame rate, console or panel
	npBenchUnmute(saved);

	void (*const kinds[5])(NPbenchLabels*) = {npBenchLabelFrame, npBenchStringFrame,
		npBenchQuadsFrame, npBenchListsFrame, npBenchCharacterFrame};
	double times[5];
	// the slower kinds a tenth as often: their figures need fewer frames
	npBenchTimes(frames, kinds, 2, &b, times);
	int slowFrames = frames / 10 > 0 ? frames / 10 : 1;
	npBenchTimes(slowFrames, kinds + 2, 3, &b, times + 2);
	double labelTime = times[0], stringTime = times[1];
	double quadsTime = times[2] * frames / slowFrames;
	double listsTime = times[3] * frames / slowFrames;
	double perCharacterTime = times[4] * frames / slowFrames;

	double perChar = 1e9 / ((double)frames * (double)b.nodes.size() * kNPlabelLength);
	npBenchFigure("labels", (double)b.nodes.size(), "labels");
	npBenchFigure("label_ns_per_char", labelTime * perChar, "ns");
	npBenchFigure("label_fps", frames / labelTime, "fps");
	npBenchFigure("baseline_ns_per_char", stringTime * perChar, "ns");
	npBenchFigure("label_to_baseline", labelTime / stringTime, "ratio");
	npBenchFigure("glyph_quads_ns_per_char", quadsTime * perChar, "ns");
	npBenchFigure("glyph_lists_ns_per_char", listsTime * perChar, "ns");
	npBenchFigure("per_character_ns_per_char", perCharacterTime * perChar, "ns");
	npBenchCloseWindow(data);
	return 0;
}

NP_BENCH_COMMAND(labels, "labels", "N [FRAMES]", npBenchLabels);

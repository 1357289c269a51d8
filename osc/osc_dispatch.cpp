// Applying one OSC message: the item its address names, then the subsample rule, the command
// binding with its press and release, the XY pad, or a store into the item's setting, and
// the echo of the address. Runs on the main thread between frames.
#include <math.h>
#include <string.h>
#include <GL/freeglut.h>
#include "osc/osc.h"
#include "core/command.h"
#include "core/data.h"
#include "data/map.h"

constexpr int kNPoscSubsampleMax = 1024;
// How far the pad may move between two messages and still be one drag; a longer step is a
// new touch. The y span is not symmetric: growing y may step up to 0.15.
constexpr float kNPoscJumpX = 0.1f;
constexpr float kNPoscJumpYDown = 0.1f;
constexpr float kNPoscJumpYUp = 0.15f;

// 1 + 1023 v², within 1 to 1024: a fader covers the range, finely at its low end.
static void npOscSubsample(NPdata* data, NPmapItem* item, double v)
{
	double steps = 1.0 + 1023.0 * v * v;
	int subsample = steps >= kNPoscSubsampleMax ? kNPoscSubsampleMax : (int)steps;
	if (subsample < 1) subsample = 1;
	data->io.gl.subsample = subsample;
	npPostMsgf(data, kNPmsgStatus, "%s: %d", item->element, subsample);
}

// A button sends a value on press and 0 on release: the pairs (select all and none, a rate
// and its stop) follow both; any other command runs on the press only.
static void npOscRunBinding(NPdata* data, int code, double v)
{
	int run = 0;
	if (code == kNPcmdSelectAll) run = v != 0.0 ? kNPcmdSelectAll : kNPcmdSelectNone;
	else if (code >= kNPcmdTranslateXPlus && code <= kNPcmdScaleRate && (code - kNPcmdTranslateXPlus) % 2 == 0)
		run = v != 0.0 ? code : code + 1;
	else if (v != 0.0) run = code;
	if (!run) return;
	npCtrlCommand(run, data);
	data->ctrl.command = run;
}

static float npOscHue(float p, float q, float t)
{
	t -= floorf(t);
	if (t < 1.0f / 6.0f) return p + (q - p) * 6.0f * t;
	if (t < 0.5f) return q;
	if (t < 2.0f / 3.0f) return p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
	return p;
}

static void npOscHslToRgb(float h, float s, float l, float* rgb)
{
	float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
	float p = 2.0f * l - q;
	rgb[0] = npOscHue(p, q, h + 1.0f / 3.0f);
	rgb[1] = npOscHue(p, q, h);
	rgb[2] = npOscHue(p, q, h - 1.0f / 3.0f);
}

static int npOscPixel(double pixel)
{
	if (pixel > 1e9) return 1000000000;
	if (pixel < -1e9) return -1000000000;
	return (int)pixel;
}

// The XY pad: x is the hue and y the lightness of the background, and the pad drives the
// pointer as a drag with the left button held.
static void npOscXY(NPdata* data, NPmapItem* item, float x, float y)
{
	NPosc* osc = &data->io.osc;
	float dx = x - osc->xyPrevious[0];
	float dy = y - osc->xyPrevious[1];
	osc->xyPrevious[0] = x;
	osc->xyPrevious[1] = y;
	npPostMsgf(data, kNPmsgStatus, "%s: %d", item->element, data->io.gl.subsample);

	float rgb[3];
	npOscHslToRgb(x, 1.0f, y, rgb);
	float* background = data->io.background_rgba;
	background[0] = rgb[0];
	background[1] = rgb[1];
	background[2] = rgb[2];
	background[3] = 1.0f;

	NPmouse* mouse = &data->io.mouse;
	if (mouse->cam_mode == kNPcamModeNone) mouse->cam_mode = kNPcamModeDragLeft;
	int pointerX = npOscPixel(data->io.gl.windowSize[0] * (double)x * 1.5);
	int pointerY = npOscPixel(data->io.gl.windowSize[1] * (double)y * 1.5);
	if (dx < -kNPoscJumpX || dx > kNPoscJumpX || dy < -kNPoscJumpYDown || dy > kNPoscJumpYUp) {
		// a new touch: the pointer jumps there, so the drag below moves nothing
		mouse->mouseX = pointerX;
		mouse->mouseY = pointerY;
		mouse->flySpeed = 0.0f;
		mouse->smoothX = 0.0f;
		mouse->smoothY = 0.0f;
	}
	// the drag is GLUT's motion handler, which asks GLUT for the modifier keys; a record
	// driven without a window (the benchmark, the tests) has no GLUT to ask
	if (glutGet(GLUT_INIT_STATE)) npMouseDrag(pointerX, pointerY);
}

void npOscDispatch(NPdata* data, const char* address, const char* typeTags, const NPoscArg* args)
{
	data = npData(data);
	NPmapItem* item = npMapAddressToItem(address, data);
	if (!item) return;
	if (!typeTags) typeTags = "";
	int n = (int)strnlen(typeTags, kNPoscArgMax);
	double v = 0.0;
	if (n != 1 || !npOscArgNumber(&args[0], &v)) v = 0.0;

	bool subsample = item->elementId == kNPcmdSubsample;
	bool command = item->elementId == kNPelementCmd;
	if (subsample) npOscSubsample(data, item, v);
	if (command) npOscRunBinding(data, item->itemId, v);
	double x = 0.0, y = 0.0;
	// two numbers are the pad; anything else is a value for the item's setting
	if (n == 2 && npOscArgNumber(&args[0], &x) && npOscArgNumber(&args[1], &y)) npOscXY(data, item, (float)x, (float)y);
	else if (!subsample && !command) npOscStore(data, item, typeTags, args);

	int echo = data->io.osc.rxEchoKind;
	if (echo != 0) npPostMsgf(data, echo, "RX OSC : %s", address);
}

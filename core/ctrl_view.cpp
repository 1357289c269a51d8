// The view group of the control commands: the console, the background, the drawing modes,
// full screen and the subsample step.
#include "core/command.h"
#include "core/ctrl_group.h"
#include "core/data.h"
#include "core/os/os.h"
#include "render/window.h"
#include "scene/layout.h"

// Each command changes one piece of view state, and several post the new value as a status
// message. npCtrlView picks the case by command number and leaves the longer ones to the static
// helpers. The cycling modes test the stored value before stepping it, so one that is out of range
// returns to the start of its cycle.
static void npCtrlConsoleToggle(NPdata* data)
{
	NPconsole* console = &data->io.hud.console;
	if (console->mode == kNPconsoleModeOff) npConsoleCmd(data, console);
	else npConsoleExit(console, data);
}

static void npCtrlBackground(NPdata* data)
{
	NPio* io = &data->io;
	io->clearIndex = io->clearIndex ? 0 : 1;
	float v = io->clearIndex ? 1.0f : 0.0f;
	// Alpha takes the same value as the colours: 1, 1, 1, 1 for white and 0, 0, 0, 0 for black.
	for (int i = 0; i < 4; i++) io->background_rgba[i] = v;
	npPostMsg(data, io->clearIndex ? "Background White" : "Background Black", kNPmsgStatus);
}

static void npCtrlAlphaMode(NPdata* data)
{
	static const char* kNames[4] = {"OFF", "Subtractive", "Additive", "Dark"};
	NPgl* gl = &data->io.gl;
	// Runs 0 to 3 and back to 0; a stored 7 or -1 also gives 0, which keeps the kNames index below
	// within its four entries.
	gl->alpha_mode = gl->alpha_mode >= 3 || gl->alpha_mode < 0 ? 0 : gl->alpha_mode + 1;
	npPostMsgf(data, kNPmsgStatus, "alpha mode: %d Transparency %s", gl->alpha_mode,
		kNames[gl->alpha_mode]);
}

static void npCtrlSubsample(NPdata* data)
{
	NPgl* gl = &data->io.gl;
	// Clamped before the step as well as after, since the field can also be set elsewhere; 4
	// becomes 8, or 2 with Shift, where the clamp allows it.
	int value = npSubsampleClamp(gl->subsample);
	value = data->io.key.shift ? value / 2 : value * 2;
	gl->subsample = npSubsampleClamp(value);
	npPostMsgf(data, kNPmsgStatus, "subsample nodes: %d", gl->subsample);
}

void npCtrlView(int command, NPdata* data)
{
	NPgl* gl = &data->io.gl;
	NPconsole* console = &data->io.hud.console;
	switch (command) {
	case kNPcmdConsole:
		npCtrlConsoleToggle(data);
		break;
	case kNPcmdConsoleSize:
		console->hud_level = console->hud_level >= 3 || console->hud_level < 0 ? 0
			: console->hud_level + 1;
		npConsoleLayout(data);
		break;
	case kNPcmdBackground:
		npCtrlBackground(data);
		break;
	case kNPcmdPause: {
		int paused = npChTogglePause(data);
		npPostMsgf(data, kNPmsgStatus, "pause: %d\n", paused);
		npLayoutPause(data, paused != 0);	// a running layout stops and goes on with the channels
		break;
	}
	case kNPcmdNormalize:
		gl->normalizeMode = gl->normalizeMode >= 2 || gl->normalizeMode < 0 ? 0
			: gl->normalizeMode + 1;
		npPostMsg(data, gl->normalizeMode ? "Enable Normalize: rescale normals"
			: "Disable Normalize: no rescaling", kNPmsgStatus);
		break;
	case kNPcmdShadeMode:
		// Alternates between 1 and 2: 1 gives 2, while 2, 0 or 5 gives 1.
		gl->shadeModel = gl->shadeModel >= 2 || gl->shadeModel < 1 ? 1 : gl->shadeModel + 1;
		npPostMsgf(data, kNPmsgStatus, "shader mode: %d", gl->shadeModel);
		break;
	case kNPcmdAlphaMode:
		npCtrlAlphaMode(data);
		break;
	case kNPcmdFullscreen:
		npFullscreenToggle(data);
		break;
	case kNPcmdSubsample:
		npCtrlSubsample(data);
		break;
	default:
		break;	// 4304 has no visible effect
	}
}

// Rate commands: a key press sets a translate, rotate or scale rate and its release stops
// the motion in its own direction only, so two keys held in turn hand over cleanly.
#include "core/command.h"
#include "core/ctrl_group.h"
#include "core/data.h"

// With Alt the translate keys turn instead: the code each translate code stands for.
static int npCtrlRateAlt(int command)
{
	static const int kAlt[12] = {
		kNPcmdRotateYPlus, kNPcmdRotateYPlusStop, kNPcmdRotateYMinus, kNPcmdRotateYMinusStop,
		kNPcmdRotateXMinus, kNPcmdRotateXMinusStop, kNPcmdRotateXPlus, kNPcmdRotateXPlusStop,
		kNPcmdRotateZPlus, kNPcmdRotateZPlusStop, kNPcmdRotateZMinus, kNPcmdRotateZMinusStop};
	if (command >= kNPcmdTranslateXPlus && command <= kNPcmdTranslateZMinusStop)
		return kAlt[command - kNPcmdTranslateXPlus];
	return command;
}

// One rate field driven by four codes: set to +step, stop if positive, set to -step, stop
// if negative. `sign` flips the pattern for the rotations whose first code turns negative.
static void npCtrlRateStep(float* rate, int which, float step, float sign)
{
	float first = sign * step;
	switch (which) {
	case 0: *rate = first; break;
	case 1: if (first > 0.0f ? *rate > 0.0f : *rate < 0.0f) *rate = 0.0f; break;
	case 2: *rate = -first; break;
	case 3: if (first > 0.0f ? *rate < 0.0f : *rate > 0.0f) *rate = 0.0f; break;
	default: break;
	}
}

bool npCtrlRate(int command, NPdata* data)
{
	if (command < kNPcmdTranslateXPlus || command > kNPcmdScaleStop) return false;
	NPmap* map = &data->map;
	NPnode* node = map->currentNode;
	if (!node) return true;
	// in camera mode only the camera flies
	if (data->io.mouse.pick_mode == kNPpickCamera && node != map->currentCam) return true;
	if (data->io.key.alt) command = npCtrlRateAlt(command);
	float step = data->io.key.shift ? data->ctrl.stepCoarse : data->ctrl.stepFine;
	int offset = command - kNPcmdTranslateXPlus;
	if (command <= kNPcmdTranslateZMinusStop) {
		float* rates[3] = {&node->translate_rate.x, &node->translate_rate.y, &node->translate_rate.z};
		npCtrlRateStep(rates[offset / 4], offset % 4, step, 1.0f);
	} else if (command <= kNPcmdRotateZPlusStop) {
		offset = command - kNPcmdRotateYMinus;
		// y and z start with their negative turn, x with its positive one
		float* rates[3] = {&node->rotate_rate.y, &node->rotate_rate.x, &node->rotate_rate.z};
		float signs[3] = {-1.0f, 1.0f, -1.0f};
		npCtrlRateStep(rates[offset / 4], offset % 4, step, signs[offset / 4]);
	} else if (command == kNPcmdScaleRate) {
		float rate = data->io.key.shift ? -0.003f : 0.003f;
		if (data->io.axes[0]) node->scale_rate.x = rate;
		if (data->io.axes[1]) node->scale_rate.y = rate;
		if (data->io.axes[2]) node->scale_rate.z = rate;
	} else {
		node->scale_rate = {0.0f, 0.0f, 0.0f};
	}
	return true;
}

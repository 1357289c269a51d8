// Camera navigation applied by the frame update: pointer smoothing, the drag modes acting on
// the current camera, and the orbit that keeps the camera aimed at the current pin or grid.
#include <math.h>
#include "core/data.h"

// The last ten frames of pointer movement, so drags do not depend on the event rate.
static float sSmoothRingX[10];
static float sSmoothRingY[10];
static int sSmoothIndex = 0;

// The zoom factor of a two-button drag never reaches 0: OSC can send movements far larger
// than a pointer makes, and a factor of 0 or below would put the camera on the target or
// behind it for good.
constexpr float kNPzoomFactorMin = 0.1f;

void npMouseSmoothReset()
{
	for (int i = 0; i < 10; i++) sSmoothRingX[i] = sSmoothRingY[i] = 0.0f;
	sSmoothIndex = 0;
}

void npMouseSmooth(NPdata* data)
{
	data = npData(data);
	NPmouse* mouse = &data->io.mouse;
	sSmoothRingX[sSmoothIndex] = mouse->dragX;
	sSmoothRingY[sSmoothIndex] = mouse->dragY;
	float sumX = 0.0f, sumY = 0.0f;
	for (int i = 0; i < 10; i++) {
		sumX += sSmoothRingX[i];
		sumY += sSmoothRingY[i];
	}
	mouse->smoothX = sumX / 10.0f;
	mouse->smoothY = sumY / 10.0f;
	mouse->dragY = 0.0f;
	// in fly mode the sideways offset keeps turning the camera for the whole drag
	if (mouse->cam_mode != kNPcamModeFly) mouse->dragX = 0.0f;
	sSmoothIndex = sSmoothIndex >= 9 ? 0 : sSmoothIndex + 1;
}

static NPnode* npOrbitTargetNode(NPdata* data)
{
	NPmap* map = &data->map;
	return data->io.mouse.pick_mode == kNPpickGrid ? map->currentGrid : map->currentPin;
}

void npOrbitTarget(NPdata* data)
{
	data = npData(data);
	NPnode* target = npOrbitTargetNode(data);
	NPnode* cam = data->map.currentCam;
	if (!target || !cam) return;
	NPmouse* mouse = &data->io.mouse;
	mouse->orbitTarget = target->world;
	if (target->branch_level == 0) {
		// a root's world point is its base: aim at the head of a pin, the top of a rod
		bool pinShape = target->geometry == kNPgeoPin || target->geometry == kNPgeoPinWire;
		if (target->topo == kNPtopoPin && pinShape) mouse->orbitTarget.z += 5.0f * target->scale.z;
		else if (target->topo == kNPtopoRod) mouse->orbitTarget.z += 10.0f * target->scale.z;
	}
	if (cam->proximity.x == 0.0f) {
		float dx = cam->translate.x - mouse->orbitTarget.x;
		float dy = cam->translate.y - mouse->orbitTarget.y;
		float dz = cam->translate.z - mouse->orbitTarget.z;
		cam->proximity.x = sqrtf(dx * dx + dy * dy + dz * dz);
	}
	mouse->approach = 1;
}

void npCameraNavigate(NPnode* camera, NPdata* data)
{
	data = npData(data);
	NPmouse* mouse = &data->io.mouse;
	float dx = mouse->smoothX, dy = mouse->smoothY;
	NPfloatXYZ& r = camera->rotate;
	switch (mouse->cam_mode) {
	case kNPcamModeLook:
		r.x -= 0.085f * dy;
		r.y += 0.2f * dx;
		break;
	case kNPcamModeFly: {
		r.y += 0.0015f * dx;
		mouse->flySpeed -= 0.002f * dy;
		double heading = r.y / 57.29578;
		camera->translate.x += (float)(sin(heading) * mouse->flySpeed);
		camera->translate.y += (float)(cos(heading) * mouse->flySpeed);
		break;
	}
	case kNPcamModeZoom:
		r.y += 0.2f * dx;
		break;
	case kNPcamModeExamine:
		r.x -= 0.2f * dy;
		r.y += 0.2f * dx;
		break;
	default:
		break;
	}
}

void npCameraOrbit(NPdata* data, NPnode* camera)
{
	data = npData(data);
	NPmouse* mouse = &data->io.mouse;
	NPnode* target = npOrbitTargetNode(data);
	if (target) mouse->orbitTarget = target->world;
	float& radius = camera->proximity.x;
	if (mouse->cam_mode == kNPcamModeZoom) {
		float factor = 1.0f + 0.005f * mouse->smoothY;	// dragging down moves away
		radius *= factor > kNPzoomFactorMin ? factor : kNPzoomFactorMin;
	}

	double tilt = camera->rotate.x / 57.29578, heading = camera->rotate.y / 57.29578;
	const NPfloatXYZ& o = mouse->orbitTarget;
	NPfloatXYZ p = {
		o.x + radius * (float)(-sin(heading) * sin(tilt)),
		o.y + radius * (float)(-cos(heading) * sin(tilt)),
		o.z + radius * (float)cos(tilt)};
	NPfloatXYZ& t = camera->translate;
	float dx = p.x - t.x, dy = p.y - t.y, dz = p.z - t.z;
	if (sqrtf(dx * dx + dy * dy + dz * dz) < 0.1f) mouse->approach = 0;
	if (mouse->approach) {
		// 5 % of the way per frame at 60 frames per second, the same pace at other rates
		double rate = data->io.timeDelta > 0.0 ? 1.0 / data->io.timeDelta : 60.0;
		float f = (float)(0.05 * 65.0 / (rate + 5.0));
		t.x += f * dx;
		t.y += f * dy;
		t.z += f * dz;
	} else {
		t = p;
	}
}

// Camera motion of the frame: the current camera navigated or orbiting, every camera turned
// and moved by its rates (which steer the orbit instead while it orbits), and its view
// vectors derived from its angles.
#include <math.h>
#include <string.h>
#include "scene/node_motion.h"
#include "core/data.h"

static inline float npClampLimits(float v, int lo, float setLo, int hi, float setHi)
{
	if (lo && v < setLo) v = setLo;
	if (hi && v > setHi) v = setHi;
	return v;
}

static inline void npWrapAngles(NPfloatXYZ* r)
{
	r->x = r->x < 0.0f ? 0.0f : (r->x > 180.0f ? 180.0f : r->x);
	if (r->y > 360.0f) r->y -= 360.0f;
	if (r->y < 0.0f) r->y += 360.0f;
	if (r->z > 180.0f) r->z -= 360.0f;
	if (r->z < -180.0f) r->z += 360.0f;
}

void npCameraMotion(NPnode* cam, NPdata* data)
{
	data = npData(data);
	NPmap* map = &data->map;
	NPmouse* mouse = &data->io.mouse;
	const NPfloatXYZ t0 = cam->translate, r0 = cam->rotate, s0 = cam->scale;
	const float proximity0 = cam->proximity.x;
	if (cam == map->currentNode) npCameraNavigate(cam, data);
	bool orbiting = cam == map->currentCam && cam->proximity.x != 0.0f;
	if (orbiting && mouse->cam_mode != kNPcamModeFly) npCameraOrbit(data, cam);

	NPfloatXYZ& r = cam->rotate;
	r.x += cam->rotate_rate.x;
	r.y += cam->rotate_rate.y;
	r.z += cam->rotate_rate.z;
	npWrapAngles(&r);

	const double kRad = 1.0 / 57.29578;
	double tilt = r.x * kRad, heading = r.y * kRad;
	double down = 90.0 * kRad - tilt;
	cam->rotate_vec.x = (float)(cos(down) * sin(heading));
	cam->rotate_vec.y = (float)(cos(down) * cos(heading));
	cam->rotate_vec.z = (float)(-sin(down));
	cam->rotate_vec.s = r.z;

	cam->scale.x += cam->scale_rate.x;
	cam->scale.y += cam->scale_rate.y;
	cam->scale.z += cam->scale_rate.z;

	const NPfloatXYZ& v = cam->translate_rate;
	double ch = cos(heading), sh = sin(heading);
	cam->translate_vec.x = (float)(ch * v.x + sh * v.y);
	cam->translate_vec.y = (float)(ch * v.y - sh * v.x);
	cam->translate_vec.z = 0.5f * v.z;

	if (cam == map->currentCam && cam->proximity.x != 0.0f) {
		// an orbiting camera: the rates steer the orbit instead of moving the camera
		if (v.z > 0.0f || cam->proximity.x > -v.z) cam->proximity.x *= 1.0f + 0.2f * v.z;
		r.x -= 4.0f * v.y;
		r.y -= 5.0f * v.x;
	} else {
		cam->translate.x += cam->translate_vec.x;
		cam->translate.y += cam->translate_vec.y;
		cam->translate.z += cam->translate_vec.z;
	}
	cam->translate.z = npClampLimits(cam->translate.z, cam->trigger_lo.z, cam->set_lo.z,
		cam->trigger_hi.z, cam->set_hi.z);
	if (memcmp(&t0, &cam->translate, sizeof(t0)) || memcmp(&r0, &cam->rotate, sizeof(r0))
		|| memcmp(&s0, &cam->scale, sizeof(s0)) || memcmp(&proximity0, &cam->proximity.x, sizeof(float)))
		npMotionChanged();
}

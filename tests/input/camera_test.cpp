// Pointer smoothing and camera navigation: the ten-frame ring, the drag modes acting on the
// current camera, the orbit aim and the approach glide.
#include <gtest/gtest.h>
#include <math.h>
#include "tests/ctrl_support.h"

namespace {

class NPcameraTest : public NPctrlTest {
protected:
	NPnode* cam() { return data->map.currentCam; }
	NPmouse* mouse() { return &data->io.mouse; }
	// One frame of smoothing and navigation, as the frame update runs them.
	void frame()
	{
		npMouseSmooth(data);
		npCameraNavigate(cam(), data);
		if (cam()->proximity.x != 0.0f && mouse()->cam_mode != kNPcamModeFly) npCameraOrbit(data, cam());
		mouse()->smoothX = mouse()->smoothY = 0.0f;
	}
	float distance(const NPfloatXYZ& a, const NPfloatXYZ& b)
	{
		float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
		return sqrtf(dx * dx + dy * dy + dz * dz);
	}
	// The orbit position of the current camera around `target` at its radius.
	NPfloatXYZ orbitPoint(const NPfloatXYZ& target)
	{
		double tilt = cam()->rotate.x / 57.29578, heading = cam()->rotate.y / 57.29578;
		float r = cam()->proximity.x;
		return {target.x + r * (float)(-sin(heading) * sin(tilt)),
			target.y + r * (float)(-cos(heading) * sin(tilt)), target.z + r * (float)cos(tilt)};
	}
};

}  // namespace

TEST_F(NPcameraTest, SmoothingAveragesTheLastTenFrames)
{
	mouse()->dragX = 50.0f;
	mouse()->dragY = -20.0f;
	npMouseSmooth(data);
	EXPECT_FLOAT_EQ(mouse()->smoothX, 5.0f);
	EXPECT_FLOAT_EQ(mouse()->smoothY, -2.0f);
	EXPECT_FLOAT_EQ(mouse()->dragX, 0.0f) << "each movement enters the ring once";
	EXPECT_FLOAT_EQ(mouse()->dragY, 0.0f);
	for (int i = 1; i < 10; i++) {
		npMouseSmooth(data);
		EXPECT_FLOAT_EQ(mouse()->smoothX, 5.0f) << "frame " << i;
	}
	npMouseSmooth(data);
	EXPECT_FLOAT_EQ(mouse()->smoothX, 0.0f) << "ten frames later it has left the ring";
	// a steady movement of 10 a frame is 10 a frame once the ring is full
	for (int i = 0; i < 10; i++) {
		mouse()->dragY = 10.0f;
		npMouseSmooth(data);
	}
	EXPECT_FLOAT_EQ(mouse()->smoothY, 10.0f);
	// the mouse defaults empty the ring again
	npInitMouse(data);
	npMouseSmooth(data);
	EXPECT_FLOAT_EQ(mouse()->smoothY, 0.0f);
}

TEST_F(NPcameraTest, DragModesTurnTheCurrentCamera)
{
	struct Case {
		int mode;
		float tilt, heading;	// after dx = 10, dy = 10 from tilt 90, heading 100
	} cases[] = {
		{kNPcamModeLook, 90.0f - 0.85f, 102.0f},
		{kNPcamModeZoom, 90.0f, 102.0f},
		{kNPcamModeExamine, 88.0f, 102.0f},
		{kNPcamModeNone, 90.0f, 100.0f},
		{kNPcamModeDragLeft, 90.0f, 100.0f},
		{kNPcamModeDragRight, 90.0f, 100.0f},
	};
	for (const Case& c : cases) {
		cam()->rotate = {90.0f, 100.0f, 0.0f};
		mouse()->cam_mode = c.mode;
		mouse()->smoothX = mouse()->smoothY = 10.0f;
		npCameraNavigate(cam(), data);
		EXPECT_NEAR(cam()->rotate.x, c.tilt, 1e-4f) << "mode " << c.mode;
		EXPECT_NEAR(cam()->rotate.y, c.heading, 1e-4f) << "mode " << c.mode;
	}
}

TEST_F(NPcameraTest, FlyingMovesAlongTheHeadingInDegrees)
{
	cam()->translate = {0.0f, 0.0f, 10.0f};
	cam()->rotate = {90.0f, 90.0f, 0.0f};
	mouse()->cam_mode = kNPcamModeFly;
	mouse()->flySpeed = 0.0f;
	mouse()->smoothX = 0.0f;
	mouse()->smoothY = -100.0f;	// pointer up: faster
	npCameraNavigate(cam(), data);
	EXPECT_NEAR(mouse()->flySpeed, 0.2f, 1e-6f);
	// heading 90 looks along +x
	EXPECT_NEAR(cam()->translate.x, 0.2f, 1e-5f);
	EXPECT_NEAR(cam()->translate.y, 0.0f, 1e-5f);
}

TEST_F(NPcameraTest, AFlyDragKeepsTurningWhileThePointerStaysOffCentre)
{
	cam()->rotate = {90.0f, 0.0f, 0.0f};
	mouse()->cam_mode = kNPcamModeFly;
	mouse()->dragX = 100.0f;	// one movement to the right, then the pointer rests
	float last = cam()->rotate.y;
	for (int f = 0; f < 30; f++) {
		frame();
		EXPECT_GT(cam()->rotate.y, last) << "frame " << f;
		last = cam()->rotate.y;
	}
	// out of fly mode the movement is used once
	npInitMouse(data);
	mouse()->cam_mode = kNPcamModeExamine;
	mouse()->dragX = 100.0f;
	for (int f = 0; f < 10; f++) frame();
	float settled = cam()->rotate.y;
	for (int f = 0; f < 5; f++) frame();
	EXPECT_FLOAT_EQ(cam()->rotate.y, settled);
}

TEST_F(NPcameraTest, OrbitTargetAimsAtTheHeadOfARootPinOrTheTopOfARod)
{
	NPnode* pin = tree(1);
	select(pin);
	pin->world = {10.0f, 20.0f, 0.0f};
	pin->scale.z = 2.0f;
	cam()->translate = {10.0f, 20.0f, 40.0f};
	cam()->proximity.x = 0.0f;
	npOrbitTarget(data);
	EXPECT_FLOAT_EQ(mouse()->orbitTarget.z, 10.0f);
	EXPECT_FLOAT_EQ(cam()->proximity.x, 30.0f) << "the radius becomes the distance";
	EXPECT_EQ(mouse()->approach, 1);
	pin->topo = kNPtopoRod;
	cam()->proximity.x = 5.0f;
	npOrbitTarget(data);
	EXPECT_FLOAT_EQ(mouse()->orbitTarget.z, 20.0f);
	EXPECT_FLOAT_EQ(cam()->proximity.x, 5.0f) << "an orbiting camera keeps its radius";
	// a child is aimed at where it is
	NPnode* child = npNodeChild(pin, 0);
	select(child);
	child->world = {1.0f, 2.0f, 3.0f};
	npOrbitTarget(data);
	EXPECT_FLOAT_EQ(mouse()->orbitTarget.z, 3.0f);
}

TEST_F(NPcameraTest, TheApproachClosesFivePercentAFrameAndSnapsWithinATenth)
{
	NPnode* pin = tree(0);
	select(pin);
	pin->world = {0.0f, 0.0f, 0.0f};
	cam()->rotate = {45.0f, 30.0f, 0.0f};
	cam()->proximity.x = 50.0f;
	cam()->translate = {100.0f, 100.0f, 100.0f};
	mouse()->approach = 1;
	mouse()->cam_mode = kNPcamModeNone;
	NPfloatXYZ p = orbitPoint(pin->world);
	for (double delta : {1.0 / 60.0, 0.0}) {	// no frame time yet counts as 60 a second
		cam()->translate = {100.0f, 100.0f, 100.0f};
		mouse()->approach = 1;
		data->io.timeDelta = delta;
		float before = distance(cam()->translate, p);
		npCameraOrbit(data, cam());
		EXPECT_NEAR(distance(cam()->translate, p), 0.95f * before, 1e-3f * before) << delta;
	}
	// at 30 frames a second it closes more of the way each frame
	cam()->translate = {100.0f, 100.0f, 100.0f};
	data->io.timeDelta = 1.0 / 30.0;
	float before = distance(cam()->translate, p);
	npCameraOrbit(data, cam());
	EXPECT_NEAR(distance(cam()->translate, p), (1.0f - 0.05f * 65.0f / 35.0f) * before, 1e-3f * before);

	data->io.timeDelta = 1.0 / 60.0;
	cam()->translate = {p.x + 0.09f, p.y, p.z};
	mouse()->approach = 1;
	npCameraOrbit(data, cam());
	EXPECT_EQ(mouse()->approach, 0);
	EXPECT_LT(distance(cam()->translate, p), 1e-4f) << "snapped onto the orbit";
}

TEST_F(NPcameraTest, TwoButtonZoomScalesTheRadiusAndNeverReachesZero)
{
	NPnode* pin = tree(0);
	select(pin);
	mouse()->approach = 0;
	mouse()->cam_mode = kNPcamModeZoom;
	cam()->proximity.x = 100.0f;
	mouse()->smoothY = 10.0f;	// dragging down moves away
	npCameraOrbit(data, cam());
	EXPECT_NEAR(cam()->proximity.x, 105.0f, 1e-3f);
	mouse()->smoothY = -10.0f;
	npCameraOrbit(data, cam());
	EXPECT_NEAR(cam()->proximity.x, 99.75f, 1e-3f);
	// OSC can send movements no pointer makes
	for (float dy : {-200.0f, -250.0f, -100000.0f}) {
		cam()->proximity.x = 100.0f;
		mouse()->smoothY = dy;
		npCameraOrbit(data, cam());
		EXPECT_GT(cam()->proximity.x, 0.0f) << dy;
		EXPECT_TRUE(std::isfinite(cam()->translate.z)) << dy;
	}
}

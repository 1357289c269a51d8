// GL tests: one GLUT window opened once per test binary (under Xvfb in CI), and data records
// whose display lists and projection live in that window's context.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <vector>
#include "core/data.h"

// Skips the calling test when no display is available.
#define NP_REQUIRE_GL() \
	do { \
		if (!npTestGlReady()) GTEST_SKIP() << "no X display for GL tests"; \
	} while (0)

constexpr int kNPtestGlWidth = 400;
constexpr int kNPtestGlHeight = 300;

bool npTestGlReady();
// Keeps the GL driver's libraries mapped to the end of the process: the leak checker can
// then name them, and its suppressions for the driver's own allocations apply.
void npTestPinGlDriver();
// A running data record drawn into the test window: display lists built, window size and
// projection set, the main camera looking straight down from `height` above the origin.
// The HUD's frame rate, console and panel are switched off (drawHUD); text tags are drawn.
NPdata* npTestGlData(float height = 600.0f);
void npTestGlFree(NPdata* data);
// Points the current camera from `eye` along tilt and heading (degrees) and updates its
// look vector as the frame update would.
void npTestAimCamera(NPdata* data, float x, float y, float z, float tilt, float heading);
// The back buffer after a frame, bottom row first, 4 bytes per pixel.
std::vector<uint8_t> npTestReadBack();
// Window position of world point p under the current camera (after a frame was drawn).
void npTestProject(NPdata* data, float x, float y, float z, float* wx, float* wy);

// A test with a GL window and a data record drawing into it; skipped without a display.
class NPglTest : public ::testing::Test {
protected:
	NPdata* data = nullptr;
	void SetUp() override
	{
		if (!npTestGlReady()) GTEST_SKIP() << "no X display for GL tests";
		data = npTestGlData();
	}
	void TearDown() override
	{
		if (data) npTestGlFree(data);
	}
	NPnode* grid() { return data->map.nodeRoot[kNPnodeRootGrid]; }
};

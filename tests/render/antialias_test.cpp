// Multisampling: pictures drawn off screen get soft edges where the context offers samples,
// the plain window does not; the console word turns the window's sampling on and off.
#define GL_GLEXT_PROTOTYPES 1
#include <gtest/gtest.h>
#include <string.h>
#include <vector>
#include <GL/gl.h>
#include <GL/glext.h>
#include "render/antialias.h"
#include "render/window.h"
#include "tests/gl_support.h"
#include "tests/support.h"

namespace {

constexpr int kW = 120, kH = 90;

// A white triangle with slanted edges on black, unlit, filling most of the view.
void npDrawWedge()
{
	glViewport(0, 0, kW, kH);
	glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	glDisable(GL_LIGHTING);
	glDisable(GL_DEPTH_TEST);
	glDisable(GL_BLEND);
	glDisable(GL_CULL_FACE);
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadIdentity();
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();
	glColor3f(1.0f, 1.0f, 1.0f);
	glBegin(GL_TRIANGLES);
	glVertex2f(-0.9f, -0.8f);
	glVertex2f(0.85f, -0.6f);
	glVertex2f(-0.3f, 0.9f);
	glEnd();
	glPopMatrix();
	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
}

// Pixels neither black nor white: the edge pixels a pixel's samples split.
int npGreyPixels()
{
	std::vector<uint8_t> pixels((size_t)kW * kH * 3);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glReadPixels(0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
	int grey = 0;
	for (size_t i = 0; i < pixels.size(); i += 3)
		if (pixels[i] > 0 && pixels[i] < 255) grey++;
	return grey;
}

}  // namespace

TEST_F(NPglTest, SampledPicturesHaveSoftEdgesAndThePlainWindowHasNone)
{
	NPmsaaTarget target;
	ASSERT_TRUE(npMsaaBegin(&target, kW, kH, GL_RGB8));
	if (target.samples == 0) {
		npMsaaEnd(&target, data);
		GTEST_SKIP() << "the context offers no samples";
	}
	EXPECT_EQ(target.samples, kNPmsaaSamples);
	npDrawWedge();
	npMsaaResolve(&target);
	int sampled = npGreyPixels();
	npMsaaEnd(&target, data);
	// the three edges, about 2 × 120 + 90 pixels long, are each crossed by softened pixels
	EXPECT_GT(sampled, 150);

	npDrawWedge();	// the test window has no samples
	glReadBuffer(GL_BACK);
	EXPECT_EQ(npGreyPixels(), 0);
	npSetViewSize(data, kNPtestGlWidth, kNPtestGlHeight);
}

TEST_F(NPglTest, TheAntialiasWordTogglesTheWindowsSampling)
{
	NPstdoutCapture out;
	out.start();
	data->io.gl.windowSamples = 0;
	npAntialiasToggle(data);
	EXPECT_EQ(data->io.gl.antialias, 0);
	data->io.gl.windowSamples = 4;
	npAntialiasToggle(data);
	EXPECT_EQ(data->io.gl.antialias, 1);
	EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE));
	npAntialiasToggle(data);
	EXPECT_EQ(data->io.gl.antialias, 0);
	EXPECT_FALSE(glIsEnabled(GL_MULTISAMPLE));
	std::string log = out.stop();
	EXPECT_NE(log.find("Antialias: the window has no samples; start with --antialias"), std::string::npos);
	EXPECT_NE(log.find("Antialias: ON"), std::string::npos);
	EXPECT_NE(log.find("Antialias: OFF"), std::string::npos);
}

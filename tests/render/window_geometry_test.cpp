// A globals file read while the window is open: its full-screen flag switches the window,
// and a window that is not full screen moves to the loaded position and takes the loaded
// size. Here among the drawing tests, since it needs the display to itself.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string>
#include <GL/freeglut.h>
#include "core/os/os.h"
#include "data/map_file.h"
#include "render/window.h"
#include "tests/gl_support.h"
#include "tests/support.h"

namespace {

void npPump(int rounds)
{
	for (int i = 0; i < rounds; i++) {
		glutMainLoopEvent();
		nposSleep(0.01);
	}
}

// The window at this place and size (full screen: x and y 0 and the screen's size); the
// display server is another process, so events are pumped until it has answered, at least
// the rounds given, with a generous deadline.
void npPumpUntilGeometry(int rounds, int x, int y, int width, int height)
{
	npPump(rounds);
	npTestWaitUntil([&] {
		if (glutGet(GLUT_WINDOW_X) == x && glutGet(GLUT_WINDOW_Y) == y
			&& glutGet(GLUT_WINDOW_WIDTH) == width && glutGet(GLUT_WINDOW_HEIGHT) == height)
			return true;
		npPump(1);
		return false;
	});
}

// Reads a globals file of the given rows into `data`; returns the log.
std::string npReadGlobals(NPdata* data, const std::string& dir, const std::string& rows)
{
	std::string path = dir + "/geometry.csv";
	FILE* f = fopen(path.c_str(), "wb");
	if (!f) return "";
	std::string text = "np_globals_id,map_path,item_id,element,type,permisions,name,desc,value\n" + rows;
	fwrite(text.data(), 1, text.size(), f);
	fclose(f);
	NPstdoutCapture out;
	out.start();
	npReadMapFileStatus(path.c_str(), data);
	return out.stop();
}

}  // namespace

TEST(NPwindowGeometry, LoadedGeometryMovesAndSizesTheOpenWindow)
{
	NP_REQUIRE_GL();
	std::string dir = npTestTempDir();
	NPdata* data = npTestData(false);
	NPstdoutCapture out;
	out.start();
	npGlutInit(data);
	npPumpUntilGeometry(20, 0, 0, glutGet(GLUT_SCREEN_WIDTH), glutGet(GLUT_SCREEN_HEIGHT));
	out.stop();
	ASSERT_EQ(glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_SCREEN_WIDTH)) << "the window starts full screen";

	std::string log = npReadGlobals(data, dir,
		"3,\"np_gl\",1,\"fullscreen\",\"i\",0,\"\",\"\",\"0\"\n"
		"4,\"np_gl\",1,\"window_size_xy\",\"ii\",0,\"\",\"\",\"640,400\"\n"
		"5,\"np_gl\",1,\"position_xy\",\"ii\",0,\"\",\"\",\"100,80\"\n");
	npPumpUntilGeometry(20, 100, 80, 640, 400);
	EXPECT_NE(log.find("fullscreen: 0  pos_x: 100  pos_y: 80  width: 640  height: 400\n"), std::string::npos)
		<< log;
	EXPECT_EQ(data->io.gl.fullscreen, 0);
	EXPECT_EQ(glutGet(GLUT_WINDOW_WIDTH), 640);
	EXPECT_EQ(glutGet(GLUT_WINDOW_HEIGHT), 400);
	EXPECT_EQ(glutGet(GLUT_WINDOW_X), 100);
	EXPECT_EQ(glutGet(GLUT_WINDOW_Y), 80);

	// a window that is not full screen follows a new size and position at once
	npReadGlobals(data, dir, "4,\"np_gl\",1,\"window_size_xy\",\"ii\",0,\"\",\"\",\"500,300\"\n"
		"5,\"np_gl\",1,\"position_xy\",\"ii\",0,\"\",\"\",\"60,50\"\n");
	npPumpUntilGeometry(20, 60, 50, 500, 300);
	EXPECT_EQ(glutGet(GLUT_WINDOW_WIDTH), 500);
	EXPECT_EQ(glutGet(GLUT_WINDOW_HEIGHT), 300);
	EXPECT_EQ(glutGet(GLUT_WINDOW_X), 60);
	EXPECT_EQ(glutGet(GLUT_WINDOW_Y), 50);
	EXPECT_EQ(data->io.gl.windowSize[0], 500);
	EXPECT_EQ(data->io.gl.position_xy[0], 60) << "the frame keeps the position it was moved to";

	// back to full screen; a size in the same file is kept for leaving it
	npReadGlobals(data, dir, "3,\"np_gl\",1,\"fullscreen\",\"i\",0,\"\",\"\",\"1\"\n"
		"4,\"np_gl\",1,\"window_size_xy\",\"ii\",0,\"\",\"\",\"720,420\"\n");
	npPumpUntilGeometry(20, 0, 0, glutGet(GLUT_SCREEN_WIDTH), glutGet(GLUT_SCREEN_HEIGHT));
	EXPECT_EQ(data->io.gl.fullscreen, 1);
	EXPECT_EQ(glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_SCREEN_WIDTH));
	EXPECT_EQ(glutGet(GLUT_WINDOW_HEIGHT), glutGet(GLUT_SCREEN_HEIGHT));

	glutDestroyWindow(data->io.gl.windowID);
	npPump(2);
	npTestFree(data);
}

// The program: start-up, post-init, the window and its loop, shut-down.
#include <stdio.h>
#include "core/cmd_line.h"
#include "core/data.h"
#include "render/window.h"

int main(int argc, char** argv)
{
	// standard output is the running log: every line must reach it as it happens
	setvbuf(stdout, nullptr, _IOLBF, 0);
	if (argc > 1) npHelpCheck(argc, argv);
	NPdata* data = npInitData(argc, argv);
	npPostInit(data);
	gNPinitialized = true;
	if (!npGlutInit(data)) {
		npCloseData(data);
		return 1;
	}
	npGlutMainLoop(data);
	npCloseData(data);
	return 0;
}

// The program: start-up, post-init, the window and its loop (or a batch render), shut-down.
#include <stdio.h>
#include "core/cmd_line.h"
#include "core/data.h"
#include "core/long_options.h"
#include "core/stop_signal.h"

int main(int argc, char** argv)
{
	// standard output is the running log: every line must reach it as it happens
	setvbuf(stdout, nullptr, _IOLBF, 0);
	if (argc > 1) npHelpCheck(argc, argv);
	npLongOptionCheck(argc, argv);
	npStopSignalInstall();
	NPdata* data = npInitData(argc, argv);
	npPostInit(data);
	gNPinitialized = true;
	int status = npRunData(data);
	return npShutDown(data, status);
}

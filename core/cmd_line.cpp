// The command line. The help pages and the flag pass arrive with the command-line code.
#include "core/cmd_line.h"
#include "core/data.h"

void npHelpCheck(int argc, char** argv)
{
	(void)argc;
	(void)argv;
}

void npFlagPass(NPdata* data, int argc, char** argv)
{
	(void)data;
	(void)argc;
	(void)argv;
}

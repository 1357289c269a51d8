// The control command dispatcher: every key, tool, console word and OSC binding ends here.
#include <stdio.h>
#include "core/command.h"
#include "core/data.h"

void npCtrlCommand(int command, NPdata* data)
{
	if (!gNPinitialized) {
		printf("err 6238 -  npCtrlCommand called before initialized\n");
		return;
	}
	(void)command;
	(void)data;
}

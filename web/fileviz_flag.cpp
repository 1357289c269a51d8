// The command-line option that shows a folder other than the program's own.
#include <stdio.h>
#include <string.h>
#include "web/fileviz.h"
#include "core/data.h"

int npFileVizFlag(NPdata* data, int argc, char** argv, int index)
{
	if (!argv || index < 0 || index >= argc || !argv[index]) return 0;
	if (strcmp(argv[index], "--fileviz") != 0) return 0;
	if (index + 1 >= argc || !argv[index + 1] || !argv[index + 1][0]) {
		printf("err 7509 - flag '--fileviz' expects a folder\n");
		return 1;
	}
	npFileVizBuild(data, argv[index + 1]);
	return 2;
}

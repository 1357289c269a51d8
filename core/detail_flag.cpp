// The --full-detail switch. It is read by the flag pass, which the first frame's update runs
// before that frame is drawn, so no frame is drawn with level of detail.
#include <string.h>
#include "core/detail_flag.h"
#include "core/data.h"

int npFullDetailFlag(NPdata* data, int argc, char** argv, int index)
{
	if (!argv || index < 0 || index >= argc || !argv[index]) return 0;
	if (strcmp(argv[index], kNPfullDetailFlag) != 0) return 0;
	data = npData(data);
	data->io.gl.fullDetail = 1;
	npPostMsg(data, "Full detail: every node drawn with its full shape", kNPmsgStatus);
	return 1;
}

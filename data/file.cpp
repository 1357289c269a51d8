// The file record: the program's folders, all taken from the executable's folder so that
// the working directory does not matter.
#include <stdio.h>
#include <string.h>
#include "core/data.h"
#include "core/os/os.h"

void npInitFile(NPdata* data)
{
	NPfile* file = &data->io.file;
	npFileSetLoading(file, 0);
	file->saving = 0;
	int length = 0;
	nposGetAppPath(file->appPath, &length);
	// the executable's folder is far shorter than a path buffer; cut rather than overrun
	int keep = length < kNPmaxPath - 16 ? length : kNPmaxPath - 16;
	snprintf(file->csvPath, sizeof(file->csvPath), "%.*susr/csv/", keep, file->appPath);
	snprintf(file->imagePath, sizeof(file->imagePath), "%.*susr/images/", keep, file->appPath);
	file->mapPath[0] = '\0';
	file->userPath[0] = '\0';
	file->mapPending = nullptr;
	file->size = (int32_t)sizeof(NPfile);
}

// The file record: the program's folders, all taken from the executable's folder so that
// the working directory does not matter.
#include <stdio.h>
#include <string.h>
#include "core/data.h"
#include "core/os/os.h"
#include "data/user_folder.h"

void npInitFile(NPdata* data)
{
	NPfile* file = &data->io.file;
	npFileSetLoading(file, 0);
	file->saving = 0;
	int length = 0;
	nposGetAppPath(file->appPath, &length);
	npUserFolderInit(file);
	// the data folder is far shorter than a path buffer; cut rather than overrun
	int usr = (int)strlen(file->usrPath);
	int keep = usr < kNPmaxPath - 16 ? usr : kNPmaxPath - 16;
	snprintf(file->csvPath, sizeof(file->csvPath), "%.*scsv/", keep, file->usrPath);
	snprintf(file->imagePath, sizeof(file->imagePath), "%.*simages/", keep, file->usrPath);
	file->mapPath[0] = '\0';
	file->userPath[0] = '\0';
	file->mapPending = nullptr;
	file->size = (int32_t)sizeof(NPfile);
}

// The file record: the program's folders and the flags shared with the loading threads.
#pragma once

#include <stdint.h>
#include "core/limits.h"

struct NPfile {
	int32_t loading;	// a node table is being read; written by loader threads
	uint8_t saving;
	char appPath[kNPmaxPath];
	char csvPath[kNPmaxPath];
	char imagePath[kNPmaxPath];
	char mapPath[kNPmaxPath];
	char userPath[kNPmaxPath];
	int32_t size;
};

void npInitFile(struct NPdata* data);

// The platform function table that the run-time library bindings call through.
#include <stdio.h>
#include <stdlib.h>
#include "core/os/os.h"

// Allocates a function table with null slots and fills it in a separate step, which accepts a null
// table and does nothing. The slots are untyped and found by their position in the enum, so a
// caller must cast each one back to its exact signature, and reordering the enum changes what
// existing callers reach.
NPosFuncTable* nposCreateFuncTable()
{
	return (NPosFuncTable*)calloc(1, sizeof(NPosFuncTable));
}

void nposFillFuncTable(NPosFuncTable* table)
{
	if (!table) return;
	table->slot[kNPosGetAppPath] = (void*)nposGetAppPath;
	table->slot[kNPosFindAppPath] = (void*)nposFindAppPath;
	table->slot[kNPosSetCWD] = (void*)nposSetCWD;
	table->slot[kNPosNoOp] = (void*)nposNoOp;
	table->slot[kNPosFileDialog] = (void*)nposFileDialog;
	table->slot[kNPosShowCursor] = (void*)nposShowCursor;
	table->slot[kNPosSetCursorPos] = (void*)nposSetCursorPos;
	table->slot[kNPosGetTime] = (void*)nposGetTime;
	table->slot[kNPosUpdateTime] = (void*)nposUpdateTime;
	table->slot[kNPosSleep] = (void*)nposSleep;
	// Holds position 10 so that later entries keep their numbers, such as nposTimeStampName at 11.
	table->slot[kNPosEmpty10] = nullptr;
	table->slot[kNPosTimeStampName] = (void*)nposTimeStampName;
	table->slot[kNPosBeginThread] = (void*)nposBeginThread;
	table->slot[kNPosEndThread] = (void*)nposEndThread;
	table->slot[kNPosThreadsReady] = (void*)nposThreadsReady;
	table->slot[kNPosLoadLibrary] = (void*)nposLoadLibrary;
	table->slot[kNPosGetProcAddress] = (void*)nposGetProcAddress;
}

void nposNoOp() {}

// The file group of the control commands: dialogs, scene files, the channel set, the views
// of outside data and the database keys.
#include <stdio.h>
#include <string.h>
#include "core/command.h"
#include "core/ctrl_group.h"
#include "core/data.h"
#include "core/os/os.h"
#include "data/file_load.h"
#include "data/scene_file.h"
#include "input/tool.h"
#include "render/window.h"
#include "render/movie.h"
#include "web/fileviz.h"
#include "web/browse.h"
#include "web/github.h"

static void npCtrlScene(int command, NPdata* data)
{
	char name[16];
	snprintf(name, sizeof(name), "zorq%04d", command - kNPcmdScene1 + 1);
	if (data->io.key.shift) npSaveScene(data, name);
	else npLoadScene(data, name);
}

static void npCtrlChannel(NPdata* data)
{
	if (data->io.key.shift) {
		// as "zorqchmap0001.csv" in that folder; a failure has said why
		const char* folder = data->io.file.csvPath;
		size_t length = strlen(folder);
		if (npChSaveMap(folder, data) == 0)
			npPostMsgf(data, kNPmsgStatus, "Saved the channel map to %.261s%szorqchmap0001.csv",
				folder, length && folder[length - 1] != '/' ? "/" : "");
	} else {
		npChLoadSet(data);
	}
	npToolText(nullptr, data);
}

// A load update of the active database at the next frame; with Shift the scene saved over it.
static void npCtrlDbUpdate(NPdata* data)
{
	NPdbs* dbs = &data->io.db;
	if (!data->io.key.shift) {
		npdbRequestLoadUpdate(data);
	} else if (!dbs->activeName[0] || !dbs->activeDB) {
		npPostMsg(data, "cannot save update - No Active DB", kNPmsgDbStatus);
		npPostMsg(data, "LOAD, SAVE or USE a DB to make Active!", kNPmsgDbStatus);
	} else {
		npdbSaveUpdate(dbs->activeDB, data);
	}
}

void npCtrlFile(int command, NPdata* data)
{
	switch (command) {
	case kNPcmdOpenDialog:
		// the dialog posts the chosen path; opening it is left to the user
		npFileDialogBegin(data, kNPfileDialogShow, 1, data->io.file.csvPath);
		break;
	case kNPcmdLoadDialog:
		npOpenFileDialog(data);
		break;
	case kNPcmdSaveDialog:
	case kNPcmdSaveDialog5:
	case kNPcmdSaveDialog7:
		npFileDialogBegin(data, kNPfileDialogShow, 3, nullptr);
		break;
	case kNPcmdSaveTimestamp: {
		char name[64];
		nposTimeStampName(name);
		npSaveScene(data, name);
		break;
	}
	case kNPcmdChannel:
		npCtrlChannel(data);
		break;
	case kNPcmdScreenshot:
		data->io.gl.screenGrab = 1;
		break;
	case kNPcmdRecord:
		npMovieRecordToggle(data);
		break;
	case kNPcmdScene1:
	case kNPcmdScene2:
	case kNPcmdScene3:
		npCtrlScene(command, data);
		break;
	case kNPcmdSelectAllOld:
		npPostMsg(data, "Oops... Select ALL now '~' Tilda key", kNPmsgStatus);
		break;
	case kNPcmdFileViz:
		npFileVizBuild(data, data->io.file.appPath);
		break;
	case kNPcmdGitViz:
		npPostMsg(data, "Fetching GitViz Issues", kNPmsgStatus);
		npGithubRequestFetch(data);
		break;
	case kNPcmdWebViz:
		npPostMsg(data, "WebViz not yet implemented", kNPmsgStatus);
		break;
	case kNPcmdBrowse:
		npBrowse(data);
		break;
	case kNPcmdDbMenu:
		// Shift saves a new database; Alt acts as the update key
		if (data->io.key.alt) npCtrlDbUpdate(data);
		else if (data->io.key.shift) npdbSaveNew(data);
		else npConsoleDbMenuOpen(data);
		break;
	case kNPcmdDbUpdate:
		npCtrlDbUpdate(data);
		break;
	default:
		break;	// 18 and 19 have no effect
	}
}

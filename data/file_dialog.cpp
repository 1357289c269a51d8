// The file dialogs of the keys and the console, run beside the frame loop: the chooser is
// started, the frame step looks for its answer without waiting, and the answer is acted on
// in the frame it arrives, so the window keeps drawing while the dialog is open. Without a
// graphical chooser the path is asked for on the console at once, as before.
#include <stdio.h>
#include "data/file_load.h"
#include "core/command.h"
#include "core/data.h"
#include "core/os/os.h"

struct NPfileDialog {
	NPosDialog os;
	int purpose;
	bool wasFullscreen;	// full screen was left for the dialog and comes back after it
};
static NPfileDialog sDialog;	// main thread

// A dialog would open behind a full-screen window: leave full screen around it.
static void npFileDialogFullscreen(NPdata* data)
{
	if (gNPloadHooks.ctrlCommand) gNPloadHooks.ctrlCommand(kNPcmdFullscreen, data);
}

static void npFileDialogDone(NPdata* data, int purpose, int chosen, const char* path)
{
	if (sDialog.wasFullscreen) npFileDialogFullscreen(data);
	sDialog.wasFullscreen = false;
	if (purpose != kNPfileDialogLoad) return;	// the dialog itself posted the choice
	if (!chosen) {
		npPostMsg(data, "File Dialog Cancelled", kNPmsgStatus);
		return;
	}
	npLoadFile(path, data);
}

bool npFileDialogOpen()
{
	return sDialog.os.pid > 0;
}

void npFileDialogBegin(NPdata* data, int purpose, int kind, const char* folder)
{
	data = npData(data);
	if (npFileDialogOpen()) {
		npPostMsg(data, "File Dialog already open", kNPmsgStatus);
		return;
	}
	sDialog.wasFullscreen = data->io.gl.fullscreen != 0;
	if (sDialog.wasFullscreen) npFileDialogFullscreen(data);
	sDialog.purpose = purpose;
	if (nposDialogStart(&sDialog.os, folder, kind)) return;
	char path[kNPmaxPath] = {0};
	int chosen = nposFileDialog(path, folder, kind, data);
	npFileDialogDone(data, purpose, chosen, path);
}

void npFileDialogStep(NPdata* data)
{
	if (!npFileDialogOpen()) return;
	data = npData(data);
	char path[kNPmaxPath] = {0};
	int chosen = nposDialogPoll(&sDialog.os, path, (int)sizeof(path), data);
	if (chosen < 0) return;
	npFileDialogDone(data, sDialog.purpose, chosen, path);
}

void npFileDialogStop()
{
	nposDialogStop(&sDialog.os);
}

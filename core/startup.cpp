// The program's phases, each one list: the data record with its defaults and the default
// scene, post-init, the run (a batch render or the window), and the shut-down that stops
// every subsystem and frees the record. Allocation failures here end the program: nothing
// can run without these tables.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "core/data.h"
#include "data/plain_load.h"
#include "core/cmd_line.h"
#include "scene/node_id_map.h"
#include "core/os/os.h"
#include "scene/tag.h"
#include "scene/tag_list.h"
#include "scene/layout.h"
#include "data/map.h"
#include "data/file_load.h"
#include "data/map_file.h"
#include "web/browse.h"
#include "render/batch_render.h"
#include "render/gl_driver_pin.h"
#include "render/window.h"
#include "render/movie.h"

// Builds the program's data record, starts the subsystems that work on it and takes both down
// again. npInitData allocates the record, publishes it in gData, then fills the map tables, the
// default scene, the I/O state and the control state in that order, because nodes are entered in
// tables that must exist first. npPostInit runs on that filled record: it makes the function table
// through pointers npInitIO stored, then starts the subsystems. At the end npCloseData stops them
// and hands the record to npFreeData.
NPdata* gData = nullptr;
bool gNPinitialized = false;

// Returns zeroed memory or ends the program, so callers store the result without a null check.
// gData must be set before the first call, since the failure message is posted through it.
static void* npStartupAlloc(size_t size, const char* failure)
{
	void* p = calloc(1, size);
	if (!p) {
		printf("%s", failure);
		npPostMsgAllocFailed(gData, (long long)size, "the start-up tables", kNPallocNamed);
		fflush(stdout);
		exit(1);
	}
	return p;
}

static void npInitMap(NPdata* data)
{
	NPmap* map = &data->map;
	size_t nodes = (size_t)kNPnodeMax * sizeof(NPnode*);
	size_t ints = (size_t)kNPnodeMax * sizeof(int32_t);
	map->nodeRoot = (NPnode**)npStartupAlloc(nodes, "err 4273 - malloc failed to allocate root node array\n");
	map->nodeID = (NPnode**)npStartupAlloc(nodes, "err 4276 - malloc failed to allocate nodeID array\n");
	map->sortID = (NPnode**)npStartupAlloc(nodes, "err 4278 - malloc failed to allocate sortID array\n");
	map->parentID = (int32_t*)npStartupAlloc(ints, "err 4277 - malloc failed to allocate parentID array\n");
	map->orphanID = (int32_t*)npStartupAlloc(ints, "err 4279 - malloc failed to allocate nodeID array\n");
	map->orphanNode = (NPnode**)npStartupAlloc(nodes, "err 4274 - malloc failed to allocate sort array\n");
	map->sortTree = (int32_t*)npStartupAlloc(ints, "err 4275 - malloc failed to allocate sort array\n");
	map->orphanTree = (int32_t*)npStartupAlloc(ints, "err 4866 - malloc failed to allocate sort array\n");
	map->orphanCount = 0;
	map->loadRowCount = 0;
	map->loadNodeDropped = 0;
	map->loadLinkDropped = 0;
	map->sortIdHigh = 0;
	map->syncTagsReady = 0;
	map->syncNodesReady = 0;
	map->nodeCount = 0;
	map->nodeRootCount = 0;
	map->nodeRootIndex = 0;
	map->previousNode = nullptr;
	map->currentNode = nullptr;
	map->currentCam = nullptr;
	map->currentGrid = nullptr;
	map->currentPin = nullptr;
	map->currentPinRootIndex = 0;
	map->currentHud = nullptr;
	map->selectAll = 0;
	map->descTables = nullptr;
	map->retired = nullptr;
	nposLockInit(&map->treeLock, true);
	map->loadsActive = 0;
	map->staged = nullptr;
	map->loadSelectId = 0;
	map->tagList = nullptr;	// made by the first tag
	snprintf(map->hintText, sizeof(map->hintText), "%s", "Press '1' key to get hints!!!");
}

static void npBuildDefaultScene(NPdata* data)
{
	npNodeNew(data, nullptr, kNPnodeNull);	// root 0: provisional parent during loads

	NPnode* camera = npNodeNew(data, nullptr, kNPnodeCamera);
	if (camera) {
		npInitCamData(camera);
		// Placed after npInitCamData so that these values are the ones that stand.
		camera->translate = {-27.0f, -25.0f, 9.0f};
		camera->rotate = {75.0f, 30.0f, 0.0f};
		// Presets 1, 2 and 3 each become a child of the camera; a child that cannot be made is
		// skipped and the others keep their preset numbers.
		for (int preset = 1; preset <= 3; preset++) {
			NPnode* child = npNodeNew(data, camera, kNPnodeCamera);
			if (child) npSetCamPreset(child, preset);
		}
	}

	NPnode* grid = npNodeNew(data, nullptr, kNPnodeGrid);
	if (grid) grid->texture_id = 1;

	npSelectNode(camera, data);
}

// The HUD root and its 26 items; the panel texts are filled in as the HUD draws them.
static void npInitHudItems(NPdata* data)
{
	// npWriteNodeFile passes over roots of this type, so the HUD and its items stay out of a saved
	// node table.
	NPnode* hud = npNodeNew(data, nullptr, kNPnodeHUD);
	if (!hud) return;
	for (int k = 0; k < kNPhudItemCount; k++) {
		NPnode* item = npNodeNew(data, hud, kNPnodeHUD);
		if (!item) continue;
		// The type is the loop index, not a count of items made: if item 4 cannot be made, the
		// next one is still type 5.
		item->hudType = k;
		if (k == 11) npSetTagTitle(item->tag, "Tool : Combo   ");
	}
	data->io.mouse.pick_mode = kNPpickPin;
	data->io.mouse.tool = kNPtoolCombo;
}

static void npInitIO(NPdata* data, int argc, char** argv)
{
	NPio* io = &data->io;
	io->timeLast = 0.0;
	io->timeStart = 0.0;
	io->timeDelta = 1.0 / 60.0;
	io->framePeriod = 1.0 / 60.0;
	io->frameCount = 0;
	io->blink = 0;
	io->clearIndex = 0;
	io->background_rgba[0] = io->background_rgba[1] = io->background_rgba[2] = 0.0f;
	io->background_rgba[3] = 1.0f;
	io->axes[0] = io->axes[1] = io->axes[2] = 1;
	io->bytesWritten = 0;
	io->hideLevel = -1;
	io->warnLimitCount = 0;
	io->msgLimitCount = 0;
	io->argc = argc;
	io->argv = argv;
	io->createFuncTable = nposCreateFuncTable;
	io->fillFuncTable = nposFillFuncTable;
	io->funcTable = nullptr;
	snprintf(io->url, sizeof(io->url), "%s", kNPbrowserURLdefault);
	snprintf(io->repo, sizeof(io->repo), "%s", "velkrast/zorq");

	// record defaults, subsystem by subsystem
	npInitKey(data);
	npInitGl(data);
	npInitHud(data);
	npInitConsole(data);
	npInitHudItems(data);
	size_t queue = (size_t)kNPnodeMax * sizeof(NPnode*);
	io->linkQue = (NPnode**)npStartupAlloc(queue, "err 4282 - malloc failed to allocate linkQue\n");
	io->linkPreQue = (NPnode**)npStartupAlloc(queue, "err 4283 - malloc failed to allocate linkPreQue\n");
	io->linkQueCount = 0;
	io->linkPreQueCount = 0;
	npInitTexture(data);
	npChInitRecord(data);
	npOscInitRecord(data);
	npdbInit(data);
	npInitFile(data);
	npMovieInitRecord(data);
	io->size = (int32_t)sizeof(NPio);
	nposUpdateTime(data);
}

static void npInitCtrl(NPdata* data)
{
	NPctrl* ctrl = &data->ctrl;
	ctrl->stepFine = 0.05f;
	ctrl->stepCoarse = 0.5f;
	ctrl->startup = 1;
	ctrl->command = 0;
	for (int i = 0; i < kNPuserMax; i++) ctrl->userTable[i] = nullptr;
	ctrl->size = (int32_t)sizeof(NPctrl);

	NPuser* user = (NPuser*)calloc(1, sizeof(NPuser));
	// The box is tried only when the user exists, so one test covers both failures; freeing a null
	// user does nothing. A failure here does not end the program: userTable[0] stays null, which
	// npFreeData allows for.
	NPnode* box = user ? (NPnode*)malloc(sizeof(NPnode)) : nullptr;
	if (!user || !box) {
		free(user);
		npPostMsgAllocFailed(data, (long long)(sizeof(NPuser) + sizeof(NPnode)), "the user record");
		return;
	}
	// malloc leaves the box's bytes undefined, so the defaults come before any field is set. The
	// box is not made by npNodeNew; the user owns it, and npFreeData releases it through the user
	// table.
	npNodeDefaults(box);
	box->hide = 1;
	user->node = box;
	user->size = (int32_t)sizeof(NPuser);
	ctrl->userTable[0] = user;
}

NPdata* npInitData(int argc, char** argv)
{
	npPrintVersion();
	printf("Starting...\n\n");
	printf("kNPnodeMax: %d\n", kNPnodeMax);
	printf("kNPnodeChildMax: %d\n\n", kNPnodeChildMax);

	NPdata* data = (NPdata*)calloc(1, sizeof(NPdata));
	if (!data) {
		printf("err 4213 - malloc failed cannot run app \n");
		exit(1);
	}
	gData = data;
	nposMarkMainThread();
	npNodeIdReset(0);	// ids belong to the node store: the first node is id 1

	// Set this early because npInitCtrl, which sets it again, runs last. While it is nonzero
	// npApplyWindowGeometry returns without touching the window.
	data->ctrl.startup = 1;
	npInitMessage(data);
	npInitMap(data);
	npBuildDefaultScene(data);
	npInitIO(data, argc, argv);
	npInitCtrl(data);
	return data;
}

void npPostInit(NPdata* data)
{
	data = npData(data);
	NPio* io = &data->io;
	io->funcTable = io->createFuncTable();
	if (!io->funcTable) {
		npPostMsgAllocFailed(data, (long long)sizeof(NPosFuncTable), nullptr, kNPallocAtSize);
		exit(1);
	}
	io->fillFuncTable(io->funcTable);

	npInitLoadHooks();

	// subsystem starts
	npInitGlobals(data);
	npInitCh(data);
	npInitMouse(data);
	// the command line wins over the globals file, and the listeners bind what it says
	npFlagOscPass(data, io->argc, io->argv);
	npOscStart(data);
	npdbStart(data);
	npPostMsg(data, "Init JANNSON", kNPmsgStatus);
	npJSONinit(data);
	npPostMsg(data, "Init CURL", kNPmsgStatus);
	npCurlInit(data);
	npPostMsg(data, "Init GitHub", kNPmsgStatus);
	npGithubInit(data);
	npMovieStart(data);
	printf("\n");
}

int npRunData(NPdata* data)
{
	data = npData(data);
	if (npBatchActive()) return npBatchRender(data);
	if (!npGlutInit(data)) return 1;
	npGlPinDriver();
	npGlutMainLoop(data);
	return 0;
}

// The shut-down list, the reverse of the starts: each subsystem tells its threads to stop
// and joins them, once, whether the window was closed, a signal came or a batch render
// ended. Every thread reads or writes the record: all are gone before any of it is freed.
static void npStopSubsystems(NPdata* data)
{
	NP_ASSERT_MAIN_THREAD();
	// a window recording ends where the program was stopped, not after the loads' wait
	npMovieShutdown(data);	// the encoder thread and ffmpeg, the movie renamed into place
	npLoadStopAll();	// table loads first, after the block each is reading
	npLaunchShutdown();
	npCurlShutdown(data);
	npdbShutdown(data);	// the ping thread
	npOscShutdown(data);	// the listeners, which queue into the record's ring
	npChShutdown(data);	// the track loader
	npFileDialogStop();	// a chooser still open goes with the program
}

void npFreeData(NPdata* data)
{
	if (!data) return;
	npStopSubsystems(data);
	NPmap* map = &data->map;
	npNodeFreeRetired(data);
	npMapStagedFree(data);
	npPlainLoadFree();	// the last plain table's cells, kept for its columns
	// every live node is in the id table once, wherever it hangs (links hang at both ends)
	for (int id = 1; id < kNPnodeMax; id++) {
		NPnode* node = map->nodeID[id];
		if (!node) continue;
		npNodeFreeRecord(node);
	}
	free(map->nodeRoot);
	free(map->nodeID);
	free(map->sortID);
	free(map->parentID);
	free(map->orphanID);
	free(map->orphanNode);
	free(map->sortTree);
	free(map->orphanTree);
	nposLockDestroy(&map->treeLock);
	free(data->io.linkQue);
	free(data->io.linkPreQue);
	free(data->io.funcTable);
	npConsoleFree(data);
	npCloseHud(data);
	npTagListFree(data);
	npLayoutFree();
	npGlobalsPendingFree(data);
	npCloseDrawState(data);
	npFreeMapItems(data);
	npGithubFree(data);
	npChFree(data);
	for (int i = 0; i < kNPuserMax; i++) {
		if (!data->ctrl.userTable[i]) continue;
		free(data->ctrl.userTable[i]->node);
		free(data->ctrl.userTable[i]);
	}
	if (gData == data) gData = nullptr;
	free(data);
}

// The program's record: its subsystems stop, then it is freed.
void npCloseData(NPdata* data)
{
	if (data == gData) {
		npFreeData(data);
	} else {
		npStopSubsystems(data);
		printf("err 8888 - gData: %p != dataRef: %p\n", (void*)gData, (void*)data);
	}
}

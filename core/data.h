// The one application data record, NPdata, reached through gData, and its three
// sub-records: map (the node store), io (everything that enters or leaves the program)
// and ctrl (control state). Sub-records owned by a subsystem are declared in its folder.
#pragma once

#include <stdint.h>
#include "core/limits.h"
#include "core/msg.h"
#include "core/os/os.h"
#include "scene/node.h"
#include "scene/tag.h"
#include "input/key.h"
#include "input/mouse.h"
#include "render/gl.h"
#include "render/hud.h"
#include "render/texture.h"
#include "channel/channel.h"
#include "data/file.h"
#include "db/db.h"
#include "web/github.h"
#include "osc/osc.h"

struct NPosFuncTable;

struct NPmap {
	NPnode** nodeRoot;
	NPnode** nodeID;
	NPnode** sortID;
	int32_t* parentID;
	int32_t* orphanID;
	int32_t orphanCount;
	int32_t loadRowCount;
	// load linking's own tables (scene/node_id_map.cpp): the node each queue entry was made
	// for, and which waiting tree a node hangs in, by loaded id and by queue entry
	NPnode** orphanNode;
	int32_t* sortTree;
	int32_t* orphanTree;
	int32_t loadNodeDropped;	// nodes and links the last linking pass deleted
	int32_t loadLinkDropped;
	int32_t sortIdHigh;	// highest loaded id stored since the reset: what the next reset clears
	int64_t loadRowSkipped;	// rows of the current load that made no node, for its summary
	int64_t loadLimitRefused;	// of those, rows refused because the node limit was reached
	uint8_t syncTagsReady;	// tag/node load ordering flags, met in the post-load step
	uint8_t syncNodesReady;
	int32_t nodeCount;
	int32_t nodeRootCount;
	int32_t nodeRootIndex;
	NPnode* previousNode;
	NPnode* currentNode;
	NPnode* currentCam;
	NPnode* currentGrid;
	NPnode* currentPin;
	int32_t currentPinRootIndex;
	NPnode* currentHud;
	int32_t selectAll;
	struct NPmapTables* descTables;	// descriptor and map tables (data/map.h)
	char hintText[30];
	NPnode* retired;	// removed nodes waiting to be freed (off the main thread, or while loading)
	// The root list and the child lists change under this (recursive) lock, so a loader
	// appending and the main thread deleting or creating never lose each other's edits.
	NPosLock treeLock;
	int32_t loadsActive;	// loaders running (atomic): removed nodes are not freed meanwhile
	struct NPmapStaged* staged;	// loaded values for live nodes, applied by the frame
	int32_t loadSelectId;	// node a loader made current, selected by the frame
	// refusals at kNPnodeChildMax since the last npNodeLimitSummary (atomic)
	int32_t childLimitRefused;	// new children
	int32_t attachLimitRefused;	// attachments (links, load linking)
	struct NPtagList* tagList;	// the record tag list and its index (scene/tag_list.h)
};

struct NPio {
	int argc;
	char** argv;
	NPosFuncTable* (*createFuncTable)();
	void (*fillFuncTable)(NPosFuncTable* table);
	NPosFuncTable* funcTable;
	NPmessage message;
	NPkey key;
	NPmouse mouse;
	NPgl gl;
	NPhud hud;
	NPnode** linkQue;
	int32_t linkQueCount;
	NPnode** linkPreQue;
	int32_t linkPreQueCount;
	NPtexture texture;
	NPch ch;
	NPfile file;
	NPdbs db;
	NPgithub github;
	NPosc osc;
	// frame clock
	double timeLast;
	double timeStart;
	double timeDelta;
	double framePeriod;
	int32_t frameCount;
	uint8_t blink;
	int32_t clearIndex;	// 1 while the white background preset is active
	float background_rgba[4];
	uint8_t axes[3];
	int32_t bytesWritten;
	char url[kNPurlMax];
	char repo[kNPurlMax];
	int32_t hideLevel;
	int32_t warnLimitCount;
	int32_t msgLimitCount;
	int32_t size;
};

// A user record; the first user's node is the region-selection box.
struct NPuser {
	int32_t id;
	char name[64];
	NPnode* node;
	int32_t size;
};

struct NPctrl {
	NPuser* userTable[kNPuserMax];
	float stepFine;
	float stepCoarse;
	uint8_t startup;
	int32_t command;
	int32_t size;
};

struct NPdata {
	NPmap map;
	NPio io;
	NPctrl ctrl;
};

extern NPdata* gData;

// Start-up (core/startup.cpp): the record, its defaults and the default scene.
NPdata* npInitData(int argc, char** argv);
void npPostInit(NPdata* data);
// The run phase: a batch render, or the window (GLUT and GL start-up) and its loop until
// the window closes or a stop signal ends it. Returns the exit status.
int npRunData(NPdata* data);
void npCloseData(NPdata* data);
// Stops every subsystem's threads, then releases everything npInitData built; used at the
// end of main and by tests.
void npFreeData(NPdata* data);
// Each subsystem's header declares its hooks: record defaults while the record is built,
// its post-init start, its per-frame step (which decides for itself whether it has work)
// and its shut-down. npInitData, npPostInit, npFrameUpdate and npFreeData call them from
// one list each, in that order, once each.

// True once post-init has finished; npCtrlCommand refuses to run before.
extern bool gNPinitialized;

// The data record to use for a null argument.
inline NPdata* npData(NPdata* data) { return data ? data : gData; }

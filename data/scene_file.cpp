// Scene save and load under one name: the globals file, the node table and the tag table.
#include <stdio.h>
#include "data/scene_file.h"
#include "data/file_load.h"
#include "data/file_replace.h"
#include "data/map_file.h"
#include "scene/node_id_map.h"
#include "scene/tag.h"
#include "render/texture.h"
#include "core/data.h"

static const int kNPsceneTypes[3] = {kNPmapGlobals, kNPmapNode, kNPmapTag};

long long npSaveScene(NPdata* data, const char* name)
{
	data = npData(data);
	if (!name || !name[0]) return -1;
	// a node table being read holds this until its trees are linked: the save waits rather
	// than walk half-built trees
	npLoadSyncLock();
	// what the last loads left for the frame is part of the scene being saved
	npMapApplyStaged(data);
	npTagApplyPending(data);
	data->io.file.saving = 1;

	NPfileReplace files[3];
	long long total = 0;
	bool whole = true;
	for (int i = 0; i < 3; i++) {
		long long bytes = npSaveMapFileTemp(name, kNPsceneTypes[i], &files[i], data);
		if (bytes <= 0) whole = false;
		total += bytes;
	}
	if (whole) {
		for (int i = 0; i < 3; i++)
			if (!npReplaceCommit(&files[i], data)) whole = false;
	} else {
		for (int i = 0; i < 3; i++) npReplaceAbort(&files[i]);
		npPostMsgf(data, kNPmsgErr, "err 6123 - scene %.64s not saved, its earlier files are kept",
			name);
	}
	data->io.file.saving = 0;
	npLoadSyncUnlock();
	// the thumbnail shows the scene saved: a save that failed keeps the earlier one too
	if (whole) npThumbnailRequest(name, data);
	return whole ? total : -1;
}

int npLoadScene(NPdata* data, const char* name)
{
	data = npData(data);
	if (!name || !name[0]) return 0;
	char path[kNPmaxPath];
	int result = 0;
	if (npMapFilePath(path, (int)sizeof(path), name, kNPmapGlobals, data)) {
		npPostMsgf(data, kNPmsgStatus, "File Open: %s", path);
		result += npReadMapFile(path, data);
	}
	if (npMapFilePath(path, (int)sizeof(path), name, kNPmapNode, data)) result += npLoadFile(path, data);
	if (npMapFilePath(path, (int)sizeof(path), name, kNPmapTag, data)) result += npLoadFile(path, data);
	return result;
}

// The text tag editor: the console's input is the label of the node the edit started on,
// shown live while typing and tied to the node's record by Enter.
#include <string.h>
#include "console/console_internal.h"
#include "core/data.h"
#include "scene/tag.h"

void npConsoleTagBegin(NPdata* data, NPconsole* console)
{
	NPnode* node = data->map.currentNode;
	console->tagNode = node;
	console->tagNodeId = node ? node->id : 0;
	console->tagMissingPosted = 0;
}

// The edited node is alive while the id table still holds it under its id: ids are never
// handed out twice, so a node made later at the same address is not taken for it. The
// pointer itself is only compared until then, never followed.
static bool npConsoleTagNodeAlive(NPdata* data, NPconsole* console)
{
	NPnode* node = console->tagNode;
	int id = console->tagNodeId;
	if (!node || id <= 0 || id >= kNPnodeMax) return false;
	return __atomic_load_n(&data->map.nodeID[id], __ATOMIC_ACQUIRE) == node;
}

NPnode* npConsoleTagNode(NPdata* data, NPconsole* console)
{
	if (npConsoleTagNodeAlive(data, console) && data->map.currentNode == console->tagNode)
		return console->tagNode;
	console->tagNode = nullptr;
	console->tagNodeId = 0;
	if (console->mode == kNPconsoleModeTag) {
		console->mode = kNPconsoleModeOff;
		console->inputShown = 0;
		npPostMsg(data, "warn 7895 - text tag edit ended: its node was deleted or is no longer current",
			kNPmsgWarn);
		npPostMsg(data, "Keyboard: Game Mode", kNPmsgStatus);
	}
	return nullptr;
}

void npConsoleTagFollow(NPdata* data, NPconsole* console, NPnode* node)
{
	if (!node->tag) {
		if (!console->tagMissingPosted) npPostMsg(data, "err 7894 - no tag", kNPmsgErr);
		console->tagMissingPosted = 1;
		return;
	}
	npSetTagTitle(node->tag, console->input);
}

void npConsoleTagCommit(NPdata* data, NPconsole* console)
{
	NPnode* node = npConsoleTagNode(data, console);
	if (!node) return;
	npConsoleTagFollow(data, console, node);
	if (node->tag) {
		if (node->record_id == 0) node->record_id = node->id;
		node->tag->record_id = node->record_id;
		node->tag->table_id = node->table_id;
		if (node->tag_mode == 0) node->tag_mode = 1;
	}
	npConsoleInputReset(console, data);
}

// The Link tool: a first click chooses end A, a second click on another node links A to it.
// A right-button press while A is pending cancels it (picking does that).
#include "core/data.h"
#include "input/tool.h"

// The id A had when it was chosen. Removal clears linkA, but a node can also leave the id
// table by a path that never tells the mouse; A is used only while the table still lists
// it under that id.
static int sLinkAid = 0;

static NPnode* npLinkPending(NPdata* data)
{
	NPmouse* mouse = &data->io.mouse;
	NPnode* a = mouse->linkA;
	if (!a) return nullptr;
	NPnode* listed = sLinkAid > 0 && sLinkAid < kNPnodeMax
		? __atomic_load_n(&data->map.nodeID[sLinkAid], __ATOMIC_ACQUIRE) : nullptr;
	if (listed != a) mouse->linkA = nullptr;
	return mouse->linkA;
}

void npToolLink(NPdata* data, NPnode* node)
{
	data = npData(data);
	NPmouse* mouse = &data->io.mouse;
	if (!node) return;
	if (node->type == kNPnodeLink) {
		npPostMsg(data, "Graph (edge) link ends must be nodes", kNPmsgStatus);
		return;
	}
	NPnode* a = npLinkPending(data);
	if (!a) {
		if (npNodeChildCount(node) < kNPnodeChildMax) {
			mouse->linkA = node;
			sLinkAid = node->id;
			if (node->record_id)
				npPostMsgf(data, kNPmsgStatus, "Link node A selected id: %d record: %d - now pick B",
					node->id, node->record_id);
			else
				npPostMsgf(data, kNPmsgStatus, "Link node A selected id: %d - now pick B", node->id);
			return;
		}
		npPostMsgf(data, kNPmsgStatus, "Cannot Link node A id: %d - exceeds child max", node->id);
		npPostMsg(data, "Pick new Link A", kNPmsgStatus);
		mouse->linkA = nullptr;
		return;
	}
	if (npNodeChildCount(node) >= kNPnodeChildMax || npNodeChildCount(a) >= kNPnodeChildMax) {
		npPostMsgf(data, kNPmsgStatus, "Cannot Link node B id: %d - exceeds child max", node->id);
		npPostMsg(data, "Pick different Link B - or R-click to Cancel", kNPmsgStatus);
		return;
	}
	if (node == a) {
		// a link from a node to itself has no length to draw and no far end to hang under
		npPostMsgf(data, kNPmsgWarn, "warn 6311 - Link B id: %d is Link A, pick a different Link B"
			" - or R-click to Cancel", node->id);
		return;
	}
	NPnode* link = npNodeNewLink(node, data, a);
	if (link)
		npPostMsgf(data, kNPmsgStatus, "New Link id: %d from id: %d to id: %d", link->id, a->id,
			node->id);
	mouse->linkA = nullptr;
}

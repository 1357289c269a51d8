// Demonstration scenes: small trees for trying the commands, and a block of 221,184 nodes
// that tests the node limits. Each is built beside the current root.
#include "core/command.h"
#include "core/ctrl_group.h"
#include "core/data.h"

constexpr int kNPdemoBlockSide = 32;	// roots along x and along y
constexpr int kNPdemoBlockLayers = 24;
constexpr int kNPdemoBlockBranches = 4;	// each root: four children with one child each

// Where a demonstration goes: at the current user root, or at the origin from the first
// user root, from a fixed tree, or with Alt.
static NPfloatXYZ npDemoOrigin(NPdata* data)
{
	NPmap* map = &data->map;
	int index = map->nodeRootIndex;
	if (data->io.key.alt || index <= kNPnodeRootUser || index >= map->nodeRootCount)
		return {0.0f, 0.0f, 0.0f};
	return map->nodeRoot[index]->translate;
}

static void npDemoPlace(NPnode* node, NPfloatXYZ at)
{
	node->translate = at;
	node->world = {at.x, at.y, at.z + 5.0f};
}

// A root pin at its spiral place moved by the origin.
static NPnode* npDemoRoot(NPdata* data, NPfloatXYZ origin)
{
	NPnode* root = npNodeNew(data, nullptr, kNPnodePin);
	if (!root) return nullptr;
	npDemoPlace(root, {root->translate.x + origin.x, root->translate.y + origin.y,
		root->translate.z + origin.z});
	return root;
}

// Children under `parent` in the given palette colours; false at the first refusal.
static bool npDemoChildren(NPdata* data, NPnode* parent, int count, int firstColor)
{
	for (int c = 0; c < count; c++) {
		NPnode* child = npNodeNew(data, parent, kNPnodePin);
		if (!child) return false;
		npSetPaletteColor(child, firstColor + c);
	}
	return true;
}

static NPnode* npDemoChain(NPdata* data, NPfloatXYZ origin)
{
	static const int kColors[5] = {1, 2, 4, 6, 12};
	NPnode* root = npDemoRoot(data, origin);
	if (!root) return nullptr;
	npDemoPlace(root, {root->translate.x - 3.0f, root->translate.y - 22.0f, root->translate.z});
	root->scale = {1.5f, 1.5f, 1.5f};
	root->rotate.z = 1.7f;
	NPnode* parent = root;
	for (int k = 0; k < 5; k++) {
		NPnode* child = npNodeNew(data, parent, kNPnodePin);
		if (!child) break;
		npSetPaletteColor(child, kColors[k]);
		child->rotate.x = 15.0f * (float)(k + 1);
		child->rotate.y = 30.0f * (float)k;
		parent = child;
	}
	return root;
}

static NPnode* npDemoBlock(NPdata* data, NPfloatXYZ origin)
{
	NPnode* last = nullptr;
	int half = kNPdemoBlockSide / 2;
	for (int k = 0; k < kNPdemoBlockLayers; k++) {
		for (int j = -half; j < half; j++) {
			for (int i = -half; i < half; i++) {
				// one refusal means the limit is reached: stop with its one message
				NPnode* root = npNodeNew(data, nullptr, kNPnodePin);
				if (!root) return last;
				npDemoPlace(root, {origin.x + 5.0f * (float)i, origin.y + 5.0f * (float)j,
					origin.z + 10.0f * (float)k});
				last = root;
				for (int b = 0; b < kNPdemoBlockBranches; b++) {
					NPnode* branch = npNodeNew(data, root, kNPnodePin);
					if (!branch || !npNodeNew(data, branch, kNPnodePin)) return last;
				}
			}
		}
	}
	return last;
}

static NPnode* npDemoTurning(NPdata* data, NPfloatXYZ origin)
{
	static const float kRates[3] = {0.001f, 0.005f, 0.001f};
	NPnode* last = nullptr;
	for (int r = 0; r < 3; r++) {
		NPnode* root = npDemoRoot(data, origin);
		if (!root) break;
		root->rotate_rate.z = kRates[r];
		root->rotate_rate.y = kRates[2 - r];
		npSetPaletteColor(root, 7 + r);
		last = root;
		if (!npDemoChildren(data, root, 3, 2 * r + 1)) break;
	}
	return last;
}

static NPnode* npDemoSmall(NPdata* data, NPfloatXYZ origin)
{
	NPnode* root = npDemoRoot(data, origin);
	if (!root) return nullptr;
	if (npDemoChildren(data, root, 4, 9)) {
		NPnode* first = npNodeChild(root, 0);
		if (first) npDemoChildren(data, first, 2, 13);
	}
	return root;
}

void npCtrlDemo(int command, NPdata* data)
{
	if (command >= kNPcmdCameraAltFirst) {
		npCtrlCommand(kNPcmdCamera, data);
		return;
	}
	NPfloatXYZ origin = npDemoOrigin(data);
	NPnode* last = nullptr;
	switch (command) {
	case kNPcmdDemo1: last = npDemoChain(data, origin); break;
	case kNPcmdDemo2: last = npDemoBlock(data, origin); break;
	case kNPcmdDemo3: last = npDemoTurning(data, origin); break;
	default: last = npDemoSmall(data, origin); break;
	}
	if (last) npSelectNode(last, data);
	if (command != kNPcmdDemo2) {
		// the small scenes try the selection on themselves
		static const int kTry[4] = {kNPcmdSelectAll, kNPcmdColorNext, kNPcmdColorPrev,
			kNPcmdSelectAll};
		for (int c : kTry) npCtrlCommand(c, data);
	}
	npCtrlCommand(kNPcmdCamera, data);
}

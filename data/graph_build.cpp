// The graph builder: node keys to nodes, edges to links within the child limit, and the
// one report of what was left out.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include "data/graph_build.h"
#include "scene/layout.h"
#include "scene/node.h"
#include "scene/tag.h"
#include "core/data.h"

struct NPgraphBuild {
	NPdata* data;
	NPgraphCounts counts;
	std::unordered_map<std::string, NPnode*> byKey;
	std::unordered_set<uint64_t> pairs;	// node ids of both ends, smaller first
	std::vector<int32_t> nodeIds;	// every node of the graph, for the layout
	std::unordered_set<int32_t> placed;	// nodes whose position was given
	std::vector<std::pair<NPnode*, NPtagRecord*>> labels;	// labels of the nodes made
	std::unordered_map<NPnode*, size_t> labelOf;	// a node's place in labels
	// the roots made, listed at the end once their labels and places are in: the frame
	// draws listed nodes while the loader works
	std::vector<NPnode*> unlisted;
	bool full;	// the scene ran out of nodes: reported once
	const char* unit;
};

static NPtagRecord* npGraphTag(NPgraphBuild* b, NPnode* node, const char* text, int length)
{
	NPtagRecord* tag = npNewTag(b->data);
	if (!tag) return nullptr;
	int n = length < kNPtagTitleMax ? length : kNPtagTitleMax;
	memcpy(tag->title, text, (size_t)n);
	tag->title[n] = '\0';
	tag->titleLength = n;
	tag->id = node->id;
	tag->record_id = node->id;
	tag->table_id = kNPgraphTagTable;
	return tag;
}

NPgraphBuild* npGraphBegin(NPdata* data, const char* unit)
{
	NPgraphBuild* b = new (std::nothrow) NPgraphBuild();
	if (!b) return nullptr;
	b->data = npData(data);
	b->unit = unit;
	return b;
}

NPnode* npGraphNode(NPgraphBuild* b, const char* key, int length, bool make)
{
	std::string k(key, (size_t)(length > 0 ? length : 0));
	auto found = b->byKey.find(k);
	if (found != b->byKey.end()) return found->second;
	if (!make || b->full) return nullptr;
	NPnode* node = npNodeNewUnlisted(b->data, nullptr, kNPnodePin);
	if (!node) {
		b->full = true;
		return nullptr;
	}
	NPtagRecord* tag = npGraphTag(b, node, key, length);
	if (tag) {
		b->labelOf[node] = b->labels.size();
		b->labels.push_back({node, tag});
	}
	b->unlisted.push_back(node);
	b->byKey.emplace(std::move(k), node);
	b->nodeIds.push_back(node->id);
	b->counts.nodes++;
	return node;
}

void npGraphKnownNode(NPgraphBuild* b, const char* key, int length, NPnode* node, bool placed)
{
	if (!node) return;
	auto done = b->byKey.emplace(std::string(key, (size_t)(length > 0 ? length : 0)), node);
	if (!done.second) return;
	b->nodeIds.push_back(node->id);
	if (placed) b->placed.insert(node->id);
}

void npGraphPlace(NPgraphBuild* b, NPnode* node, float x, float y, float z)
{
	if (!node) return;
	node->translate = {x, y, z};
	b->placed.insert(node->id);
}

void npGraphLabel(NPgraphBuild* b, NPnode* node, const char* text, int length)
{
	auto found = b->labelOf.find(node);
	if (found == b->labelOf.end()) return;
	NPtagRecord* tag = b->labels[found->second].second;
	int n = length < kNPtagTitleMax ? length : kNPtagTitleMax;
	memcpy(tag->title, text, (size_t)n);
	tag->title[n] = '\0';
	tag->titleLength = n;
}

NPnode* npGraphEdge(NPgraphBuild* b, NPnode* a, NPnode* z, const NPgraphLook* look)
{
	if (!a || !z) return nullptr;
	uint32_t lo = (uint32_t)(a->id < z->id ? a->id : z->id), hi = (uint32_t)(a->id < z->id ? z->id : a->id);
	uint64_t pair = ((uint64_t)lo << 32) | hi;
	if (!b->pairs.insert(pair).second) {
		b->counts.repeats++;
		return nullptr;
	}
	// a link from a node to itself would hang under its own far end, where every walk of the
	// scene (drawing, saving) takes it for the far side of a link met elsewhere: it would be
	// neither drawn nor saved. Self-loops are counted instead.
	if (a == z) {
		b->counts.selfLoops++;
		return nullptr;
	}
	if (a->child_count + 1 > kNPnodeChildMax || z->child_count + 1 > kNPnodeChildMax) {
		b->counts.unheld++;
		b->pairs.erase(pair);	// a repeat of it is as unheld as it is
		return nullptr;
	}
	// the end with more room holds the link as its child; the other lists it as far end
	NPnode* parent = a->child_count <= z->child_count ? a : z;
	NPnode* far = parent == a ? z : a;
	NPnode* link = npNodeNewUnlisted(b->data, parent, kNPnodeLink);
	if (!link) {
		b->full = true;
		return nullptr;
	}
	if (look && look->thickness > 0.0f) {
		link->line_width = look->thickness;
		link->ratio *= look->thickness;
	}
	if (look && look->colored) {
		link->color = {look->r, look->g, look->b, link->color.a};
		if (look->colorIndex >= 0) link->color_index = look->colorIndex;
	}
	// both ends set before the link is listed anywhere, so a frame never draws half a link
	npNodeChildSet(link, 0, far);
	if (!npNodeChildAppend(far, link)) {
		b->counts.unheld++;
		if (link->id > 0 && link->id < kNPnodeMax && b->data->map.nodeID[link->id] == link)
			b->data->map.nodeID[link->id] = nullptr;
		npNodeFreeRecord(link);
		return nullptr;
	}
	npNodeList(b->data, link);
	b->counts.links++;
	return link;
}

void npGraphMissingEnd(NPgraphBuild* b, int64_t row)
{
	if (!b->counts.missingEnds++) b->counts.firstMissingRow = row;
}

void npGraphUnknownId(NPgraphBuild* b, int64_t row)
{
	if (!b->counts.unknownIds++) b->counts.firstUnknownRow = row;
}

const NPgraphCounts* npGraphCountsOf(const NPgraphBuild* b)
{
	return &b->counts;
}

int64_t npGraphEnd(NPgraphBuild* b)
{
	if (!b) return -1;
	NPdata* data = b->data;
	const NPgraphCounts& c = b->counts;
	// labels join their nodes when the load is synchronised; a big graph shows them on
	// selection only
	bool show = (int64_t)b->nodeIds.size() <= kNPgraphLabelsShown;
	for (auto& l : b->labels) {
		l.first->record_id = l.first->id;
		l.first->table_id = kNPgraphTagTable;
		l.first->tag_mode = show ? 1 : 0;
		if (!npTagAdd(l.second, data)) l.first->record_id = 0;
	}
	if (!b->labels.empty()) data->map.syncTagsReady = 1;
	for (NPnode* node : b->unlisted) npNodeList(data, node);
	b->unlisted.clear();
	npPostMsgf(data, kNPmsgStatus, "Graph: %lld nodes (%lld new), %lld links",
		(long long)b->nodeIds.size(), (long long)c.nodes, (long long)c.links);
	if (c.unheld)
		npPostMsgf(data, kNPmsgWarn, "warn 4920 - %lld edges left out: an end already holds %d "
			"links and children (kNPnodeChildMax)", (long long)c.unheld, kNPnodeChildMax);
	if (c.repeats || c.selfLoops)
		npPostMsgf(data, kNPmsgWarn, "warn 4921 - each edge is kept once: %lld repeated edges left "
			"out; %lld self-loops (a node linked to itself) counted, not drawn", (long long)c.repeats,
			(long long)c.selfLoops);
	if (c.missingEnds)
		npPostMsgf(data, kNPmsgWarn, "warn 4922 - %lld edges without a source or a target (the "
			"first at %s %lld): left out", (long long)c.missingEnds, b->unit, (long long)c.firstMissingRow);
	if (c.unknownIds)
		npPostMsgf(data, kNPmsgWarn, "warn 4923 - %lld edges name a node the graph does not have "
			"(the first at %s %lld): left out", (long long)c.unknownIds, b->unit,
			(long long)c.firstUnknownRow);
	if (b->full)
		npPostMsgf(data, kNPmsgWarn, "warn 4924 - the scene is full (%d nodes): the rest of the "
			"graph is left out", kNPnodeMax);
	// given positions stay; a graph with nodes that have none is laid out
	bool unplaced = false;
	for (int32_t id : b->nodeIds) unplaced = unplaced || !b->placed.count(id);
	if (unplaced && b->nodeIds.size() > 1) {
		int32_t* ids = (int32_t*)malloc(sizeof(int32_t) * b->nodeIds.size());
		if (ids) {
			memcpy(ids, b->nodeIds.data(), sizeof(int32_t) * b->nodeIds.size());
			npLayoutRequest(data, ids, (int)b->nodeIds.size());
		}
	}
	int64_t made = c.nodes;
	delete b;
	return made;
}

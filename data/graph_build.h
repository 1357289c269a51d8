// Building a graph in the scene: a root pin per node and a link per edge, within the child
// limit (an edge takes a child slot at both of its ends: the far end lists the link too, so
// deleting either end takes the link with it), each edge once; repeated edges and
// self-loops are counted. The file readers (edge lists, GraphML) feed it on the loader thread, under the
// load lock; what it could not keep is counted and reported once at the end.
#pragma once

#include <stdint.h>

struct NPdata;
struct NPnode;

// Labels of graph nodes are shown at once up to this many nodes, on selection above.
constexpr int kNPgraphLabelsShown = 2000;
// The table id of the labels a graph gives its nodes (record id = the node's id).
constexpr int kNPgraphTagTable = 29;

struct NPgraphCounts {
	int64_t nodes;	// made by the graph
	int64_t links;	// edges kept
	int64_t selfLoops;	// counted once each, not made: a link needs two ends
	int64_t repeats;	// edges given again (either way round): kept once
	int64_t unheld;	// edges left out: an end had no child slot left
	int64_t missingEnds;	// edges without a source or a target
	int64_t unknownIds;	// edges naming a node the node table does not have
	int64_t firstMissingRow, firstUnknownRow;	// 1-based, 0 when none
};

struct NPgraphBuild;

// `unit` names where the readers count from in reports: "row" or "line".
NPgraphBuild* npGraphBegin(NPdata* data, const char* unit);
// The node for `key`: found, or (with `make`) made as a root pin labelled with the key.
// Null when it is unknown and not made, or the scene is full.
NPnode* npGraphNode(NPgraphBuild* build, const char* key, int length, bool make);
// A node made elsewhere (a node table's row) that edges name by `key`; `placed` when its
// position came with it.
void npGraphKnownNode(NPgraphBuild* build, const char* key, int length, NPnode* node, bool placed);
// Gives a node made by npGraphNode a place of its own (GraphML positions).
void npGraphPlace(NPgraphBuild* build, NPnode* node, float x, float y, float z);
// Replaces the label of a node the graph made.
void npGraphLabel(NPgraphBuild* build, NPnode* node, const char* text, int length);
// How a link looks: `thickness` 1 is the default (0 or less keeps it), and a colour when set.
struct NPgraphLook {
	float thickness;
	bool colored;
	uint8_t r, g, b;
	int colorIndex;	// -1 when the colour is no palette entry
};
// A link between the two nodes, or null when it is a repeat (counted), a slot is missing
// (counted) or memory ran out. The end with more room becomes the link's parent. `look`
// may be null.
NPnode* npGraphEdge(NPgraphBuild* build, NPnode* a, NPnode* b, const NPgraphLook* look);
// Counts a row the reader could not make an edge of.
void npGraphMissingEnd(NPgraphBuild* build, int64_t row);
void npGraphUnknownId(NPgraphBuild* build, int64_t row);
const NPgraphCounts* npGraphCountsOf(const NPgraphBuild* build);
// Reports what was made and left out, asks for a layout of the graph's nodes when any of
// them has no position of its own, and frees the builder. Returns the nodes made.
int64_t npGraphEnd(NPgraphBuild* build);

// The directory-tree view: folders become rods carrying the pins of their entries, files
// pins styled by type and size, each labelled with a link to its path.
#pragma once

#include "core/limits.h"

struct NPdata;
struct NPnode;
struct NPosDirList;

// Entries listed per path of the walk: a folder that was entry k of its parent lists at
// most kNPfileVizBudget - k.
constexpr int kNPfileVizBudget = 512;
constexpr int kNPfileVizDepth = 28;	// a folder is entered while its rod is above this level

// Lists one folder and everything below it into pins (main thread): 1 when the folder
// could be listed, else 0. Symbolic links are shown, never entered.
int npFileVizDir(const char* path, NPnode* parent, int count, NPdata* data);
// Makes and styles the pin of the listing's current entry of folder `path`.
NPnode* npFileVizNode(const char* path, NPosDirList* listing, NPnode* parent, NPdata* data);
// Gives a pin its identifiers and the link label of `fullPath`.
void npFileVizTag(NPnode* node, const char* fullPath, NPdata* data);
// The whole view of one folder, between "Building FileViz Directory Tree" and
// "FileViz Done!": what key 5 runs with the program's folder.
int npFileVizBuild(NPdata* data, const char* path);
// The command-line option "--fileviz DIR" at argv[index]: builds the view of DIR and returns
// the words it took (2, or 1 when DIR is missing); 0 when argv[index] is another word.
int npFileVizFlag(NPdata* data, int argc, char** argv, int index);

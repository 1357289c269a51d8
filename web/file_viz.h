// The directory-tree view and the opening of a node's page or file.
#pragma once

struct NPdata;
struct NPnode;

// Main thread. The view and the launcher arrive with their own code; until then these
// do nothing.
// npFileVizDir: lists the folder `path` as pins under `parent` (null: roots); 1 when listed.
// npBrowse: opens the web page of the current node.
// npOpenNodeFile: opens the file named by the current node's text tag.
int npFileVizDir(const char* path, NPnode* parent, int count, NPdata* data);
void npBrowse(NPdata* data);
void npOpenNodeFile(NPdata* data);

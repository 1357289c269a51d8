// Scene files: a name's globals, node and tag tables saved and loaded together, with a
// thumbnail of the view.
#pragma once

struct NPdata;

// Main thread. Writes name + "globals", "node" and "tag" + ".csv" in the CSV folder and asks
// for the thumbnail. A save waits for a table that is loading, and the three files replace
// the earlier ones together, only once all three are whole: a failed save leaves the
// earlier scene as it was. Returns the bytes of the three files, or -1 when any failed.
long long npSaveScene(NPdata* data, const char* name);
// Main thread. Reads the globals file at once, then starts the node and tag table loads,
// whose synchronisations meet once both are in; the sum of the three load results.
int npLoadScene(NPdata* data, const char* name);

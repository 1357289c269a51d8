// The groups of the control command dispatcher, one file each. Internal to core/.
#pragma once

struct NPdata;
struct NPnode;

// core/ctrl_file.cpp: dialogs, scenes, channels, views of outside data, database keys.
void npCtrlFile(int command, NPdata* data);
// core/ctrl_view.cpp: console, background, drawing modes, full screen, subsample.
void npCtrlView(int command, NPdata* data);
// core/ctrl_node.cpp: new, delete, navigation, selection modes, select flags, axes, tools.
void npCtrlNode(int command, NPdata* data);
// core/ctrl_select.cpp: select all and none, and the walk that applies one attribute or
// rate command to every selected node of the user trees.
void npCtrlSelectAll(NPdata* data);
void npCtrlSelectNone(NPdata* data);
void npCtrlSelectionWalk(int command, NPdata* data);
// core/demo_scenes.cpp: the demonstration scenes and the codes that act as Camera.
void npCtrlDemo(int command, NPdata* data);
// core/ctrl_attribute.cpp: one attribute or rate command on currentNode.
void npCtrlAttribute(int command, NPdata* data);
// Steps `topo` has set: its geometry, tag offset and the "topo: " line.
void npCtrlTopoApply(NPnode* node, NPdata* data);
// core/ctrl_rate.cpp: a rate command on currentNode; false when `command` is none.
bool npCtrlRate(int command, NPdata* data);

// Tool and selection-mode labels: the HUD items that show them and the hint lines posted
// when they change.
#pragma once

struct NPdata;
struct NPnode;

constexpr int kNPtoolMax = 18;	// tools run from 1 to kNPtoolMax
constexpr int kNPhudItemMode = 10;	// children of the HUD root
constexpr int kNPhudItemTool = 11;

// Main thread. Each posts its hint lines (tool hints) and then the label, and writes the
// label into `hudItem` (null: the HUD's own tool or mode item).
void npToolText(NPnode* hudItem, NPdata* data);
void npModeText(NPnode* hudItem, NPdata* data);
// Posts the enabled edit axes: "axes: XYZ" ... "axes: None".
void npAxesText(NPdata* data);

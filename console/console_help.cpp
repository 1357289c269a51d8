// The help box of the command console, posted line by line at the largest console size.
#include "console/console_internal.h"
#include "core/data.h"
#include "render/hud.h"

// Answers the "help" and "?" words: npConsoleWord calls in here, the console is raised to its
// largest level, and a fixed table of text rows is then posted from top to bottom as console
// messages. The table is only text. Nothing links it to the words npConsoleWord compares, so a new
// or renamed word needs its row edited by hand. The frame is 69 characters wide, within
// kNPconsoleCharPerLine (80), and the 32 rows fit the ring of kNPconsoleLineMax (40) with 8 lines
// to spare.
static const char* const kNPconsoleHelp[] = {
	"+---------------------- Command Console Help -----------------------+",
	"| Console commands can be used to create, select and modify, etc... |",
	"| Some commands have shortcuts and except multiple parameters.      |",
	"+-------------------------------------------------------------------+",
	"|                                                                   |",
	"| new           - create default pin node                           |",
	"| new grid      - create grid or can specify 'camera'               |",
	"| delete        - delete current item                               |",
	"| del all       - delete all (pin) nodes using shortcut 'del'       |",
	"|                                                                   |",
	"| pick 22       - pick a specific node without selecting it         |",
	"|                                                                   |",
	"| select all    - select all (pin) nodes                            |",
	"| sel all       - select all (pin) nodes using shortcut 'sel'       |",
	"| sel none      - clear selection                                   |",
	"| sel first     - first, last, next, prev, root, parent, or child   |",
	"| sel 42        - specify a node by id                              |",
	"| sel 42:99     - select a range of nodes by id                     |",
	"|                                                                   |",
	"| sel branch=1   - all nodes with branch_level = 1                  |",
	"| sel branch=1:3 - all nodes with branch_level = 1 to 3             |",
	"|                                                                   |",
	"| load my.csv   - load a table, or your own whose first line names  |",
	"|                 its columns (x, y, z, name, category, size, ...)  |",
	"| columns x=lon,y=lat,color=species - give the last one new roles   |",
	"|                                                                   |",
	"| gitviz        - visualize issues from github                      |",
	"|                                                                   |",
	"| record a.mp4  - record the window (.mp4, .webm, a folder/), as F5 |",
	"| record nohud  - the same without the HUD; record stop ends it     |",
	"|                                                                   |",
	"+-------------------------------------------------------------------+",
};

// Needs a non-null console, which npConsoleCommand has checked before any word is dispatched.
void npConsoleHelp(NPdata* data, NPconsole* console)
{
	// Set before the layout call, which is handed only `data` and so has to find the new level in
	// the record. The level is not put back here, so the console stays large after the help is
	// posted.
	console->hud_level = 3;
	npConsoleLayout(data);	// the box grows to forty lines, which the help needs
	// Array order is screen order, and the range loop follows the table's length, so rows can be
	// added without a count to update.
	for (const char* line : kNPconsoleHelp) npPostMsg(data, line, kNPmsgConsole);
}

// The database menu screen and its pages, on a menu record made here: no server needed.
#include <stdlib.h>
#include <string.h>
#include "db/db.h"
#include "tests/console/console_support.h"

namespace {

// Draws the database menu from a record built by hand and checks its text, its paging and when the
// record is freed. show() puts a record into the console, then draw() or a key prints a screen
// that is caught from stdout, and items() turns that screen back into line numbers to compare with
// range(). The console owns the record from then on, so show() is called only while no other menu
// is held.
class NPdbMenuScreenTest : public NPconsoleTest {
protected:
	// A menu of `count` lines "line 1" ... as npdbGetMenu leaves it, shown in the console.
	void show(int count)
	{
		NPdbMenu* menu = (NPdbMenu*)calloc(1, sizeof(NPdbMenu));
		menu->name = strdup("Database");
		menu->details = strdup("Location               |   Nodes");
		// Items are numbered from 1 and slot 0 stays null, so a menu of 45 lines needs 46 slots.
		menu->capacity = count + 1;
		menu->list = (char**)calloc((size_t)menu->capacity, sizeof(char*));
		for (int n = 1; n <= count; n++) menu->list[n] = strdup(("line " + std::to_string(n)).c_str());
		menu->count = count;
		console().menu = menu;
		console().menuItemCount = count;
		console().menuPage = 0;
		console().mode = kNPconsoleModeMenu;
	}
	std::string draw()
	{
		// Calls the drawing function directly, without a key or a frame, so the text caught is
		// that of one screen.
		NPstdoutCapture out;
		out.start();
		npConsoleDbMenu(data, &console());
		return out.stop();
	}
	// The lines "line N" a screen shows.
	std::vector<int> items(const std::string& screen)
	{
		std::vector<int> shown;
		// The leading newline makes only lines that begin with "line " count. The pattern is 6
		// characters long, so for "\nline 21" atoi starts at the 2 and gives 21.
		for (size_t at = screen.find("\nline "); at != std::string::npos; at = screen.find("\nline ", at + 1))
			shown.push_back(atoi(screen.c_str() + at + 6));
		return shown;
	}
	std::vector<int> range(int first, int last)
	{
		std::vector<int> r;
		for (int n = first; n <= last; n++) r.push_back(n);
		return r;
	}
};

}  // namespace

TEST_F(NPdbMenuScreenTest, TheScreenLineByLine)
{
	show(2);
	EXPECT_EQ(draw(),
		"'Esc' to exit console\n"
		"+-----------------------------------------------------------------------------+\n"
		"|                         Database Command Console                            |\n"
		"+-----------------------------------------------------------------------------+\n"
		"| LOAD [name or #] load or sync update from DB    LOAD zorq_world             |\n"
		"| CSV  [name or #] Save a DB node table to CSV    CSV  zorq_world             |\n"
		"| SAVE [name or #] update or create new DB        SAVE my_zorq                |\n"
		"| DROP [name or #] will destroy a DB forever      DROP 42                     |\n"
		"| SYNC [name or #] update from DB at RATE [secs]  SYNC my_zorq RATE 3.5       |\n"
		"| AUTO [name or #] save scene to DB RATE          AUTO my_zorq RATE 15        |\n"
		"| USE  [name or #] switches Active DB             USE my_zorq                 |\n"
		"| SELECT nodes using WHERE syntax                 SEL branch_level=0, type=5  |\n"
		"| SET [fields] WHERE [conditions]                 SET topo=7 WHERE selected=1 |\n"
		"+-----------------------------------------------------------------------------+\n"
		"|   # | Database                         | Location               |   Nodes   |\n"
		"+-----+----------------------------------+------------------------+-----------+\n"
		"line 1\n"
		"line 2\n"
		"+-----------------------------------------------------------------------------+\n"
		"| items   1 to 2   (of 2  ) | No Active DB - load, save or use to make ACTIVE |\n"
		"+-----------------------------------------------------------------------------+\n"
		"\n"
		"...Enter item # or command - Press 'down-arrow' for next page - 'Esc' to exit\n"
		">\n");
	EXPECT_EQ(console().inputShown, 1);
	// Column 1 is right behind the ">" prompt, as the input is empty.
	EXPECT_EQ(console().cursorColumn, 1);
	strcpy(data->io.db.activeName, "zorq_world");
	// The name is padded to the width of the text it replaces, so the right border stays in its
	// column.
	EXPECT_NE(draw().find("| items   1 to 2   (of 2  ) | Active DB: zorq_world                           |\n"),
		std::string::npos);
	data->io.db.activeName[0] = '\0';
}

TEST_F(NPdbMenuScreenTest, PagesOfTwentyWrapBothWays)
{
	// With twenty to a page, 45 items make pages 0 and 1 full and leave five, 41 to 45, for page
	// 2.
	show(45);
	EXPECT_EQ(items(draw()), range(1, 20));
	// The steps build on each other, each starting from the page the one before left: 0, 1, 2, 0,
	// 2, 1, 2, 0. Leaving one out or moving it changes what the later ones should show.
	struct Step { int key; int kind; int page; int first; int last; } steps[] = {
		{GLUT_KEY_DOWN, 0, 1, 21, 40},
		{GLUT_KEY_DOWN, 0, 2, 41, 45},
		{GLUT_KEY_DOWN, 0, 0, 1, 20},	// past the last page: the first
		{GLUT_KEY_UP, 0, 2, 41, 45},	// before the first: the last
		{kNPconsoleArrowUp, kNPconsoleKeyArrow, 1, 21, 40},
		{kNPconsoleArrowDown, kNPconsoleKeyArrow, 2, 41, 45},
		{kNPconsoleArrowDown, kNPconsoleKeyArrow, 0, 1, 20},
	};
	for (const Step& s : steps) {
		std::string screen;
		// A kind other than 0 goes straight to npConsoleKey with that kind, while 0 takes the way
		// of a GLUT special key. Both have to turn pages alike.
		if (s.kind) {
			NPstdoutCapture out;
			out.start();
			npConsoleKey(s.key, s.kind, data);
			screen = out.stop();
		} else {
			screen = special(s.key);
		}
		EXPECT_EQ(console().menuPage, s.page);
		EXPECT_EQ(items(screen), range(s.first, s.last)) << "page " << s.page;
		char line[96];
		// The first number is set to the right and the last to the left in three columns, so page
		// 2 reads "items  41 to 45  (of 45 )".
		snprintf(line, sizeof(line), "| items %3d to %-3d (of 45 ) |", s.first, s.last);
		EXPECT_NE(screen.find(line), std::string::npos) << screen;
	}
	console().menuPage = 7;	// a page the menu does not have any more
	// Page 7 would begin at item 141, far past 45. Drawing falls back to the first page and also
	// stores 0, so the next arrow key counts from there.
	EXPECT_EQ(items(draw()), range(1, 20));
	EXPECT_EQ(console().menuPage, 0);
}

TEST_F(NPdbMenuScreenTest, TheMenuRecordGoesWhenTheMenuLeavesTheScreen)
{
	show(3);
	// Escape frees the record at once, without waiting for a frame.
	type("\x1b");
	EXPECT_EQ(console().menu, nullptr);
	EXPECT_EQ(console().mode, kNPconsoleModeOff);
	// a tool click closes the console by its mode alone: the next frame frees the menu
	show(3);
	console().mode = kNPconsoleModeOff;
	frame();
	EXPECT_EQ(console().menu, nullptr);
	// one left open is freed with the data record (the leak checker runs this one too)
	show(3);
}

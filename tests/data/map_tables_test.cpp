// The descriptor tables, the map items and their look-ups, against a started data record.
#include <string.h>
#include <string>
#include <gtest/gtest.h>
#include "data/map.h"
#include "data/csv_node_table.h"
#include "tests/support.h"

// Checks the tables that tie names to fields of the data record. The MapDesc tests read constant
// descriptor tables and type names, so they need no record. The MapTables tests start from a
// record the fixture builds and capture its start-up messages, then follow a name or OSC address
// to an item row, from the row to the field behind it, and from the field to its text. Many
// expectations are row positions or numeric codes, so inserting or reordering rows means updating
// them here too.
class MapTables : public ::testing::Test {
protected:
	// gtest makes a new fixture object for each test, so the values ValueText writes into its
	// record can't leak into the other tests.
	void SetUp() override { data = npTestData(true, &startupLog); }
	void TearDown() override { npTestFree(data); }
	NPdata* data = nullptr;
	std::string startupLog;
};

// Cuts the first line of text at its commas, with no handling of quotes. Reading ends at a newline
// or the terminator, so "id,type\n" gives "id" and "type", and empty text gives one empty name.
static std::vector<std::string> npSplitHeader(const char* text)
{
	std::vector<std::string> names;
	std::string cur;
	for (const char* p = text; *p && *p != '\n'; p++) {
		if (*p == ',') {
			names.push_back(cur);
			cur.clear();
		} else {
			cur += *p;
		}
	}
	// The last name has no comma after it, so it is still in cur when the loop ends. Without this
	// push the node header would give 93 names, not 94.
	names.push_back(cur);
	return names;
}

TEST(MapDesc, NodeHeaderExpandsToTheTableColumns)
{
	char header[4096];
	int n = npCSVheader(header);
	ASSERT_EQ(n, (int)strlen(header));
	ASSERT_EQ(header[n - 1], '\n');
	// The 32 is the length of the literal with its closing comma, so this compares a prefix and
	// ends on a column boundary.
	EXPECT_EQ(strncmp(header, "id,type,data,selected,parent_id,", 32), 0);
	std::vector<std::string> names = npSplitHeader(header);
	// The table has 52 rows but the file 94 columns, because a vector row is written as one column
	// per component, such as scale_x. This must stop the test on a mismatch, since the loop below
	// indexes up to names[93].
	ASSERT_EQ(names.size(), 94u);
	// a few columns by their 1-based position in the file
	const struct { int column; const char* name; } expect[] = {
		{1, "id"}, {5, "parent_id"}, {7, "child_id"}, {15, "aux_a_x"}, {20, "aux_b_z"},
		{21, "color_shift"}, {22, "rotate_vec_x"}, {25, "rotate_vec_s"}, {26, "scale_x"},
		{49, "translate_vec_z"}, {50, "shader"}, {56, "color_r"}, {59, "color_a"},
		{62, "hide"}, {66, "auto_zoom_x"}, {74, "trigger_lo_z"}, {75, "set_hi_x"},
		{83, "proximity_z"}, {84, "proximity_mode_x"}, {89, "segments_z"},
		{92, "table_id"}, {93, "record_id"}, {94, "size"},
	};
	for (const auto& e : expect) EXPECT_EQ(names[(size_t)e.column - 1], e.name) << e.column;
}

TEST(MapDesc, TablesHaveTheirRowsAndSharedElementIds)
{
	const struct { int code; int rows; } tables[] = {
		{kNPdescTableNode, 52}, {kNPdescTableTag, 5}, {kNPdescTableCamera, 17}, {kNPdescTableGrid, 5},
		{kNPdescTablePin, 12}, {kNPdescTableChMap, 7},
	};
	for (const auto& t : tables) {
		int count = 0;
		const NPmapDesc* table = npMapDescTable(t.code, &count);
		ASSERT_NE(table, nullptr);
		EXPECT_EQ(count, t.rows);
		EXPECT_STREQ(table[0].name, "id");
		// This 52 is the element id that the first row, "id", has in each listed table. The node
		// table's row count is the same number but a separate value.
		EXPECT_EQ(table[0].elementId, 52);
		for (int i = 0; i < count; i++) EXPECT_STREQ(table[i].desc, "");
	}
	EXPECT_EQ(npMapDescTable(12, nullptr), nullptr);
	// A column that appears in two tables carries one element id in both, whatever its row:
	// record_id is row 1 of the tag table and row 50 of the node table.
	EXPECT_EQ(kNPtagDesc[1].elementId, kNPnodeDesc[50].elementId);	// record_id
	EXPECT_EQ(kNPgridDesc[2].elementId, 98);	// segments, as in the node table
	EXPECT_EQ(kNPnodeDesc[51].elementId, 171);
	char names[1024];
	npMapHeaderNames(names, kNPpinDesc, kNPpinDescCount);
	// Shows a four-part row expanding in x, y, z, s order. The leading comma makes the match begin
	// at the start of a name.
	EXPECT_NE(strstr(names, ",rotate_tex_x,rotate_tex_y,rotate_tex_z,rotate_tex_s,size"), nullptr);
}

TEST(MapDesc, TypeVocabulary)
{
	const struct { int code; const char* name; int components; } types[] = {
		{27, "float", 1}, {28, "int", 1}, {32, "ubyte", 1}, {30, "bool", 1},
		{48, "GLboolean", 1}, {51, "GLfloat", 1}, {41, "NPfloatXYZA", 4},
		{42, "NPfloatXYZS", 4}, {46, "NPfloatRGBA", 4}, {45, "NPfloatRGB", 3},
		{37, "NPintXYZ", 3}, {44, "NPubyteRGBA", 4}, {35, "NPboolXYZS", 4},
		{34, "NPboolXYZ", 3}, {39, "NPfloatXY", 2}, {40, "NPfloatXYZ", 3},
	};
	for (const auto& t : types) {
		EXPECT_STREQ(npTypeName(t.code), t.name);
		EXPECT_EQ(npTypeComponents(t.code), t.components) << t.code;
	}
	EXPECT_EQ(npTypeName(47), nullptr);	// string, command and reference roles have no name
	EXPECT_EQ(npTypeName(1), nullptr);
	EXPECT_EQ(npTypeComponents(1), 0);
	EXPECT_EQ(npTypeComponents(36), 2);
	EXPECT_STREQ(kNPtypeNames[0].name, "float");
	EXPECT_STREQ(kNPtypeNames[kNPtypeNameCount - 1].name, "NPfloatXYZ");
}

// The item tables as start-up builds them: what its lines say matches what it built, the
// globals table ends with its own row count, and every OSC row is bound as such. (Every
// setting's value is checked by the write-then-read round trip of the globals file.)
TEST_F(MapTables, StartupBuildsBothItemTables)
{
	NPmapTables* t = npMapTables(data);
	ASSERT_NE(t, nullptr);
	ASSERT_GT(t->globalsCount, 1);
	ASSERT_GT(t->oscCount, 0);
	EXPECT_NE(startupLog.find("globals map rows: " + std::to_string(t->globalsCount) + "\n"), std::string::npos)
		<< startupLog;
	EXPECT_NE(startupLog.find("osc map rows: " + std::to_string(t->oscCount) + "\n"), std::string::npos);
	EXPECT_NE(startupLog.find("table map count: " + std::to_string(t->mapTypeCount) + "\n"), std::string::npos);
	int descCount = 0;
	EXPECT_EQ(npMapDescTable(kNPdescTableNode, &descCount), kNPnodeDesc);
	EXPECT_STREQ(t->globals[0].element, "null");
	EXPECT_EQ(t->globals[0].itemId, 0);
	EXPECT_EQ(t->globals[0].elementPtr, nullptr);
	// The count leaves out this closing row, so the array holds globalsCount + 1 items and this
	// index is valid.
	NPmapItem* count = &t->globals[t->globalsCount];
	EXPECT_STREQ(count->element, "item_count");
	EXPECT_EQ(count->permissions, 1);
	EXPECT_EQ(*(int32_t*)count->elementPtr, t->globalsCount);
	// Starts at 1 to skip the null row, whose itemId is 0, and ends before the item_count row,
	// whose permissions are 1.
	for (int i = 1; i < t->globalsCount; i++) {
		EXPECT_EQ(t->globals[i].itemId, 1);
		EXPECT_EQ(t->globals[i].permissions, 0);
		EXPECT_STREQ(t->globals[i].bindMapType, "");
		EXPECT_STREQ(t->globals[i].value, "");
	}
	const NPmapItem* command = nullptr;
	for (int i = 0; i < t->oscCount; i++) {
		EXPECT_STREQ(t->osc[i].bindMapType, "osc") << i;
		if (t->osc[i].dataType == kNPcmdBinding && !command) command = &t->osc[i];
	}
	// the command row carries a command code into the record's command slot
	ASSERT_NE(command, nullptr);
	EXPECT_EQ(command->elementPtr, &data->ctrl.command);
	// For a command row itemId holds the command code itself, as with 4344 for "/2/push7" in
	// AddressLookup.
	EXPECT_GE(command->itemId, 4242);
}

TEST_F(MapTables, ElementLookup)
{
	const struct { const char* name; void* expect; } cases[] = {
		{"fullscreen", &data->io.gl.fullscreen},	// the setting, not the OSC command row
		{"alpha_mode", &data->io.gl.alpha_mode},
		{"background_rgba", data->io.background_rgba},
		{"window_size_xy", data->io.gl.window_size_xy},
		{"hud_level", &data->io.hud.console.hud_level},
		{"tool", &data->io.mouse.tool},
		{"url", data->io.url},
		{"repo", data->io.repo},
		{"host_ip", data->io.db.hosts[1]->host_ip},	// the fields of the first database host
		{"password", data->io.db.hosts[1]->password},
		{"rx_port", &data->io.osc.endpoints[0].rx_port},
		{"increase_x", &data->ctrl.command},
		{"browser_url", data->io.url},
		{"back_color_g", &data->io.background_rgba[1]},
		{"item_count", nullptr},	// outside the searched rows
		{"null", nullptr},	// the OSC null row has no address
		{"no_such_element", nullptr},
		{"fullscreen2", nullptr},
	};
	// A name may sit in either table. The settings win over OSC rows of the same name, and two
	// names may reach one field, as "url" and "browser_url" do.
	for (const auto& c : cases) EXPECT_EQ(npMapElementToPtr(c.name, data), c.expect) << c.name;

	NPmapItem* url = npMapElementToItem("url", data);
	ASSERT_NE(url, nullptr);
	EXPECT_EQ(url->elementSize, (int)sizeof(data->io.url));
	EXPECT_EQ(npMapElementToItem("db_type", data)->elementSize, 64);
	EXPECT_EQ(npMapElementToItem("tx_ip", data)->elementSize, 24);

	NPstdoutCapture out;
	out.start();
	EXPECT_EQ(npMapElementToPtr(nullptr, data), nullptr);
	EXPECT_NE(out.stop().find(" err 4426 - npMapElementToPtr str is NULL"), std::string::npos);
}

TEST_F(MapTables, AddressLookup)
{
	NPstdoutCapture out;
	out.start();
	NPmapItem* item = npMapAddressToItem("/2/push7", data);
	std::string log = out.stop();
	ASSERT_NE(item, nullptr);
	EXPECT_EQ(item->itemId, 4344);
	EXPECT_EQ(item->elementId, kNPelementCmd);
	EXPECT_STREQ(item->element, "fullscreen");
	// a hit prints nothing: every received OSC message is looked up
	EXPECT_EQ(log, "");

	// The whole address has to match: "/2/push1" is a prefix of "/2/push16", and the two textinput
	// addresses overlap in the same way, yet each finds its own row.
	const struct { const char* address; int row; } cases[] = {
		{"/np/null", 0}, {"/2/push1", 1}, {"/2/push16", 16},
		{"/mrmr/textinput/7/p-kv-iPhone", 17}, {"/mrmr/textinput/7", 18},
		{"/np/io/browser_url", 19}, {"/3/xy", 20}, {"/1/fader4", 24},
	};
	out.start();
	for (const auto& c : cases)
		EXPECT_EQ(npMapAddressToItem(c.address, data), &npMapTables(data)->osc[c.row]) << c.address;
	EXPECT_EQ(npMapAddressToItem("/np/map/osc/item_count", data), nullptr);	// not copied
	EXPECT_EQ(npMapAddressToItem("/2/push", data), nullptr);
	EXPECT_EQ(npMapAddressToItem(nullptr, data), nullptr);
	log = out.stop();
	EXPECT_NE(log.find("OSC Address: /2/push\n"), std::string::npos);
	// The text is the same as for a null element name, so the number 4430 rather than 4426 tells
	// which look-up failed.
	EXPECT_NE(log.find("err 4430 - npMapElementToPtr str is NULL\n"), std::string::npos);
}

TEST_F(MapTables, MapTypeNames)
{
	const struct { int code; const char* name; } names[] = {
		{0, "null"}, {35, "globals"}, {36, "node"}, {37, "tag"}, {38, "channel"},
		{39, "track"}, {40, "gl"}, {41, "csv"}, {42, "json"},
	};
	for (const auto& n : names) EXPECT_STREQ(npMapTypeName(n.code, data), n.name);
	NPstdoutCapture out;
	out.start();
	EXPECT_EQ(npMapTypeName(45, data), nullptr);	// osc has a native name but no row
	EXPECT_EQ(npMapTypeName(50, data), nullptr);
	EXPECT_EQ(npTestCount(out.stop(), " err 4427 - unknown mapType\n"), 2);

	// The type is read from the first column name, up to the comma. Text that doesn't start with
	// "np_" gives 0 quietly, as "tag_id" does.
	const struct { const char* text; int code; } native[] = {
		{"np_globals_id,map_path", 35}, {"np_node_id", 36}, {"np_tag_id,record_id", 37},
		{"np_map_id", 41}, {"np_osc_id", 45}, {"np_json_id", 42}, {"np_snmp_id", 46},
		{"np_kml_id", 44}, {"np_xml_id", 43}, {"tag_id", 0}, {"", 0},
	};
	out.start();
	for (const auto& n : native) EXPECT_EQ(npMapTypeFromName(n.text, data), n.code) << n.text;
	EXPECT_EQ(out.stop().find("err 7822"), std::string::npos);	// no message for these
	out.start();
	EXPECT_EQ(npMapTypeFromName("np_something_else_entirely_long", data), 0);
	// The message drops the "np_" and keeps the next 20 characters before the dots.
	EXPECT_NE(out.stop().find("err 7822 - unknown native mapType: something_else_entir..."),
		std::string::npos);
}

TEST_F(MapTables, ValueText)
{
	NPmapTables* t = npMapTables(data);
	// Set after start-up on purpose: the items point into the record, so the text must show the
	// values at the time of the call.
	data->io.gl.window_size_xy[0] = 800;
	data->io.gl.window_size_xy[1] = 510;
	data->io.gl.alpha_mode = -3;
	data->io.background_rgba[0] = 0.0f;
	data->io.background_rgba[1] = 0.25f;
	data->io.background_rgba[2] = 0.0f;
	data->io.background_rgba[3] = 1.0f;
	snprintf(data->io.repo, sizeof(data->io.repo), "%s", "owner/name");
	// The globals index 21 and its text "21" go together: it is the item_count row, just after the
	// last setting. Adding a setting changes both.
	const struct { NPmapItem* item; const char* text; } cases[] = {
		{&t->globals[4], "800,510"},
		{&t->globals[1], "-3"},
		{&t->globals[2], "0.000000,0.250000,0.000000,1.000000"},
		{&t->globals[20], "owner/name"},
		{&t->globals[21], "21"},
		{&t->globals[0], ""},	// no value behind the null row
		{&t->osc[1], "1"},	// command bindings
		{&t->osc[22], "0.250000"},
	};
	for (const auto& c : cases) {
		char text[256];
		int n = npMapValueToText(text, sizeof(text), c.item);
		EXPECT_STREQ(text, c.text) << c.item->element;
		EXPECT_EQ(n, (int)strlen(c.text));
	}
	// a short buffer is cut, not overrun
	char small[5];
	// Five bytes hold four characters and the terminator. The result is the length written, not
	// the 35 characters the full text needs, which snprintf would return.
	EXPECT_EQ(npMapValueToText(small, sizeof(small), &t->globals[2]), 4);
	EXPECT_STREQ(small, "0.00");
}

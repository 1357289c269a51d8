// Statement texts without a server: quoted names, the column descriptions, the chunks of
// a save, row texts and the walk that produces them.
#include <gtest/gtest.h>
#include <math.h>
#include <string>
#include <vector>
#include "tests/support.h"
#include "db/db_rows.h"
#include "db/db_sql.h"
#include "db/mysql/mysql_binding.h"
#include "data/csv_node_table.h"
#include "scene/node_id_map.h"
#include "tests/data/csv_test_support.h"

// Compares generated SQL texts and visiting order with exact expected values, so no connection is
// opened. The name tests pass strings straight to the quoting and statement builders, while the
// chunk tests put a recording callback where a real sender would go. The schema, row and walk
// tests create an NPdata with npTestData and release it with npTestFree. Statement builders and
// npdbGetFieldsDesc return heap strings that the caller frees. No state passes from one test to
// the next, so they can run in any order.
TEST(NPdbNames, QuotedOrRefused)
{
	const std::string sixtyFour(64, 'a');
	// 64 characters of two bytes each are 64 characters
	std::string wide;
	// Each pass adds one two-byte UTF-8 character, so the name is 128 bytes long and would be
	// refused if the limit counted bytes.
	for (int i = 0; i < 64; i++) wide += "\xc3\xa9";
	// The second field is the exact quoted text, the marker "refused", or null for a name expected
	// unchanged between backticks. A backtick inside a name is doubled: two of them become four,
	// and the enclosing pair makes six.
	const struct { std::string name; const char* quoted; } cases[] = {
		{"zorq140302090503", "`zorq140302090503`"},
		{"a`b", "`a``b`"},
		{"x`; DROP DATABASE y; --", "`x``; DROP DATABASE y; --`"},
		{"``", "``````"},
		{"with space", "`with space`"},
		{sixtyFour, nullptr},	// accepted, checked below
		{wide, nullptr},
		{sixtyFour + "b", "refused"},
		{"", "refused"},
		{"trailing ", "refused"},
	};
	NPstdoutCapture out;
	out.start();
	for (const auto& c : cases) {
		char quoted[kNPdbQuotedMax];
		int n = npdbQuoteName(quoted, sizeof(quoted), c.name.c_str());
		if (c.quoted && std::string(c.quoted) == "refused") {
			EXPECT_EQ(n, -1) << c.name;
		} else if (c.quoted) {
			EXPECT_STREQ(quoted, c.quoted);
			// The return value is the length of the quoted text without its terminator, so a
			// caller can append after it.
			EXPECT_EQ(n, (int)strlen(c.quoted));
		} else {
			EXPECT_EQ(std::string(quoted), "`" + c.name + "`");
		}
	}
	std::string log = out.stop();
	// The three refusals are the name of 65 characters, the empty one and the one ending in a
	// space, with one message for each.
	EXPECT_EQ(npTestCount(log, "err 5632 - name refused"), 3) << log;
	EXPECT_EQ(npdbQuoteName(nullptr, 0, nullptr), -1);
}

TEST(NPdbNames, StatementsNameTheirDatabase)
{
	// The builders run while this table is initialised, and the loop below frees each string after
	// comparing it. The hostile-looking names stay inside their backticks: the table t` comes out
	// as t followed by two backticks within the quotes.
	const struct { char* statement; const char* expect; } cases[] = {
		{npMysqlStatementUse("a`b"), "USE `a``b`"},
		{npMysqlStatementDrop("DATABASE", "x;y"), "DROP DATABASE `x;y`"},
		{npMysqlStatementCreateDatabase("new"), "CREATE DATABASE `new` CHARACTER SET utf8mb4"},
		{npMysqlStatementShow("DATABASES", nullptr, nullptr), "SHOW DATABASES"},
		{npMysqlStatementShow("TABLES", "d", nullptr), "SHOW TABLES FROM `d`"},
		{npMysqlStatementShow("FIELDS", "d", "node_tbl"), "SHOW FIELDS FROM `d`.`node_tbl`"},
		{npMysqlStatementSelect("d", "t`"), "SELECT * FROM `d`.`t```"},
		{npMysqlStatementInsert("d", "tag_tbl", "1,2"), "INSERT INTO `d`.`tag_tbl` VALUES(1,2) "},
		{npMysqlStatementCreateTable("d", "node_tbl", "id int(10)"), "CREATE TABLE `d`.`node_tbl`(id int(10)) DEFAULT CHARSET=utf8mb4"},
		{npMysqlStatementTruncate("d", "node_tbl"), "TRUNCATE `d`.`node_tbl`"},
	};
	for (const auto& c : cases) {
		ASSERT_NE(c.statement, nullptr) << c.expect;
		EXPECT_STREQ(c.statement, c.expect);
		free(c.statement);
	}
	NPstdoutCapture out;
	out.start();
	EXPECT_EQ(npMysqlStatementUse(nullptr), nullptr);
	EXPECT_EQ(npMysqlStatementSelect("d", nullptr), nullptr);
	// One character over the limit: a name that cannot be quoted yields no statement at all, not
	// one with a shortened name.
	EXPECT_EQ(npMysqlStatementUse(std::string(65, 'x').c_str()), nullptr);
	std::string log = out.stop();
	EXPECT_NE(log.find("err 5621 - npMysqlStatementUse has null dbName \n"), std::string::npos);
	EXPECT_NE(log.find("err 5623 - npMysqlStatementSelect has null table \n"), std::string::npos);
}

TEST(NPdbNames, ProtectedInAnyCase)
{
	// The whole name is compared without regard to case, so sysx and mysql2 are ordinary names.
	// Empty and null names count as unprotected and must not crash the check.
	const struct { const char* name; bool protect; } cases[] = {
		{"mysql", true}, {"MySQL", true}, {"information_schema", true},
		{"INFORMATION_SCHEMA", true}, {"performance_schema", true}, {"sys", true}, {"SYS", true},
		{"sysx", false}, {"mysql2", false}, {"zorq_world", false}, {"", false}, {nullptr, false},
	};
	for (const auto& c : cases) EXPECT_EQ(npdbIsProtected(c.name), c.protect) << (c.name ? c.name : "null");
}

TEST(NPdbSchema, ColumnDescriptions)
{
	NPdata* data = npTestData();
	// The first argument selects the table layout: 10 is the node table, 11 the tags, 26 the
	// channel map and 24 the grid.
	char* node = npdbGetFieldsDesc(10, data);
	ASSERT_NE(node, nullptr);
	std::string text(node);
	free(node);
	EXPECT_EQ(text.rfind("id int(10),type int(10),data int(10),", 0), 0u);
	// The expected ending is exactly 30 characters long, so a column added after size fails here.
	EXPECT_EQ(text.substr(text.size() - 30), "record_id int(10),size int(10)");
	// None of the column types contains a comma, so the columns number one more than the commas.
	// Row texts must have the same 94 values, because the INSERT names no columns.
	EXPECT_EQ(npTestCount(text, ",") + 1, 94);
	EXPECT_NE(text.find("aux_a_x int(10),aux_a_y int(10),aux_a_z int(10)"), std::string::npos);
	EXPECT_NE(text.find("rotate_vec_x float,rotate_vec_y float,rotate_vec_z float,rotate_vec_s float"), std::string::npos);
	EXPECT_NE(text.find("color_r int(10),color_g int(10),color_b int(10),color_a int(10)"), std::string::npos);
	EXPECT_NE(text.find("hide int(10),freeze int(10)"), std::string::npos);

	char* tag = npdbGetFieldsDesc(11, data);
	EXPECT_STREQ(tag, "id int(10),record_id int(10),table_id int(10),title VARCHAR(250),description VARCHAR(250)");
	free(tag);
	char* chMap = npdbGetFieldsDesc(26, data);
	EXPECT_STREQ(chMap, "id int(10),channel_id int(10),track_id int(10),attribute VARCHAR(250),"
		"track_table_id int(10),ch_map_table_id int(10),record_id int(10)");
	free(chMap);
	char* grid = npdbGetFieldsDesc(24, data);
	EXPECT_STREQ(grid, "id int(10),type int(10),segments_x int(10),segments_y int(10),segments_z int(10),"
		"overlay int(10),size int(10)");
	free(grid);
	// A number without a layout gives null, not an empty description.
	EXPECT_EQ(npdbGetFieldsDesc(12, data), nullptr);
	npTestFree(data);
}

// --- chunks ------------------------------------------------------------------------------

struct NPchunkLog {
	std::vector<int> rows;
	std::vector<std::string> statements;
	// Zero-based index of the send to refuse; -1 matches no call, so by default all are accepted.
	int failAt = -1;
};

// Stands in for the server. The statement is copied because the tests read it after the chunker is
// freed. The call is logged before its index is compared with failAt, so a refused chunk is
// counted too.
static int npTestSend(void* user, const char* statement, int rows)
{
	NPchunkLog* log = (NPchunkLog*)user;
	log->rows.push_back(rows);
	log->statements.push_back(statement);
	return (int)log->rows.size() - 1 == log->failAt ? 5635 : 0;
}

TEST(NPdbChunks, RowsOf400BytesFillChunksBelow64KB)
{
	// With rows of 400 bytes, 163 make 65200 and fit in 64 KB, while 164 make 65600 and do not. A
	// thousand rows therefore give six chunks of 163 and one of 22. No rows means no statement,
	// since an INSERT without values would be invalid.
	const struct { int rows; std::vector<int> chunks; } cases[] = {
		{0, {}},
		{1, {1}},
		{100, {100}},
		{163, {163}},
		{164, {163, 1}},
		{200, {163, 37}},
		{1000, {163, 163, 163, 163, 163, 163, 22}},
	};
	std::string row(400, '7');
	for (const auto& c : cases) {
		NPchunkLog log;
		NPdbChunker chunker;
		ASSERT_TRUE(npdbChunkerInit(&chunker, "d", "node_tbl", npTestSend, &log));
		for (int i = 0; i < c.rows; i++) ASSERT_EQ(npdbChunkerAdd(&chunker, row.c_str(), 400), 0);
		// The last, partly filled chunk is sent only here; without this call the single row of the
		// second case would never go out.
		EXPECT_EQ(npdbChunkerFinish(&chunker), 0);
		npdbChunkerFree(&chunker);
		EXPECT_EQ(log.rows, c.chunks) << c.rows << " rows";
		for (size_t k = 0; k < log.statements.size(); k++) {
			const std::string& s = log.statements[k];
			EXPECT_EQ(s.rfind("INSERT INTO `d`.`node_tbl` VALUES(", 0), 0u);
			EXPECT_EQ(s.back(), ')');	// no comma after the last row
			// The row holds only digits, so this separator can only come from joining rows: n rows
			// have n - 1 of them.
			EXPECT_EQ(npTestCount(s, "),("), log.rows[k] - 1);
		}
	}
}

TEST(NPdbChunks, FirstRefusedChunkStopsTheRest)
{
	NPchunkLog log;
	// Index 1 refuses the second send, after the first has been accepted. The 500 rows below would
	// need more than two chunks.
	log.failAt = 1;
	NPdbChunker chunker;
	ASSERT_TRUE(npdbChunkerInit(&chunker, "d", "t", npTestSend, &log));
	std::string row(1000, '1');
	int code = 0;
	for (int i = 0; i < 500 && code == 0; i++) code = npdbChunkerAdd(&chunker, row.c_str(), 1000);
	EXPECT_EQ(code, 5635);
	// Finish reports the earlier refusal again instead of sending what is left, so a caller that
	// looks only at its result still learns of the failure.
	EXPECT_EQ(npdbChunkerFinish(&chunker), 5635);
	npdbChunkerFree(&chunker);
	EXPECT_EQ(log.rows.size(), 2u);	// nothing is sent after the refusal
}

TEST(NPdbChunks, ARowLongerThanAChunkGoesAlone)
{
	NPchunkLog log;
	NPdbChunker chunker;
	ASSERT_TRUE(npdbChunkerInit(&chunker, "d", "t", npTestSend, &log));
	std::string small(10, '1'), huge(300000, '2');
	EXPECT_EQ(npdbChunkerAdd(&chunker, small.c_str(), 10), 0);
	// The small row already waiting goes out first, then the huge one by itself, and the last row
	// starts a new chunk. Row order is kept.
	EXPECT_EQ(npdbChunkerAdd(&chunker, huge.c_str(), (int)huge.size()), 0);
	EXPECT_EQ(npdbChunkerAdd(&chunker, small.c_str(), 10), 0);
	EXPECT_EQ(npdbChunkerFinish(&chunker), 0);
	npdbChunkerFree(&chunker);
	EXPECT_EQ(log.rows, (std::vector<int>{1, 1, 1}));
	// The expected size is the bare statement plus the whole row, which shows that the buffer grew
	// and nothing was cut off.
	EXPECT_EQ(log.statements[1].size(), strlen("INSERT INTO `d`.`t` VALUES()") + huge.size());
}

// --- rows and the walk ----------------------------------------------------------------------

TEST(NPdbRows, NonFiniteValuesAreWrittenAsZero)
{
	NPdata* data = npTestData();
	NPnode* pin = npNodeNew(data, nullptr, kNPnodePin);
	pin->translate = {NAN, INFINITY, -INFINITY};
	pin->scale = {-NAN, 2.5f, 1.0f};
	char text[kNPdbRowTextMax + 64];
	int n = npdbNodeRowText(pin, text, data);
	// The string is built from the returned length, so the test does not rely on a terminator in
	// the buffer.
	std::string row(text, (size_t)n);
	EXPECT_EQ(row.find("nan"), std::string::npos) << row;
	EXPECT_EQ(row.find("inf"), std::string::npos) << row;
	EXPECT_EQ(row.find('\n'), std::string::npos);
	EXPECT_EQ(npTestCount(row, ",") + 1, 94);
	// scale x, y, z then translate x, y, z: columns 25 to 30
	std::vector<std::string> cells;
	size_t at = 0;
	for (size_t next; (next = row.find(',', at)) != std::string::npos; at = next + 1)
		cells.push_back(row.substr(at, next - at));
	// The last value has no comma after it, so the loop leaves it to be added here.
	cells.push_back(row.substr(at));
	ASSERT_EQ(cells.size(), 94u);
	EXPECT_EQ(cells[25], "0");
	EXPECT_EQ(cells[26], "2.500000");
	EXPECT_EQ(cells[28], "0");
	EXPECT_EQ(cells[29], "0");
	EXPECT_EQ(cells[30], "0");
	EXPECT_EQ(cells[0], std::to_string(pin->id));
	EXPECT_EQ(cells[93], "420");
	npTestFree(data);
}

// A stored row and the same row in a file fill every field alike: each column carries a
// number of its own, so one read into the wrong field shows in the rows written back.
TEST(NPdbRows, StoredRowFillsEveryFieldAsTheFileRowDoes)
{
	NPdata* data = npTestData();
	std::vector<std::string> cells(kNPdbNodeColumns);
	// Column 25 holds 125, column 26 holds 126 and so on, so two swapped fields cannot cancel out.
	for (int c = 0; c < kNPdbNodeColumns; c++) cells[(size_t)c] = std::to_string(c + 100);
	cells[1] = std::to_string(kNPnodePin);
	cells[4] = cells[5] = cells[6] = cells[8] = "0";	// a root, and no link
	cells[93] = "420";
	std::string text;
	for (const std::string& cell : cells) text += (text.empty() ? "" : ",") + cell;
	text += "\n";

	NPstdoutCapture out;
	out.start();
	npMapSortReset(data);
	const char* end = nullptr;
	NPnode* fromFile = npCSVrowToNode(text.data(), text.data() + text.size(), &end, nullptr, data);
	out.stop();
	ASSERT_NE(fromFile, nullptr);

	// The pointers refer into the strings of cells, which must not be changed or resized until the
	// row has been read.
	std::vector<char*> pointers;
	std::vector<unsigned long> lengths;
	for (std::string& cell : cells) {
		pointers.push_back(&cell[0]);
		lengths.push_back(cell.size());
	}
	NPdbRow row = {pointers.data(), lengths.data(), kNPdbNodeColumns};
	// The file reader returns a node of its own, but the server reader fills one that already
	// exists, so it is created first.
	NPnode* fromServer = npNodeNew(data, nullptr, kNPnodePin);
	ASSERT_NE(fromServer, nullptr);
	npdbRowToNode(fromServer, &row, false);

	auto cellsOf = [&](NPnode* node) {
		char buffer[kNPdbRowTextMax + 64];
		return npTestSplit(std::string(buffer, (size_t)npdbNodeRowText(node, buffer, data)), ',');
	};
	std::vector<std::string> file = cellsOf(fromFile);
	std::vector<std::string> server = cellsOf(fromServer);
	ASSERT_EQ(file.size(), 94u);
	ASSERT_EQ(server.size(), 94u);
	// the id, the tree columns and the child count belong to each node itself
	for (int c = 3; c < 93; c++) {
		// These are the columns set to 0 above, so they carry no number of their own to compare.
		if (c == 4 || c == 5 || c == 6 || c == 8) continue;
		// Compared as numbers because float columns are written with decimals, 125 as 125.000000.
		// The server row must then match the file row as text, formatting included.
		EXPECT_EQ(atof(file[(size_t)c].c_str()), c + 100.0) << "column " << c;
		EXPECT_EQ(server[(size_t)c], file[(size_t)c]) << "column " << c;
	}
	npTestFree(data);
}

// Keeps the visiting order and any repeats, so comparing the vectors shows a node reached twice or
// out of turn.
static bool npTestCollect(void* user, NPnode* node)
{
	((std::vector<NPnode*>*)user)->push_back(node);
	return true;
}

TEST(NPdbRows, WalkReachesEveryNodeOnceAndLinksFromTheirStart)
{
	NPdata* data = npTestData();
	NPnode* a = npNodeNew(data, nullptr, kNPnodePin);
	NPnode* a1 = npNodeNew(data, a, kNPnodePin);
	NPnode* b = npNodeNew(data, nullptr, kNPnodePin);
	NPnode* b1 = npNodeNew(data, b, kNPnodePin);
	// The two links cross between the trees in opposite directions. A walk that also followed
	// links from their far end would meet them twice.
	NPnode* ab = npNodeNewLink(b1, data, a1);	// under a1, and in b1's list
	NPnode* ba = npNodeNewLink(a, data, b);	// under b, and in a's list
	ASSERT_TRUE(ab && ba);
	std::vector<NPnode*> seen;
	EXPECT_TRUE(npdbWalkScene(data, kNPnodeRootUser, npTestCollect, &seen));
	std::vector<NPnode*> expect = {a, a1, ab, b, b1, ba};
	EXPECT_EQ(seen, expect);

	// from root 0 the fixed roots come first, the HUD root and its items never
	seen.clear();
	npdbWalkScene(data, 0, npTestCollect, &seen);
	for (NPnode* n : seen) EXPECT_NE(n->type, kNPnodeHUD);
	EXPECT_EQ(seen[0], data->map.nodeRoot[kNPnodeRootNull]);
	EXPECT_EQ(seen[1], data->map.nodeRoot[kNPnodeRootCamera]);
	// The null root, four cameras and the grid, then the six user nodes: twelve in all.
	EXPECT_EQ((int)seen.size(), 1 + 4 + 1 + 6);
	npTestFree(data);
}

TEST(NPdbRows, WalkOfAVeryDeepChainUsesNoCallStack)
{
	NPdata* data = npTestData();
	NPnode* node = npNodeNew(data, nullptr, kNPnodePin);
	const int depth = 200000;
	// Every node is the child of the one before, and the loop starts at 1 because the root is
	// already the first level. A walk calling itself for each level would need 200000 nested
	// calls.
	for (int i = 1; i < depth && node; i++) node = npNodeNew(data, node, kNPnodePin);
	ASSERT_NE(node, nullptr);
	std::vector<NPnode*> seen;
	EXPECT_TRUE(npdbWalkScene(data, kNPnodeRootUser, npTestCollect, &seen));
	EXPECT_EQ((int)seen.size(), depth);
	EXPECT_EQ(seen.back(), node);
	npTestFree(data);
}

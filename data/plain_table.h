// Plain tables: the CSV, TSV and spreadsheet exports people keep their own data in, read
// without conversion. This header is the reader every plain-table loader shares (points,
// edge lists): recognising a header line, splitting rows into fields, the roles of columns
// by name, and the parsed table kept as text cells so roles can change without a re-read.
//
// Using it:
//   NPplainHeader header;
//   if (!npPlainReadHeader(text, length, ',', &header)) -> not a plain table
//   npPlainAssignRoles(&header);              roles from the names (synonyms, r/g/b)
//   npPlainSetColumns(&header, "x=lon,color=species", data)   the user's choices, if any
//   NPplainTable* table = npPlainTableNew(&header);
//   npPlainReadRows(table, text + header.headerEnd, length - header.headerEnd, data);
//   for row, column: npPlainCell(table, row, column, &cellLength)  (0-terminated text)
//   npPlainTableFree(table);
// Edge lists: npPlainIsEdgeList(&header) is true when both a source and a target column
// have their role; the point loader hands such a table to gNPplainEdgeLoader when one is
// set, and otherwise loads it as points with source and target as plain columns.
//
// Rules of the reader: a UTF-8 byte-order mark is skipped; rows end at LF, CRLF or CR; a
// field that begins with a double quote runs to the closing quote, across separators and
// line breaks, with a doubled quote inside standing for one; a quote elsewhere in a field
// is an ordinary character. A quote never closed runs to the end of the text (reported by
// the row reader). Blank lines are no rows. Spaces around an unquoted field are kept in the
// cell; header names are trimmed.
#pragma once

#include <stdint.h>

struct NPdata;

constexpr int kNPplainColumnMax = 256;	// columns a header may have; more are reported, left out
constexpr int kNPplainNameMax = 63;	// bytes of a column name kept
constexpr int kNPplainPartRowsMax = 1 << 24;	// rows of one part (see NPplainPart)

// What a column means to the loader. Names are matched with case, spaces, underscores,
// hyphens and dots ignored ("Parent ID" = "parent_id" = "parentid").
enum NPplainRole : uint8_t {
	kNPplainRoleNone = 0,	// no role: its values go into the node's label
	kNPplainRoleX,	// x, lon, lng, long, longitude
	kNPplainRoleY,	// y, lat, latitude
	kNPplainRoleZ,	// z, alt, altitude, elevation, height, depth
	kNPplainRoleId,	// id, key
	kNPplainRoleLabel,	// label, name, title
	kNPplainRoleParent,	// parent, parent_id
	kNPplainRoleColor,	// color, colour: #rrggbb, or a number through the palette
	kNPplainRoleRed,	// r, red     (the three only count together)
	kNPplainRoleGreen,	// g, green
	kNPplainRoleBlue,	// b, blue
	kNPplainRoleCategory,	// category, group, class, type: a palette colour per value
	kNPplainRoleSize,	// size, value, weight, radius
	kNPplainRoleShape,	// shape, geometry: sphere, cube, cone, torus, ...
	kNPplainRoleSource,	// source, src, from: an edge list's first end
	kNPplainRoleTarget,	// target, dst, dest, to: its second end
	kNPplainRoleCount
};

struct NPplainColumn {
	char name[kNPplainNameMax + 1];	// as in the header, trimmed and unquoted
	uint8_t role;
};

struct NPplainHeader {
	char separator;	// ',', '\t', ';' or '|'
	bool bom;	// the text began with a UTF-8 byte-order mark
	int columnCount;
	int droppedColumns;	// header fields past kNPplainColumnMax
	int64_t headerEnd;	// offset of the first row: past the mark, the header and its break
	NPplainColumn columns[kNPplainColumnMax];
	int roleColumn[kNPplainRoleCount];	// the column of each role, -1 when none has it
};

// One field of a row as it stands in the text. A quoted field's text is what lies between
// its quotes, doubled quotes still doubled (npPlainFieldText makes them single).
struct NPplainField {
	const char* text;
	int32_t length;
	bool quoted;
};

// --- header and fields (data/plain_table.cpp) ------------------------------------------
// True when the first line of `text` is a header of names: at least one field, at least one
// of them a name (not empty, not a number), and not every field a number. The separator is
// the one of ',', '\t', ';' and '|' found most often outside quotes in the line (a tie goes
// to that order); a line with none of them is one column and takes `fallback`. Fills the
// header's names (empty ones become "column N") with no roles yet.
bool npPlainReadHeader(const char* text, int64_t length, char fallback, NPplainHeader* header);
// Splits the row at `p` into up to `max` fields (the rest are counted, not stored) and
// returns the start of the next row, past the line break. Never reads at or past `limit`.
// `*count` gets the row's fields; `*unclosed` (may be null) is set when a quote ran to limit.
const char* npPlainSplitRow(const char* p, const char* limit, char separator,
	NPplainField* fields, int max, int* count, bool* unclosed);
// Copies a field's text to `out` (doubled quotes made single, at most capacity - 1 bytes
// and a terminator) and returns its length.
int npPlainFieldText(const NPplainField* field, char* out, int capacity);
// Reads a whole cell as a number: optional spaces, sign, digits with a '.' and an exponent,
// "inf"/"nan" refused. True and `*value` when the whole cell is one number.
bool npPlainNumber(const char* text, int length, double* value);

// --- roles (data/plain_roles.cpp) ------------------------------------------------------
// The role a column name stands for, or kNPplainRoleNone.
int npPlainRoleOf(const char* name);
// The role's own name as `--columns` takes it ("x", "label", "category", ...).
const char* npPlainRoleName(int role);
// Gives every column the role of its name; the first column with a role keeps it, and the
// red, green and blue roles stay only when all three are there. Fills roleColumn.
void npPlainAssignRoles(NPplainHeader* header);
// Applies the user's "role=column,role=column" (a column by name, case and spacing
// ignored, or by its 1-based number; "role=" clears the role). Returns the roles set, or
// -1 with a numbered message when a role or column is unknown (nothing is changed then).
int npPlainSetColumns(NPplainHeader* header, const char* wanted, NPdata* data);
// True when the header has a source and a target column.
bool npPlainIsEdgeList(const NPplainHeader* header);
// One line naming the columns seen and their roles: "x -> x, Lat -> y, species (no role)".
int npPlainDescribeRoles(const NPplainHeader* header, char* out, int capacity);

// --- the parsed table (data/plain_table.cpp) -------------------------------------------
// Rows arrive in parts, one per slice of text a reader thread parsed. Each part keeps its
// cells' text unquoted and 0-terminated in one pool, and per row and column the offset of
// the cell in the pool.
struct NPplainPart {
	int64_t firstRow;
	int64_t rows;
	char* pool;
	int64_t poolUsed, poolSize;
	uint32_t* cells;	// rows * columnCount offsets into pool, row by row
	int64_t cellSize;	// rows the cells array has room for
};

struct NPplainTable {
	NPplainHeader header;
	int64_t rows;
	int partCount, partMax;
	NPplainPart* parts;
	int64_t shortRows;	// rows with fewer fields than the header (missing cells are empty)
	int64_t longRows;	// rows with more fields (the extra ones are left out)
	int64_t unclosedRows;	// rows whose quote never closed
	int64_t firstShortRow, firstLongRow;	// 1-based data rows, 0 when none
};

// A table for rows under `header` (copied); null when memory is exhausted.
NPplainTable* npPlainTableNew(const NPplainHeader* header);
void npPlainTableFree(NPplainTable* table);
// Parses every row of `text` (rows only: the header already skipped) into the table, on the
// work crew when the text is large, and returns the rows added; -1 when memory ran out.
int64_t npPlainReadRows(NPplainTable* table, const char* text, int64_t length, NPdata* data);
// The cell's text (0-terminated, never null: "" for a missing cell) and its length.
const char* npPlainCell(const NPplainTable* table, int64_t row, int column, int* length);
// Bytes the table holds, for memory figures.
int64_t npPlainTableBytes(const NPplainTable* table);

// --- edge lists -----------------------------------------------------------------------
// Set by the graph loader at start-up: takes a parsed table whose header is an edge list
// and returns the nodes made, or -1 to let the point loader have it. Loader thread, under
// the load lock; the table stays the point loader's, which frees it once a graph was made.
typedef int64_t (*NPplainEdgeProc)(NPplainTable* table, NPdata* data);
extern NPplainEdgeProc gNPplainEdgeLoader;

// Roles of plain-table columns: the names and synonyms each role answers to, the roles a
// header's names give, the user's own choices ("x=lon,color=species") and the line that
// says what was understood.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "data/plain_table.h"
#include "core/data.h"

// Turns the column names of a read header into roles by folding each name and looking it up in one
// table of synonyms. The result is held twice in the header, as the role of each column and as the
// column of each role (-1 for none), and the two must stay the inverse of each other, with at most
// one column to a role. npPlainAssignRoles builds both from the names, so it wipes earlier
// choices; npPlainSetColumns then changes single roles on top. The edge-list test and the
// description only read the result.
struct NPplainRoleNames {
	int role;
	const char* names[8];	// folded: lower case, no spaces, underscores, hyphens or dots
};

// The first name of each role is the one `--columns` and the messages use.
static const NPplainRoleNames kNPplainRoleNames[] = {
	{kNPplainRoleX, {"x", "lon", "lng", "long", "longitude"}},
	{kNPplainRoleY, {"y", "lat", "latitude"}},
	{kNPplainRoleZ, {"z", "alt", "altitude", "elevation", "height", "depth"}},
	{kNPplainRoleId, {"id", "key"}},
	{kNPplainRoleLabel, {"label", "name", "title"}},
	{kNPplainRoleParent, {"parent", "parentid"}},
	{kNPplainRoleColor, {"color", "colour"}},
	{kNPplainRoleRed, {"r", "red"}},
	{kNPplainRoleGreen, {"g", "green"}},
	{kNPplainRoleBlue, {"b", "blue"}},
	{kNPplainRoleCategory, {"category", "group", "class", "type"}},
	{kNPplainRoleSize, {"size", "value", "weight", "radius"}},
	{kNPplainRoleShape, {"shape", "geometry"}},
	{kNPplainRoleSource, {"source", "src", "from"}},
	{kNPplainRoleTarget, {"target", "dst", "dest", "to"}},
};

// Case, spaces, underscores, hyphens and dots are not part of a name's meaning.
static void npPlainFold(const char* name, char* out, int capacity)
{
	// The limit counts characters kept, not read, so skipped ones take no room. Bytes outside A-Z
	// pass unchanged, UTF-8 included.
	int n = 0;
	for (const char* p = name; *p && n < capacity - 1; p++) {
		char c = *p;
		if (c == ' ' || c == '_' || c == '-' || c == '.' || c == '\t') continue;
		out[n++] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
	}
	out[n] = '\0';
}

// "Parent_ID" folds to "parentid" and gives the parent role. Null, or a name of separators only,
// gives no role.
int npPlainRoleOf(const char* name)
{
	char folded[kNPplainNameMax + 1];
	npPlainFold(name ? name : "", folded, (int)sizeof(folded));
	if (!folded[0]) return kNPplainRoleNone;
	for (const NPplainRoleNames& r : kNPplainRoleNames) {
		// Unused places in the list of eight are null, hence the test before strcmp.
		for (const char* n : r.names) {
			if (n && strcmp(n, folded) == 0) return r.role;
		}
	}
	return kNPplainRoleNone;
}

const char* npPlainRoleName(int role)
{
	for (const NPplainRoleNames& r : kNPplainRoleNames) {
		if (r.role == role) return r.names[0];
	}
	return "none";
}

static void npPlainFillRoleColumns(NPplainHeader* header)
{
	// Clearing comes first because the loop takes a negative entry to mean the role is still free.
	for (int& c : header->roleColumn) c = -1;
	for (int i = 0; i < header->columnCount; i++) {
		int role = header->columns[i].role;
		if (role != kNPplainRoleNone && header->roleColumn[role] < 0) header->roleColumn[role] = i;
		else header->columns[i].role = kNPplainRoleNone;	// the first column keeps a role
	}
}

void npPlainAssignRoles(NPplainHeader* header)
{
	for (int i = 0; i < header->columnCount; i++)
		header->columns[i].role = (uint8_t)npPlainRoleOf(header->columns[i].name);
	npPlainFillRoleColumns(header);
	// a lone "r" or "b" column is some other measure: the three colour parts count together
	int* rc = header->roleColumn;
	bool rgb = rc[kNPplainRoleRed] >= 0 && rc[kNPplainRoleGreen] >= 0 && rc[kNPplainRoleBlue] >= 0;
	if (!rgb) {
		// Counts on green lying between red and blue in the role numbers. With "r,g" and no blue,
		// both columns lose their roles.
		for (int role = kNPplainRoleRed; role <= kNPplainRoleBlue; role++) {
			if (rc[role] >= 0) header->columns[rc[role]].role = kNPplainRoleNone;
			rc[role] = -1;
		}
	}
}

// A column by name (folded like the roles) or by its 1-based number; -1 when none.
static int npPlainFindColumn(const NPplainHeader* header, const char* want)
{
	char folded[kNPplainNameMax + 1], other[kNPplainNameMax + 1];
	npPlainFold(want, folded, (int)sizeof(folded));
	for (int i = 0; i < header->columnCount; i++) {
		if (strcmp(header->columns[i].name, want) == 0) return i;
	}
	for (int i = 0; i < header->columnCount; i++) {
		npPlainFold(header->columns[i].name, other, (int)sizeof(other));
		// A name of separators only folds to nothing and would otherwise match any request that
		// does too.
		if (other[0] && strcmp(other, folded) == 0) return i;
	}
	char* end = nullptr;
	long n = strtol(want, &end, 10);
	// The whole text must be the number, so "2nd" is refused; "3" gives index 2.
	if (end != want && *end == '\0' && n >= 1 && n <= header->columnCount) return (int)n - 1;
	return -1;
}

static void npPlainTrim(char* text)
{
	int n = (int)strlen(text);
	int start = 0;
	while (start < n && (text[start] == ' ' || text[start] == '\t')) start++;
	while (n > start && (text[n - 1] == ' ' || text[n - 1] == '\t')) n--;
	memmove(text, text + start, (size_t)(n - start));
	text[n - start] = '\0';
}

// Returns the number of pairs applied, or -1 after a message. "place" is no role here, so such a
// pair must be taken out beforehand.
int npPlainSetColumns(NPplainHeader* header, const char* wanted, NPdata* data)
{
	if (!header || !wanted) return 0;
	// Pairs are applied to a copy, so an error in a later one leaves the header as it was.
	NPplainHeader next = *header;
	int set = 0;
	const char* p = wanted;
	while (*p) {
		const char* comma = strchr(p, ',');
		size_t n = comma ? (size_t)(comma - p) : strlen(p);
		char pair[2 * kNPplainNameMax + 2];
		if (n >= sizeof(pair)) n = sizeof(pair) - 1;
		memcpy(pair, p, n);
		pair[n] = '\0';
		p = comma ? comma + 1 : p + strlen(p);
		npPlainTrim(pair);
		if (!pair[0]) continue;
		char* equals = strchr(pair, '=');
		if (!equals) {
			npPostMsgf(data, kNPmsgErr, "err 4960 - --columns wants role=column, not \"%s\"", pair);
			return -1;
		}
		*equals = '\0';
		char* roleText = pair;
		char* columnText = equals + 1;
		npPlainTrim(roleText);
		npPlainTrim(columnText);
		int role = npPlainRoleOf(roleText);
		if (role == kNPplainRoleNone) {
			npPostMsgf(data, kNPmsgErr, "err 4961 - unknown role \"%s\": the roles are x, y, z, id, "
				"label, parent, color, r, g, b, category, size, shape, source, target", roleText);
			return -1;
		}
		int column = -1;
		// An empty column, as in "x=", takes the role away from whichever column had it.
		if (columnText[0]) {
			column = npPlainFindColumn(&next, columnText);
			if (column < 0) {
				npPostMsgf(data, kNPmsgErr, "err 4962 - no column \"%s\" in the table", columnText);
				return -1;
			}
		}
		// the role leaves the column that had it; the column leaves its old role
		int old = next.roleColumn[role];
		// With lon as x and lat as y, "x=lat" leaves lon without a role and y without a column; a
		// following "y=lon" completes the swap.
		if (old >= 0) next.columns[old].role = kNPplainRoleNone;
		next.roleColumn[role] = -1;
		if (column >= 0) {
			int had = next.columns[column].role;
			if (had != kNPplainRoleNone) next.roleColumn[had] = -1;
			next.columns[column].role = (uint8_t)role;
			next.roleColumn[role] = column;
		}
		set++;
	}
	*header = next;
	return set;
}

bool npPlainIsEdgeList(const NPplainHeader* header)
{
	return header && header->roleColumn[kNPplainRoleSource] >= 0
		&& header->roleColumn[kNPplainRoleTarget] >= 0;
}

int npPlainDescribeRoles(const NPplainHeader* header, char* out, int capacity)
{
	if (capacity <= 0) return 0;
	int n = 0;
	out[0] = '\0';
	for (int i = 0; i < header->columnCount && n < capacity - 1; i++) {
		const NPplainColumn& c = header->columns[i];
		int w = c.role == kNPplainRoleNone
			? snprintf(out + n, (size_t)(capacity - n), "%s%s (no role)", i ? ", " : "", c.name)
			: snprintf(out + n, (size_t)(capacity - n), "%s%s -> %s", i ? ", " : "", c.name,
				npPlainRoleName(c.role));
		if (w < 0) break;
		n += w;
		// snprintf returns the length it wanted, so a cut text is clamped here, which also ends
		// the loop.
		if (n >= capacity) n = capacity - 1;
	}
	return n;
}

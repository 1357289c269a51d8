// Names and values on their way into SQL, and the one road every statement takes to the
// server. Names typed by the user or listed by a server go in as quoted identifiers and
// values through the connection's escape function, so neither can end a statement early.
#include <stdio.h>
#include <string.h>
#include "db/db_sql.h"

bool npdbValidName(const char* name)
{
	if (!name || !name[0]) return false;
	int characters = 0;
	size_t bytes = 0;
	for (const unsigned char* p = (const unsigned char*)name; *p; p++, bytes++)
		if ((*p & 0xC0) != 0x80) characters++;	// continuation bytes of UTF-8 are no character
	if (characters > kNPdbNameMax || bytes >= (size_t)kNPdbNameBytes) return false;
	return name[bytes - 1] != ' ';	// the server refuses names ending in a space
}

int npdbQuoteName(char* out, int capacity, const char* name)
{
	if (!npdbValidName(name)) {
		printf("err 5632 - name refused (empty, over %d characters or ending in a space): %.80s\n",
			kNPdbNameMax, name ? name : "(null)");
		return -1;
	}
	int n = 0;
	if (capacity < 3) return -1;
	out[n++] = '`';
	for (const char* p = name; *p; p++) {
		int need = *p == '`' ? 2 : 1;
		if (n + need + 2 > capacity) return -1;
		if (*p == '`') out[n++] = '`';
		out[n++] = *p;
	}
	out[n++] = '`';
	out[n] = '\0';
	return n;
}

int npdbQualifiedName(char* out, int capacity, const char* database, const char* table)
{
	int a = npdbQuoteName(out, capacity, database);
	if (a < 0 || a + 2 >= capacity) return -1;
	out[a] = '.';
	int b = npdbQuoteName(out + a + 1, capacity - a - 1, table);
	if (b < 0) return -1;
	return a + 1 + b;
}

int npdbQuoteValue(NPdbHost* host, char* out, const char* text, int length)
{
	NPdbFuncSet* f = host ? host->funcSet : nullptr;
	if (!f || !f->real_escape_string || !host->conn) return -1;
	out[0] = '\'';
	unsigned long n = f->real_escape_string(host->conn, out + 1, text ? text : "",
		(unsigned long)(text ? length : 0));
	if (n == (unsigned long)-1) return -1;
	out[n + 1] = '\'';
	out[n + 2] = '\0';
	return (int)n + 2;
}

void npdbReportError(NPdbHost* host)
{
	if (!host || !host->funcSet || !host->conn) return;
	NPdbFuncSet* f = host->funcSet;
	printf("%s err: %u - %s\n", host->db_type, f->errorNumber(host->conn), f->error(host->conn));
}

int npdbRun(NPdbHost* host, const char* statement)
{
	if (!statement || npdbCheckHost(host) != 0) return kNPdbErrQuery;
	npdbHostLock(host);
	int code = 0;
	// the ping thread may have found the connection gone and closed it meanwhile
	if (!host->conn || host->funcSet->query(host->conn, statement) != 0) {
		npdbReportError(host);
		code = kNPdbErrQuery;
	}
	npdbHostUnlock(host);
	return code;
}

void* npdbRunStore(NPdbHost* host, const char* statement)
{
	if (!statement || npdbCheckHost(host) != 0) return nullptr;
	NPdbFuncSet* f = host->funcSet;
	if (f->query(host->conn, statement) != 0) {
		npdbReportError(host);
		return nullptr;
	}
	void* result = f->store_result(host->conn);
	if (!result) {
		printf("err 5565 - npdbSetFields failed to store result \n");
		npdbReportError(host);
	}
	return result;
}

int npdbQuery(NPdbItem* item, const char* statement)
{
	int code = npdbCheckItem(item);
	if (code != 0) return code;
	return npdbRun(item->host, statement);
}

bool npdbFetch(NPdbFuncSet* funcSet, void* result, NPdbRow* row)
{
	row->cells = funcSet->fetch_row(result);
	if (!row->cells) return false;
	row->lengths = funcSet->fetch_lengths(result);
	row->count = (int)funcSet->num_fields(result);
	if (!row->lengths) {
		// without lengths no cell can be read safely
		row->count = 0;
		return true;
	}
	return true;
}

// The console words that bring a user's own table in: "load FILE" loads any table the
// program reads (a bare name is looked for in the CSV folder, as -f does), and
// "columns ROLE=COLUMN,..." gives the last plain table loaded new roles without reading
// its file again.
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include "console/console_internal.h"
#include "core/data.h"
#include "data/file_load.h"
#include "data/plain_load.h"

static const char* npConsoleSkipBlanks(const char* text)
{
	while (*text == ' ' || *text == '\t') text++;
	return text;
}

void npConsoleLoadWord(NPdata* data, const char* text)
{
	char name[kNPmaxPath];
	snprintf(name, sizeof(name), "%s", npConsoleSkipBlanks(text));
	size_t n = strlen(name);
	while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\t')) name[--n] = '\0';
	// a name in quotes may hold spaces
	if (n >= 2 && name[0] == '"' && name[n - 1] == '"') {
		memmove(name, name + 1, n - 2);
		name[n - 2] = '\0';
	}
	if (!name[0]) {
		npPostMsg(data, "err 4955 - load wants a file: load FILE", kNPmsgErr);
		return;
	}
	if (name[0] != '/' && access(name, F_OK) != 0) {
		char path[kNPmaxPath];
		int w = snprintf(path, sizeof(path), "%s%s", data->io.file.csvPath, name);
		if (w > 0 && w < (int)sizeof(path) && access(path, F_OK) == 0) {
			npLoadFile(path, data);
			return;
		}
	}
	npLoadFile(name, data);
}

void npConsoleColumnsWord(NPdata* data, const char* text)
{
	const char* wanted = npConsoleSkipBlanks(text);
	if (!wanted[0]) {
		npPostMsg(data, "err 4954 - columns wants roles: columns x=lon,y=lat,color=species",
			kNPmsgErr);
		return;
	}
	npPlainApplyColumns(wanted, data);
}

// Browsing and opening a node's file. Labels come from tables, databases and the GitHub
// view, so what a label says is checked before anything is handed to the desktop: web
// addresses and existing paths only, never an option-like or control-character text.
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include "web/browse.h"
#include "web/github.h"
#include "core/data.h"
#include "data/file_load.h"
#include "scene/tag.h"

static int npHexDigit(char c)
{
	if (c >= '0' && c <= '9') return c - '0';
	if (c >= 'a' && c <= 'f') return c - 'a' + 10;
	if (c >= 'A' && c <= 'F') return c - 'A' + 10;
	return -1;
}

// The directory view writes a path's double quotes and "%" as %22 and %25 in its links.
static void npLinkPathDecode(char* path)
{
	if (path[0] != '/') return;
	char* out = path;
	for (const char* p = path; *p; p++) {
		int hi, lo;
		if (p[0] == '%' && (hi = npHexDigit(p[1])) >= 0 && (lo = npHexDigit(p[2])) >= 0) {
			*out++ = (char)(hi * 16 + lo);
			p += 2;
		} else {
			*out++ = *p;
		}
	}
	*out = '\0';
}

// The address of a link label, from character 9 to the next double quote.
static bool npLinkAddress(const char* title, char* out, size_t size)
{
	if (strncmp(title, "<a href=\"", 9) != 0) return false;
	int end = 9;
	while (end < kNPtagTitleMax && title[end] && title[end] != '"') end++;
	int n = end - 9;
	if ((size_t)n >= size) n = (int)size - 1;
	memcpy(out, title + 9, (size_t)n);
	out[n] = '\0';
	npLinkPathDecode(out);
	return true;
}

static bool npHasControl(const char* text)
{
	for (const unsigned char* p = (const unsigned char*)text; *p; p++)
		if (*p < 0x20 || *p == 0x7f) return true;
	return false;
}

static bool npWebAddress(const char* text)
{
	return strncasecmp(text, "http://", 7) == 0 || strncasecmp(text, "https://", 8) == 0
		|| strncasecmp(text, "www.", 4) == 0;
}

static bool npPathExists(const char* path)
{
	struct stat st;
	return lstat(path, &st) == 0;
}

static NPtag* npCurrentTag(NPdata* data)
{
	NPnode* node = data->map.currentNode;
	if (!node || !node->tag) {
		npPostMsg(data, "err 7512 - no current node with a label to open", kNPmsgErr);
		return nullptr;
	}
	return node->tag;
}

void npBrowse(NPdata* data)
{
	data = npData(data);
	NPtag* tag = npCurrentTag(data);
	if (!tag) return;
	NPnode* node = data->map.currentNode;
	const char* title = tag->title;
	char address[kNPurlMax];
	bool link = npLinkAddress(title, address, sizeof(address));
	int n = 0;
	if (!link) {
		if (strncmp(title, "www.", 4) == 0 || strncmp(title, "http", 4) == 0) {
			n = snprintf(address, sizeof(address), "%s", title);
		} else if (node->table_id < kNPgithubTableBase) {
			n = snprintf(address, sizeof(address), "%s%d", data->io.url, node->record_id);
		} else {
			char base[kNPurlMax];
			npGithubWebBase(base, (int)sizeof(base));
			n = snprintf(address, sizeof(address), "%s/%s/issues/%d", base, data->io.repo,
				node->record_id);
		}
	}
	if (n < 0 || n >= (int)sizeof(address)) {
		npPostMsg(data, "err 7513 - address too long to open", kNPmsgErr);
		return;
	}
	npPostMsg(data, address, kNPmsgStatus);

	bool allowed = address[0] && address[0] != '-' && !npHasControl(address)
		&& (npWebAddress(address) || (link && npPathExists(address)));
	if (!allowed) {
		npPostMsgf(data, kNPmsgErr, "err 7504 - not opened: \"%.60s\" is no web address or listed path",
			address);
		return;
	}
	// xdg-open reads a bare "www." text as a file name
	if (strncasecmp(address, "www.", 4) == 0) {
		char web[kNPurlMax + 8];
		int w = snprintf(web, sizeof(web), "https://%s", address);
		if (w > 0 && w < (int)sizeof(web)) npOpenWithHandler(data, web);
		return;
	}
	npOpenWithHandler(data, address);
}

void npOpenNodeFile(NPdata* data)
{
	data = npData(data);
	NPtag* tag = npCurrentTag(data);
	if (!tag) return;
	char path[kNPtagTitleMax + 1];
	if (!npLinkAddress(tag->title, path, sizeof(path)))
		snprintf(path, sizeof(path), "%s", tag->title);
	if (path[0] != '/') {
		if (isalpha((unsigned char)path[0]) && path[1] == ':')
			npPostMsgf(data, kNPmsgErr, "err 7508 - \"%.60s\" is a drive-letter path, not one of this system",
				path);
		return;
	}
	npPostMsg(data, path, kNPmsgFileOpen);
	if (npHasControl(path)) {
		npPostMsg(data, "err 7504 - not opened: the path holds control characters", kNPmsgErr);
		return;
	}
	if (!npPathExists(path)) {
		npPostMsgf(data, kNPmsgErr, "err 7507 - no such file: %.80s", path);
		return;
	}
	int category = kNPfileCatNone;
	npGetFileType(path, &category, data);
	if (category == kNPfileCatTable) {
		npLoadFile(path, data);
		return;
	}
	// a program named by a label is opened like any file, never run
	npOpenWithHandler(data, path);
}

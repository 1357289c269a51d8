// GraphML through expat: <key> declarations say which <data> of a node or an edge is its
// label, weight, colour or position; nodes and edges are gathered while the file streams
// through the parser, then built. Graphs inside nodes are flattened into the one graph,
// with a warning. Malformed XML stops the read with its line and column; what came before
// it is kept. Expat reads no external entities and limits entity expansion itself.
#include <expat.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <string>
#include <unordered_map>
#include <vector>
#include "data/graph_build.h"
#include "data/graph_load.h"
#include "data/file_load.h"
#include "data/plain_table.h"
#include "scene/node.h"
#include "core/data.h"

namespace {

enum NPgraphmlRole { kNPgmNone, kNPgmLabel, kNPgmWeight, kNPgmColor, kNPgmX, kNPgmY, kNPgmZ,
	kNPgmRed, kNPgmGreen, kNPgmBlue, kNPgmGraphics };

struct NPgmItem {
	std::string id;	// node id, or the edge's source
	std::string target;	// edges only
	std::string label;
	float v[11] = {};	// by role
	bool has[11] = {};
	std::string color;
	int64_t line = 0;
};

struct NPgmRead {
	NPdata* data;
	std::unordered_map<std::string, int> keyRole;	// key id -> role
	std::vector<NPgmItem> nodes, edges;
	int graphDepth = 0;
	bool nested = false;
	NPgmItem* item = nullptr;	// the node or edge being read
	bool itemIsEdge = false;
	int dataRole = kNPgmNone;	// role of the <data> being read
	bool inData = false;
	std::string text;	// its text
	XML_Parser parser;
};

int npGmRoleOfName(const char* name)
{
	static const struct { const char* name; int role; } kNames[] = {
		{"label", kNPgmLabel}, {"name", kNPgmLabel}, {"title", kNPgmLabel},
		{"weight", kNPgmWeight}, {"value", kNPgmWeight},
		{"color", kNPgmColor}, {"colour", kNPgmColor},
		{"x", kNPgmX}, {"y", kNPgmY}, {"z", kNPgmZ},
		{"r", kNPgmRed}, {"red", kNPgmRed}, {"g", kNPgmGreen}, {"green", kNPgmGreen},
		{"b", kNPgmBlue}, {"blue", kNPgmBlue}};
	for (auto& n : kNames)
		if (strcasecmp(name, n.name) == 0) return n.role;
	return kNPgmNone;
}

const char* npGmAttr(const XML_Char** attrs, const char* name)
{
	for (int i = 0; attrs[i]; i += 2)
		if (strcmp(attrs[i], name) == 0) return attrs[i + 1];
	return nullptr;
}

// the element's name without a namespace prefix
const char* npGmLocal(const XML_Char* name)
{
	const char* colon = strrchr(name, ':');
	return colon ? colon + 1 : name;
}

void XMLCALL npGmStart(void* user, const XML_Char* fullName, const XML_Char** attrs)
{
	NPgmRead* r = (NPgmRead*)user;
	const char* name = npGmLocal(fullName);
	if (strcmp(name, "key") == 0) {
		const char* id = npGmAttr(attrs, "id");
		const char* attrName = npGmAttr(attrs, "attr.name");
		const char* yfiles = npGmAttr(attrs, "yfiles.type");
		// yEd keeps a node's label and place in a graphics block of its own
		if (id) r->keyRole[id] = yfiles && strcmp(yfiles, "nodegraphics") == 0 ? kNPgmGraphics
			: attrName ? npGmRoleOfName(attrName) : kNPgmNone;
	} else if (strcmp(name, "graph") == 0) {
		if (++r->graphDepth > 1) r->nested = true;
	} else if (strcmp(name, "node") == 0) {
		const char* id = npGmAttr(attrs, "id");
		r->nodes.emplace_back();
		r->item = &r->nodes.back();
		r->itemIsEdge = false;
		r->item->id = id ? id : "";
		r->item->line = (int64_t)XML_GetCurrentLineNumber(r->parser);
	} else if (strcmp(name, "edge") == 0) {
		const char* source = npGmAttr(attrs, "source");
		const char* target = npGmAttr(attrs, "target");
		r->edges.emplace_back();
		r->item = &r->edges.back();
		r->itemIsEdge = true;
		r->item->id = source ? source : "";
		r->item->target = target ? target : "";
		r->item->line = (int64_t)XML_GetCurrentLineNumber(r->parser);
	} else if (strcmp(name, "data") == 0 && r->item) {
		const char* key = npGmAttr(attrs, "key");
		auto found = key ? r->keyRole.find(key) : r->keyRole.end();
		r->dataRole = found != r->keyRole.end() ? found->second : kNPgmNone;
		r->inData = true;
		r->text.clear();
	} else if (r->item && !r->itemIsEdge && (strcmp(name, "Geometry") == 0
		|| strcmp(name, "position") == 0)) {
		// yEd's <y:Geometry x= y=> in its graphics data, Gephi's <viz:position x= y= z=>
		const char* axis[3] = {"x", "y", "z"};
		for (int a = 0; a < 3; a++) {
			const char* v = npGmAttr(attrs, axis[a]);
			double number = 0;
			if (v && npPlainNumber(v, (int)strlen(v), &number)) {
				r->item->v[kNPgmX + a] = (float)number;
				r->item->has[kNPgmX + a] = true;
			}
		}
	} else if (r->item && strcmp(name, "color") == 0 && npGmAttr(attrs, "r")) {
		// Gephi's <viz:color r= g= b=>
		const char* part[3] = {"r", "g", "b"};
		for (int a = 0; a < 3; a++) {
			const char* v = npGmAttr(attrs, part[a]);
			double number = 0;
			if (v && npPlainNumber(v, (int)strlen(v), &number)) {
				r->item->v[kNPgmRed + a] = (float)number;
				r->item->has[kNPgmRed + a] = true;
			}
		}
	} else if (r->inData && r->dataRole == kNPgmGraphics && strcmp(name, "NodeLabel") == 0) {
		r->text.clear();	// the label is the text of the graphics block's label
	}
}

void XMLCALL npGmEnd(void* user, const XML_Char* fullName)
{
	NPgmRead* r = (NPgmRead*)user;
	const char* name = npGmLocal(fullName);
	if (strcmp(name, "graph") == 0) {
		r->graphDepth--;
	} else if (strcmp(name, "data") == 0 && r->inData) {
		r->inData = false;
		NPgmItem* item = r->item;
		if (!item) return;
		int role = r->dataRole;
		// trimmed text
		size_t b = r->text.find_first_not_of(" \t\r\n"), e = r->text.find_last_not_of(" \t\r\n");
		std::string value = b == std::string::npos ? std::string() : r->text.substr(b, e - b + 1);
		double number = 0;
		if (role == kNPgmLabel || (role == kNPgmGraphics && !value.empty())) item->label = value;
		else if (role == kNPgmColor) item->color = value;
		else if (role != kNPgmNone && npPlainNumber(value.c_str(), (int)value.size(), &number)) {
			item->v[role] = (float)number;
			item->has[role] = true;
		}
	} else if (strcmp(name, "node") == 0 || strcmp(name, "edge") == 0) {
		// a node's nested graph may hold nodes of its own: the vector may have moved, so the
		// item pointer is dropped at each end and only <data> right inside is taken
		r->item = nullptr;
	}
}

void XMLCALL npGmText(void* user, const XML_Char* s, int length)
{
	NPgmRead* r = (NPgmRead*)user;
	if (r->inData && r->text.size() < 4096) r->text.append(s, (size_t)length);
}

int npGmHex(char c)
{
	if (c >= '0' && c <= '9') return c - '0';
	if (c >= 'a' && c <= 'f') return c - 'a' + 10;
	if (c >= 'A' && c <= 'F') return c - 'A' + 10;
	return -1;
}

// "#rrggbb" or r, g, b data (0 to 255) into a look
bool npGmColor(const NPgmItem& item, NPgraphLook* look)
{
	const std::string& c = item.color;
	if (c.size() == 7 && c[0] == '#') {
		int v[6];
		for (int i = 0; i < 6; i++)
			if ((v[i] = npGmHex(c[(size_t)i + 1])) < 0) return false;
		*look = {look->thickness, true, (uint8_t)(v[0] * 16 + v[1]), (uint8_t)(v[2] * 16 + v[3]),
			(uint8_t)(v[4] * 16 + v[5]), -1};
		return true;
	}
	if (item.has[kNPgmRed] && item.has[kNPgmGreen] && item.has[kNPgmBlue]) {
		auto part = [](float f) { return (uint8_t)(f < 0 ? 0 : f > 255 ? 255 : f); };
		*look = {look->thickness, true, part(item.v[kNPgmRed]), part(item.v[kNPgmGreen]),
			part(item.v[kNPgmBlue]), -1};
		return true;
	}
	return false;
}

}	// namespace

bool npGraphIsGraphml(const char* path)
{
	size_t n = path ? strlen(path) : 0;
	return n >= 8 && strcasecmp(path + n - 8, ".graphml") == 0;
}

int64_t npGraphLoadGraphml(FILE* file, const char* block, int64_t got, int64_t* total,
	NPdata* data)
{
	data = npData(data);
	NPgmRead r;
	r.data = data;
	r.parser = XML_ParserCreate(nullptr);
	if (!r.parser) {
		npPostMsg(data, "err 4925 - cannot start the XML parser", kNPmsgErr);
		return -1;
	}
	XML_SetUserData(r.parser, &r);
	XML_SetElementHandler(r.parser, npGmStart, npGmEnd);
	XML_SetCharacterDataHandler(r.parser, npGmText);
	char* more = (char*)malloc((size_t)kNPfileBlockSize);
	bool ok = more != nullptr;
	const char* piece = block;
	int64_t length = got;
	*total = got;
	while (ok) {
		bool last = length < kNPfileBlockSize;
		if (XML_Parse(r.parser, piece, (int)length, last) == XML_STATUS_ERROR) {
			npPostMsgf(data, kNPmsgErr, "err 4926 - GraphML is not well-formed at line %lu, "
				"column %lu: %s", (unsigned long)XML_GetCurrentLineNumber(r.parser),
				(unsigned long)XML_GetCurrentColumnNumber(r.parser) + 1,
				XML_ErrorString(XML_GetErrorCode(r.parser)));
			break;
		}
		if (last) break;
		length = (int64_t)fread(more, 1, (size_t)kNPfileBlockSize, file);
		if (length < 0) length = 0;
		*total += length;
		piece = more;
	}
	XML_ParserFree(r.parser);
	free(more);
	if (!ok) {
		npPostMsgAllocFailed(data, (long long)kNPfileBlockSize, "the GraphML reader", kNPallocNamed);
		return -1;
	}
	if (r.nested)
		npPostMsg(data, "warn 4927 - GraphML: graphs inside nodes are flattened into one graph",
			kNPmsgWarn);

	NPgraphBuild* b = npGraphBegin(data, "line");
	if (!b) return -1;
	int64_t placed = 0;
	for (const NPgmItem& item : r.nodes) {
		if (item.id.empty()) continue;
		bool known = npGraphNode(b, item.id.c_str(), (int)item.id.size(), false) != nullptr;
		NPnode* node = npGraphNode(b, item.id.c_str(), (int)item.id.size(), true);
		if (!node || known) continue;
		if (!item.label.empty()) npGraphLabel(b, node, item.label.c_str(), (int)item.label.size());
		NPgraphLook look = {0.0f, false, 0, 0, 0, -1};
		if (npGmColor(item, &look)) node->color = {look.r, look.g, look.b, node->color.a};
		if (item.has[kNPgmX] || item.has[kNPgmY] || item.has[kNPgmZ]) {
			npGraphPlace(b, node, item.v[kNPgmX], item.v[kNPgmY], item.v[kNPgmZ]);
			placed++;
		}
	}
	float low = 0, high = 0;
	bool any = false;
	for (const NPgmItem& e : r.edges)
		if (e.has[kNPgmWeight]) {
			float w = e.v[kNPgmWeight];
			if (!any || w < low) low = w;
			if (!any || w > high) high = w;
			any = true;
		}
	for (const NPgmItem& e : r.edges) {
		if (e.id.empty() || e.target.empty()) {
			npGraphMissingEnd(b, e.line);
			continue;
		}
		NPnode* a = npGraphNode(b, e.id.c_str(), (int)e.id.size(), false);
		NPnode* z = npGraphNode(b, e.target.c_str(), (int)e.target.size(), false);
		if (!a || !z) {
			npGraphUnknownId(b, e.line);
			continue;
		}
		NPgraphLook look = {0.0f, false, 0, 0, 0, -1};
		if (e.has[kNPgmWeight])
			look.thickness = high > low ? 0.5f + 3.5f * (e.v[kNPgmWeight] - low) / (high - low) : 1.0f;
		npGmColor(e, &look);
		npGraphEdge(b, a, z, &look);
	}
	if (placed)
		npPostMsgf(data, kNPmsgStatus, "GraphML: %lld nodes keep the positions the file gives",
			(long long)placed);
	return npGraphEnd(b);
}

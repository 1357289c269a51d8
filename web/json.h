// JSON unpacking: jansson parses the page texts, and the document is unpacked into plain
// records that the GitHub view reads by key or index.
#pragma once

#include <stdint.h>
#include <jansson.h>

struct NPdata;

// Kinds, numbered as jansson numbers its value types.
enum {
	kNPjsonObject = 0,
	kNPjsonArray = 1,
	kNPjsonString = 2,
	kNPjsonInteger = 3,
	kNPjsonReal = 4,
	kNPjsonTrue = 5,
	kNPjsonFalse = 6,
	kNPjsonNull = 7
};

// Keys stored per object: a GitHub issue has about 30 and grows; the rest are counted only.
constexpr int kNPjsonObjectMax = 128;
constexpr int kNPjsonArrayMax = 1500;	// elements unpacked per array
constexpr int kNPjsonPageMax = 30;

struct NPjsonObject;
struct NPjsonArray;

// One value: an object's entry or an array's element. Numbers and booleans are kept in the
// value itself; `unpacked` points at them, at the nested record, or at the document's text.
struct NPjsonValue {
	int32_t kind;	// -1 until set
	json_t* value;	// jansson's value
	int32_t link;
	void* unpacked;
	union {
		int32_t integer;	// the low 32 bits of the document's integer
		double real;
		uint8_t boolean;
	} plain;
};

// Records are sized to what they hold (up to their caps), in one allocation each.
struct NPjsonObject {
	NPjsonArray* parent;	// the array holding this object as an element, else null
	int32_t reserved;
	int32_t numNameValuePairs;	// keys met, stored or not
	int32_t capacity;	// keys that fit
	const char** keys;	// document's key texts, in iteration order
	NPjsonValue* entries;	// entry i is the value of key i
};

struct NPjsonArray {
	NPjsonArray* parent;	// the array holding this array as an element, else null
	int32_t count;	// elements held
	int32_t total;	// elements in the document's array
	NPjsonValue* elements;
};

// The store: page texts, the parsed document and its unpacked root.
struct NPjson {
	const char* pages[kNPjsonPageMax];
	const char* text;
	int32_t index;
	int32_t unused;
	json_t* root;
	int32_t isArray;
	void* unpacked;	// the root's NPjsonObject or NPjsonArray
	json_error_t error;
};

void npJSONinitStore(NPjson* store);
// Parses one page text: page 0 becomes the root, later pages' elements are appended to it.
// 0, -1 when the text is not JSON (the reason is in `error`), -2 when a later page is no
// array or the root is none.
int npJSONparsePage(NPjson* store, int index, const char* text, int64_t length);
int npjsonUnpackRoot(NPjson* store, NPdata* data);
int npJSONunpackObject(NPjson* store, NPjsonObject* object, json_t* source, NPdata* data);
int npJSONunpackArray(NPjson* store, NPjsonArray* array, json_t* source, NPdata* data);
// Index of the key among the stored keys; -1 when absent or the object is null.
int npJSONkeyIndex(const NPjsonObject* object, const char* key);
// Frees the unpacked tree and the document, leaving the store as after npJSONinitStore.
void npJSONfree(NPjson* store);

// Readers: an absent key, a wrong kind or a null object give the empty value.
const NPjsonValue* npJSONvalue(const NPjsonObject* object, const char* key);
const char* npJSONstring(const NPjsonObject* object, const char* key);
int32_t npJSONint(const NPjsonObject* object, const char* key);
uint8_t npJSONbool(const NPjsonObject* object, const char* key);
NPjsonObject* npJSONobject(const NPjsonObject* object, const char* key);
NPjsonArray* npJSONarray(const NPjsonObject* object, const char* key);
const NPjsonValue* npJSONelement(const NPjsonArray* array, int index);

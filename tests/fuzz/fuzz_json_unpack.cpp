// libFuzzer target: arbitrary text parsed as one or two pages and unpacked, then every
// record of the unpacked tree checked against its limits and its key lookups, and freed.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include "web/json.h"
// Compiled into the target itself so that the fuzzer's coverage instrumentation and
// AddressSanitizer see this code; the library is built without them.
#include "web/json_unpack.cpp"

static void npFuzzCheckTree(const NPjson* store)
{
	struct Item {
		int kind;
		const void* record;
	};
	std::vector<Item> stack;
	if (store->unpacked) stack.push_back({store->isArray ? kNPjsonArray : kNPjsonObject, store->unpacked});
	while (!stack.empty()) {
		Item item = stack.back();
		stack.pop_back();
		const NPjsonValue* values;
		int n;
		if (item.kind == kNPjsonObject) {
			const NPjsonObject* o = (const NPjsonObject*)item.record;
			if (o->capacity > kNPjsonObjectMax || o->numNameValuePairs < 0) abort();
			n = o->numNameValuePairs < o->capacity ? o->numNameValuePairs : o->capacity;
			for (int i = 0; i < n; i++) {
				if (!o->keys[i]) abort();
				int at = npJSONkeyIndex(o, o->keys[i]);
				if (at < 0 || at > i || strcmp(o->keys[at], o->keys[i]) != 0) abort();
			}
			values = o->entries;
		} else {
			const NPjsonArray* a = (const NPjsonArray*)item.record;
			if (a->count > kNPjsonArrayMax || a->count > a->total || a->count < 0) abort();
			n = a->count;
			values = a->elements;
		}
		for (int i = 0; i < n; i++) {
			const NPjsonValue* v = &values[i];
			switch (v->kind) {
			case kNPjsonObject:
			case kNPjsonArray:
				if (!v->unpacked) abort();
				stack.push_back({v->kind, v->unpacked});
				break;
			case kNPjsonString:
				if (!v->unpacked) abort();
				(void)strlen((const char*)v->unpacked);
				break;
			case kNPjsonInteger:
			case kNPjsonReal:
			case kNPjsonTrue:
			case kNPjsonFalse:
				if (v->unpacked != (const void*)&v->plain) abort();
				break;
			case kNPjsonNull:
				if (v->unpacked) abort();
				break;
			default:
				abort();
			}
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
	// a zero byte splits the input into a first and a second page
	std::string text((const char*)bytes, size);
	size_t cut = text.find('\0');
	std::string first = text.substr(0, cut);
	std::string second = cut == std::string::npos ? "" : text.substr(cut + 1);
	NPjson store;
	npJSONinitStore(&store);
	npJSONparsePage(&store, 0, first.c_str(), (int64_t)first.size());
	if (cut != std::string::npos) npJSONparsePage(&store, 1, second.c_str(), (int64_t)second.size());
	if (npjsonUnpackRoot(&store, nullptr) != 0) abort();
	if (store.root && !store.unpacked) abort();
	npFuzzCheckTree(&store);
	npJSONfree(&store);
	if (store.root || store.unpacked) abort();
	return 0;
}

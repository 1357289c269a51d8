// Unpacking a jansson document into plain records. Nesting is walked with a heap stack, so a
// deep document costs memory, not call depth; the visits keep the document's order.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "web/json.h"
#include "web/github.h"
#include "core/data.h"

// Turns parsed jansson pages into plain object and array records and reads them back by key or
// index. Page 0 must be parsed first, since later pages are appended to its root; only then does
// npjsonUnpackRoot allocate the root record and fill it through a stack of frames, one per
// container still open. Keys and strings in the records point into the jansson document, so they
// last no longer than the root. npJSONfree drops records and document together. A store needs
// npJSONinitStore before its first use, because the other functions test its pointers.
void npJSONinitStore(NPjson* store)
{
	if (!store) return;
	for (int i = 0; i < kNPjsonPageMax; i++) store->pages[i] = nullptr;
	store->text = nullptr;
	store->index = -1;
	store->unused = 0;
	store->root = nullptr;
	store->isArray = 0;
	store->unpacked = nullptr;
	memset(&store->error, 0, sizeof(store->error));
}

void npJSONinit(NPdata* data)
{
	data = npData(data);
	npJSONinitStore(&data->io.github.json);
}

// Kind -1 matches no reader and no container test, so a slot that is never filled reads as absent
// and is skipped when the tree is freed.
static void npJSONclearValues(NPjsonValue* values, int count)
{
	for (int i = 0; i < count; i++) {
		values[i].kind = -1;
		values[i].value = nullptr;
		values[i].link = -1;
		values[i].unpacked = nullptr;
	}
}

static NPjsonObject* npJSONnewObject(int keys, NPjsonArray* parent)
{
	if (keys > kNPjsonObjectMax) keys = kNPjsonObjectMax;
	// One block holds the record, then the entries, then the key pointers, so a single free
	// releases all three. An object of 200 keys gets room for 128.
	size_t bytes = sizeof(NPjsonObject) + (size_t)keys * (sizeof(const char*) + sizeof(NPjsonValue));
	NPjsonObject* object = (NPjsonObject*)calloc(1, bytes);
	if (!object) return nullptr;
	object->parent = parent;
	object->capacity = keys;
	object->entries = (NPjsonValue*)(object + 1);
	object->keys = (const char**)(object->entries + keys);
	npJSONclearValues(object->entries, keys);
	return object;
}

static NPjsonArray* npJSONnewArray(int count, NPjsonArray* parent)
{
	int held = count > kNPjsonArrayMax ? kNPjsonArrayMax : count;
	NPjsonArray* array = (NPjsonArray*)calloc(1, sizeof(NPjsonArray) + (size_t)held * sizeof(NPjsonValue));
	if (!array) return nullptr;
	array->parent = parent;
	// The count stays 0 until npJSONpush sets it, so a record whose push failed is still a valid
	// empty array for the readers and for npJSONfreeTree.
	array->count = 0;
	array->total = count;
	array->elements = (NPjsonValue*)(array + 1);
	npJSONclearValues(array->elements, held);
	return array;
}

// A record being filled: the object's key iterator or the array's next index.
struct NPjsonFrame {
	int kind;
	void* record;
	json_t* source;
	// The next key to visit; null for arrays, for an empty object and once the keys run out.
	void* iter;
	int index;
};

struct NPjsonStack {
	NPjsonFrame* frames;
	int count;
	int capacity;
};

static bool npJSONpush(NPjsonStack* stack, int kind, void* record, json_t* source)
{
	// Capacity goes 0, 32, 64, 128. Growing may move the frames, so a frame pointer taken before a
	// push must not be used after it.
	if (stack->count == stack->capacity) {
		int capacity = stack->capacity ? stack->capacity * 2 : 32;
		NPjsonFrame* grown = (NPjsonFrame*)realloc(stack->frames, (size_t)capacity * sizeof(NPjsonFrame));
		if (!grown) {
			printf("err 8328 - JSON unpack stack malloc failed\n");
			return false;
		}
		stack->frames = grown;
		stack->capacity = capacity;
	}
	NPjsonFrame* frame = &stack->frames[stack->count++];
	frame->kind = kind;
	frame->record = record;
	frame->source = source;
	frame->iter = kind == kNPjsonObject ? json_object_iter(source) : nullptr;
	frame->index = 0;
	if (kind == kNPjsonArray) {
		NPjsonArray* array = (NPjsonArray*)record;
		size_t total = json_array_size(source);
		array->total = (int32_t)total;
		// The same cap as in npJSONnewArray, so the count never passes the slots allocated there:
		// 2000 elements give a total of 2000 and a count of 1500.
		array->count = total > (size_t)kNPjsonArrayMax ? kNPjsonArrayMax : (int32_t)total;
		if (total > (size_t)kNPjsonArrayMax)
			printf("warn 8326 - JSON array of %d elements: the first %d are kept\n", (int)total,
				kNPjsonArrayMax);
	}
	return true;
}

// Fills one value; a nested record is allocated and its frame pushed. False on a failed
// allocation (the value is left without its record).
static bool npJSONfillValue(NPjsonStack* stack, NPjsonValue* slot, json_t* child,
	NPjsonArray* parentArray, bool* pushed)
{
	*pushed = false;
	slot->value = child;
	slot->kind = (int32_t)json_typeof(child);
	slot->unpacked = nullptr;
	switch (slot->kind) {
	case kNPjsonObject: {
		NPjsonObject* object = npJSONnewObject((int)json_object_size(child), parentArray);
		if (!object) {
			printf(parentArray ? "err 8304 - npJSONunpackArray malloc failed\n"
				: "err 8312 - npJSONunpackObject malloc failed\n");
			return false;
		}
		// Linked before the push, so that if the push fails the empty record still hangs in the
		// tree and npJSONfree reaches it.
		slot->unpacked = object;
		if (!npJSONpush(stack, kNPjsonObject, object, child)) return false;
		*pushed = true;
		return true;
	}
	case kNPjsonArray: {
		NPjsonArray* array = npJSONnewArray((int)json_array_size(child), parentArray);
		if (!array) {
			printf("err 8303 - npJSONunpackArray malloc failed\n");
			return false;
		}
		slot->unpacked = array;
		if (!npJSONpush(stack, kNPjsonArray, array, child)) return false;
		*pushed = true;
		return true;
	}
	case kNPjsonString:
		slot->unpacked = (void*)json_string_value(child);
		return true;
	case kNPjsonInteger:
		// Only 32 bits are kept: 4294967301 is stored as 5.
		slot->plain.integer = (int32_t)json_integer_value(child);
		// Points into the slot itself, so a value copied elsewhere would still refer to the old
		// slot.
		slot->unpacked = &slot->plain.integer;
		return true;
	case kNPjsonReal:
		slot->plain.real = json_real_value(child);
		slot->unpacked = &slot->plain.real;
		return true;
	case kNPjsonTrue:
	case kNPjsonFalse:
		slot->plain.boolean = slot->kind == kNPjsonTrue ? 1 : 0;
		slot->unpacked = &slot->plain.boolean;
		return true;
	case kNPjsonNull:
		// A null element drops its jansson pointer while a null object entry keeps it; both have
		// the null kind and no unpacked data.
		if (parentArray) slot->value = nullptr;
		return true;
	default:
		printf("err 8310 - invalid json_type\n");
		return false;
	}
}

// Unpacks the record on top of the stack and everything below it.
static int npJSONunpackStack(NPjsonStack* stack, int bottom)
{
	int result = 0;
	// Depth first: a pushed child is finished before its parent resumes at the position saved in
	// its frame. Failures only set the result, so the siblings of a bad value are still unpacked.
	while (stack->count > bottom) {
		NPjsonFrame* frame = &stack->frames[stack->count - 1];
		NPjsonValue* slot = nullptr;
		json_t* child = nullptr;
		NPjsonArray* parentArray = nullptr;
		if (frame->kind == kNPjsonObject) {
			NPjsonObject* object = (NPjsonObject*)frame->record;
			child = frame->iter ? json_object_iter_value(frame->iter) : nullptr;
			if (!child) {
				if (object->numNameValuePairs > object->capacity)
					printf("warn 8325 - JSON object of %d keys: the first %d are kept\n",
						object->numNameValuePairs, object->capacity);
				stack->count--;
				continue;
			}
			const char* key = json_object_iter_key(frame->iter);
			// Advance before the value is filled, because filling may push a frame and move this
			// one.
			frame->iter = json_object_iter_next(frame->source, frame->iter);
			// Keys past the capacity are still counted but not stored: 130 keys leave a count of
			// 130 with 128 entries, which is what triggers the warning above. Whoever walks the
			// entries must therefore clamp to the capacity.
			int at = object->numNameValuePairs++;
			if (at >= object->capacity) continue;
			object->keys[at] = key;
			slot = &object->entries[at];
		} else {
			NPjsonArray* array = (NPjsonArray*)frame->record;
			if (frame->index >= array->count) {
				stack->count--;
				continue;
			}
			child = json_array_get(frame->source, (size_t)frame->index);
			slot = &array->elements[frame->index];
			frame->index++;
			if (!child) {
				result = -1;
				continue;
			}
			parentArray = array;
		}
		bool pushed = false;
		if (!npJSONfillValue(stack, slot, child, parentArray, &pushed)) result = -1;
	}
	return result;
}

static int npJSONunpackFrom(int kind, void* record, json_t* source)
{
	NPjsonStack stack = {nullptr, 0, 0};
	int result = npJSONpush(&stack, kind, record, source) ? npJSONunpackStack(&stack, 0) : -1;
	// Reached on failure too; if the first push could not allocate, frames is null and free does
	// nothing.
	free(stack.frames);
	return result;
}

int npJSONunpackObject(NPjson* store, NPjsonObject* object, json_t* source, NPdata* data)
{
	if (!store || !object || !source || !json_is_object(source)) {
		printf("err 8311 - npJSONunpackObject passed NULL argument\n");
		return -1;
	}
	return npJSONunpackFrom(kNPjsonObject, object, source);
}

// The record must come from npJSONnewArray, sized for this source. Returns -11 for a bad argument,
// -10 for an empty array, which is not a failure, and otherwise 0 or -1 from the walk.
int npJSONunpackArray(NPjson* store, NPjsonArray* array, json_t* source, NPdata* data)
{
	if (!store || !array || !source || !json_is_array(source)) return -11;
	if (json_array_size(source) == 0) {
		array->count = 0;
		array->total = 0;
		return -10;
	}
	return npJSONunpackFrom(kNPjsonArray, array, source);
}

// Frees the records with a heap list instead of recursion. The children of a record are listed
// before it is freed, because their pointers live inside its block.
static void npJSONfreeTree(int kind, void* record)
{
	struct Item {
		int kind;
		void* record;
	};
	Item* items = nullptr;
	int count = 0, capacity = 0;
	Item first = {kind, record};
	Item current = first;
	for (;;) {
		if (current.record) {
			NPjsonValue* values;
			int n;
			if (current.kind == kNPjsonObject) {
				NPjsonObject* object = (NPjsonObject*)current.record;
				values = object->entries;
				n = object->numNameValuePairs < object->capacity ? object->numNameValuePairs
					: object->capacity;
			} else {
				NPjsonArray* array = (NPjsonArray*)current.record;
				values = array->elements;
				n = array->count;
			}
			for (int i = 0; i < n; i++) {
				int k = values[i].kind;
				// Only nested records are heap blocks of their own; other values point into the
				// document or their own slot and must not be freed.
				if ((k != kNPjsonObject && k != kNPjsonArray) || !values[i].unpacked) continue;
				if (count == capacity) {
					int grown = capacity ? capacity * 2 : 64;
					Item* more = (Item*)realloc(items, (size_t)grown * sizeof(Item));
					if (!more) {
						// cannot track the rest: leaking beats freeing a record twice
						printf("err 8329 - JSON free stack malloc failed\n");
						continue;
					}
					items = more;
					capacity = grown;
				}
				items[count++] = {k, values[i].unpacked};
			}
			free(current.record);
		}
		if (count == 0) break;
		current = items[--count];
	}
	free(items);
}

// Pointers handed out by the readers are invalid afterwards. The page texts are only forgotten,
// not freed, so they stay with the caller. The final reset makes a second call harmless.
void npJSONfree(NPjson* store)
{
	if (!store) return;
	if (store->unpacked)
		npJSONfreeTree(store->isArray ? kNPjsonArray : kNPjsonObject, store->unpacked);
	if (store->root) json_decref(store->root);
	npJSONinitStore(store);
}

int npJSONparsePage(NPjson* store, int index, const char* text, int64_t length)
{
	if (!store || !text) return -1;
	store->index = index;
	store->text = text;
	if (index >= 0 && index < kNPjsonPageMax) store->pages[index] = text;
	// The length bounds the text, so it needs no terminating zero. With no flags, jansson accepts
	// only an object or array as the root.
	json_t* document = json_loadb(text, (size_t)length, 0, &store->error);
	if (!document) return -1;
	if (index == 0) {
		if (store->root) json_decref(store->root);
		store->root = document;
		return 0;
	}
	int result = -2;
	if (store->root && json_is_array(store->root) && json_is_array(document))
		result = json_array_extend(store->root, document) == 0 ? 0 : -2;
	// The root took its own references to the elements, so dropping the page keeps them: pages of
	// 30 and 12 elements leave a root of 42.
	json_decref(document);
	return result;
}

int npjsonUnpackRoot(NPjson* store, NPdata* data)
{
	if (!store) return -1;
	store->isArray = 0;
	if (!store->root) return 0;
	if (json_is_object(store->root)) {
		NPjsonObject* object = npJSONnewObject((int)json_object_size(store->root), nullptr);
		if (!object) {
			printf("err 8320 - npjsonUnpackRoot malloc failed\n");
			return -1;
		}
		// Stored before filling, so npJSONfree can release even a partly filled tree; isArray
		// tells it which record type this is.
		store->unpacked = object;
		npJSONunpackObject(store, object, store->root, data);
		return 0;
	}
	if (json_is_array(store->root)) {
		NPjsonArray* array = npJSONnewArray((int)json_array_size(store->root), nullptr);
		if (!array) {
			printf("err 8320 - npjsonUnpackRoot malloc failed\n");
			return -1;
		}
		store->unpacked = array;
		store->isArray = 1;
		npJSONunpackArray(store, array, store->root, data);
		return 0;
	}
	return 0;
}

// Linear and case-sensitive. The count can exceed the capacity, so the scan stops at the smaller
// of the two.
int npJSONkeyIndex(const NPjsonObject* object, const char* key)
{
	if (!object || !key) return -1;
	int stored = object->numNameValuePairs < object->capacity ? object->numNameValuePairs
		: object->capacity;
	for (int i = 0; i < stored; i++)
		if (object->keys[i] && strcmp(object->keys[i], key) == 0) return i;
	return -1;
}

const NPjsonValue* npJSONvalue(const NPjsonObject* object, const char* key)
{
	int i = npJSONkeyIndex(object, key);
	return i < 0 ? nullptr : &object->entries[i];
}

const char* npJSONstring(const NPjsonObject* object, const char* key)
{
	const NPjsonValue* v = npJSONvalue(object, key);
	return v && v->kind == kNPjsonString ? (const char*)v->unpacked : nullptr;
}

// A real such as 3.5 also gives 0, and a stored 0 cannot be told from an absent key.
int32_t npJSONint(const NPjsonObject* object, const char* key)
{
	const NPjsonValue* v = npJSONvalue(object, key);
	return v && v->kind == kNPjsonInteger ? v->plain.integer : 0;
}

uint8_t npJSONbool(const NPjsonObject* object, const char* key)
{
	const NPjsonValue* v = npJSONvalue(object, key);
	return v && (v->kind == kNPjsonTrue || v->kind == kNPjsonFalse) ? v->plain.boolean : 0;
}

NPjsonObject* npJSONobject(const NPjsonObject* object, const char* key)
{
	const NPjsonValue* v = npJSONvalue(object, key);
	return v && v->kind == kNPjsonObject ? (NPjsonObject*)v->unpacked : nullptr;
}

NPjsonArray* npJSONarray(const NPjsonObject* object, const char* key)
{
	const NPjsonValue* v = npJSONvalue(object, key);
	return v && v->kind == kNPjsonArray ? (NPjsonArray*)v->unpacked : nullptr;
}

// Checked against the elements held, not the total: in an array of 2000, index 1500 gives null.
const NPjsonValue* npJSONelement(const NPjsonArray* array, int index)
{
	if (!array || index < 0 || index >= array->count) return nullptr;
	return &array->elements[index];
}

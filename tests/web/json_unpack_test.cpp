// JSON unpacking: the records a document becomes, their limits, lookups and release.
#include <fcntl.h>
#include <string>
#include <gtest/gtest.h>
#include "tests/support.h"
#include "web/json.h"

namespace {

// A store holding one parsed and unpacked page.
struct NPjsonDoc {
	NPjson store;
	// The store keeps the page pointer it is given, as LaterPagesAppendOnlyArrays checks through
	// store.pages. The text is therefore a member, which is destroyed only after the destructor
	// body has called npJSONfree.
	std::string text;
	int parsed = 0;
	explicit NPjsonDoc(const std::string& json) : text(json)
	{
		npJSONinitStore(&store);
		parsed = npJSONparsePage(&store, 0, text.c_str(), (int64_t)text.size());
		// Runs even when the parse failed. RootShapes relies on that: with no root, unpacked stays
		// null and isArray stays 0.
		npjsonUnpackRoot(&store, nullptr);
	}
	~NPjsonDoc() { npJSONfree(&store); }
	// isArray decides which record type unpacked points to. A root of the other shape gives null
	// here, so a test's ASSERT_NE stops before a wrong cast is read.
	NPjsonObject* object() const { return store.isArray ? nullptr : (NPjsonObject*)store.unpacked; }
	NPjsonArray* array() const { return store.isArray ? (NPjsonArray*)store.unpacked : nullptr; }
};

// Two keys give {"k0":0,"k1":1}, so a key's number, its position and its value are all equal. The
// text in extra goes in just before the closing brace and must bring its own comma.
std::string npTestObjectOf(int keys, const std::string& extra = "")
{
	std::string text = "{";
	for (int i = 0; i < keys; i++) text += (i ? "," : "") + std::string("\"k") + std::to_string(i) + "\":" + std::to_string(i);
	return text + extra + "}";
}

}	// namespace

TEST(NPjsonUnpack, ObjectsOfManyKeysAreFoundKeyByKey)
{
	// a GitHub issue has 30 keys and more
	for (int keys : {30, 31, 45, kNPjsonObjectMax}) {
		// The same checks run for four sizes; the trace adds the key count to a failure message.
		SCOPED_TRACE(keys);
		NPjsonDoc doc(npTestObjectOf(keys));
		ASSERT_NE(doc.object(), nullptr);
		EXPECT_EQ(doc.object()->numNameValuePairs, keys);
		for (int i = 0; i < keys; i++) {
			std::string key = "k" + std::to_string(i);
			ASSERT_EQ(npJSONkeyIndex(doc.object(), key.c_str()), i);
			EXPECT_EQ(npJSONint(doc.object(), key.c_str()), i);
		}
		EXPECT_EQ(npJSONkeyIndex(doc.object(), "absent"), -1);
		EXPECT_EQ(npJSONstring(doc.object(), "absent"), nullptr);
	}
}

TEST(NPjsonUnpack, KeysBeyondTheCapAreCountedNotStored)
{
	NPstdoutCapture capture;
	// The cap warning is printed while the constructor unpacks, so the capture has to be running
	// before doc is made.
	capture.start();
	NPjsonDoc doc(npTestObjectOf(kNPjsonObjectMax + 2));
	std::string log = capture.stop();
	ASSERT_NE(doc.object(), nullptr);
	// The pair count includes the keys that were dropped: 130 here, with 128 slots filled. A loop
	// over the stored pairs must also stop at kNPjsonObjectMax.
	EXPECT_EQ(doc.object()->numNameValuePairs, kNPjsonObjectMax + 2);
	EXPECT_EQ(npJSONkeyIndex(doc.object(), "k0"), 0);
	EXPECT_EQ(npJSONkeyIndex(doc.object(), ("k" + std::to_string(kNPjsonObjectMax - 1)).c_str()),
		kNPjsonObjectMax - 1);
	// With the cap at 128, k127 is the last key found and k128 is the first one missing.
	EXPECT_EQ(npJSONkeyIndex(doc.object(), ("k" + std::to_string(kNPjsonObjectMax)).c_str()), -1);
	// The expected text spells out 130 and 128, so a change of kNPjsonObjectMax must be carried
	// into it.
	EXPECT_NE(log.find("warn 8325 - JSON object of 130 keys: the first 128 are kept\n"), std::string::npos);
}

TEST(NPjsonUnpack, RealNumbersInObjectsAndArraysAreUnpacked)
{
	NPjsonDoc doc("[{\"a\": 1, \"r\": 2.25, \"z\": \"after\", \"t\": true, \"f\": false, \"n\": null},"
		" 1.5, true, null, \"s\", -7, false]");
	ASSERT_NE(doc.array(), nullptr);
	ASSERT_EQ(doc.array()->count, 7);
	const NPjsonObject* o = (const NPjsonObject*)npJSONelement(doc.array(), 0)->unpacked;
	ASSERT_NE(o, nullptr);
	EXPECT_EQ(o->parent, doc.array());
	EXPECT_EQ(o->numNameValuePairs, 6);
	const NPjsonValue* r = npJSONvalue(o, "r");
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(r->kind, kNPjsonReal);
	// The kind tells what unpacked points to: a double for a real, an int32_t for an integer, a
	// uint8_t for a boolean, characters for a string.
	EXPECT_DOUBLE_EQ(*(double*)r->unpacked, 2.25);
	// the keys after the real are there too
	EXPECT_STREQ(npJSONstring(o, "z"), "after");
	EXPECT_EQ(npJSONbool(o, "t"), 1);
	EXPECT_EQ(npJSONbool(o, "f"), 0);
	EXPECT_EQ(npJSONvalue(o, "n")->kind, kNPjsonNull);
	// A key holding JSON null is still found; only its unpacked pointer is null. An absent key has
	// no value record at all.
	EXPECT_EQ(npJSONvalue(o, "n")->unpacked, nullptr);

	EXPECT_DOUBLE_EQ(*(double*)npJSONelement(doc.array(), 1)->unpacked, 1.5);
	EXPECT_EQ(*(uint8_t*)npJSONelement(doc.array(), 2)->unpacked, 1);
	EXPECT_EQ(npJSONelement(doc.array(), 3)->kind, kNPjsonNull);
	EXPECT_EQ(npJSONelement(doc.array(), 3)->value, nullptr);
	EXPECT_EQ(npJSONelement(doc.array(), 3)->unpacked, nullptr);
	// a string is the document's own text, not a copy
	const NPjsonValue* s = npJSONelement(doc.array(), 4);
	EXPECT_EQ(s->kind, kNPjsonString);
	// Comparing addresses proves that nothing was copied, so the string must not be used after the
	// parsed tree is released.
	EXPECT_EQ((const char*)s->unpacked, json_string_value(s->value));
	EXPECT_EQ(*(int32_t*)npJSONelement(doc.array(), 5)->unpacked, -7);
	EXPECT_EQ(*(uint8_t*)npJSONelement(doc.array(), 6)->unpacked, 0);
	// Seven elements have indexes 0 to 6; an index equal to the count yields null.
	EXPECT_EQ(npJSONelement(doc.array(), 7), nullptr);
}

TEST(NPjsonUnpack, RootShapes)
{
	NPjsonDoc empty("[]");
	EXPECT_EQ(empty.store.isArray, 1);
	// An empty array still gets a record, which tells it apart from the failed parse below, where
	// unpacked is null.
	ASSERT_NE(empty.array(), nullptr);
	EXPECT_EQ(empty.array()->count, 0);

	NPjsonDoc broken("[1, 2");
	EXPECT_EQ(broken.parsed, -1);
	EXPECT_EQ(broken.store.root, nullptr);
	EXPECT_EQ(broken.store.unpacked, nullptr);
	EXPECT_EQ(broken.store.isArray, 0);
	EXPECT_GT(strlen(broken.store.error.text), 0u);

	std::string big = "[";
	for (int i = 0; i < 2000; i++) big += (i ? "," : "") + std::to_string(i);
	NPstdoutCapture capture;
	capture.start();
	NPjsonDoc many(big + "]");
	std::string log = capture.stop();
	ASSERT_NE(many.array(), nullptr);
	// For arrays, count is the number kept and total the number in the document. This differs from
	// an object's numNameValuePairs, which goes past its cap.
	EXPECT_EQ(many.array()->count, kNPjsonArrayMax);
	EXPECT_EQ(many.array()->total, 2000);
	EXPECT_EQ(*(int32_t*)npJSONelement(many.array(), kNPjsonArrayMax - 1)->unpacked, kNPjsonArrayMax - 1);
	EXPECT_NE(log.find("warn 8326 - JSON array of 2000 elements: the first 1500 are kept"), std::string::npos);
}

TEST(NPjsonUnpack, DeepNestingIsWalkedInDocumentOrder)
{
	// deeper than a call per level could be trusted with, within the parser's own limit
	const int depth = 2000;
	std::string text;
	// A depth of 2 would give [0,[1,"bottom"]]: each level holds its own number first and the next
	// level second.
	for (int i = 0; i < depth; i++) text += "[" + std::to_string(i) + ",";
	text += "\"bottom\"";
	for (int i = 0; i < depth; i++) text += "]";
	NPjsonDoc doc(text);
	const NPjsonArray* a = doc.array();
	for (int i = 0; i < depth; i++) {
		ASSERT_NE(a, nullptr) << i;
		ASSERT_EQ(a->count, 2);
		EXPECT_EQ(*(int32_t*)npJSONelement(a, 0)->unpacked, i);
		const NPjsonValue* next = npJSONelement(a, 1);
		if (i == depth - 1) {
			EXPECT_STREQ((const char*)next->unpacked, "bottom");
			a = nullptr;
		} else {
			ASSERT_EQ(next->kind, kNPjsonArray);
			const NPjsonArray* inner = (const NPjsonArray*)next->unpacked;
			// Each inner array points back to the very record that holds it, so the walk also
			// checks the upward links.
			EXPECT_EQ(inner->parent, a);
			a = inner;
		}
	}
}

TEST(NPjsonUnpack, LaterPagesAppendOnlyArrays)
{
	NPjson store;
	npJSONinitStore(&store);
	const char* pages[] = {"[{\"n\":1},{\"n\":2}]", "[{\"n\":3}]", "{\"message\":\"x\"}", "[{\"n\":4}]"};
	EXPECT_EQ(npJSONparsePage(&store, 0, pages[0], (int64_t)strlen(pages[0])), 0);
	EXPECT_EQ(npJSONparsePage(&store, 1, pages[1], (int64_t)strlen(pages[1])), 0);
	// An object page is refused with -2, yet its text pointer is recorded, and page 3 is still
	// appended after it.
	EXPECT_EQ(npJSONparsePage(&store, 2, pages[2], (int64_t)strlen(pages[2])), -2);
	EXPECT_EQ(npJSONparsePage(&store, 3, pages[3], (int64_t)strlen(pages[3])), 0);
	EXPECT_EQ(store.pages[2], pages[2]);
	// Unpacking comes once, after all pages are merged, so the single list holds n from 1 to 4 in
	// page order.
	npjsonUnpackRoot(&store, nullptr);
	const NPjsonArray* list = (const NPjsonArray*)store.unpacked;
	ASSERT_NE(list, nullptr);
	ASSERT_EQ(list->count, 4);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(npJSONint((const NPjsonObject*)npJSONelement(list, i)->unpacked, "n"), i + 1);
	npJSONfree(&store);
	EXPECT_EQ(store.root, nullptr);
	EXPECT_EQ(store.unpacked, nullptr);
	EXPECT_EQ(store.pages[0], nullptr);
	EXPECT_EQ(store.index, -1);
}

TEST(NPjsonUnpack, NothingWaitsForConsoleInput)
{
	// standard input that never delivers a line: a wait would hang here
	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	int savedIn = dup(0);
	// The pipe's write end stays open in this process. Were it closed, a read would see end of
	// file at once and a wait for input would go unnoticed.
	dup2(fds[0], 0);
	NPstdoutCapture capture;
	capture.start();
	{
		// The inner block ends doc's life while standard input is still the silent pipe, so
		// releasing the document is covered too.
		NPjsonDoc doc("[{\"r\": 0.5, \"k\": 1}, [], [[]], " + npTestObjectOf(kNPjsonObjectMax + 1) + "]");
		EXPECT_EQ(doc.array()->count, 4);
		NPjsonObject* none = nullptr;
		EXPECT_EQ(npJSONunpackObject(&doc.store, none, nullptr, nullptr), -1);
		EXPECT_EQ(npJSONunpackArray(&doc.store, nullptr, nullptr, nullptr), -11);
	}
	capture.stop();
	dup2(savedIn, 0);
	close(savedIn);
	close(fds[0]);
	close(fds[1]);
}

TEST(NPjsonUnpack, ReadersGiveTheEmptyValueForWrongKinds)
{
	NPjsonDoc doc("{\"s\": \"text\", \"i\": 3, \"o\": {\"x\": 1}, \"a\": [1], \"big\": 4294967297}");
	const NPjsonObject* o = doc.object();
	ASSERT_NE(o, nullptr);
	EXPECT_EQ(npJSONstring(o, "i"), nullptr);
	EXPECT_EQ(npJSONint(o, "s"), 0);
	EXPECT_EQ(npJSONobject(o, "a"), nullptr);
	EXPECT_EQ(npJSONarray(o, "o"), nullptr);
	EXPECT_EQ(npJSONint(npJSONobject(o, "o"), "x"), 1);
	// 4294967297 is 2^32 + 1, which leaves 1.
	EXPECT_EQ(npJSONint(o, "big"), 1);	// the low 32 bits
	EXPECT_EQ(npJSONint(nullptr, "i"), 0);
	EXPECT_EQ(npJSONkeyIndex(nullptr, "i"), -1);
	// An object held by another object has a null parent, whereas one held by an array points to
	// that array.
	EXPECT_EQ(npJSONobject(o, "o")->parent, nullptr);
}

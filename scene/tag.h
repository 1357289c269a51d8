// Text tags: the label each node carries, the list of tags loaded from tag tables with its
// index by record, the tag table CSV, and the synchronisation that labels the nodes.
#pragma once

#include <stdint.h>
#include "scene/node.h"

constexpr int kNPtagTitleMax = 333;	// characters of a title, a terminator after them
constexpr int kNPtagDrawMax = 16383;
constexpr int kNPtagListSlots = 2097128;	// slots of the record tag list
constexpr int kNPtagMax = kNPtagListSlots - 1;	// tags held at most
constexpr int kNPtagRecordSize = 372;	// what every tag record's recordSize says
constexpr int kNPtagDescMax = 9;	// characters of a node label's description
// characters a title keeps inside its label: "record: " and any record id fit
constexpr int kNPtagRoomMax = 23;
constexpr int kNPtagRecordDescMax = 11;	// characters of a tag record's description

// The label of one node; created with the node and freed with it. Only the main thread
// writes it once the node can be reached: the frame draws it. A label lives where it was
// made (its title may point into it), so it is never copied as a whole.
struct NPtag {
	int32_t table_id;
	int32_t record_id;
	// The title's characters, terminated: `room` while the title fits there (a label as
	// made), else a block of kNPtagTitleMax + 1 bytes the label owns from then on. Writers
	// go through npSetTagTitle or npTagTitleReserve; null only in a zeroed label not yet
	// given a title.
	char* title;
	char room[kNPtagRoomMax + 1];
	char description[kNPtagDescMax + 1];
	// lengths of at most kNPtagTitleMax fit 16 bits: a million labels keep 8 MB of them
	int16_t titleLength;
	// the characters shown run from linkTextStart to linkTextEnd: the text between the
	// markup of a link title, or the whole title
	int16_t linkTextStart;
	int16_t linkTextEnd;
	int16_t shownLength;
	NPubyteRGBA textColor;
	NPubyteRGBA boxColor;
	NPubyteRGBA borderColor;
};

static_assert(kNPtagTitleMax <= INT16_MAX, "a label's lengths are 16 bits");

// The box a label is drawn in, from the characters it shows.
constexpr float kNPtagBoxHeight = 21.0f;
inline float npTagBoxWidth(const NPtag* tag)
{
	return (float)tag->shownLength * 9.0f + 10.0f;
}

// One row of a loaded tag table. Tag records belong to the tag list of the data record
// and live as long as it does.
struct NPtagRecord {
	int32_t id;
	int32_t record_id;
	int32_t table_id;
	char title[kNPtagTitleMax + 1];
	char description[kNPtagRecordDescMax + 1];
	int32_t titleLength;
	int32_t recordSize;
};

// --- node labels (scene/tag.cpp) -----------------------------------------------------
NPtag* npNewNodeTag(NPdata* data);
// Frees a label made by npNewNodeTag and its title block; null is ignored.
void npFreeNodeTag(NPtag* tag);
// Makes room for a title of `length` characters and a terminator and returns the characters
// that can be written at tag->title: `length` (or more), or kNPtagRoomMax when memory for
// a long title is exhausted. Leaves the title's text as it was when it stays in place.
int npTagTitleReserve(NPtag* tag, int length);
// Frees the title block of a label that lives elsewhere (a HUD label); the title is empty.
void npTagTitleRelease(NPtag* tag);
void npSetTagTitle(NPtag* tag, const char* title);
// Recomputes the display metrics after any change of the title. A title that starts like
// a link but lacks its closing quote or its "<" is shown whole, as plain text.
void npUpdateTextTag(NPtag* tag);
// Labels one node: a node with a record id takes the first tag loaded for its record and
// table ("record: %d" when there is none), any other node shows "id: %d". Writes the
// node's label at once: for a node the frame cannot reach yet, or on the main thread.
void npSetNodeTag(NPnode* node, NPdata* data);
// The three kinds of label, each followed by npUpdateTextTag.
void npTagLabelFrom(NPtag* tag, const NPtagRecord* record);
void npTagLabelRecord(NPtag* tag, int record_id);
void npTagLabelId(NPtag* tag, int id);

// --- the record tag list and its index (scene/tag_index.cpp) -------------------------
// Any thread: the list takes its own lock.
// A new tag record, all zero but recordSize; null (reported) when memory is exhausted.
NPtagRecord* npNewTag(NPdata* data);
// Appends a tag in load order and indexes it by (record_id, table_id); the first tag of a
// pair keeps the index. False (reported) when the list is full: the record is taken back.
bool npTagAdd(NPtagRecord* tag, NPdata* data);
// For loaders that label many nodes at once: `count` zeroed records (recordSize set) that
// the list owns and frees, for the caller to fill; null when memory is exhausted.
NPtagRecord* npTagNewRecords(NPdata* data, int count);
// True when `count` more records fit in the list and its index (which grow for them).
bool npTagRoomFor(int count, NPdata* data);
// Appends filled records in order without indexing them; false (nothing appended) when the
// list or its index has no room for all of them.
bool npTagAppendMany(NPtagRecord* const* tags, int count, NPdata* data);
// Indexes the records from list position `first` on, on the loaders' crew (at most
// `threads`); each pair keeps the first tag indexed for it. The list is locked meanwhile.
void npTagIndexFrom(int first, int threads, NPdata* data);
int npTagCount(NPdata* data);
// The index-th tag in load order, or null.
const NPtagRecord* npTagAt(NPdata* data, int index);
// The first tag loaded for the pair, or null.
const NPtagRecord* npTagFind(NPdata* data, int record_id, int table_id);
// Frees the list, its records and labels not yet applied; with the data record.
void npTagListFree(NPdata* data);

// --- tag tables (scene/tag_table.cpp) ------------------------------------------------
// Reads a chunk of whole tag rows (header already removed); returns the tags added.
// Loader threads and the database loader call it.
int64_t npLoadTagChunk(const char* text, int64_t length, NPdata* data);
// Where the writing of a tag table has got to, so that a table of any size is written in
// pieces of one buffer each.
struct NPtagWriteCursor {
	int32_t nextId;	// the next node id to look at; 0 before the header
	int32_t row;	// the last row number written
	bool done;
};
constexpr int kNPtagRowTextMax = 1024;	// room a row needs: a title doubles at most
// Main thread. Writes the header (first piece) and then a row for every node with a label
// and a record id, in node id order, while room for another row remains; returns the
// length. A null cursor writes one piece from the start.
int64_t npWriteTagTable(char* buffer, int64_t capacity, NPtagWriteCursor* cursor, NPdata* data);

// --- synchronisation (scene/tag_sync.cpp) --------------------------------------------
// Gives every node but the HUD items its label, reaching them through the trees. It runs
// on a loading worker under the load lock and hands the nodes it found to the frame, which
// looks their records up and writes the labels (npTagUpdate); on the main thread they are
// written before it returns. Clears both ready flags of the loading pipeline.
void npSyncTags(NPdata* data);
// Labels the frame writes per frame: a label costs about 300 ns (the look-up and the
// title's copy miss the caches), so a share takes about 10 ms, and a million labels show
// within about half a second.
constexpr int64_t kNPtagApplyPerFrame = 32768;
// Frame step, main thread: labels a share of the nodes that syncs handed over.
void npTagUpdate(NPdata* data);
// Main thread: writes every label handed over (a save wants the labels the scene shows).
void npTagApplyPending(NPdata* data);
// Labels handed over and not yet written.
int64_t npTagPendingCount(NPdata* data);

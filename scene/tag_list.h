// Inside the tag code: the record tag list of a data record, its index by record, and the
// queue of labels that syncs hand to the frame.
#pragma once

#include <stdint.h>
#include <mutex>
#include "scene/tag.h"

// One label a sync worked out for one node. The frame writes it only if the node is still
// the one its id names, so a node deleted in between is never touched.
struct NPtagLabel {
	NPnode* node;
	const NPtagRecord* tag;	// the tag to show, or null: a record or id label
	int32_t id;
	int32_t record;	// the record id of a record label; 0 for an id label
};

constexpr int kNPtagLabelBatch = 16384;
struct NPtagLabelBatch {
	NPtagLabelBatch* next;
	int32_t count;
	int32_t applied;	// labels the frame has written so far
	NPtagLabel labels[kNPtagLabelBatch];
};

struct NPtagIndexSlot {
	uint64_t key;	// (record_id, table_id)
	int32_t index;	// of the pair's first tag in the list; -1 for an empty slot
};

struct NPtagList {
	std::mutex lock;	// the records, the list and the index
	NPtagRecord** records;
	int32_t count;
	int32_t capacity;
	NPtagIndexSlot* slots;
	uint32_t slotMask;	// slots - 1; the slot count is a power of two
	// records come in blocks, never moved or freed one by one
	NPtagRecord** blocks;
	int32_t blockCount;
	int32_t blockUsed;	// records handed out of the last block
	NPtagRecord* spare;	// a record the full list refused, handed out again next
	// labels handed to the frame, oldest first
	std::mutex queueLock;
	NPtagLabelBatch* queueFirst;
	NPtagLabelBatch* queueLast;
	int64_t queued;
};

// The data record's list, made on first use.
NPtagList* npTagListOf(NPdata* data);
// With list->lock held: the first tag of the pair, or null.
const NPtagRecord* npTagFindLocked(NPtagList* list, int record_id, int table_id);

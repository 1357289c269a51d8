// Inside the tag code: the record tag list of a data record, its index by record, and the
// queue of labels that syncs hand to the frame.
#pragma once

#include <stdint.h>
#include "core/os/os.h"
#include "scene/tag.h"

// A node a sync found, for the frame to label. The frame labels it only if it is still the
// node its id names, so a node deleted in between is never touched. Its record and table
// are read by the frame too: the frame writes them (a loaded row for the main camera is
// applied there), so the worker never reads them.
struct NPtagLabel {
	NPnode* node;
	int32_t id;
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
	int32_t index;	// the list position of the pair's first tag, plus 1; 0 for an empty slot
};

struct NPtagList {
	NPosLock lock;	// the records, the list and the index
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
	NPosLock queueLock;
	NPtagLabelBatch* queueFirst;
	NPtagLabelBatch* queueLast;
	int64_t queued;
};

// The data record's list, made on first use.
NPtagList* npTagListOf(NPdata* data);
// With list->lock held: the first tag of the pair, or null.
const NPtagRecord* npTagFindLocked(NPtagList* list, int record_id, int table_id);

// The three binding tables (float, int, byte), binding a node or the whole scene, and
// removing a node's bindings. Every change happens under the one binding lock, which the
// player also takes for its pass, so a node that a loader thread deletes can never be
// written after its bindings are gone. Bindings are removed by moving the last one into
// the hole; each node keeps a chain of its own, so removal never scans the tables.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "channel/ch_internal.h"
#include "core/data.h"
#include "core/os/os.h"

static NPosLock sNPchBindLock;

void npChBindLock()
{
	nposLock(&sNPchBindLock);
}

void npChBindUnlock()
{
	nposUnlock(&sNPchBindLock);
}

static const char* const kNPchFormNames[kNPchFormCount] = {"float", "int", "uchar"};

NPchBindings* npChBindingsNew(NPdata* data)
{
	NPchBindings* bindings = (NPchBindings*)calloc(1, sizeof(NPchBindings));
	// one slot per possible id; pages stay untouched until a node of theirs is bound
	int32_t* first = (int32_t*)calloc(kNPnodeMax, sizeof(int32_t));
	if (!bindings || !first) {
		free(bindings);
		free(first);
		npPostMsg(data, "err 7657 - malloc failed, npInitCh", kNPmsgErr);
		return nullptr;
	}
	bindings->nodeFirst = first;
	return bindings;
}

void npChBindingsFree(NPchBindings* bindings)
{
	if (!bindings) return;
	for (NPchBindTable& t : bindings->table) {
		free(t.bind);
		free(t.link);
	}
	free(bindings->nodeFirst);
	free(bindings);
}

int npChBindCount(const NPchBindings* bindings)
{
	if (!bindings) return 0;
	int n = 0;
	for (const NPchBindTable& t : bindings->table) n += t.count;
	return n;
}

// --- the tables, lock held ------------------------------------------------------------
// A handle names a binding across the tables: form * kNPchBindMax + index.
static NPchBindLink* npChLinkOf(NPchBindings* b, int32_t handle)
{
	return &b->table[handle / kNPchBindMax].link[handle % kNPchBindMax];
}

static bool npChTableGrow(NPchBindTable* t)
{
	int capacity = t->capacity ? t->capacity * 2 : 4096;
	if (capacity > kNPchBindMax) capacity = kNPchBindMax;
	NPchBind* bind = (NPchBind*)realloc(t->bind, sizeof(NPchBind) * (size_t)capacity);
	if (!bind) return false;
	t->bind = bind;
	NPchBindLink* link = (NPchBindLink*)realloc(t->link, sizeof(NPchBindLink) * (size_t)capacity);
	if (!link) return false;
	t->link = link;
	t->capacity = capacity;
	return true;
}

// A field bound again takes the newer track: the later binding would win every tick
// anyway, and a field bound once a table lets the player share its pass out safely.
static bool npChBindAdd(NPchBindings* b, NPnode* node, int form, int offset, int track)
{
	NP_ASSERT_HELD(&sNPchBindLock);
	int id = node->id;
	if (id < 1 || id >= kNPnodeMax) return false;
	void* field = (char*)node + offset;
	for (int32_t h = b->nodeFirst[id]; h; h = npChLinkOf(b, h - 1)->next) {
		NPchBindTable* held = &b->table[(h - 1) / kNPchBindMax];
		NPchBind* bound = &held->bind[(h - 1) % kNPchBindMax];
		if (held != &b->table[form] || bound->field != field) continue;
		bound->track = track;
		return true;
	}
	NPchBindTable* t = &b->table[form];
	if (t->count >= kNPchBindMax || (t->count == t->capacity && !npChTableGrow(t))) {
		b->dropped++;
		return false;
	}
	int index = t->count++;
	int32_t handle = form * kNPchBindMax + index;
	t->bind[index].field = field;
	t->bind[index].track = track;
	t->link[index].node = id;
	int32_t head = b->nodeFirst[id];
	t->link[index].prev = 0;
	t->link[index].next = head;
	if (head) npChLinkOf(b, head - 1)->prev = handle + 1;
	b->nodeFirst[id] = handle + 1;
	return true;
}

static void npChBindRemove(NPchBindings* b, int32_t handle)
{
	NP_ASSERT_HELD(&sNPchBindLock);
	NPchBindTable* t = &b->table[handle / kNPchBindMax];
	int index = handle % kNPchBindMax;
	NPchBindLink gone = t->link[index];
	if (gone.prev) npChLinkOf(b, gone.prev - 1)->next = gone.next;
	else b->nodeFirst[gone.node] = gone.next;
	if (gone.next) npChLinkOf(b, gone.next - 1)->prev = gone.prev;

	int last = t->count - 1;
	if (index != last) {
		// the last binding fills the hole; whatever pointed at it now points here
		t->bind[index] = t->bind[last];
		t->link[index] = t->link[last];
		NPchBindLink moved = t->link[index];
		if (moved.prev) npChLinkOf(b, moved.prev - 1)->next = handle + 1;
		else b->nodeFirst[moved.node] = handle + 1;
		if (moved.next) npChLinkOf(b, moved.next - 1)->prev = handle + 1;
	}
	t->count = last;
}

static void npChBindClear(NPchBindings* b)
{
	NP_ASSERT_HELD(&sNPchBindLock);
	for (NPchBindTable& t : b->table) {
		for (int i = 0; i < t.count; i++) b->nodeFirst[t.link[i].node] = 0;
		t.count = 0;
	}
	b->dropped = 0;
	b->fullReported = 0;
}

// Binds the node's properties named by the map entries order[first] .. order[end - 1]
// (those of its channel); the bindings added.
static int npChBindNode(NPch* ch, NPnode* node, int first, int end, bool verbose)
{
	int added = 0;
	char* low = nullptr;
	char* high = nullptr;
	for (int k = first; k < end; k++) {
		NPchMapEntry* e = &ch->map->entries[ch->map->order[k]];
		if (e->form == kNPchFormNone) {
			// once per name, not once per node of its channel nor per row naming it
			NPchMapEntry* first = &ch->map->entries[e->nameFirst];
			if (!first->reported) {
				NPmsgEscapedText name = npMsgEscaped(e->attribute, kNPmsgLengthMax);
				printf("unknown property '%s'\n", name.text);
				if (first->nameRows > 1)
					printf("warn 7669 - channel map: property '%s' is unknown in %d rows, reported once\n",
						name.text, first->nameRows);
			}
			first->reported = 1;
			continue;
		}
		if (!npChBindAdd(ch->bindings, node, e->form, e->offset, e->track)) continue;
		added++;
		if (!verbose) continue;
		char* field = (char*)node + e->offset;
		if (!low || field < low) low = field;
		if (!high || field > high) high = field;
		printf("Map trackOffset %d to property %s\n", e->track, npMsgEscaped(e->attribute, kNPmsgLengthMax).text);
		printf("mapping %s trackOffset %d to memory address %p\n", kNPchFormNames[e->form],
			e->track, (void*)field);
	}
	if (verbose && added > 0)
		printf("npChSubscribeNode, list of node property memory address goes from %p to %p\n",
			(void*)low, (void*)high);
	return added;
}

// One report while the tables stay full, with the number of bindings refused.
static void npChReportFull(NPdata* data, int dropped, bool* reported)
{
	if (dropped <= 0 || *reported) return;
	*reported = true;
	npPostMsgf(data, kNPmsgWarn, "warn 7663 - channel bindings full at %d a form, %d dropped",
		kNPchBindMax, dropped);
}

// --- interfaces -------------------------------------------------------------------------
void npChSubscribeNode(NPnode* node, NPdata* data)
{
	data = npData(data);
	NPch* ch = &data->io.ch;
	if (!node || node->ch_input_id == 0 || !ch->bindings) return;
	ch->nextTick = npChNowMs();
	int first, end;
	npChMapFind(ch->map, node->ch_input_id, &first, &end);
	npChBindLock();
	npChBindNode(ch, node, first, end, true);
	int dropped = ch->bindings->dropped;
	bool reported = ch->bindings->fullReported != 0;
	npChReportFull(data, dropped, &reported);
	ch->bindings->fullReported = reported ? 1 : 0;
	npChBindUnlock();
}

bool npChMapAttribute(NPnode* node, const char* attribute, int track, NPdata* data)
{
	data = npData(data);
	NPch* ch = &data->io.ch;
	if (!node || !ch->bindings) return false;
	NPmsgEscapedText shown = npMsgEscaped(attribute, kNPmsgLengthMax);
	printf("Map trackOffset %d to property %s\n", track, shown.text);
	int form, offset;
	if (!npChAttributeLookup(attribute, &form, &offset)) {
		printf("unknown property '%s'\n", shown.text);
		return false;
	}
	npChBindLock();
	bool added = npChBindAdd(ch->bindings, node, form, offset, track);
	int dropped = ch->bindings->dropped;
	bool reported = ch->bindings->fullReported != 0;
	npChReportFull(data, dropped, &reported);
	ch->bindings->fullReported = reported ? 1 : 0;
	npChBindUnlock();
	if (added)
		printf("mapping %s trackOffset %d to memory address %p\n", kNPchFormNames[form], track,
			(void*)((char*)node + offset));
	return added;
}

void npChUnsubscribeNode(NPnode* node, NPdata* data)
{
	data = npData(data);
	NPchBindings* b = data->io.ch.bindings;
	if (!node || !b) return;
	int id = node->id;
	if (id < 1 || id >= kNPnodeMax) return;
	npChBindLock();
	for (int32_t head = b->nodeFirst[id]; head; head = b->nodeFirst[id]) npChBindRemove(b, head - 1);
	npChBindUnlock();
}

void npChRequestSync(NPdata* data)
{
	__atomic_store_n(&npData(data)->io.ch.syncRequest, 1, __ATOMIC_RELEASE);
}

struct NPchWalkFrame {
	NPnode* node;
	int next;	// the next child to visit
};

void npChSyncMap(NPdata* data)
{
	data = npData(data);
	NPch* ch = &data->io.ch;
	NPmap* map = &data->map;
	if (!ch->bindings) return;
	int capacity = 256;
	NPchWalkFrame* stack = (NPchWalkFrame*)malloc(sizeof(NPchWalkFrame) * (size_t)capacity);
	if (!stack) {
		npPostMsgAllocFailed(data, (long long)(sizeof(NPchWalkFrame) * (size_t)capacity));
		return;
	}
	bool subscribed = false;
	bool failed = false;
	// nodes of one channel tend to come together: the last look-up is kept
	int lastChannel = 0, first = 0, end = 0;
	// the lock is held for the whole walk: a loader thread that deletes a node the walk has
	// reached waits here, and removes what the walk bound before the node is freed
	npChBindLock();
	npChBindClear(ch->bindings);
	int roots = __atomic_load_n(&map->nodeRootCount, __ATOMIC_ACQUIRE);
	for (int r = 0; r < roots && !failed; r++) {
		NPnode* root = __atomic_load_n(&map->nodeRoot[r], __ATOMIC_ACQUIRE);
		if (!root) continue;
		int depth = 0;
		stack[depth++] = {root, 0};
		// children before their parent, in order, without a call per level
		while (depth > 0) {
			NPchWalkFrame* top = &stack[depth - 1];
			NPnode* node = top->node;
			// a link's only child is its far end, which its own tree visits
			if (node->type != kNPnodeLink && top->next < npNodeChildCount(node)) {
				NPnode* child = npNodeChild(node, top->next++);
				// a link ending here is visited from its start node
				if (!child || (child->type == kNPnodeLink && npNodeChild(child, 0) == node))
					continue;
				if (depth == capacity) {
					NPchWalkFrame* grown =
						(NPchWalkFrame*)realloc(stack, sizeof(NPchWalkFrame) * (size_t)capacity * 2);
					if (!grown) {
						failed = true;
						break;
					}
					stack = grown;
					capacity *= 2;
				}
				stack[depth++] = {child, 0};
				continue;
			}
			depth--;
			if (node->ch_input_id == 0) continue;
			subscribed = true;
			if (node->ch_input_id != lastChannel) {
				lastChannel = node->ch_input_id;
				npChMapFind(ch->map, lastChannel, &first, &end);
			}
			npChBindNode(ch, node, first, end, false);
		}
	}
	int dropped = ch->bindings->dropped;
	bool reported = false;
	npChReportFull(data, dropped, &reported);
	ch->bindings->fullReported = reported ? 1 : 0;
	npChBindUnlock();
	if (failed) npPostMsgAllocFailed(data, (long long)(sizeof(NPchWalkFrame) * (size_t)capacity * 2));
	free(stack);
	if (subscribed) ch->nextTick = npChNowMs();
}

// The pool that node records, pin records and node text tags come from. Anything that
// frees one of those must go through npPoolFree, which also takes ordinary malloc'd blocks.
#pragma once

enum {
	kNPpoolNode = 0,
	kNPpoolTag,
	kNPpoolPin,
	kNPpoolKinds
};

// A zeroed slot for one record of the kind, or null when memory is exhausted.
void* npPoolAlloc(int kind);
// Returns a slot to its pool, or frees a block that came from malloc; null is ignored.
void npPoolFree(void* block);

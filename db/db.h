// The database record: hosts, database lists and connections.
#pragma once

#include <stdint.h>

struct NPdb {
	int32_t size;
};

// Per-frame hook: runs a requested load update.
void npdbUpdate(struct NPdata* data);

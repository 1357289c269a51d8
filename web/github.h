// The GitHub record: repository state, issue nodes and the JSON store.
#pragma once

#include <stdint.h>

struct NPgithub {
	int32_t size;
};

// Per-frame hook: runs a requested issue fetch.
void npGithubUpdate(struct NPdata* data);

// The key record: modifier states and the key-to-command tables (filled by the keyboard code).
#pragma once

#include <stdint.h>

struct NPkey {
	int32_t size;
};

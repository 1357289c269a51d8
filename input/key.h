// The key record: modifier states and the key-to-command tables (filled by the keyboard code).
#pragma once

#include <stdint.h>

struct NPkey {
	uint8_t shift;	// Shift held, left or right
	uint8_t alt;	// Alt held, left or right
	int32_t size;
};

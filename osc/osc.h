// The OSC record: listener addresses and ports.
#pragma once

#include <stdint.h>

struct NPosc {
	int32_t size;
};

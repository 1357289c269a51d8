// The checks a datagram passes before the OSC library takes it apart. They walk the packet
// as the library does (its string ends, its argument sizes), within the datagram's bytes,
// and refuse whatever the library would reject or misread: a refused packet never reaches
// the library nor the ring.
#pragma once

#include <stddef.h>

// Any thread. Null when the library may take the message (or bundle) apart; else the reason.
// A bundle's check looks at its own layout and element sizes; each element is checked by its
// own kind before it is used.
const char* npOscMessageProblem(const char* contents, size_t size);
const char* npOscBundleProblem(const char* contents, size_t size);
// True when the library reads the element (or packet) as a bundle.
bool npOscIsBundle(const char* contents, size_t size);

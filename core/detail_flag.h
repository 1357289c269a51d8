// The command-line switch that turns level of detail off: every node at full detail, none
// culled, as large scenes were drawn before the renderer learned to skip what cannot show.
#pragma once

struct NPdata;

// The switch's word.
constexpr const char* kNPfullDetailFlag = "--full-detail";

// Takes argv[index] when it is the switch and returns the number of words used (1), or 0.
int npFullDetailFlag(NPdata* data, int argc, char** argv, int index);

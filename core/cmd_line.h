// The command line: the help and version check before start-up, and the flag pass that
// runs at the end of the first frame.
#pragma once

struct NPdata;

// Returns only when the program should start; may end the process (help, version).
void npHelpCheck(int argc, char** argv);
void npFlagPass(NPdata* data, int argc, char** argv);

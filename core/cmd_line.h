// The command line: the help and version check before start-up, and the flag pass that
// runs at the end of the first frame.
#pragma once

struct NPdata;

// Returns only when the program should start; may end the process (help, version).
void npHelpCheck(int argc, char** argv);
// Post-init, after the globals file and before the OSC listeners start: "-p" and "-o" set
// the first OSC endpoint over what the file gave it. Bad values are reported and leave it.
void npFlagOscPass(NPdata* data, int argc, char** argv);
// The end of the first frame: every other flag ("-n" sets a map item as a globals row does).
void npFlagPass(NPdata* data, int argc, char** argv);

// Flag classes of the flag pass, by their leading characters.
enum {
	kNPflagUnknown = 0,
	kNPflagMapItem = 1,	// -n
	kNPflagC = 2,	// -c
	kNPflagURL = 3,	// -u
	kNPflagFile = 4,	// -f
	kNPflagPorts = 5,	// -p
	kNPflagOSC = 6,	// -o
	kNPflagHelp = 7,	// ?, /?, help
	kNPflagVersion = 8	// -v
};

// The banner line: the program's name and version.
void npPrintVersion();
// The four help pages (core/help_screens.cpp). Returns when the user leaves the last page
// with Enter; Esc, or the end of input, ends the program.
void npShowHelp();

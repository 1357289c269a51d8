// Options that begin with "--": one table, read twice. Before start-up the whole command
// line is checked against it (--help, --version, unknown options, missing words) and the
// options that shape the start run their early step; the flag pass at the end of the first
// frame then steps over them, running their late step.
#pragma once

struct NPdata;

struct NPlongOption {
	const char* name;	// "--render"
	int params;	// words that follow it
	const char* paramText;	// the words' names in the usage text, "" for none
	const char* help;	// one line of the usage text
	// before start-up, on the main thread: 0 to go on, else the exit status; it printed why
	int (*early)(char** params);
	// in the flag pass, after the first frame
	void (*late)(NPdata* data, char** params);
};

// The table; its last entry has a null name.
extern const NPlongOption kNPlongOptions[];
const NPlongOption* npLongOptionFind(const char* arg);
// The exit status of an unknown long option or one missing its words.
constexpr int kNPlongOptionUsageExit = 2;

// Returns only when the program should start: --help and --version end it with 0, an
// unknown option or a missing word with 2.
void npLongOptionCheck(int argc, char** argv);
// The same check without ending the process: 0 to go on, -1 when the program is done
// with status 0 (help, version), else the exit status.
int npLongOptionScan(int argc, char** argv);
// The flag pass's step: the words the long option at `index` uses (0 when it is none of
// the table's), its late step run.
int npLongOptionPass(NPdata* data, int argc, char** argv, int index);
// The usage text of --help.
void npLongOptionUsage();

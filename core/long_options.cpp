// The table of long options and the two passes over it. An option that another part of the
// program owns takes one line here, naming its steps; the steps live with that part.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "core/long_options.h"
#include "core/cmd_line.h"
#include "core/data.h"
#include "core/detail_flag.h"
#include "data/plain_load.h"
#include "data/user_folder.h"
#include "render/batch_render.h"
#include "render/antialias.h"

// Checks and runs the options that start with two dashes, driven by one table whose null-named
// last entry ends each walk over it. The scan tests an option's words, calls its early step and
// folds the results into one status, which the check turns into a return or an exit. Later the
// pass looks up a single argument again, runs its late step and says how many arguments to step
// over. The help step only raises a flag that the scan reads at its end, so the usage text appears
// once the whole line has passed.
static int npOptionHelp(char** params);
static int npOptionVersion(char** params);

// --fileviz is read by the folder view itself (npFileVizFlag), before this table.
const NPlongOption kNPlongOptions[] = {
	{"--help", 0, "", "show this text and exit", npOptionHelp, nullptr},
	{"--version", 0, "", "print the version line and exit", npOptionVersion, nullptr},
	{"--render", 1, "OUT.png", "load, draw without showing a window, write the last frame "
		"(.png or .jpg), or a movie of --frames frames (.mp4, .webm, or DIR/ for PNG frames), "
		"and exit", npBatchOptionRender, nullptr},
	{"--size", 1, "WxH", "the size of the --render picture (800x600)", npBatchOptionSize, nullptr},
	{"--frames", 1, "N", "frames --render draws once loading has ended (1); a movie's frames",
		npBatchOptionFrames, nullptr},
	{"--fps", 1, "F", "a movie's frames a second, 1 to 60 (30): each frame is 1/F s of scene "
		"time", npBatchOptionFps, nullptr},
	{"--orbit", 1, "DEGREES", "turn a movie's camera about its target by DEGREES over the "
		"movie (a turntable; 360 loops)", npBatchOptionOrbit, nullptr},
	{"--hud-level", 1, "N", "the HUD level of the --render picture, 0 to 3 (0: the scene alone, "
		"no panel, frame rate or log lines)", npBatchOptionHudLevel, nullptr},
	{"--columns", 1, "ROLE=COLUMN,...", "roles of a plain table's columns, e.g. x=lon,y=lat,"
		"color=species; place=raw keeps the positions as they are", npPlainOptionColumns, nullptr},
	{"--fileviz", 1, "DIR", "show the directory tree of DIR", nullptr, nullptr},
	{"--full-detail", 0, "", "draw every node at full detail, none culled", nullptr, npFullDetailOption},
	{"--no-sprites", 0, "", "draw small shapes from their lists, not as shaded sprites", nullptr,
		npNoSpritesOption},
	{"--antialias", 0, "", "draw the window with 4 samples a pixel where the display has them",
		npAntialiasOption, nullptr},
	{nullptr, 0, nullptr, nullptr, nullptr, nullptr}};

// The match is exact and case-sensitive: "--size" is found, "--size=800x600" is not. The result
// points into the static table, so it stays valid and is not to be freed.
const NPlongOption* npLongOptionFind(const char* arg)
{
	if (!arg) return nullptr;
	for (const NPlongOption* option = kNPlongOptions; option->name; option++)
		if (strcmp(option->name, arg) == 0) return option;
	return nullptr;
}

static int sNPusageAsked = 0;

static int npOptionHelp(char** params)
{
	(void)params;
	// Returning 0 keeps the scan going, so "--help --bogus" ends with the unknown option's status
	// 2 and no usage text.
	sNPusageAsked = 1;
	return 0;
}

static int npOptionVersion(char** params)
{
	(void)params;
	npPrintVersion();
	// Negative means done with success, but the scan still checks the rest: a bad option after
	// this one turns the exit status into 2, with the version already printed.
	return -1;
}

void npLongOptionUsage()
{
	printf("Usage: zorq [-f FILE]... [-u URL] [options]\n"
		"       zorq --render OUT.png [-f FILE]... [--size WxH] [--frames N] [--hud-level N]\n"
		"       zorq --render OUT.mp4 --frames N [--fps F] [--orbit DEGREES] [-f FILE]...\n\n"
		"Zorq shows tables of nodes as glyphs on a 3D grid.\n\n"
		"  -f FILE              load a node, tag, channel or globals table (.csv), or your\n"
		"                       own table: a .csv, .tsv or .txt whose first line names its\n"
		"                       columns (x, y, z, name, category, size, color, ... see --columns)\n"
		"  -u URL               the address record ids are appended to\n"
		"  -v                   print the version\n"
		"  ?, help              the help pages\n");
	for (const NPlongOption* option = kNPlongOptions; option->name; option++) {
		char left[64];
		snprintf(left, sizeof(left), "%s%s%s", option->name, option->paramText[0] ? " " : "",
			option->paramText);
		// The width is a minimum: "--columns ROLE=COLUMN,..." has 25 characters and pushes its
		// help text to the right instead of being cut.
		printf("  %-20s %s\n", left, option->help);
	}
	printf("\nKeys: T next tool, C camera, G grid, Tab next pin, N new node, 7 demonstration\n"
		"block, L load a file, Shift+1 save scene 1 and 1 load it, Escape full screen,\n"
		"Return the console, F4 a screenshot, F5 start and stop recording a movie of the\n"
		"window (usr/images/zorq*.mp4; the console word record FILE). Close the window or\n"
		"press Ctrl+C to quit. Movies need the ffmpeg program (on PATH, or named in\n"
		"ZORQ_FFMPEG).\n\n");
	char folder[kNPmaxPath], why[kNPmaxPath];
	npUserFolderDescribe(folder, sizeof(folder), why, sizeof(why));
	printf("Files: tables, scenes and the globals file zorqglobals.csv live in\n  %scsv/\n"
		"(%s); bare -f names are looked for there.\n", folder, why);
}

int npLongOptionScan(int argc, char** argv)
{
	if (!argv) return 0;
	int done = 0;
	for (int i = 1; i < argc && argv[i]; i++) {
		const char* arg = argv[i];
		// Single-dash options and bare words are passed over without a complaint.
		if (strncmp(arg, "--", 2) != 0) continue;
		const NPlongOption* option = npLongOptionFind(arg);
		if (!option) {
			fprintf(stderr, "err 5930 - unknown option: %.64s (zorq --help lists the options)\n", arg);
			return kNPlongOptionUsageExit;
		}
		// a missing word, or the next option where the word should be
		for (int k = 1; k <= option->params; k++) {
			const char* word = i + k < argc ? argv[i + k] : nullptr;
			// A dash followed by a digit or a point counts as a value, so "--orbit -90" and "-.5"
			// pass while "-f" is taken as the next option. The cast keeps isdigit defined for
			// bytes above 127.
			bool number = word && word[0] == '-' && (isdigit((unsigned char)word[1]) || word[1] == '.');
			if (!word || !word[0] || (word[0] == '-' && !number)) {
				fprintf(stderr, "err 5931 - option %s expects %s\n", option->name, option->paramText);
				return kNPlongOptionUsageExit;
			}
		}
		if (option->early) {
			int status = option->early(argv + i + 1);
			// A positive status ends the scan at once; a negative one is only remembered, so later
			// options are still checked and their early steps run.
			if (status > 0) return status;
			if (status < 0) done = 1;
		}
		// Steps over the words just checked, and the loop adds one for the option: "--size
		// 800x600" at 3 continues at 5.
		i += option->params;
	}
	if (sNPusageAsked) {
		npLongOptionUsage();
		return -1;
	}
	return done ? -1 : 0;
}

void npLongOptionCheck(int argc, char** argv)
{
	int status = npLongOptionScan(argc, argv);
	if (status == 0) return;
	fflush(stdout);
	exit(status < 0 ? 0 : status);
}

int npLongOptionPass(NPdata* data, int argc, char** argv, int index)
{
	if (!argv || index < 0 || index >= argc || !argv[index]) return 0;
	const NPlongOption* option = npLongOptionFind(argv[index]);
	if (!option) return 0;
	int used = 1 + option->params;
	// With "--size" as the last argument, used drops from 2 to 1; the late step then stays unrun,
	// as it would read past the end.
	if (index + used > argc) used = argc - index;
	if (option->late && used == 1 + option->params) option->late(npData(data), argv + index + 1);
	return used;
}

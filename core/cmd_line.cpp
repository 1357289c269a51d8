// The command line: the version and help check on the first argument before anything
// starts, and the flag pass over the rest once the first frame has been drawn.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "core/cmd_line.h"
#include "core/detail_flag.h"
#include "web/fileviz.h"
#include "core/data.h"
#include "data/file_load.h"

static bool npStartsWith(const char* text, const char* start)
{
	return strncmp(text, start, strlen(start)) == 0;
}

void npPrintVersion()
{
	printf("%s v%d.%d.%d\n", kNPappName, kNPversionMajor, kNPversionMinor, kNPversionPatch);
}

void npHelpCheck(int argc, char** argv)
{
	if (argc < 2 || !argv || !argv[1]) return;
	const char* arg = argv[1];
	if (npStartsWith(arg, "-v")) {
		npPrintVersion();
		fflush(stdout);
		exit(0);
	}
	if (npStartsWith(arg, "?") || npStartsWith(arg, "/?") || npStartsWith(arg, "-?")
		|| npStartsWith(arg, "help"))
		npShowHelp();
}

static int npFlagClass(const char* arg)
{
	struct Flag { const char* start; int cls; };
	static const Flag kFlags[] = {
		{"-n", kNPflagMapItem}, {"-c", kNPflagC}, {"-u", kNPflagURL}, {"-f", kNPflagFile},
		{"-p", kNPflagPorts}, {"-o", kNPflagOSC}, {"?", kNPflagHelp}, {"/?", kNPflagHelp},
		{"help", kNPflagHelp}, {"-v", kNPflagVersion}};
	if (!arg) return kNPflagUnknown;
	for (const Flag& f : kFlags)
		if (npStartsWith(arg, f.start)) return f.cls;
	return kNPflagUnknown;
}

// Parameters of a flag: the arguments after it up to the next one that begins with "-".
static int npFlagParams(int argc, char** argv, int index)
{
	int n = 0;
	for (int i = index + 1; i < argc && argv[i] && argv[i][0] != '-'; i++) n++;
	return n;
}

// A bare file name that is not in the working directory is looked for in the CSV folder,
// where the program keeps its tables ("-f zorq0001.csv").
static void npFlagLoadFile(NPdata* data, const char* name)
{
	char path[kNPmaxPath];
	if (name[0] != '/' && access(name, F_OK) != 0) {
		int n = snprintf(path, sizeof(path), "%s%s", data->io.file.csvPath, name);
		if (n > 0 && n < (int)sizeof(path) && access(path, F_OK) == 0) {
			npLoadFile(path, data);
			return;
		}
	}
	npLoadFile(name, data);
}

void npFlagPass(NPdata* data, int argc, char** argv)
{
	data = npData(data);
	if (!argv) return;
	int i = 1;
	while (i < argc) {
		int used = npFileVizFlag(data, argc, argv, i);
		if (!used) used = npFullDetailFlag(data, argc, argv, i);
		if (used) {
			i += used;
			continue;
		}
		const char* arg = argv[i] ? argv[i] : "";
		int cls = npFlagClass(arg);
		printf(" c: %d  argv[%d]: %s\n  type %d\n", argc, i, arg, cls);
		bool hasNext = i + 1 < argc && argv[i + 1];
		switch (cls) {
		case kNPflagUnknown:
			printf("err 1010 - unknown console flag: %.32s\n", arg);
			i++;
			break;
		case kNPflagMapItem: {
			int n = npFlagParams(argc, argv, i);
			if (n < 5) printf("err 3231 - flag '-n' expects 5 parameters\n");
			i += 1 + (n < 5 ? n : 5);
			break;
		}
		case kNPflagC:
			if (npFlagParams(argc, argv, i) < 2) {
				printf("err 3231 - flag '-c' expects 2 parameters\n");
				fflush(stdout);
				exit(0);
			}
			i += 3;
			break;
		case kNPflagURL:
			if (!hasNext) {
				printf("err 3238 - flag '-u' expects a URL parameter\n");
				i++;
			} else {
				snprintf(data->io.url, sizeof(data->io.url), "%s", argv[i + 1]);
				i += 2;
			}
			break;
		case kNPflagFile:
			if (!hasNext) {
				printf("err 3238 - flag '-f' expects a file-path name\n");
				i++;
			} else {
				npFlagLoadFile(data, argv[i + 1]);
				i += 2;
			}
			break;
		case kNPflagPorts: i += 3; break;
		case kNPflagOSC: i += 5; break;
		default: i++; break;	// help and version were handled before start-up
		}
	}
}

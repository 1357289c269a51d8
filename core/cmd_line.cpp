// The command line: the version and help check on the first argument before anything
// starts, the OSC flags taken before the listeners start, and the flag pass over the rest
// once the first frame has been drawn.
#include <arpa/inet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "core/cmd_line.h"
#include "web/fileviz.h"
#include "core/long_options.h"
#include "core/data.h"
#include "data/file_load.h"
#include "data/map_file.h"
#include "osc/osc.h"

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

// Words the flag of class `cls` at `index` takes, itself counted: the one walk over the
// command line that both passes make, so that they agree on which word is a flag.
static int npFlagWords(int argc, char** argv, int index, int cls)
{
	bool hasNext = index + 1 < argc && argv[index + 1];
	switch (cls) {
	case kNPflagMapItem: {
		int n = npFlagParams(argc, argv, index);
		return 1 + (n < 5 ? n : 5);
	}
	case kNPflagC: return 3;
	case kNPflagURL:
	case kNPflagFile: return hasNext ? 2 : 1;
	case kNPflagPorts: return 3;
	case kNPflagOSC: return 5;
	default: return 1;
	}
}

// A port: decimal digits, 0 (the system picks one) to 65535.
static bool npFlagPort(const char* word, int32_t* port)
{
	if (!word || !word[0] || strlen(word) > 5) return false;
	for (const char* p = word; *p; p++)
		if (*p < '0' || *p > '9') return false;
	long value = strtol(word, nullptr, 10);
	if (value > 65535) return false;
	*port = (int32_t)value;
	return true;
}

// A dotted IPv4 address, or "0": for receiving every address, for sending none until one
// is known.
static bool npFlagIp(const char* word, bool receive, char* out)
{
	if (!word) return false;
	if (strcmp(word, "0") == 0) {
		snprintf(out, kNPoscIpMax, "%s", receive ? "0.0.0.0" : "");
		return true;
	}
	struct in_addr address;
	if (strlen(word) >= (size_t)kNPoscIpMax || inet_pton(AF_INET, word, &address) != 1) return false;
	snprintf(out, kNPoscIpMax, "%s", word);
	return true;
}

// "-p TX RX" and "-o TXIP TXPORT RXIP RXPORT" set the first endpoint, all its words or none.
static void npFlagEndpoint(NPdata* data, int argc, char** argv, int index, int cls)
{
	bool ips = cls == kNPflagOSC;
	const char* flag = ips ? "-o" : "-p";
	int count = ips ? 4 : 2;
	const char* word[4] = {};
	for (int k = 0; k < count; k++) {
		word[k] = index + 1 + k < argc ? argv[index + 1 + k] : nullptr;
		if (word[k]) continue;
		printf("err 3243 - flag '%s' expects %d parameters: %s\n", flag, count,
			ips ? "TxIP TxPort RxIP RxPort" : "TxPort RxPort");
		return;
	}
	NPoscEndpoint next = data->io.osc.endpoints[0];
	// in the order of the words: TxIP TxPort RxIP RxPort, or TxPort RxPort
	for (int k = 0; k < count; k++) {
		bool receive = k >= count / 2;
		bool ip = ips && k % 2 == 0;
		if (ip && npFlagIp(word[k], receive, receive ? next.rx_ip : next.tx_ip)) continue;
		if (!ip && npFlagPort(word[k], receive ? &next.rx_port : &next.tx_port)) continue;
		printf("err 3240 - flag '%s' refused: %.32s is not %s\n", flag, word[k],
			ip ? "an IPv4 address or 0" : "a port (0 to 65535)");
		return;
	}
	data->io.osc.endpoints[0] = next;
}

void npFlagOscPass(NPdata* data, int argc, char** argv)
{
	data = npData(data);
	if (!data || !argv) return;
	int i = 1;
	while (i < argc) {
		const char* arg = argv[i] ? argv[i] : "";
		// long options (the folder view's among them) were checked before start-up
		if (const NPlongOption* option = npLongOptionFind(arg)) {
			int used = 1 + option->params;
			i += used < argc - i ? used : argc - i;
			continue;
		}
		int cls = npFlagClass(arg);
		if (cls == kNPflagPorts || cls == kNPflagOSC) npFlagEndpoint(data, argc, argv, i, cls);
		i += npFlagWords(argc, argv, i, cls);
	}
}

// "-n" as five words, or as the one word of a row "mapPath,item,element,type,value".
static bool npFlagMapItemRow(int argc, char** argv, int index)
{
	return npFlagParams(argc, argv, index) == 1 && strchr(argv[index + 1], ',');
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
		if (!used) used = npLongOptionPass(data, argc, argv, i);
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
			if (n >= 5) npMapApplySetting(argv[i + 3], argv[i + 4], argv[i + 5], data);
			else if (npFlagMapItemRow(argc, argv, i)) npMapApplyShortRow(argv[i + 1], data);
			else printf("err 3231 - flag '-n' expects 5 parameters\n");
			i += npFlagWords(argc, argv, i, cls);
			break;
		}
		case kNPflagC:
			if (npFlagParams(argc, argv, i) < 2) {
				printf("err 3231 - flag '-c' expects 2 parameters\n");
				fflush(stdout);
				exit(0);
			}
			i += npFlagWords(argc, argv, i, cls);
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
		// taken before the listeners started (npFlagOscPass)
		case kNPflagPorts:
		case kNPflagOSC: i += npFlagWords(argc, argv, i, cls); break;
		default: i++; break;	// help and version were handled before start-up
		}
	}
}

// zorq-bench: dispatches to the registered subcommands.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "bench/bench.h"
#include "core/data.h"
#include "core/os/os.h"

// Holds the subcommands in a linked list, which main searches by name, and supplies the helpers
// they share for timing, muting, arguments and node trees. Registration happens in constructors
// that may run before main, in other files too; the constant nullptr is in place before any of
// them, so no entry is wiped.
static NPbenchCommand* sCommands = nullptr;

NPbenchRegister::NPbenchRegister(NPbenchCommand* command)
{
	command->next = sCommands;
	sCommands = command;
}

double npBenchNow()
{
	return nposGetTime();
}

long npBenchRssBytes()
{
	FILE* f = fopen("/proc/self/statm", "r");
	if (!f) return 0;
	long pages = 0, resident = 0;
	if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
	fclose(f);
	return resident * sysconf(_SC_PAGESIZE);
}

double npBenchFileBytes(const char* path)
{
	struct stat st;
	return stat(path, &st) == 0 ? (double)st.st_size : 0.0;
}

void npBenchFigure(const char* name, double value, const char* unit)
{
	printf("%s: %.6g %s\n", name, value, unit);
}

int npBenchMute()
{
	// Text still buffered belongs to the real output, so it is flushed before descriptor 1 is
	// redirected; npBenchUnmute flushes again so that muted text goes to the sink.
	fflush(stdout);
	int saved = dup(1);
	int sink = open("/dev/null", O_WRONLY);
	if (sink >= 0) {
		dup2(sink, 1);
		close(sink);
	}
	return saved;
}

void npBenchUnmute(int saved)
{
	fflush(stdout);
	if (saved < 0) return;
	dup2(saved, 1);
	close(saved);
}

long npBenchArg(int argc, char** argv, int index, long fallback, long least)
{
	// atol gives 0 for text that is not a number, which is then raised to least.
	long value = argc > index ? atol(argv[index]) : fallback;
	return value < least ? least : value;
}

long npBenchCountArg(int argc, char** argv, int index, long fallback, long least)
{
	long count = npBenchArg(argc, argv, index, fallback, least);
	if (count > kNPnodeMax - 64) count = kNPnodeMax - 64;
	return count;
}

NPdata* npBenchData()
{
	// the start-up log is not a figure: keep it off standard output
	int saved = npBenchMute();
	NPdata* data = npInitData(0, nullptr);
	npPostInit(data);
	npBenchUnmute(saved);
	// node reports would dominate the timings; a walk over many nodes silences them too
	data->io.msgLimitCount = 1 << 30;
	data->io.warnLimitCount = 1 << 30;
	return data;
}

// Each tree is a root with up to eight children, and the last may be cut short: 20 gives 9 + 9 +
// 2. Returns the number made, which is lower than asked when a node cannot be created.
int npBenchBuildTrees(NPdata* data, int count)
{
	int made = 0;
	while (made < count) {
		NPnode* root = npNodeNew(data, nullptr, kNPnodePin);
		if (!root) break;
		made++;
		for (int c = 0; c < 8 && made < count; c++) {
			if (!npNodeNew(data, root, kNPnodePin)) break;
			made++;
		}
	}
	return made;
}

void npBenchDeleteRoots(NPdata* data)
{
	// Deletes from the end of the root list and stops at kNPnodeRootUser, so the roots below that
	// index stay.
	while (data->map.nodeRootCount > kNPnodeRootUser) {
		data->map.nodeRootIndex = data->map.nodeRootCount - 1;
		npNodeDelete(data, data->map.nodeRoot[data->map.nodeRootCount - 1]);
	}
}

int main(int argc, char** argv)
{
	setvbuf(stdout, nullptr, _IOLBF, 0);
	if (argc >= 2) {
		// The command gets the arguments after its name, so its index 0 is argv[2].
		for (NPbenchCommand* c = sCommands; c; c = c->next)
			if (strcmp(c->name, argv[1]) == 0) return c->run(argc - 2, argv + 2);
	}
	fprintf(stderr, "usage: zorq-bench COMMAND [ARGS]\n");
	for (NPbenchCommand* c = sCommands; c; c = c->next)
		fprintf(stderr, "  %s %s\n", c->name, c->usage);
	return 2;
}

// zorq-bench plain-load N: a plain table of N rows of x,y,z,value,category,name loaded
// through npLoadFile, against the same scene saved as the program's own node and tag tables
// and loaded back, in the same run; and Python's csv module reading the plain table, the
// nearest peer this machine runs. Figures are rates and the ratios between them, with the
// memory each node costs both ways.
#include <malloc.h>
#include <sys/resource.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include "bench/bench.h"
#include "core/data.h"
#include "data/file_load.h"
#include "data/map_file.h"
#include "data/plain_load.h"
#include "data/plain_table.h"
#include "data/scene_file.h"
#include "scene/node_id_map.h"
#include "scene/tag.h"

namespace {

// Bytes malloc has handed out and not had back, mapped blocks included: unlike the
// resident size it does not depend on what earlier loads left free.
double npBenchHeapBytes()
{
	struct mallinfo2 m = mallinfo2();
	return (double)m.uordblks + (double)m.hblkhd;
}

bool npBenchWritePlain(const char* path, long rows)
{
	FILE* f = fopen(path, "wb");
	if (!f) return false;
	fputs("x,y,z,value,category,name\n", f);
	static const char* const kKinds[] = {"oak", "pine", "birch", "maple", "ash", "elm", "yew",
		"fir"};
	uint64_t seed = 0x2545F4914F6CDD1Dull;
	for (long i = 0; i < rows; i++) {
		double v[4];
		for (double& x : v) {
			seed ^= seed << 13;
			seed ^= seed >> 7;
			seed ^= seed << 17;
			x = (double)(seed >> 11) / 9007199254740992.0;
		}
		fprintf(f, "%.4f,%.4f,%.4f,%.3f,%s,tree %ld\n", v[0] * 1000 - 500, v[1] * 500 - 250,
			v[2] * 100, v[3] * 10, kKinds[(seed >> 5) % 8], i);
	}
	return fclose(f) == 0;
}

// Processor time of the whole process: the loader's serial part shows in it far less
// disturbed by a shared machine than in the wall clock.
double npBenchCpu()
{
	struct rusage usage;
	getrusage(RUSAGE_SELF, &usage);
	return (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6
		+ (double)usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

struct NPbenchLoad {
	double cpu;
	double seconds;
	double bytesPerNode;
	int nodes;
};

// Loads `path` into `data` and waits for its worker and for the labels the frame would
// write; the memory is taken then too.
NPbenchLoad npBenchLoadInto(NPdata* data, const char* path)
{
	NPbenchLoad r = {};
	int before = data->map.nodeCount;
	double rss = (double)npBenchRssBytes();
	int saved = npBenchMute();
	double t0 = npBenchNow();
	double c0 = npBenchCpu();
	npLoadFile(path, data);
	while (npLoadRunning() > 0) usleep(200);
	// what the frames after the load do: a node table's labels are written there, a plain
	// table's already are
	npMapApplyStaged(data);
	npTagApplyPending(data);
	r.seconds = npBenchNow() - t0;
	r.cpu = npBenchCpu() - c0;
	npBenchUnmute(saved);
	r.nodes = data->map.nodeCount - before;
	r.bytesPerNode = r.nodes > 0 ? ((double)npBenchRssBytes() - rss) / r.nodes : 0;
	return r;
}

// One side of the comparison in a process of its own, so neither finds memory the other
// left in the node pool or the allocator: "plain FILE FOLDER" loads the plain table and
// saves it there as a scene; "own FOLDER" loads that scene's tag and node tables.
int npBenchPlainLoadStep(int argc, char** argv)
{
	if (argc < 2) return 2;
	NPdata* data = npBenchData();
	if (strcmp(argv[0], "plain") == 0) {
		NPbenchLoad p = npBenchLoadInto(data, argv[1]);
		npBenchFigure("seconds", p.seconds, "s");
		npBenchFigure("cpu_seconds", p.cpu, "s");
		npBenchFigure("nodes", p.nodes, "nodes");
		npBenchFigure("bytes_per_node", p.bytesPerNode, "bytes");
		npBenchFigure("kept_bytes_per_node", p.nodes ? (double)npPlainKeptBytes() / p.nodes : 0,
			"bytes");
		if (argc < 3) return 0;	// no folder: no scene to save
		snprintf(data->io.file.csvPath, sizeof(data->io.file.csvPath), "%s", argv[2]);
		int saved = npBenchMute();
		long long written = npSaveScene(data, "benchplain");
		npBenchUnmute(saved);
		return written > 0 ? 0 : 1;
	}
	std::string folder = argv[1];
	// the tag records, read first, count for the nodes they label: a node's memory is taken
	// from before the tag table to after the labels are written
	double rss = (double)npBenchRssBytes();
	NPbenchLoad tags = npBenchLoadInto(data, (folder + "benchplaintag.csv").c_str());
	NPbenchLoad nodes = npBenchLoadInto(data, (folder + "benchplainnode.csv").c_str());
	npBenchFigure("tag_seconds", tags.seconds, "s");
	npBenchFigure("cpu_seconds", tags.cpu + nodes.cpu, "s");
	npBenchFigure("seconds", nodes.seconds, "s");
	npBenchFigure("nodes", nodes.nodes, "nodes");
	npBenchFigure("bytes_per_node", nodes.nodes ? ((double)npBenchRssBytes() - rss) / nodes.nodes : 0,
		"bytes");
	return 0;
}

// Python's csv module reading every row and turning the four numbers into floats: what a
// script does with such a table. Seconds, or -1 when there is no python3.
double npBenchPythonCsv(const char* path)
{
	// the path goes inside single quotes: one holding a quote is not run
	if (strchr(path, '\'')) return -1;
	char command[8192];
	snprintf(command, sizeof(command),
		"python3 -c 'import csv,sys,time\n"
		"t=time.perf_counter()\n"
		"n=0\n"
		"with open(sys.argv[1], newline=\"\") as f:\n"
		"  r=csv.reader(f); next(r)\n"
		"  for row in r:\n"
		"    float(row[0]); float(row[1]); float(row[2]); float(row[3]); n+=1\n"
		"print(time.perf_counter()-t, n)' '%s' 2>/dev/null", path);
	FILE* p = popen(command, "r");
	if (!p) return -1;
	double seconds = -1;
	long rows = 0;
	if (fscanf(p, "%lf %ld", &seconds, &rows) != 2) seconds = -1;
	pclose(p);
	return seconds;
}

// The reader alone: the text split into cells and the number columns read, on the crew, as
// a load does before it makes nodes. Seconds of the best of three, or -1.
double npBenchPlainParse(const char* path, NPdata* data)
{
	FILE* f = fopen(path, "rb");
	if (!f) return -1;
	std::string text;
	char buffer[1 << 16];
	size_t got;
	while ((got = fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, got);
	fclose(f);
	NPplainHeader* header = new NPplainHeader;
	double best = -1;
	if (npPlainReadHeader(text.data(), (int64_t)text.size(), ',', header)) {
		for (int run = 0; run < 3; run++) {
			double t0 = npBenchNow();
			NPplainTable* table = npPlainTableNew(header);
			int64_t rows = npPlainReadRows(table, text.data() + header->headerEnd,
				(int64_t)text.size() - header->headerEnd, data);
			double seconds = npBenchNow() - t0;
			npPlainTableFree(table);
			if (rows > 0 && (best < 0 || seconds < best)) best = seconds;
		}
	}
	delete header;
	return best;
}

// Runs this program's plain-load-step with its words (no quotes inside) and reads its figures.
bool npBenchRunStep(const char* mode, const char* a, const char* b, std::string* out)
{
	char self[4096];
	ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
	if (n <= 0) return false;
	self[n] = '\0';
	if (strchr(self, '\'') || strchr(a, '\'') || (b && strchr(b, '\''))) return false;
	std::string command = std::string("'") + self + "' plain-load-step " + mode + " '" + a + "'";
	if (b) command += std::string(" '") + b + "'";
	FILE* p = popen(command.c_str(), "r");
	if (!p) return false;
	char line[512];
	out->clear();
	while (fgets(line, sizeof(line), p)) *out += line;
	int status = pclose(p);
	if (status != 0) fprintf(stderr, "plain-load: %s ended with %d:\n%s", command.c_str(), status, out->c_str());
	return status == 0;
}

double npBenchFigureOf(const std::string& figures, const char* name)
{
	std::string key = std::string("\n") + name + ": ";
	size_t at = ("\n" + figures).find(key);
	return at == std::string::npos ? -1 : atof(figures.c_str() + at + key.size() - 1);
}

int npBenchPlainLoad(int argc, char** argv)
{
	long rows = npBenchCountArg(argc, argv, 0, 1000000, 1);
	const char* dir = argc > 1 ? argv[1] : "/tmp";
	char folder[4096], plain[4096];
	snprintf(folder, sizeof(folder), "%s/zorq-bench-plain-%d/", dir, (int)getpid());
	if (mkdir(folder, 0700) != 0) {
		fprintf(stderr, "plain-load: cannot make %s\n", folder);
		return 1;
	}
	snprintf(plain, sizeof(plain), "%splain.csv", folder);
	bool ok = npBenchWritePlain(plain, rows);
	double bytes = npBenchFileBytes(plain);
	npBenchFigure("rows", (double)rows, "rows");
	npBenchFigure("plain_bytes", bytes, "bytes");

	{
		NPdata* data = npBenchData();
		double parse = ok ? npBenchPlainParse(plain, data) : -1;
		npFreeData(data);
		if (parse > 0) {
			npBenchFigure("plain_parse_seconds", parse, "s");
			npBenchFigure("plain_parse_mb_per_s", bytes / 1e6 / parse, "MB/s");
		}
	}
	// each side runs twice, in turns, and the faster run of each counts: on a shared machine
	// one process may find the memory it faults in far slower to get than the next
	std::string mine, own, mine2, own2;
	ok = ok && npBenchRunStep("plain", plain, folder, &mine);
	ok = ok && npBenchRunStep("own", folder, nullptr, &own);
	ok = ok && npBenchRunStep("plain", plain, nullptr, &mine2);
	ok = ok && npBenchRunStep("own", folder, nullptr, &own2);
	if (ok && npBenchFigureOf(mine2, "seconds") < npBenchFigureOf(mine, "seconds")) mine = mine2;
	if (ok && npBenchFigureOf(own2, "seconds") + npBenchFigureOf(own2, "tag_seconds")
			< npBenchFigureOf(own, "seconds") + npBenchFigureOf(own, "tag_seconds"))
		own = own2;
	if (!ok) {
		fprintf(stderr, "plain-load: a step failed in %s\n", folder);
	} else {
		char nodePath[4096], tagPath[4096];
		snprintf(nodePath, sizeof(nodePath), "%sbenchplainnode.csv", folder);
		snprintf(tagPath, sizeof(tagPath), "%sbenchplaintag.csv", folder);
		double nodeBytes = npBenchFileBytes(nodePath), tagBytes = npBenchFileBytes(tagPath);
		double ps = npBenchFigureOf(mine, "seconds"), os = npBenchFigureOf(own, "seconds");
		double ts = npBenchFigureOf(own, "tag_seconds");
		double pm = npBenchFigureOf(mine, "bytes_per_node"), om = npBenchFigureOf(own, "bytes_per_node");
		npBenchFigure("plain_load_seconds", ps, "s");
		npBenchFigure("plain_load_mb_per_s", bytes / 1e6 / ps, "MB/s");
		npBenchFigure("plain_nodes", npBenchFigureOf(mine, "nodes"), "nodes");
		npBenchFigure("plain_bytes_per_node", pm, "bytes");
		npBenchFigure("plain_kept_cells_bytes_per_node", npBenchFigureOf(mine, "kept_bytes_per_node"),
			"bytes");
		npBenchFigure("node_table_load_seconds", os, "s");
		npBenchFigure("node_table_load_mb_per_s", nodeBytes / 1e6 / os, "MB/s");
		npBenchFigure("tag_table_load_seconds", ts, "s");
		npBenchFigure("node_table_nodes", npBenchFigureOf(own, "nodes"), "nodes");
		npBenchFigure("node_table_bytes_per_node", om, "bytes");
		double pc = npBenchFigureOf(mine, "cpu_seconds"), oc = npBenchFigureOf(own, "cpu_seconds");
		npBenchFigure("plain_load_cpu_seconds", pc, "s");
		npBenchFigure("node_and_tag_tables_load_cpu_seconds", oc, "s");
		npBenchFigure("ratio_plain_to_node_and_tag_tables_rows_per_cpu_s", oc / pc, "x");
		npBenchFigure("ratio_plain_to_node_table_mb_per_s", (bytes / ps) / (nodeBytes / os), "x");
		npBenchFigure("ratio_plain_to_node_table_rows_per_s", os / ps, "x");
		npBenchFigure("ratio_plain_to_node_and_tag_tables_rows_per_s", (os + ts) / ps, "x");
		npBenchFigure("ratio_plain_to_node_and_tag_tables_mb_per_s",
			(bytes / ps) / ((nodeBytes + tagBytes) / (os + ts)), "x");
		if (om > 0) npBenchFigure("ratio_plain_to_node_table_bytes_per_node", pm / om, "x");
	}

	double python = ok ? npBenchPythonCsv(plain) : -1;
	if (python > 0) {
		double ps = npBenchFigureOf(mine, "seconds");
		npBenchFigure("python_csv_seconds", python, "s");
		npBenchFigure("python_csv_mb_per_s", bytes / 1e6 / python, "MB/s");
		npBenchFigure("ratio_plain_to_python_csv", python / ps, "x");
	} else if (ok) {
		printf("python_csv: not run (no python3)\n");
	}
	for (const char* name : {"plain.csv", "benchplainglobals.csv", "benchplainnode.csv",
			"benchplaintag.csv"}) {
		std::string path = std::string(folder) + name;
		unlink(path.c_str());
	}
	rmdir(folder);
	return ok ? 0 : 1;
}

}	// namespace

NP_BENCH_COMMAND(plainLoad, "plain-load", "[N] [DIR]", npBenchPlainLoad);
NP_BENCH_COMMAND(plainLoadStep, "plain-load-step", "plain FILE [FOLDER] | own FOLDER",
	npBenchPlainLoadStep);

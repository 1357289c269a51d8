// zorq-bench csv-load FILE and csv-roundtrip IN OUT: a node table read through npLoadFile
// and its worker up to the end of the post-load synchronisation, and written back out;
// csv-load-breaks FILE: the same table loaded with LF, CR and CRLF line breaks.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include "bench/bench.h"
#include "core/data.h"
#include "data/file_load.h"
#include "data/csv_node_table.h"
#include "scene/node_id_map.h"

static double npBenchPeakRssMB()
{
	struct rusage usage;
	getrusage(RUSAGE_SELF, &usage);
	return (double)usage.ru_maxrss * 1024.0 / 1e6;	// kilobytes on Linux; MB of 10^6 bytes
}

static double npBenchCpuSeconds()
{
	struct rusage usage;
	getrusage(RUSAGE_SELF, &usage);
	return (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6
		+ (double)usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// Loads `path` and waits for its worker; false when nothing was loaded.
static bool npBenchLoad(NPdata* data, const char* path)
{
	int before = data->map.nodeCount;
	double bytes = npBenchFileBytes(path);
	if (bytes <= 0) {
		fprintf(stderr, "csv-load: cannot read %s\n", path);
		return false;
	}
	int saved = npBenchMute();
	double cpu0 = npBenchCpuSeconds();
	double t0 = npBenchNow();
	npLoadFile(path, data);
	while (npLoadRunning() > 0) usleep(200);
	npMapApplyStaged(data);	// what the first frame after the load would do
	double t1 = npBenchNow();
	double cpu = npBenchCpuSeconds() - cpu0;
	npBenchUnmute(saved);
	double seconds = t1 - t0;
	int nodes = data->map.nodeCount - before;
	npBenchFigure("load_seconds", seconds, "s");
	npBenchFigure("load_mb_per_s", bytes / 1e6 / seconds, "MB/s");
	// the worker is the only busy thread: its CPU time is the one-core cost, which a
	// shared machine disturbs far less than the wall clock
	npBenchFigure("load_cpu_seconds", cpu, "s");
	npBenchFigure("load_cpu_mb_per_s", bytes / 1e6 / cpu, "MB/s");
	npBenchFigure("nodes_per_s", nodes / seconds, "nodes/s");
	npBenchFigure("nodes", nodes, "nodes");
	return true;
}

static int npBenchCsvLoad(int argc, char** argv)
{
	if (argc < 1) {
		fprintf(stderr, "usage: zorq-bench csv-load FILE [THREADS]\n");
		return 2;
	}
	// threads the load reads with: 1 is the one-thread baseline, 0 (the default) all
	if (argc > 1) npLoadThreadsSet((int)npBenchCountArg(argc, argv, 1, 0, 0));
	NPdata* data = npBenchData();
	bool ok = npBenchLoad(data, argv[0]);
	npBenchFigure("peak_rss_mb", npBenchPeakRssMB(), "MB");
	npFreeData(data);
	return ok ? 0 : 1;
}

static int npBenchCsvRoundtrip(int argc, char** argv)
{
	if (argc < 2) {
		fprintf(stderr, "usage: zorq-bench csv-roundtrip IN OUT\n");
		return 2;
	}
	NPdata* data = npBenchData();
	bool ok = npBenchLoad(data, argv[0]);
	if (ok) {
		int saved = npBenchMute();
		double t0 = npBenchNow();
		int wrote = npWriteNodeFile(argv[1], data);
		double t1 = npBenchNow();
		npBenchUnmute(saved);
		double bytes = npBenchFileBytes(argv[1]);
		npBenchFigure("write_seconds", t1 - t0, "s");
		npBenchFigure("write_mb_per_s", bytes / 1e6 / (t1 - t0), "MB/s");
		npBenchFigure("out_bytes", bytes, "bytes");
		ok = wrote != 0;
	}
	npBenchFigure("peak_rss_mb", npBenchPeakRssMB(), "MB");
	npFreeData(data);
	return ok ? 0 : 1;
}

NP_BENCH_COMMAND(csvLoad, "csv-load", "FILE [THREADS]", npBenchCsvLoad);
NP_BENCH_COMMAND(csvRoundtrip, "csv-roundtrip", "IN OUT", npBenchCsvRoundtrip);

// The same table with each kind of line break: finding a row's end must cost the row's
// length whatever ends it, so the three rates should be alike.
static bool npBenchRewriteBreaks(const char* from, const char* to, const char* lineBreak)
{
	FILE* in = fopen(from, "rb");
	FILE* out = in ? fopen(to, "wb") : nullptr;
	if (!in || !out) {
		if (in) fclose(in);
		return false;
	}
	size_t breakLength = strlen(lineBreak);
	int c;
	bool ok = true;
	while ((c = getc_unlocked(in)) != EOF && ok) {
		if (c == '\r') continue;	// any break in the input becomes the chosen one
		if (c == '\n') ok = fwrite(lineBreak, 1, breakLength, out) == breakLength;
		else ok = putc_unlocked(c, out) != EOF;
	}
	fclose(in);
	return fclose(out) == 0 && ok;
}

static int npBenchCsvLoadBreaks(int argc, char** argv)
{
	if (argc < 1) {
		fprintf(stderr, "usage: zorq-bench csv-load-breaks FILE [DIR]\n");
		return 2;
	}
	const char* dir = argc > 1 ? argv[1] : "/tmp";
	struct Variant { const char* name; const char* lineBreak; char path[4096]; } variants[] = {
		{"lf", "\n", ""}, {"cr", "\r", ""}, {"crlf", "\r\n", ""}};
	bool ok = true;
	for (Variant& v : variants) {
		snprintf(v.path, sizeof(v.path), "%s/zorq-bench-breaks-%d-%s.csv", dir, (int)getpid(), v.name);
		if (ok && !npBenchRewriteBreaks(argv[0], v.path, v.lineBreak)) {
			fprintf(stderr, "csv-load-breaks: cannot write %s\n", v.path);
			ok = false;
		}
	}
	if (ok) {
		// the first load of a process also pays for fresh pages; a load nobody times
		// takes that, so the three figures compare the line breaks alone
		int saved = npBenchMute();
		NPdata* data = npBenchData();
		npBenchLoad(data, variants[0].path);
		npFreeData(data);
		npBenchUnmute(saved);
	}
	for (Variant& v : variants) {
		if (ok) {
			printf("line_break: %s\n", v.name);
			NPdata* data = npBenchData();
			ok = npBenchLoad(data, v.path);
			npFreeData(data);
		}
		unlink(v.path);
	}
	npBenchFigure("peak_rss_mb", npBenchPeakRssMB(), "MB");
	return ok ? 0 : 1;
}

NP_BENCH_COMMAND(csvLoadBreaks, "csv-load-breaks", "FILE [DIR]", npBenchCsvLoadBreaks);

// csv-load-threads FILE [RUNS]: the same table loaded on one thread (the baseline), on two,
// and on every thread of the loaders' crew, each in a fresh scene, the best of RUNS; and,
// in the same run, Python's csv module reading the same file as a peer. Figures in MB/s
// (10^6 bytes a second) and as ratios.
static double npBenchLoadSeconds(const char* path, int threads)
{
	npLoadThreadsSet(threads);
	int saved = npBenchMute();
	NPdata* data = npBenchData();
	double t0 = npBenchNow();
	npLoadFile(path, data);
	while (npLoadRunning() > 0) usleep(200);
	npMapApplyStaged(data);
	double seconds = npBenchNow() - t0;
	npFreeData(data);
	npBenchUnmute(saved);
	npLoadThreadsSet(0);
	return seconds;
}

static int npBenchCsvLoadThreads(int argc, char** argv)
{
	if (argc < 1) {
		fprintf(stderr, "usage: zorq-bench csv-load-threads FILE [RUNS]\n");
		return 2;
	}
	const char* path = argv[0];
	int runs = (int)npBenchCountArg(argc, argv, 1, 3, 1);
	double bytes = npBenchFileBytes(path);
	if (bytes <= 0) {
		fprintf(stderr, "csv-load-threads: cannot read %s\n", path);
		return 1;
	}
	npBenchLoadSeconds(path, 0);	// the first load of a process also pays for fresh pages
	int all = npLoadThreads();
	int counts[3] = {1, 2, all};
	double best[3] = {1e30, 1e30, 1e30};
	for (int r = 0; r < runs; r++)
		for (int i = 0; i < 3; i++) {
			double s = npBenchLoadSeconds(path, counts[i]);
			if (s < best[i]) best[i] = s;
		}
	// the peer: Python's csv module splitting every row into its fields
	char command[8192];
	snprintf(command, sizeof(command), "python3 -c \"import csv,sys; "
		"n=sum(1 for _ in csv.reader(open(sys.argv[1], newline='')))\" '%s'", path);
	double peer = 1e30;
	for (int r = 0; r < runs; r++) {
		double t0 = npBenchNow();
		int status = system(command);
		double s = npBenchNow() - t0;
		if (status != 0) {
			peer = 0;
			break;
		}
		if (s < peer) peer = s;
	}
	npBenchFigure("threads_all", all, "threads");
	npBenchFigure("load_1_thread_mb_per_s", bytes / 1e6 / best[0], "MB/s");
	npBenchFigure("load_2_threads_mb_per_s", bytes / 1e6 / best[1], "MB/s");
	npBenchFigure("load_all_threads_mb_per_s", bytes / 1e6 / best[2], "MB/s");
	npBenchFigure("two_threads_vs_one", best[0] / best[1], "x");
	npBenchFigure("all_threads_vs_one", best[0] / best[2], "x");
	if (peer > 0) {
		npBenchFigure("python_csv_mb_per_s", bytes / 1e6 / peer, "MB/s");
		npBenchFigure("all_threads_vs_python_csv", peer / best[2], "x");
	}
	npBenchFigure("peak_rss_mb", npBenchPeakRssMB(), "MB");
	return 0;
}

NP_BENCH_COMMAND(csvLoadThreads, "csv-load-threads", "FILE [RUNS]", npBenchCsvLoadThreads);

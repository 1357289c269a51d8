// zorq-bench csv-write N FILE: writes a scene of N pins in 9-node trees as a node table
// and reports the write rate; the file it leaves is a ready input for the load benchmark.
#include <stdio.h>
#include <stdlib.h>
#include "bench/bench.h"
#include "core/data.h"
#include "data/csv_node_table.h"

static int npBenchCsvWrite(int argc, char** argv)
{
	if (argc < 2) {
		fprintf(stderr, "usage: zorq-bench csv-write N FILE\n");
		return 2;
	}
	long count = npBenchCountArg(argc, argv, 0, 1, 1);
	NPdata* data = npBenchData();
	int made = npBenchBuildTrees(data, (int)count);

	// the writer's console lines are not figures
	int saved = npBenchMute();
	double t0 = npBenchNow();
	int ok = npWriteNodeFile(argv[1], data);
	double t1 = npBenchNow();
	npBenchUnmute(saved);
	if (!ok) {
		fprintf(stderr, "could not write %s\n", argv[1]);
		npFreeData(data);
		return 1;
	}
	double bytes = npBenchFileBytes(argv[1]);
	npBenchFigure("write_mb_per_s", bytes / 1e6 / (t1 - t0), "MB/s");
	npBenchFigure("bytes", bytes, "bytes");
	npBenchFigure("nodes", made, "nodes");
	npFreeData(data);
	return 0;
}

NP_BENCH_COMMAND(csvWrite, "csv-write", "N FILE", npBenchCsvWrite);

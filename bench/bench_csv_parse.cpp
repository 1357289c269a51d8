// zorq-bench csv-parse FILE: the integer and float field rules alone over the rows of a
// node table, without making nodes; separates the reader's own cost from node creation.
// Rows end where the reader finds their line break, so a CR-only file is measured the
// way the loader meets it.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "bench/bench.h"
#include "data/csv_number.h"
#include "data/line_break.h"

static int npBenchCsvParse(int argc, char** argv)
{
	if (argc < 1) {
		fprintf(stderr, "usage: zorq-bench csv-parse FILE\n");
		return 2;
	}
	FILE* f = fopen(argv[0], "rb");
	if (!f) {
		fprintf(stderr, "cannot read %s\n", argv[0]);
		return 1;
	}
	fseek(f, 0, SEEK_END);
	long size = ftell(f);
	rewind(f);
	char* text = (char*)malloc((size_t)size + 1);
	if (!text || fread(text, 1, (size_t)size, f) != (size_t)size) {
		fclose(f);
		free(text);
		return 1;
	}
	fclose(f);
	text[size] = '\0';
	// the rule each column is read with: floats for 15-49, 52-54 and 75-89
	bool isFloat[94] = {};
	for (int c = 15; c <= 49; c++) isFloat[c - 1] = true;
	for (int c = 52; c <= 54; c++) isFloat[c - 1] = true;
	for (int c = 75; c <= 89; c++) isFloat[c - 1] = true;

	const char* limit = text + size;
	const char* p = npSkipLineBreak(npFindLineBreak(text, limit), limit);
	long rows = 0, bad = 0;
	double sum = 0.0;
	double t0 = npBenchNow();
	while (p < limit) {
		for (int c = 0; c < 93; c++)
			sum += isFloat[c] ? (double)npCSVfloat(&p, limit) : (double)npCSVint(&p, limit);
		if (npCSVint(&p, limit) != 420) bad++;
		p = npSkipLineBreak(npFindLineBreak(p, limit), limit);
		rows++;
	}
	double t1 = npBenchNow();
	npBenchFigure("parse_mb_per_s", (double)size / 1e6 / (t1 - t0), "MB/s");
	npBenchFigure("rows", (double)rows, "rows");
	npBenchFigure("bad_rows", (double)bad, "rows");
	if (sum == 1.0) printf("\n");	// keeps the sums alive
	free(text);
	return 0;
}

NP_BENCH_COMMAND(csvParse, "csv-parse", "FILE", npBenchCsvParse);

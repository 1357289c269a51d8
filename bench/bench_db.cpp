// zorq-bench db-save N and db-load NAME against the test server ($ZORQ_DB_PORT): a scene of
// N nodes saved as a new database, then saved over itself, and the same rows put in by
// LOAD DATA LOCAL INFILE on a connection of the benchmark's own; a saved database loaded
// into a fresh scene.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include "bench/bench.h"
#include "core/data.h"
#include "db/db_rows.h"
#include "db/db_sql.h"
#include "db/mysql/mysql_binding.h"

#define kNPbenchDbName "zorqbench_save"

static NPdbHost* npBenchDbHost(NPdata* data)
{
	NPdbs* dbs = &data->io.db;
	NPdbHost* host = dbs->hostCount > 1 ? dbs->hosts[1] : nullptr;
	if (!host || !npdbHostConn(host)) {
		fprintf(stderr, "no database server: start one with `bash scripts/db-server.sh start` "
			"and export %s\n", kNPdbPortEnv);
		return nullptr;
	}
	return host;
}

struct NPbenchRows {
	FILE* file;
	NPdata* data;
	long rows;
	char text[kNPdbRowTextMax + 64];
};

static bool npBenchWriteRow(void* user, NPnode* node)
{
	NPbenchRows* r = (NPbenchRows*)user;
	int n = npdbNodeRowText(node, r->text, r->data);
	r->text[n++] = '\n';
	fwrite(r->text, 1, (size_t)n, r->file);
	r->rows++;
	return true;
}

// LOAD DATA LOCAL of the scene's rows into an empty copy of node_tbl; rows per second.
static double npBenchLoadData(NPdata* data, NPdbHost* host, long* rows)
{
	char path[] = "/tmp/zorq-bench-rows-XXXXXX";
	int fd = mkstemp(path);
	if (fd < 0) return 0;
	NPbenchRows r = {};
	r.file = fdopen(fd, "w");
	r.data = data;
	npdbWalkScene(data, 0, npBenchWriteRow, &r);
	fclose(r.file);
	*rows = r.rows;

	// the benchmark's own connection is the only one that takes local files
	NPdbFuncSet* f = host->funcSet;
	void* conn = f->init(nullptr);
	const unsigned int on = 1;
	f->options(conn, f->optionNumbers.localInfile, &on);
	const unsigned long kClientLocalFiles = 128;
	double rate = 0;
	if (!f->real_connect(conn, host->host_ip, host->user, host->password, nullptr,
		(unsigned int)host->port, nullptr, kClientLocalFiles)) {
		fprintf(stderr, "db-save: benchmark connection failed: %s\n", f->error(conn));
	} else {
		f->query(conn, "DROP TABLE IF EXISTS `" kNPbenchDbName "`.`load_tbl`");
		f->query(conn, "CREATE TABLE `" kNPbenchDbName "`.`load_tbl` LIKE `" kNPbenchDbName "`.`node_tbl`");
		std::string statement = std::string("LOAD DATA LOCAL INFILE '") + path +
			"' INTO TABLE `" kNPbenchDbName "`.`load_tbl` FIELDS TERMINATED BY ',' LINES TERMINATED BY '\\n'";
		double t0 = npBenchNow();
		if (f->query(conn, statement.c_str()) != 0) {
			fprintf(stderr, "db-save: LOAD DATA failed: %s\n", f->error(conn));
		} else {
			rate = (double)r.rows / (npBenchNow() - t0);
		}
		f->query(conn, "DROP TABLE IF EXISTS `" kNPbenchDbName "`.`load_tbl`");
	}
	f->close(conn);
	unlink(path);
	return rate;
}

static int npBenchDbSave(int argc, char** argv)
{
	long count = npBenchCountArg(argc, argv, 0, 100000, 9);
	NPdata* data = npBenchData();
	NPdbHost* host = npBenchDbHost(data);
	if (!host) return 1;
	npBenchBuildTrees(data, (int)count);
	// through the list, which keeps it in step: an earlier run's database goes first
	NPdbItem* old = npdbGetByName(kNPbenchDbName, data);
	if (old) {
		int quiet = npBenchMute();
		npdbDrop(data, old);
		npBenchUnmute(quiet);
	}

	int saved = getenv("ZORQ_BENCH_LOG") ? -1 : npBenchMute();
	double t0 = npBenchNow();
	NPdbItem* item = npdbSaveAs(data, host, kNPbenchDbName);
	double t1 = npBenchNow();
	int code = item ? npdbSaveUpdate(item, data) : -1;
	double t2 = npBenchNow();
	npBenchUnmute(saved);
	if (!item || code != 0) {
		fprintf(stderr, "db-save: the save failed (code %d)\n", code);
		return 1;
	}
	long rows = 0;
	double loadData = npBenchLoadData(data, host, &rows);
	npBenchFigure("rows", (double)rows, "rows");
	npBenchFigure("save_seconds", t1 - t0, "s");
	npBenchFigure("save_rows_per_s", rows / (t1 - t0), "rows/s");
	npBenchFigure("save_update_rows_per_s", rows / (t2 - t1), "rows/s");
	npBenchFigure("load_data_rows_per_s", loadData, "rows/s");
	if (loadData > 0) npBenchFigure("save_to_load_data", rows / (t1 - t0) / loadData, "x");
	printf("database: %s (db-load %s reads it)\n", kNPbenchDbName, kNPbenchDbName);
	return 0;
}

static int npBenchDbLoad(int argc, char** argv)
{
	const char* name = argc > 0 ? argv[0] : kNPbenchDbName;
	NPdata* data = npBenchData();
	NPdbHost* host = npBenchDbHost(data);
	if (!host) return 1;
	NPdbItem* item = npdbGetByName(name, data);
	if (!item) {
		fprintf(stderr, "db-load: no database %s (run db-save N first)\n", name);
		return 1;
	}
	int before = data->map.nodeCount;
	int saved = getenv("ZORQ_BENCH_LOG") ? -1 : npBenchMute();
	double t0 = npBenchNow();
	int code = npdbLoad(item, data);
	double t1 = npBenchNow();
	npBenchUnmute(saved);
	// a table of generated pins has no tag rows: the load reports that after the nodes
	if (code != 0 && code != kNPdbErrTagRows) {
		fprintf(stderr, "db-load: the load failed (code %d)\n", code);
		return 1;
	}
	int rows = item->nodeCount;
	npBenchFigure("rows", rows, "rows");
	npBenchFigure("nodes", data->map.nodeCount - before, "nodes");
	npBenchFigure("load_seconds", t1 - t0, "s");
	npBenchFigure("load_rows_per_s", rows / (t1 - t0), "rows/s");
	return 0;
}

NP_BENCH_COMMAND(dbSave, "db-save", "N  (needs $ZORQ_DB_PORT: save N nodes, and LOAD DATA of the same rows)", npBenchDbSave);
NP_BENCH_COMMAND(dbLoad, "db-load", "[NAME]  (needs $ZORQ_DB_PORT: load a saved database)", npBenchDbLoad);

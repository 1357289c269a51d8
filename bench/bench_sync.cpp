// zorq-bench sync N CHANGED [RATE] against the test server ($ZORQ_DB_PORT): a writer record
// saves a scene of N nodes with AUTO and a reader record follows it with SYNC; then rounds
// in which CHANGED nodes move. Figures: the writer's round on the database thread, the
// reader's applying in its frame, and the time from a change to the reader showing it,
// beside a whole save update and a load update of the same scene in the same run, and
// the longest share of one frame the writer's scan took.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <functional>
#include <string>
#include "bench/bench.h"
#include "core/data.h"
#include "db/db_sql.h"
#include "db/db_sync.h"

#define kNPbenchSyncName "zorqbench_sync"
constexpr int kNPbenchSyncRounds = 5;

static bool npBenchStep(NPdata* writer, NPdata* reader, const std::function<bool(NPdata*, NPdata*)>& done,
	double seconds)
{
	double until = npBenchNow() + seconds;
	while (npBenchNow() < until) {
		npdbSyncUpdate(writer);
		npdbSyncUpdate(reader);
		if (done(writer, reader)) return true;
		usleep(1000);
	}
	return false;
}

static bool npBenchWritten(NPdata* writer, NPdata*)
{
	return writer->io.db.sync->autoSave.rounds >= 1;
}

static bool npBenchCaughtUp(NPdata* writer, NPdata* reader)
{
	NPdbSync* w = writer->io.db.sync;
	NPdbSync* r = reader->io.db.sync;
	return w && r && !w->building && w->inFlight == kNPdbSyncJobNone && r->syncLoad.rounds > 0 &&
		!r->applying && r->syncLoad.version >= w->autoSave.version;
}

static int npBenchSync(int argc, char** argv)
{
	long n = npBenchCountArg(argc, argv, 0, 221184, 9);
	long changed = npBenchArg(argc, argv, 1, n / 100, 1);
	double rate = argc > 2 ? atof(argv[2]) : 1.0;
	if (rate < kNPdbSyncRateMin) rate = kNPdbSyncRateMin;
	NPdata* writer = npBenchData();
	NPdbs* dbs = &writer->io.db;
	if (dbs->hostCount < 2 || !npdbHostConn(dbs->hosts[1])) {
		fprintf(stderr, "no database server: start one with `bash scripts/db-server.sh start` and export %s\n",
			kNPdbPortEnv);
		return 1;
	}
	int muted = npBenchMute();
	npBenchBuildTrees(writer, (int)(n / 9));
	npdbRun(dbs->hosts[1], "DROP DATABASE IF EXISTS " kNPbenchSyncName);
	char words[128];
	snprintf(words, sizeof(words), "%s RATE %g", kNPbenchSyncName, rate);

	// baseline: the whole scene saved over itself, as SAVE does, and loaded back by a load update
	NPdbItem* saved = npdbSaveAs(writer, dbs->hosts[1], kNPbenchSyncName "_whole");
	double t0 = npBenchNow();
	if (saved) npdbSaveUpdate(saved, writer);
	double saveUpdate = npBenchNow() - t0;
	double loadUpdate = 0;
	if (saved) {
		snprintf(dbs->activeName, sizeof(dbs->activeName), "%s", saved->name);
		dbs->activeDB = saved;
		t0 = npBenchNow();
		npdbLoadUpdate(writer);
		loadUpdate = npBenchNow() - t0;
	}

	npdbAutoCommand(writer, words);
	t0 = npBenchNow();
	bool ok = npBenchStep(writer, writer, npBenchWritten, 600);
	if (!ok) fprintf(stderr, "sync: the first round did not finish\n");
	double whole = npBenchNow() - t0;
	NPdata* reader = npBenchData();
	npdbSyncCommand(reader, words);
	t0 = npBenchNow();
	ok = ok && npBenchStep(writer, reader, npBenchCaughtUp, 600);
	if (!ok) fprintf(stderr, "sync: the reader did not catch up\n");
	double first = npBenchNow() - t0;

	double writeMax = 0, applyMax = 0, latencyMax = 0, writeSum = 0, applySum = 0;
	int nodes = npNodeIdLast();
	for (int round = 0; ok && round < kNPbenchSyncRounds; round++) {
		// CHANGED nodes spread over the scene move
		long step = nodes / changed > 0 ? nodes / changed : 1;
		long moved = 0;
		for (long id = 1 + round; id < nodes && moved < changed; id += step) {
			NPnode* node = writer->map.nodeID[id];
			if (!node || node->type != kNPnodePin) continue;
			node->translate.x += 1.0f;
			moved++;
		}
		t0 = npBenchNow();
		int64_t before = writer->io.db.sync->autoSave.version;
		ok = npBenchStep(writer, reader, [before](NPdata* w, NPdata* r) {
			return w->io.db.sync->autoSave.version > before && npBenchCaughtUp(w, r);
		}, 60);
		double latency = npBenchNow() - t0;
		NPdbSync* w = writer->io.db.sync;
		NPdbSync* r = reader->io.db.sync;
		writeSum += w->lastWriteSeconds;
		applySum += r->lastApplySeconds;
		if (w->lastWriteSeconds > writeMax) writeMax = w->lastWriteSeconds;
		if (r->lastApplySeconds > applyMax) applyMax = r->lastApplySeconds;
		if (latency > latencyMax) latencyMax = latency;
	}
	double scanMax = writer->io.db.sync ? writer->io.db.sync->scanFrameMaxSeconds : 0;
	npdbSyncShutdown(reader);
	npdbSyncShutdown(writer);
	npdbRun(dbs->hosts[1], "DROP DATABASE IF EXISTS " kNPbenchSyncName);
	npdbRun(dbs->hosts[1], "DROP DATABASE IF EXISTS " kNPbenchSyncName "_whole");
	npBenchUnmute(muted);
	if (!ok) {
		fprintf(stderr, "sync: a round did not finish\n");
		return 1;
	}
	npBenchFigure("nodes", n, "nodes");
	npBenchFigure("changed_per_round", changed, "nodes");
	npBenchFigure("rate", rate, "s");
	npBenchFigure("first_round_whole_scene", whole, "s");
	npBenchFigure("reader_first_round", first, "s");
	npBenchFigure("write_round_ms", writeSum / kNPbenchSyncRounds * 1000, "ms");
	npBenchFigure("write_round_max_ms", writeMax * 1000, "ms");
	npBenchFigure("apply_in_frame_ms", applySum / kNPbenchSyncRounds * 1000, "ms");
	npBenchFigure("apply_in_frame_max_ms", applyMax * 1000, "ms");
	npBenchFigure("scan_in_frame_max_ms", scanMax * 1000, "ms");
	npBenchFigure("change_to_reader_max", latencyMax, "s");
	npBenchFigure("save_update_whole_ms", saveUpdate * 1000, "ms");
	npBenchFigure("load_update_whole_ms", loadUpdate * 1000, "ms");
	if (saveUpdate > 0) npBenchFigure("write_round_to_save_update", writeSum / kNPbenchSyncRounds / saveUpdate, "x");
	if (loadUpdate > 0) npBenchFigure("apply_to_load_update", applySum / kNPbenchSyncRounds / loadUpdate, "x");
	return 0;
}

NP_BENCH_COMMAND(sync, "sync", "N CHANGED [RATE]: AUTO and SYNC rounds against $ZORQ_DB_PORT", npBenchSync);

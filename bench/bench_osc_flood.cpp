// zorq-bench osc-flood [G [RATE]]: G numbered OSC messages (1,000) sent at a steady pace to
// the listener on 127.0.0.1 while frames at 60 per second apply them, once alone and once
// beside a flood of malformed datagrams at RATE a second (50,000). Figures: messages kept
// of those sent in each run, and the flood run's against the quiet one as ratios: kept,
// the frame's OSC step time (mean and worst), and the time from the last send to the last
// message applied.
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "bench/bench.h"
#include "core/data.h"
#include "core/os/os.h"
#include "osc/osc.h"
#include "osc/osc_ring.h"

namespace {

struct NPfloodRun {
	long kept = 0;
	long dropped = 0;
	double stepMean = 0.0;
	double stepWorst = 0.0;
	double tail = 0.0;	// from the last good send to the last message applied
	long refused = 0;
	long garbageSent = 0;
};

int npFloodSocket(int port)
{
	int fd = socket(AF_INET, SOCK_DGRAM, 0);
	struct sockaddr_in to = {};
	to.sin_family = AF_INET;
	to.sin_port = htons((uint16_t)port);
	inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
	connect(fd, (struct sockaddr*)&to, sizeof(to));
	return fd;
}

// Malformed datagrams of several kinds: a blob whose size runs gigabytes past the end, a
// size that is no multiple of four, an argument cut off, a bundle too short.
std::vector<std::string> npFloodGarbage()
{
	return {std::string("\x00\x41\x42\x43\x2c\x62\x62\x00\xff\xff\xff\xf0\x00\x00\x00\x00", 16), "hello",
		std::string("/1/fader2\0\0\0,f\0\0", 16), std::string("#bundle\0\0\0\0\0", 12)};
}

NPfloodRun npFloodRun(NPdata* data, int port, long good, double rate)
{
	NPfloodRun run;
	NPoscRing* ring = data->io.osc.ring;
	int64_t pushedBefore = npOscRingPushed(ring);
	int64_t refusedBefore = npOscRingRefusedTotal(ring);
	npOscRingTakeDropped(ring);
	std::atomic<bool> stop(false), sent(false);
	std::atomic<long> garbageSent(0);
	double lastSend = 0.0;
	std::thread flood([&] {
		if (rate <= 0) return;
		int fd = npFloodSocket(port);
		std::vector<std::string> garbage = npFloodGarbage();
		double start = npBenchNow();
		long n = 0;
		while (!stop.load()) {
			// paced in steps of a millisecond: as many as the rate allows by now
			long due = (long)((npBenchNow() - start) * rate);
			for (; n < due; n++) {
				const std::string& g = garbage[(size_t)n % garbage.size()];
				send(fd, g.data(), g.size(), 0);
			}
			garbageSent.store(n);
			nposSleep(0.001);
		}
		close(fd);
	});
	std::thread sender([&] {
		int fd = npFloodSocket(port);
		char packet[20];
		memcpy(packet, "/np/null\0\0\0\0,i\0\0", 16);
		for (long n = 0; n < good; n++) {
			uint32_t big = htonl((uint32_t)n);
			memcpy(packet + 16, &big, 4);
			send(fd, packet, sizeof(packet), 0);
			nposSleep(0.001);	// a steady controller: a thousand a second
		}
		lastSend = npBenchNow();
		close(fd);
		sent.store(true);
	});

	const double period = 1.0 / 60.0;
	double frameStart = npBenchNow(), quietSince = 0.0, lastApplied = 0.0;
	long frames = 0;
	double stepTotal = 0.0;
	int64_t appliedBefore = 0;
	for (;;) {
		data->io.msgLimitCount = 0;
		double t0 = npBenchNow();
		npOscUpdate(data);
		double step = npBenchNow() - t0;
		npMsgDrain(data);
		stepTotal += step;
		if (step > run.stepWorst) run.stepWorst = step;
		frames++;
		int64_t applied = npOscRingPushed(ring) - npOscRingCount(ring);
		double now = npBenchNow();
		if (applied != appliedBefore) {
			appliedBefore = applied;
			lastApplied = now;
			quietSince = now;
		}
		if (!sent.load()) quietSince = now;
		else if (applied - pushedBefore >= good || now - quietSince > 1.0) break;
		frameStart += period;
		if (frameStart > now) nposSleep(frameStart - now);
		else frameStart = now;
	}
	sender.join();
	stop.store(true);
	flood.join();
	run.kept = (long)(npOscRingPushed(ring) - pushedBefore);
	run.dropped = (long)npOscRingTakeDropped(ring);
	run.refused = (long)(npOscRingRefusedTotal(ring) - refusedBefore);
	run.garbageSent = garbageSent.load();
	run.stepMean = stepTotal / (double)(frames ? frames : 1);
	run.tail = lastApplied > lastSend ? lastApplied - lastSend : 0.0;
	return run;
}

int npBenchOscFlood(int argc, char** argv)
{
	long good = npBenchArg(argc, argv, 0, 1000, 1);
	long rate = npBenchArg(argc, argv, 1, 50000, 0);
	NPdata* data = npBenchData();
	gNPinitialized = true;
	data->ctrl.startup = 0;
	int port = npOscListenPort(data, 0);
	if (!port || !data->io.osc.ring) {
		fprintf(stderr, "zorq-bench osc-flood: no OSC listener\n");
		return 1;
	}
	int saved = npBenchMute();
	NPfloodRun quiet = npFloodRun(data, port, good, 0);
	NPfloodRun flood = npFloodRun(data, port, good, (double)rate);
	npBenchUnmute(saved);
	auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
	npBenchFigure("messages", (double)good, "messages");
	npBenchFigure("quiet_kept", (double)quiet.kept, "messages");
	npBenchFigure("flood_kept", (double)flood.kept, "messages");
	npBenchFigure("flood_garbage_sent", (double)flood.garbageSent, "datagrams");
	npBenchFigure("flood_garbage_refused", (double)flood.refused, "datagrams");
	npBenchFigure("flood_queue_dropped", (double)flood.dropped, "messages");
	npBenchFigure("flood_vs_quiet_kept", ratio((double)flood.kept, (double)quiet.kept), "ratio");
	npBenchFigure("flood_vs_quiet_step_mean", ratio(flood.stepMean, quiet.stepMean), "ratio");
	npBenchFigure("flood_vs_quiet_step_worst", ratio(flood.stepWorst, quiet.stepWorst), "ratio");
	npBenchFigure("flood_vs_quiet_tail", ratio(flood.tail, quiet.tail), "ratio");
	npBenchFigure("flood_step_worst_of_frame", flood.stepWorst * 60.0, "frames");
	saved = npBenchMute();
	npCloseData(data);
	npBenchUnmute(saved);
	return 0;
}

}	// namespace

NP_BENCH_COMMAND(oscFlood, "osc-flood", "[G [RATE]]  G paced OSC messages alone, then beside RATE malformed datagrams a second",
	npBenchOscFlood);

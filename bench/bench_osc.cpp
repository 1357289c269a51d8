// zorq-bench osc M: M numbered messages sent as fast as one thread can to the listener on
// 127.0.0.1, while frames at 60 per second apply what arrived, within the frame's budget.
// Figures: how many were applied, how many were lost, whether they came in the order sent,
// and the rate from the first send to the last message applied.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <atomic>
#include <thread>
#include "bench/bench.h"
#include "core/data.h"
#include "core/os/os.h"
#include "osc/osc.h"
#include "osc/osc_ring.h"

// "/np/null" with one integer: the null row looks the address up, takes nothing and echoes.
static int npBenchOscMessage(char* packet, int32_t number)
{
	static const char kHead[] = "/np/null\0\0\0\0,i\0\0";
	memcpy(packet, kHead, 16);
	uint32_t big = htonl((uint32_t)number);
	memcpy(packet + 16, &big, 4);
	return 20;
}

// Datagrams the kernel dropped for the socket on this port (the last column of /proc/net/udp).
static long npBenchKernelDrops(int port)
{
	FILE* f = fopen("/proc/net/udp", "r");
	if (!f) return -1;
	char line[512];
	long drops = 0;
	while (fgets(line, sizeof(line), f)) {
		unsigned localPort = 0;
		if (sscanf(line, " %*d: %*x:%x", &localPort) != 1 || (int)localPort != port) continue;
		char* last = strrchr(line, ' ');
		if (last) drops += atol(last + 1);
	}
	fclose(f);
	return drops;
}

static int npBenchOsc(int argc, char** argv)
{
	long count = npBenchArg(argc, argv, 0, 100000, 1);
	if (count > 100000000) count = 100000000;
	NPdata* data = npBenchData();
	gNPinitialized = true;
	data->ctrl.startup = 0;
	int port = npOscListenPort(data, 0);
	NPoscRing* ring = data->io.osc.ring;
	if (!port || !ring) {
		fprintf(stderr, "zorq-bench osc: no OSC listener\n");
		return 1;
	}

	std::atomic<bool> sent(false);
	double sendStart = 0.0, sendEnd = 0.0;
	std::thread sender([&] {
		int fd = socket(AF_INET, SOCK_DGRAM, 0);
		struct sockaddr_in to = {};
		to.sin_family = AF_INET;
		to.sin_port = htons((uint16_t)port);
		inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
		connect(fd, (struct sockaddr*)&to, sizeof(to));
		char packet[32];
		sendStart = npBenchNow();
		for (long n = 0; n < count; n++) {
			int size = npBenchOscMessage(packet, (int32_t)n);
			// a full send queue is waited out; any other failure loses the message
			for (int tries = 0; send(fd, packet, (size_t)size, 0) < 0 && tries < 1000; tries++) usleep(10);
		}
		sendEnd = npBenchNow();
		close(fd);
		sent.store(true);
	});

	// the frames: the OSC step of the frame update with an order check, the message drain,
	// and a sleep for the rest of the frame period
	int saved = npBenchMute();
	static NPoscMessage message;
	long received = 0, disorder = 0, frames = 0, dropped = 0;
	int waitingMax = 0;
	long expect = 0;
	double lastApplied = 0.0, idleSince = 0.0;
	const double period = 1.0 / 60.0;
	double frameStart = npBenchNow();
	while (received + dropped < count) {
		data->io.msgLimitCount = 0;
		int waiting = npOscRingCount(ring);
		if (waiting > waitingMax) waitingMax = waiting;
		dropped += (long)npOscRingTakeDropped(ring);
		double start = npBenchNow();
		long before = received;
		for (int n = 0; n < kNPoscFrameMessageMax; n++) {
			if (n > 0 && npBenchNow() - start > kNPoscFrameSeconds) break;
			if (!npOscRingPop(ring, &message)) break;
			long number = (long)message.args[0].number;
			if (number < expect) disorder++;
			expect = number + 1;
			npOscApply(data, &message);
			received++;
		}
		npMsgDrain(data);
		frames++;
		double now = npBenchNow();
		if (received > before) {
			lastApplied = now;
			idleSince = now;
		} else if (sent.load() && now - idleSince > 1.0) {
			break;	// the rest is not coming: lost on the way
		}
		if (!sent.load()) idleSince = now;
		frameStart += period;
		if (frameStart > now) nposSleep(frameStart - now);
		else frameStart = now;
	}
	sender.join();
	npBenchUnmute(saved);

	npBenchFigure("messages", (double)count, "messages");
	npBenchFigure("received", (double)received, "messages");
	npBenchFigure("lost", (double)(count - received), "messages");
	npBenchFigure("queue_dropped", (double)dropped, "messages");
	npBenchFigure("kernel_dropped", (double)npBenchKernelDrops(port), "datagrams");
	npBenchFigure("in_order", disorder == 0 ? 1 : 0, "bool");
	npBenchFigure("send_msgs_per_s", count / (sendEnd - sendStart), "msgs/s");
	npBenchFigure("msgs_per_s", received / (lastApplied - sendStart), "msgs/s");
	npBenchFigure("frames", (double)frames, "frames");
	npBenchFigure("queued_max", waitingMax, "messages");
	int saved2 = npBenchMute();
	npCloseData(data);
	npBenchUnmute(saved2);
	return 0;
}

NP_BENCH_COMMAND(osc, "osc", "[M]  M numbered OSC messages sent unpaced to the listener while frames run", npBenchOsc);

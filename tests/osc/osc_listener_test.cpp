// The OSC listeners with real UDP packets on 127.0.0.1: binding, the start-up line, shared
// ports, broken packets, bundles, the receive buffer and the stop before the record goes.
#include <stdio.h>
#include <atomic>
#include <thread>
#include "tests/osc/osc_test_support.h"
#include "osc/osc_table.h"
#include "core/frame.h"

TEST_F(NPoscTest, StartLineNamesThePortTheSystemPicked)
{
	ASSERT_NE(port, 0);
	EXPECT_EQ(data->io.osc.endpoints[0].rx_port, 0);	// the default asks the system for one
	std::string line = "OSC listener port RX: " + std::to_string(port) + "  TX: 0\n";
	EXPECT_NE(startupLog.find(line), std::string::npos) << startupLog;
	// the port named is the one that hears
	std::string log = deliver(NPtestOsc("/1/fader1").f(0.25f).bytes());
	EXPECT_FLOAT_EQ(data->io.background_rgba[0], 0.25f);
	EXPECT_NE(log.find("RX OSC : /1/fader1"), std::string::npos);
}

TEST_F(NPoscTest, MessagesWaitForTheFrameAndAreAppliedAtItsStart)
{
	int64_t before = queued();
	ASSERT_TRUE(npTestOscSend(port, NPtestOsc("/1/fader2").f(0.75f).bytes()));
	ASSERT_TRUE(waitQueued(before, 1));
	EXPECT_FLOAT_EQ(data->io.background_rgba[1], 0.0f);	// the listener thread changes nothing
	npFrameFirstReset();
	NPstdoutCapture out;
	out.start();
	npFrameUpdate(data);
	out.stop();
	EXPECT_FLOAT_EQ(data->io.background_rgba[1], 0.75f);
}

TEST_F(NPoscTest, ListensOnlyOnRxIp)
{
	// listening on 127.0.0.2, the same port on 127.0.0.1 stays free for someone else, and
	// what is sent there never reaches the listener
	snprintf(data->io.osc.endpoints[0].rx_ip, kNPoscIpMax, "%s", "127.0.0.2");
	restart();
	ASSERT_NE(port, 0);
	int probePort = 0;
	int probe = npTestUdpBind(port, &probePort);
	ASSERT_GE(probe, 0) << "127.0.0.1:" << port << " is taken: the listener is bound to every address";
	int64_t before = queued();
	ASSERT_TRUE(npTestOscSend(port, NPtestOsc("/2/push13").f(1.0f).bytes()));
	char got[64];
	// once the probe has it, the kernel has decided where it goes
	EXPECT_GT(recv(probe, got, sizeof(got), 0), 0);
	close(probe);
	// a packet to the listener's own address comes after it: once that one is queued, the
	// listener has read all it was ever going to, and the first was not among it
	ASSERT_TRUE(npTestOscSendTo("127.0.0.2", port, NPtestOsc("/2/push13").f(1.0f).bytes()));
	ASSERT_TRUE(waitQueued(before, 1)) << "the listener on 127.0.0.2 heard nothing";
	EXPECT_EQ(queued(), before + 1);

	// "0.0.0.0" is every address, 127.0.0.1 among them
	snprintf(data->io.osc.endpoints[0].rx_ip, kNPoscIpMax, "%s", "0.0.0.0");
	restart();
	deliver(NPtestOsc("/1/fader3").f(0.5f).bytes());
	EXPECT_FLOAT_EQ(data->io.background_rgba[2], 0.5f);
}

TEST_F(NPoscTest, EndpointOnARedundantPortSharesTheFirstListener)
{
	int shared = npTestFreePort();
	NPosc* osc = &data->io.osc;
	osc->endpointCount = 2;
	osc->endpoints[0].rx_port = shared;
	osc->endpoints[1].rx_port = shared;
	osc->endpoints[1].tx_port = 8000;
	std::string log = restart();
	EXPECT_NE(log.find("err 3231 - OSC redundant RX port: " + std::to_string(shared) + "\n"), std::string::npos) << log;
	EXPECT_EQ(osc->table->count, 1);
	EXPECT_EQ(osc->endpoints[1].id, osc->endpoints[0].id);
	EXPECT_EQ(npTestThreadsNamed("zorq-osc"), 1);
	EXPECT_EQ(npOscListenPort(data, 1), shared);
	EXPECT_NE(log.find("OSC listener port RX: " + std::to_string(shared) + "  TX: 8000"), std::string::npos);

	// a third endpoint on a port of its own gets a listener of its own
	osc->endpointCount = 3;
	osc->endpoints[2].rx_port = 0;
	restart();
	EXPECT_EQ(osc->table->count, 2);
	EXPECT_EQ(npTestThreadsNamed("zorq-osc"), 2);
	EXPECT_NE(npOscListenPort(data, 2), shared);
	EXPECT_NE(npOscListenPort(data, 2), 0);
}

TEST_F(NPoscTest, PortInUseIsReportedAndNothingListens)
{
	int taken = 0;
	int holder = npTestUdpBind(0, &taken);
	ASSERT_GE(holder, 0);
	data->io.osc.endpoints[0].rx_port = taken;
	std::string log = restart();
	close(holder);
	EXPECT_NE(log.find("unable to bind udp socket\n"), std::string::npos) << log;
	EXPECT_NE(log.find("err 3233 - OSC cannot listen on 127.0.0.1 port " + std::to_string(taken)), std::string::npos);
	EXPECT_EQ(log.find("OSC listener port RX"), std::string::npos);
	EXPECT_EQ(data->io.osc.endpoints[0].id, -1);
	EXPECT_EQ(npOscListenPort(data, 0), 0);
	EXPECT_TRUE(npTestThreadsGone("zorq-osc"));
	EXPECT_EQ(apply(), "");	// the frame goes on without OSC input

	data->io.osc.endpoints[0].rx_port = 0;
	snprintf(data->io.osc.endpoints[0].rx_ip, kNPoscIpMax, "%s", "not.an.address.invalid");
	log = restart();
	EXPECT_NE(log.find("err 3233 - OSC cannot listen on not.an.address.invalid port 0: not an address"),
		std::string::npos) << log;
}

TEST_F(NPoscTest, BrokenPacketsAreDroppedAndTheListenerGoesOn)
{
	std::string good = NPtestOsc("/1/fader1").f(0.5f).bytes();
	std::string dropped = "err 3235 - OSC packet on port " + std::to_string(port) + " dropped: ";
	const struct { const char* what; std::string packet; std::string line; } cases[] = {
		{"not a multiple of four", "hello", dropped},
		{"an element size past the end", npTestOscString("#bundle") + npTestOscInt(0) + npTestOscInt(1)
			+ npTestOscInt(400) + good, dropped},
		{"larger than the receive buffer", NPtestOsc("/np/io/browser_url").s(std::string(9000, 'x')).bytes(), dropped},
		// a message whose address can be read is named
		{"an argument cut off", good.substr(0, good.size() - 4), "error while parsing message: /1/fader1: "},
		{"a string without its end", npTestOscString("/np/io/browser_url") + npTestOscString(",s") + "abcd",
			"error while parsing message: /np/io/browser_url: "},
		// the library would step over these by a size that wraps, or read a size that is not there
		{"a blob whose size wraps", npTestOscString("/1/fader2") + npTestOscString(",b") + npTestOscInt(-1)
			+ "abcd", "error while parsing message: /1/fader2: blob past the end of the message"},
		{"a blob longer than the message", npTestOscString("/1/fader2") + npTestOscString(",bf")
			+ npTestOscInt(12) + "abcd" + npTestOscInt(0), "error while parsing message: /1/fader2: blob past"},
		// the library reads a string up to a zero that closes a four-byte word
		{"a zero inside the address", std::string("/1 \x01@\0\x01" "fader2\0\0\0", 16) + npTestOscString(",b"),
			"blob size past the end of the message"},
		{"a blob without its size", npTestOscString("/1/fader2") + npTestOscString(",b"),
			"error while parsing message: /1/fader2: blob size past the end of the message"},
		// a string that starts with a zero is four bytes to the library, whatever follows: the
		// blobs after it have sizes that would take its walk gigabytes past the datagram
		{"an address starting with a zero", npTestOscHex("00414243 2c626200 fffffff0 00000000"),
			dropped + "blob past the end of the message"},
		{"a string argument starting with a zero", npTestOscHex("2f610000 2c736262 00000000 00585a5a "
			"ffffff00 00000000 00000000"), "error while parsing message: /a: blob past the end of the message"},
		{"a blob size read past the end", npTestOscHex("00002d2f 2c626200 7762ffff"),
			dropped + "blob past the end of the message"},
		// a size of minus four would keep the library on the same element for ever
		{"a bundle element size below zero", npTestOscString("#bundle") + npTestOscInt(0) + npTestOscInt(1)
			+ npTestOscInt(-4) + good, dropped + "bundle element size below zero"},
		{"a nested bundle element size below zero", npTestOscBundle({npTestOscString("#bundle")
			+ npTestOscInt(0) + npTestOscInt(1) + npTestOscInt(-4) + good}), "bundle element size below zero"},
		{"a wrapping blob in a bundle", npTestOscBundle({npTestOscString("/1/fader2") + npTestOscString(",b")
			+ npTestOscInt(-2) + "abcd"}), "error while parsing message: /1/fader2: blob past"},
	};
	for (const auto& c : cases) {
		std::string log = deliver(c.packet);
		EXPECT_NE(log.find(c.line), std::string::npos) << c.what << "\n" << log;
		EXPECT_EQ(log.find("RX OSC"), std::string::npos) << c.what;
	}
	EXPECT_EQ(npTestThreadsNamed("zorq-osc"), 1);
	deliver(good);
	EXPECT_FLOAT_EQ(data->io.background_rgba[0], 0.5f);

	// in a bundle, a broken message is reported and the others still count
	std::string broken = npTestOscString("/1/fader2") + npTestOscString(",f");
	std::string log = deliver(npTestOscBundle({NPtestOsc("/1/fader2").f(0.25f).bytes(), broken,
		NPtestOsc("/1/fader3").f(0.75f).bytes()}), 3);
	size_t first = log.find("RX OSC : /1/fader2");
	size_t last = log.find("RX OSC : /1/fader3");
	EXPECT_NE(log.find("error while parsing message: /1/fader2: "), std::string::npos) << log;
	EXPECT_NE(first, std::string::npos) << log;
	EXPECT_LT(first, last);
	EXPECT_FLOAT_EQ(data->io.background_rgba[1], 0.25f);
	EXPECT_FLOAT_EQ(data->io.background_rgba[2], 0.75f);
}

// Garbage sent faster than frames run takes no place in the queue: every good message sent
// among it is applied, and the refusals are one report, not a line each.
TEST_F(NPoscTest, AFloodOfMalformedPacketsLosesNoGoodMessage)
{
	const std::string garbage[] = {npTestOscHex("00414243 2c626200 fffffff0 00000000"), "hello",
		npTestOscString("/1/fader2") + npTestOscString(",f"), npTestOscString("#bundle") + npTestOscInt(0)};
	const int goodCount = 200, garbagePerGood = 50;
	int64_t before = queued();
	for (int i = 0; i < goodCount; i++) {
		for (int k = 0; k < garbagePerGood; k++) ASSERT_TRUE(npTestOscSend(port, garbage[k % 4]));
		ASSERT_TRUE(npTestOscSend(port, NPtestOsc("/np/null").i(i).bytes()));
		// paced so the kernel's receive buffer keeps every datagram: the ring is under test
		if (i % 20 == 19) {
			ASSERT_TRUE(waitQueued(before, (i + 1) * (garbagePerGood + 1)));
		}
	}
	ASSERT_TRUE(waitQueued(before, goodCount * (garbagePerGood + 1)));
	EXPECT_EQ(npOscRingPushed(data->io.osc.ring), goodCount);
	EXPECT_EQ(npOscRingRefusedTotal(data->io.osc.ring), (int64_t)goodCount * garbagePerGood);
	data->io.osc.refusalReportTime = 0.0;
	data->io.msgLimitCount = 0;
	NPstdoutCapture out;
	out.start();
	do {
		data->io.msgLimitCount = 0;
		npOscUpdate(data);
	} while (npOscRingCount(data->io.osc.ring) > 0);
	std::string log = out.stop();
	int echoes = 0;
	for (size_t at = log.find("RX OSC : /np/null"); at != std::string::npos; at = log.find("RX OSC : /np/null", at + 1))
		echoes++;
	EXPECT_EQ(echoes, goodCount) << log.substr(0, 2000);
	EXPECT_NE(log.find("err 3235 - OSC packet on port " + std::to_string(port) + " dropped: blob past"),
		std::string::npos) << log.substr(0, 2000);
	EXPECT_NE(log.find("warn 3241 - OSC input: " + std::to_string(goodCount * garbagePerGood)
		+ " malformed packets refused in the last second"), std::string::npos) << log.substr(0, 2000);
	EXPECT_EQ(log.find("error while parsing"), std::string::npos);	// the others are only counted
	EXPECT_EQ(log.find("warn 3236"), std::string::npos);	// nothing was dropped from the queue

	// within a second of a report, the next refusals wait for the next one
	ASSERT_TRUE(npTestOscSend(port, garbage[1]));
	ASSERT_TRUE(waitQueued(before, goodCount * (garbagePerGood + 1) + 1));
	out.start();
	npOscUpdate(data);
	EXPECT_EQ(out.stop(), "");
	data->io.osc.refusalReportTime = 0.0;
	out.start();
	npOscUpdate(data);
	log = out.stop();
	EXPECT_NE(log.find("err 3235 - OSC packet on port"), std::string::npos) << log;
	EXPECT_EQ(log.find("warn 3241"), std::string::npos) << log;
}

TEST_F(NPoscTest, BundlesAreHandledMessageByMessageInOrder)
{
	std::string a = NPtestOsc("/1/fader1").f(0.1f).bytes();
	std::string b = NPtestOsc("/1/fader2").f(0.2f).bytes();
	std::string c = NPtestOsc("/1/fader1").f(0.3f).bytes();
	std::string log = deliver(npTestOscBundle({a, b, c}), 3);
	size_t first = log.find("RX OSC : /1/fader1");
	size_t second = log.find("RX OSC : /1/fader2");
	size_t third = log.find("RX OSC : /1/fader1", first + 1);
	ASSERT_NE(third, std::string::npos) << log;
	EXPECT_LT(first, second);
	EXPECT_LT(second, third);
	EXPECT_FLOAT_EQ(data->io.background_rgba[0], 0.3f);	// the last one stays
	EXPECT_FLOAT_EQ(data->io.background_rgba[1], 0.2f);

	// nested bundles keep the order in which their messages stand
	std::string inner = npTestOscBundle({NPtestOsc("/1/fader3").f(0.4f).bytes(), NPtestOsc("/1/fader3").f(0.6f).bytes()});
	deliver(npTestOscBundle({NPtestOsc("/1/fader3").f(0.2f).bytes(), inner}), 3);
	EXPECT_FLOAT_EQ(data->io.background_rgba[2], 0.6f);
	// a bundle nested as deep as a packet allows
	std::string deep = NPtestOsc("/1/fader4").f(0.8f).bytes();
	for (int level = 0; level < 300; level++) deep = npTestOscBundle({deep});
	deliver(deep);
	EXPECT_FLOAT_EQ(data->io.background_rgba[3], 0.8f);
}

TEST_F(NPoscTest, ReceiveBufferIsAskedForAndAShortOneReported)
{
	int granted = data->io.osc.table->entries[0].socket.receiveBuffer;
	FILE* f = fopen("/proc/sys/net/core/rmem_max", "r");
	int rmemMax = 0;
	if (f) {
		if (fscanf(f, "%d", &rmemMax) != 1) rmemMax = 0;
		fclose(f);
	}
	bool short_ = granted < kNPoscReceiveBufferBytes;
	EXPECT_EQ(startupLog.find("warn 3232 - OSC receive buffer: ") != std::string::npos, short_) << startupLog;
	// the kernel grants what its limit allows, which is far above its default
	if (rmemMax > 0) {
		EXPECT_GE(granted, rmemMax < kNPoscReceiveBufferBytes ? rmemMax : kNPoscReceiveBufferBytes);
	}
}

TEST_F(NPoscTest, ShutDownStopsTheThreadsAndFreesThePorts)
{
	int was = port;
	EXPECT_EQ(npTestThreadsNamed("zorq-osc"), 1);
	npOscShutdown(data);
	EXPECT_TRUE(npTestThreadsGone("zorq-osc"));
	EXPECT_EQ(data->io.osc.endpoints[0].id, -1);
	EXPECT_EQ(data->io.osc.ring, nullptr);
	int again = npTestUdpBind(was, nullptr);
	EXPECT_GE(again, 0) << "port " << was << " still held";
	if (again >= 0) close(again);
	npOscShutdown(data);	// a second call finds nothing to do
	EXPECT_EQ(apply(), "");
}

// Freeing the record while a sender floods the listener: the thread is joined before the
// ring and the record go (the sanitizer builds see any later touch).
TEST(NPoscRecord, FreedWhileMessagesArrive)
{
	for (int round = 0; round < 3; round++) {
		NPdata* data = npTestData(true);
		int port = npOscListenPort(data, 0);
		ASSERT_NE(port, 0);
		std::atomic<bool> stop(false);
		std::string packet = NPtestOsc("/1/fader1").f(0.5f).bytes();
		std::thread sender([&] {
			while (!stop.load()) npTestOscSend(port, packet);
		});
		while (data->io.osc.ring && npOscRingPushed(data->io.osc.ring) < 100) usleep(100);
		npTestFree(data);
		stop.store(true);
		sender.join();
		EXPECT_TRUE(npTestThreadsGone("zorq-osc"));
	}
}

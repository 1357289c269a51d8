// A record started with "-p" or "-o" on its command line listens where they say, over what
// the globals file in its folder says, with real UDP on 127.0.0.1.
#include <stdio.h>
#include <fstream>
#include "tests/osc/osc_test_support.h"

// Runs the whole start-up once for each option form, with a globals file that names one port and a
// command line that names its own. The log, the listening port and the bound address are checked
// first. Then one real packet goes out, the loop waits until the ring has counted it, and
// npOscUpdate applies it to the background colour.
TEST(OscCommandLine, StartedWithPortsListensOnTheGivenReceivePort)
{
	struct Case { std::vector<std::string> words; const char* rxIp; } cases[] = {
		{{"-p", "9100", "RX"}, "127.0.0.1"},
		{{"-o", "127.0.0.1", "9100", "0", "RX"}, "0.0.0.0"},
	};
	for (auto& c : cases) {
		std::string dir = npTestTempDir() + "/";
		int filePort = npTestFreePort();
		std::ofstream(dir + "zorqglobals.csv")
			<< "np_globals_id,map_path,item_id,element,type,permisions,name,desc,value\n"
			<< "18,\"np_osc\",1,\"rx_port\",\"i\",0,\"\",\"\",\"" << filePort << "\"\n"
			<< "17,\"np_osc\",1,\"tx_port\",\"i\",0,\"\",\"\",\"7000\"\n";
		int port = npTestFreePort();
		ASSERT_NE(port, 0);
		std::vector<std::string> args = {"zorq"};
		// "RX" stands in for the free port, which is known only at run time.
		for (const std::string& w : c.words) args.push_back(w == "RX" ? std::to_string(port) : w);
		std::vector<char*> argv;
		// These pointers lead into the strings of args, so args must not change from here on.
		for (auto& a : args) argv.push_back(&a[0]);
		argv.push_back(nullptr);

		NPstdoutCapture out;
		out.start();
		NPdata* data = npInitData((int)args.size(), argv.data());
		snprintf(data->io.file.csvPath, sizeof(data->io.file.csvPath), "%s", dir.c_str());
		npPostInit(data);
		data->ctrl.startup = 0;
		std::string log = out.stop();

		EXPECT_NE(log.find("Loaded " + dir + "zorqglobals.csv"), std::string::npos) << log;
		// Both forms carry 9100 as the send port, so the file's 7000 must not show up here.
		EXPECT_NE(log.find("OSC listener port RX: " + std::to_string(port) + "  TX: 9100\n"), std::string::npos)
			<< c.words[0] << "\n" << log;
		EXPECT_EQ(npOscListenPort(data, 0), port) << c.words[0];
		EXPECT_STREQ(data->io.osc.endpoints[0].rx_ip, c.rxIp);
		// Read before the send, so a quick arrival cannot be missed.
		int64_t before = npOscRingPushed(data->io.osc.ring);
		EXPECT_TRUE(npTestOscSend(port, NPtestOsc("/1/fader1").f(0.25f).bytes()));
		double deadline = nposGetTime() + 20.0;
		while (npOscRingPushed(data->io.osc.ring) == before && nposGetTime() < deadline) usleep(1000);
		out.start();
		npOscUpdate(data);
		log = out.stop();
		EXPECT_FLOAT_EQ(data->io.background_rgba[0], 0.25f) << c.words[0] << "\n" << log;
		// The argument vector ends with this round, so the record lets go of it first.
		data->io.argc = 0;
		data->io.argv = nullptr;
		npTestFree(data);
		npTestRemoveTree(dir);
	}
}

// The flags that set things: "-p" and "-o" set the first OSC endpoint before the listeners
// start, "-n" sets a map item the way a row of the globals file does.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>
#include "tests/support.h"
#include "core/cmd_line.h"
#include "data/file_load.h"
#include "data/map.h"
#include "data/map_file.h"
#include "osc/osc.h"

namespace {

class FlagSetTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		data = npTestData(false);
		saved = gNPloadHooks;
		gNPloadHooks = {};
	}
	void TearDown() override
	{
		gNPloadHooks = saved;
		npTestFree(data);
	}
	// Runs `step` over "zorq" and the words; returns what it printed.
	std::string run(void (*step)(NPdata*, int, char**), std::vector<std::string> args)
	{
		data->io.msgLimitCount = 0;
		return npTestArgsStep(data, step, args);
	}
	std::string value(const char* element)
	{
		char text[512];
		npMapValueToText(text, sizeof(text), npMapElementToItem(element, data));
		return text;
	}
	NPdata* data = nullptr;
	NPloadHooks saved = {};
};

struct EndpointWant {
	const char* txIp;
	int txPort;
	const char* rxIp;
	int rxPort;
};

// What the globals file might have left in the endpoint; a refused flag leaves exactly this.
const EndpointWant kFromFile = {"10.0.0.1", 1111, "127.0.0.1", 2222};

TEST_F(FlagSetTest, PortsAndAddressesSetTheFirstEndpointOrNothing)
{
	const char* refusedPort = "err 3240 - flag '-p' refused: ";
	const char* refusedOsc = "err 3240 - flag '-o' refused: ";
	struct Case {
		std::vector<std::string> args;
		EndpointWant want;
		std::string line;	// what the pass printed, whole; "" for nothing
	} cases[] = {
		{{"-p", "9000", "8000"}, {"10.0.0.1", 9000, "127.0.0.1", 8000}, ""},
		{{"-p", "0", "65535"}, {"10.0.0.1", 0, "127.0.0.1", 65535}, ""},
		{{"-o", "192.168.0.11", "9000", "192.168.0.12", "8000"}, {"192.168.0.11", 9000, "192.168.0.12", 8000}, ""},
		// 0: receive on every address, no send address until one is known
		{{"-o", "0", "9000", "0", "8000"}, {"", 9000, "0.0.0.0", 8000}, ""},
		{{"-p", "9000", "65536"}, kFromFile, std::string(refusedPort) + "65536 is not a port (0 to 65535)\n"},
		{{"-p", "-1", "8000"}, kFromFile, std::string(refusedPort) + "-1 is not a port (0 to 65535)\n"},
		{{"-p", "90a0", "8000"}, kFromFile, std::string(refusedPort) + "90a0 is not a port (0 to 65535)\n"},
		{{"-p", "", "8000"}, kFromFile, std::string(refusedPort) + " is not a port (0 to 65535)\n"},
		{{"-p", "9000"}, kFromFile, "err 3243 - flag '-p' expects 2 parameters: TxPort RxPort\n"},
		{{"-o", "0", "9000", "0"}, kFromFile, "err 3243 - flag '-o' expects 4 parameters: TxIP TxPort RxIP RxPort\n"},
		{{"-o", "1.2.3", "9000", "0", "8000"}, kFromFile, std::string(refusedOsc) + "1.2.3 is not an IPv4 address or 0\n"},
		{{"-o", "0", "9000", "256.1.1.1", "8000"}, kFromFile, std::string(refusedOsc) + "256.1.1.1 is not an IPv4 address or 0\n"},
		{{"-o", "0", "9000", "localhost", "8000"}, kFromFile, std::string(refusedOsc) + "localhost is not an IPv4 address or 0\n"},
		{{"-o", "0", "9000", "0", "port"}, kFromFile, std::string(refusedOsc) + "port is not a port (0 to 65535)\n"},
		// the words are walked as the flag pass walks them: here "-p" is the URL
		{{"-u", "-p", "9000", "8000"}, kFromFile, ""},
		{{"-n", "a", "b", "-p", "9000", "8000"}, {"10.0.0.1", 9000, "127.0.0.1", 8000}, ""},
		{{"--frames", "3", "-f", "x.csv", "-p", "9000", "8000"}, {"10.0.0.1", 9000, "127.0.0.1", 8000}, ""},
		// the last good one counts; a bad one after it changes nothing
		{{"-p", "1", "2", "-p", "3", "4", "-o", "0", "5", "0", "x"}, {"10.0.0.1", 3, "127.0.0.1", 4},
			std::string(refusedOsc) + "x is not a port (0 to 65535)\n"},
	};
	for (auto& c : cases) {
		std::string words;
		for (auto& a : c.args) words += a + " ";
		NPoscEndpoint* endpoint = &data->io.osc.endpoints[0];
		snprintf(endpoint->tx_ip, kNPoscIpMax, "%s", kFromFile.txIp);
		snprintf(endpoint->rx_ip, kNPoscIpMax, "%s", kFromFile.rxIp);
		endpoint->tx_port = kFromFile.txPort;
		endpoint->rx_port = kFromFile.rxPort;
		NPoscEndpoint second = data->io.osc.endpoints[1];
		std::string log = run(npFlagOscPass, c.args);
		EXPECT_EQ(log, c.line) << words;
		EXPECT_STREQ(endpoint->tx_ip, c.want.txIp) << words;
		EXPECT_EQ(endpoint->tx_port, c.want.txPort) << words;
		EXPECT_STREQ(endpoint->rx_ip, c.want.rxIp) << words;
		EXPECT_EQ(endpoint->rx_port, c.want.rxPort) << words;
		EXPECT_EQ(memcmp(&second, &data->io.osc.endpoints[1], sizeof(second)), 0) << words;
		// the flag pass at the end of the first frame only steps over them: nothing is
		// reported twice and nothing changes after the listeners have started
		NPoscEndpoint before = *endpoint;
		log = run(npFlagPass, c.args);
		EXPECT_EQ(log.find("err 324"), std::string::npos) << words << log;
		EXPECT_EQ(memcmp(&before, endpoint, sizeof(before)), 0) << words;
	}
	// the globals file's own rows are where these settings come from otherwise
	EXPECT_EQ(npMapElementToItem("rx_port", data)->elementPtr, &data->io.osc.endpoints[0].rx_port);
}

int sGeometryCalls = 0;

void npCountGeometry(NPdata*)
{
	sGeometryCalls++;
}

// Each case is applied once as a globals file row and once as the flag on a fresh record:
// both end with the same value and the same messages.
TEST_F(FlagSetTest, MapItemFlagActsLikeTheGlobalsRow)
{
	struct Case {
		const char* element;
		const char* row;	// the globals file row
		std::vector<std::string> args;
		bool stored;
	} cases[] = {
		{"fullscreen", R"(3,"np_gl",1,"fullscreen","i",0,"","","0")", {"-n", "np_gl", "1", "fullscreen", "i", "0"}, true},
		{"background_rgba", R"(2,"np_gl",1,"background_rgba","ffff",0,"","","0,0.4,0,1.0")",
			{"-n", "np_gl", "1", "background_rgba", "ffff", "0,0.4,0,1.0"}, true},
		// the quotes the help mentions, kept by the shell, read as the file reads them
		{"background_rgba", R"(2,"np_gl",1,"background_rgba","ffff",0,"","","0.5,0,0,1")",
			{"-n", "np_gl", "1", "background_rgba", "ffff", "\"0.5,0,0,1\""}, true},
		// one word holding the whole row, bare or quoted
		{"background_rgba", R"(2,"np_gl",1,"background_rgba","ffff",0,"","","0,0.4,0,1.0")",
			{"-n", "np_gl,1,background_rgba,ffff,0,0.4,0,1.0"}, true},
		{"url", R"(19,"np_browser",1,"url","s",0,"","","https://example.test/?a=1,b=2")",
			{"-n", R"("np_browser",1,"url","s","https://example.test/?a=1,b=2")"}, true},
		{"hud_level", R"(6,"np_gl",1,"hud_level","i",0,"","","9")", {"-n", "np_gl", "1", "hud_level", "i", "9"}, true},
		{"fullscreen", R"(3,"np_gl",1,"fullscreen","f",0,"","","0")", {"-n", "np_gl", "1", "fullscreen", "f", "0"}, false},
		{"background_rgba", R"(2,"np_gl",1,"background_rgba","ffff",0,"","","0,1")",
			{"-n", "np_gl", "1", "background_rgba", "ffff", "0,1"}, false},
		{"fullscreen", R"(3,"np_gl",1,"no_such_item","i",0,"","","0")", {"-n", "np_gl", "1", "no_such_item", "i", "0"}, false},
		{"fullscreen", R"(3,"np_gl",1,"fullscreen","q",0,"","","0")", {"-n", "np_gl,1,fullscreen,q,0"}, false},
	};
	for (auto& c : cases) {
		std::string text = std::string("np_globals_id,map_path,item_id,element,type,permisions,name,desc,value\n")
			+ c.row + "\n";
		NPdata* byRow = npTestData(false);
		gNPloadHooks = {};
		std::string before = value(c.element);
		byRow->io.msgLimitCount = 0;
		NPstdoutCapture out;
		out.start();
		npReadMapText(text.c_str(), (int64_t)text.size(), byRow);
		std::string rowLog = out.stop();
		char rowValue[512];
		npMapValueToText(rowValue, sizeof(rowValue), npMapElementToItem(c.element, byRow));
		npTestFree(byRow);

		gNPloadHooks = {};
		gNPloadHooks.applyWindowGeometry = npCountGeometry;
		sGeometryCalls = 0;
		std::string log = run(npFlagPass, c.args);
		EXPECT_EQ(value(c.element), rowValue) << c.row << "\n" << log;
		EXPECT_EQ(value(c.element) != before, c.stored) << c.row;
		EXPECT_NE(log.find(rowLog), std::string::npos) << c.row << "\nrow:\n" << rowLog << "flag:\n" << log;
		EXPECT_EQ(log.find("err 3231"), std::string::npos) << log;
		EXPECT_EQ(sGeometryCalls, c.stored ? 1 : 0) << c.row << "\nthe window follows what was set";
		gNPloadHooks = {};
		// back to the start for the next case
		npTestFree(data);
		data = npTestData(false);
	}
	EXPECT_FLOAT_EQ(data->io.background_rgba[3], 1.0f);
}

// A "-n" whose words do not make a row is reported as before and sets nothing.
TEST_F(FlagSetTest, MapItemFlagShortOfAWholeRow)
{
	struct Case { std::vector<std::string> args; const char* line; } cases[] = {
		{{"-n", "np_gl", "1", "fullscreen", "i"}, "err 3231 - flag '-n' expects 5 parameters\n"},
		{{"-n", "np_gl,1,fullscreen", "i", "0"}, "err 3231 - flag '-n' expects 5 parameters\n"},
		{{"-n", "np_gl,1,fullscreen,i"}, "warn 6115 - map file row short of fields, skipped\n"},
		{{"-n", "fullscreen"}, "err 3231 - flag '-n' expects 5 parameters\n"},
	};
	int32_t fullscreen = *(int32_t*)npMapElementToItem("fullscreen", data)->elementPtr;
	for (auto& c : cases) {
		std::string log = run(npFlagPass, c.args);
		EXPECT_NE(log.find(c.line), std::string::npos) << c.args[1] << "\n" << log;
		EXPECT_EQ(*(int32_t*)npMapElementToItem("fullscreen", data)->elementPtr, fullscreen) << c.args[1];
	}
}

}	// namespace

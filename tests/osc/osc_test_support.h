// OSC test helpers: packets built byte by byte (so a test can also build broken ones), UDP
// sends to 127.0.0.1, liblo's oscsend as an independent peer, and a running data record
// whose listener the tests talk to.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/data.h"
#include "core/os/os.h"
#include "osc/osc.h"
#include "osc/osc_ring.h"
#include "tests/support.h"

extern char** environ;

// An OSC string: the text, a terminator and zeros to a multiple of four.
inline std::string npTestOscString(const std::string& text)
{
	std::string out = text;
	out.push_back('\0');
	while (out.size() % 4) out.push_back('\0');
	return out;
}

inline std::string npTestOscInt(uint32_t value)
{
	uint32_t big = htonl(value);
	return std::string((const char*)&big, 4);
}

// Bytes from hexadecimal digits, spaces ignored: npTestOscHex("2f610000 2c000000").
inline std::string npTestOscHex(const char* hex)
{
	std::string out;
	int high = -1;
	for (const char* p = hex; *p; p++) {
		if (*p == ' ') continue;
		int digit = *p <= '9' ? *p - '0' : (*p | 0x20) - 'a' + 10;
		if (high < 0) high = digit;
		else {
			out.push_back((char)(high * 16 + digit));
			high = -1;
		}
	}
	return out;
}

// A message built argument by argument: NPtestOsc("/1/fader1").f(0.25f).bytes().
class NPtestOsc {
public:
	explicit NPtestOsc(const std::string& address) : address(address) {}
	NPtestOsc& f(float value)
	{
		uint32_t bits;
		memcpy(&bits, &value, 4);
		return arg('f', npTestOscInt(bits));
	}
	NPtestOsc& i(int32_t value) { return arg('i', npTestOscInt((uint32_t)value)); }
	NPtestOsc& s(const std::string& text) { return arg('s', npTestOscString(text)); }
	NPtestOsc& arg(char tag, const std::string& data)
	{
		tags.push_back(tag);
		args += data;
		return *this;
	}
	std::string bytes() const { return npTestOscString(address) + npTestOscString("," + tags) + args; }

private:
	std::string address;
	std::string tags;
	std::string args;
};

// A bundle of packets (messages or bundles), to be handled at once.
inline std::string npTestOscBundle(const std::vector<std::string>& elements)
{
	std::string out = npTestOscString("#bundle") + npTestOscInt(0) + npTestOscInt(1);
	for (const std::string& e : elements) out += npTestOscInt((uint32_t)e.size()) + e;
	return out;
}

inline bool npTestOscSendTo(const char* ip, int port, const std::string& packet)
{
	int fd = socket(AF_INET, SOCK_DGRAM, 0);
	if (fd < 0) return false;
	struct sockaddr_in to = {};
	to.sin_family = AF_INET;
	to.sin_port = htons((uint16_t)port);
	inet_pton(AF_INET, ip, &to.sin_addr);
	ssize_t n = sendto(fd, packet.data(), packet.size(), 0, (struct sockaddr*)&to, sizeof(to));
	close(fd);
	return n == (ssize_t)packet.size();
}

inline bool npTestOscSend(int port, const std::string& packet)
{
	return npTestOscSendTo("127.0.0.1", port, packet);
}

// A UDP socket of the test's own on 127.0.0.1, on `port` or (0) one the system picks.
inline int npTestUdpBind(int port, int* bound)
{
	int fd = socket(AF_INET, SOCK_DGRAM, 0);
	struct sockaddr_in at = {};
	at.sin_family = AF_INET;
	at.sin_port = htons((uint16_t)port);
	inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
	if (fd < 0 || bind(fd, (struct sockaddr*)&at, sizeof(at)) != 0) {
		if (fd >= 0) close(fd);
		return -1;
	}
	socklen_t length = sizeof(at);
	getsockname(fd, (struct sockaddr*)&at, &length);
	if (bound) *bound = ntohs(at.sin_port);
	return fd;
}

// A port that was free a moment ago.
inline int npTestFreePort()
{
	int port = 0;
	int fd = npTestUdpBind(0, &port);
	if (fd >= 0) close(fd);
	return port;
}

// Runs liblo's oscsend to 127.0.0.1; true when it ran and exited with 0.
inline bool npTestOscsend(int port, const std::vector<std::string>& words)
{
	std::vector<std::string> argvText = {"oscsend", "127.0.0.1", std::to_string(port)};
	argvText.insert(argvText.end(), words.begin(), words.end());
	std::vector<char*> argv;
	for (std::string& w : argvText) argv.push_back(&w[0]);
	argv.push_back(nullptr);
	pid_t pid;
	if (posix_spawnp(&pid, "oscsend", nullptr, nullptr, argv.data(), environ) != 0) {
		ADD_FAILURE() << "oscsend did not start: install liblo-tools";
		return false;
	}
	int status = 0;
	waitpid(pid, &status, 0);
	return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A running data record with its default listener on 127.0.0.1 and a port the system chose.
class NPoscTest : public ::testing::Test {
protected:
	NPdata* data = nullptr;
	std::string startupLog;
	int port = 0;
	void SetUp() override
	{
		data = npTestData(true, &startupLog);
		port = npOscListenPort(data, 0);
	}
	void TearDown() override { npTestFree(data); }

	// Restarts the listeners with the endpoints as the test set them; returns the start log.
	std::string restart()
	{
		NPstdoutCapture out;
		out.start();
		npOscShutdown(data);
		npOscStart(data);
		std::string log = out.stop();
		port = npOscListenPort(data, 0);
		return log;
	}
	// records queued and packets refused: what the listeners have handled
	int64_t queued()
	{
		NPoscRing* ring = data->io.osc.ring;
		return ring ? npOscRingPushed(ring) + npOscRingRefusedTotal(ring) : 0;
	}
	// Waits until the listeners have queued `records` more than `before` (a generous deadline:
	// a loaded machine may take a while; nothing measures how long).
	bool waitQueued(int64_t before, int records)
	{
		double deadline = nposGetTime() + 60.0;
		while (queued() < before + records) {
			if (nposGetTime() > deadline) return false;
			usleep(1000);
		}
		return true;
	}
	// One frame's OSC step, with what it printed.
	// Refusals are reported at most once a second; each apply here is taken as a second later.
	std::string apply()
	{
		data->io.msgLimitCount = 0;
		data->io.osc.refusalReportTime = 0.0;
		NPstdoutCapture out;
		out.start();
		npOscUpdate(data);
		return out.stop();
	}
	// Sends the packet, waits for its `records` records and applies them.
	std::string deliver(const std::string& packet, int records = 1)
	{
		int64_t before = queued();
		EXPECT_TRUE(npTestOscSend(port, packet));
		EXPECT_TRUE(waitQueued(before, records)) << "the listener queued nothing";
		return apply();
	}
	// The same through oscsend.
	std::string oscsend(const std::vector<std::string>& words)
	{
		int64_t before = queued();
		EXPECT_TRUE(npTestOscsend(port, words));
		EXPECT_TRUE(waitQueued(before, 1)) << "the listener queued nothing";
		return apply();
	}
	// Applies one message directly, as the frame does with a queued one.
	std::string dispatch(const char* address, const char* tags, const std::vector<NPoscArg>& args)
	{
		data->io.msgLimitCount = 0;
		NPstdoutCapture out;
		out.start();
		npOscDispatch(data, address, tags, args.data());
		return out.stop();
	}
};

inline NPoscArg npTestArgF(double v) { return NPoscArg{'f', (double)(float)v, nullptr}; }
inline NPoscArg npTestArgI(int32_t v) { return NPoscArg{'i', (double)v, nullptr}; }
inline NPoscArg npTestArgS(const char* text) { return NPoscArg{'s', 0.0, text}; }

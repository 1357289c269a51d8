// A graph in the real program: an edge list given with -f appears as linked nodes that the
// layout moves while the window draws; Space holds the picture still and Space again lets
// the layout go on to its end.
#include <stdio.h>
#include <string>
#include "core/os/os.h"
#include "tests/e2e/e2e_support.h"

namespace {

class NPgraphEndToEnd : public NPprogramTest {
protected:
	// The middle of the window, where the graph is drawn (the HUD keeps to the edges).
	bool middle(std::vector<uint32_t>* out)
	{
		NPwindowShot s;
		if (!shot(&s)) return false;
		out->clear();
		for (int y = s.height / 5; y < s.height * 4 / 5; y += 2)
			for (int x = s.width / 5; x < s.width * 4 / 5; x += 2) out->push_back(s.at(x, y));
		return true;
	}
	// Waits until the middle of the window differs from `before`.
	bool waitForChange(const std::vector<uint32_t>& before, double seconds)
	{
		double until = nposGetTime() + seconds;
		std::vector<uint32_t> now;
		while (nposGetTime() < until) {
			if (middle(&now) && now != before) return true;
			nposSleep(0.05);
		}
		return false;
	}
};

}	// namespace

TEST_F(NPgraphEndToEnd, AnEdgeListUnfoldsWhileTheWindowDrawsAndSpaceHoldsIt)
{
	// a ring of 10,000 nodes with chords to near nodes: laid out over many frames
	std::string edges = "source,target\n";
	unsigned seed = 7;
	for (int i = 0; i < 10000; i++) {
		edges += "n" + std::to_string(i) + ",n" + std::to_string((i + 1) % 10000) + "\n";
		seed = seed * 1103515245u + 12345u;
		edges += "n" + std::to_string(i) + ",n" + std::to_string((i + 2 + (seed >> 16) % 40) % 10000) + "\n";
	}
	std::string path = dir + "/ring.csv";
	ASSERT_TRUE(npWriteFile(path, edges));
	start("", {"-f", path});
	ASSERT_TRUE(waitFor("layout: 10000 nodes", 60.0)) << log();
	ASSERT_TRUE(findWindow());

	std::vector<uint32_t> before, now;
	ASSERT_TRUE(middle(&before));
	EXPECT_TRUE(waitForChange(before, 30.0)) << "the picture changes while the layout runs\n" << log();

	keys({"space"});
	ASSERT_TRUE(waitFor("layout paused: step", 30.0)) << log();
	ASSERT_EQ(log().find("layout done"), std::string::npos) << "the layout ended before the pause";
	// the frame that was being drawn when Space came may still show one more step: the
	// picture is taken once two looks agree, then it must stay as it is
	std::vector<uint32_t> held;
	double until = nposGetTime() + 30.0;
	bool still = false;
	while (!still && nposGetTime() < until) {
		ASSERT_TRUE(middle(&held));
		nposSleep(0.2);
		ASSERT_TRUE(middle(&now));
		still = now == held;
	}
	ASSERT_TRUE(still) << "the picture never came to rest after the pause";
	until = nposGetTime() + 2.0;
	while (nposGetTime() < until) {
		ASSERT_TRUE(middle(&now));
		ASSERT_EQ(now == held, true) << "the picture moved while paused";
		nposSleep(0.1);
	}

	keys({"space"});
	ASSERT_TRUE(waitFor("layout resumed: step", 30.0)) << log();
	EXPECT_TRUE(waitForChange(held, 30.0)) << "the layout goes on after the second Space\n" << log();
	EXPECT_TRUE(waitFor("layout done: 10000 nodes", 120.0)) << log();
}

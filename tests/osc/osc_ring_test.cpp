// The ring between the listeners and the frame: order and content across the wrap, drops
// when full, several producers at once, and the frame's budget and drop report.
#include <thread>
#include <vector>
#include "tests/osc/osc_test_support.h"

namespace {

// A message whose argument is its number, with a string of varying length.
void npTestNumbered(NPoscMessage* m, int n)
{
	npOscMessageClear(m, kNPoscRecordMessage, 9000);
	snprintf(m->address, sizeof(m->address), "/n/%d", n);
	std::string text(n % 37, (char)('a' + n % 26));
	m->args[0] = NPoscArg{'i', (double)n, nullptr};
	m->args[1] = NPoscArg{'s', 0.0, npOscMessageText(m, text.c_str(), (int)text.size())};
	m->tags[0] = 'i';
	m->tags[1] = 's';
	m->tags[2] = '\0';
	m->argCount = 2;
	m->argTotal = 2;
}

}  // namespace

TEST(NPoscRing, KeepsOrderAndContentAcrossManyWraps)
{
	NPoscRing* ring = npOscRingNew(4096);
	static NPoscMessage in, out;
	int next = 0;
	for (int n = 0; n < 5000; n++) {
		npTestNumbered(&in, n);
		ASSERT_TRUE(npOscRingPush(ring, &in)) << n;
		// keep a few waiting, so records wrap at every position of the buffer
		while (npOscRingCount(ring) > 3) {
			ASSERT_TRUE(npOscRingPop(ring, &out));
			npTestNumbered(&in, next);
			ASSERT_EQ(out.kind, kNPoscRecordMessage);
			ASSERT_STREQ(out.address, in.address);
			ASSERT_STREQ(out.tags, "is");
			ASSERT_EQ(out.args[0].number, (double)next);
			ASSERT_NE(out.args[1].text, nullptr);
			ASSERT_STREQ(out.args[1].text, in.args[1].text);
			ASSERT_GE(out.args[1].text, out.text);	// points into the copy, not the original
			ASSERT_LT(out.args[1].text, out.text + kNPoscTextMax);
			next++;
		}
	}
	while (npOscRingPop(ring, &out)) next++;
	EXPECT_EQ(next, 5000);
	EXPECT_EQ(npOscRingCount(ring), 0);
	EXPECT_EQ(npOscRingPushed(ring), 5000);
	EXPECT_EQ(npOscRingTakeDropped(ring), 0);
	npOscRingFree(ring);
}

TEST(NPoscRing, FullRingDropsAndCountsUntilTaken)
{
	NPoscRing* ring = npOscRingNew(1024);
	static NPoscMessage m;
	int pushed = 0, refused = 0;
	for (int n = 0; n < 100; n++) {
		npTestNumbered(&m, 36);
		if (npOscRingPush(ring, &m)) pushed++;
		else refused++;
	}
	EXPECT_GT(pushed, 0);
	EXPECT_GT(refused, 0);
	EXPECT_EQ(npOscRingTakeDropped(ring), refused);
	EXPECT_EQ(npOscRingTakeDropped(ring), 0);
	// what was kept comes out whole, and room returns
	int popped = 0;
	while (npOscRingPop(ring, &m)) popped++;
	EXPECT_EQ(popped, pushed);
	EXPECT_TRUE(npOscRingPush(ring, &m));
	npOscRingFree(ring);
}

TEST(NPoscRing, ProducersOnSeveralThreadsKeepTheirOwnOrder)
{
	NPoscRing* ring = npOscRingNew(64 * 1024);
	const int kThreads = 4, kEach = 20000;
	std::vector<std::thread> producers;
	for (int t = 0; t < kThreads; t++) {
		producers.emplace_back([ring, t] {
			static thread_local NPoscMessage m;
			for (int n = 0; n < kEach; n++) {
				npOscMessageClear(&m, kNPoscRecordMessage, t);
				snprintf(m.address, sizeof(m.address), "/t%d", t);
				m.args[0] = NPoscArg{'i', (double)n, nullptr};
				m.tags[0] = 'i';
				m.tags[1] = '\0';
				m.argCount = 1;
				m.argTotal = 1;
				while (!npOscRingPush(ring, &m)) std::this_thread::yield();
			}
		});
	}
	static NPoscMessage out;
	std::vector<int> expect(kThreads, 0);
	int received = 0;
	while (received < kThreads * kEach) {
		if (!npOscRingPop(ring, &out)) {
			std::this_thread::yield();
			continue;
		}
		ASSERT_GE(out.port, 0);
		ASSERT_LT(out.port, kThreads);
		ASSERT_EQ(out.args[0].number, (double)expect[out.port]) << "thread " << out.port;
		expect[out.port]++;
		received++;
	}
	for (std::thread& p : producers) p.join();
	EXPECT_FALSE(npOscRingPop(ring, &out));
	npOscRingFree(ring);
}

// The frame's side: a budget per frame, arrival order kept across frames, one drop report a
// frame. The listeners are stopped so the test alone fills the ring.
class NPoscFrameTest : public NPoscTest {
protected:
	void SetUp() override
	{
		NPoscTest::SetUp();
		npOscShutdown(data);
	}
	void useRing(int64_t bytes) { data->io.osc.ring = npOscRingNew(bytes); }
	void push(const char* address, float value)
	{
		static NPoscMessage m;
		npOscMessageClear(&m, kNPoscRecordMessage, 0);
		snprintf(m.address, sizeof(m.address), "%s", address);
		m.args[0] = NPoscArg{'f', value, nullptr};
		m.tags[0] = 'f';
		m.tags[1] = '\0';
		m.argCount = 1;
		m.argTotal = 1;
		npOscRingPush(data->io.osc.ring, &m);
	}
};

TEST_F(NPoscFrameTest, AFloodIsAppliedOverSeveralFramesInOrder)
{
	useRing(kNPoscRingBytes);
	data->io.osc.rxEchoKind = 0;
	const int kFlood = 10000;
	for (int n = 1; n <= kFlood; n++) push("/1/fader1", (float)n);
	int frames = 0;
	float last = 0.0f;
	while (npOscRingCount(data->io.osc.ring) > 0 && frames < 100000) {
		int before = npOscRingCount(data->io.osc.ring);
		apply();
		int applied = before - npOscRingCount(data->io.osc.ring);
		EXPECT_GE(applied, 1);
		EXPECT_LE(applied, 4096);	// never the whole flood in one frame
		// whatever the budget let through, it was the oldest, in order
		EXPECT_EQ(data->io.background_rgba[0], last + (float)applied);
		last = data->io.background_rgba[0];
		frames++;
	}
	EXPECT_GE(frames, 3);
	EXPECT_EQ(last, (float)kFlood);
}

TEST_F(NPoscFrameTest, DropsAreReportedOnceAFrame)
{
	useRing(4096);
	data->io.osc.rxEchoKind = 0;
	int kept = 0;
	for (int n = 0; n < 200; n++) {
		push("/1/fader1", 0.5f);
		kept = npOscRingCount(data->io.osc.ring);
	}
	int dropped = 200 - kept;
	ASSERT_GT(dropped, 0);
	std::string log = apply();
	EXPECT_EQ(npTestCount(log, "warn 3236"), 1) << log;
	EXPECT_NE(log.find("warn 3236 - OSC input: " + std::to_string(dropped) + " messages dropped, the queue was full"),
		std::string::npos) << log;
	EXPECT_EQ(npTestCount(apply(), "warn 3236"), 0);
}

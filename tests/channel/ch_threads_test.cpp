// The loader thread and the player together, with sets reloaded while they play and
// bindings removed on another thread; run under the thread checker too.
#include <atomic>
#include <chrono>
#include <thread>
#include "tests/channel/ch_test_support.h"

namespace {

using NPchThreadTest = NPchTest;

TEST_F(NPchThreadTest, SetsReloadedWhilePlayingShowOnlyWholeRowsOfALoad)
{
	// each value names its set and its row; the first set is long enough that reloads
	// come while it is still being read, and both stay below one lap of the store
	const int sizes[3] = {0, 60000, 2500};
	for (int set = 1; set <= 2; set++) {
		writeTrack(set, sizes[set], 2, [set](int r, int k) {
			return std::to_string(set * 100000 + r) + (k ? "0" : "");
		});
		writeMap(set, {{1, 0, "translate_x"}, {1, 0, "color_index"}, {1, 1, "scale_y"},
			{2, 0, "translate_y"}});
	}
	NPnode* watched = pin(1);
	std::vector<NPnode*> others;
	for (int i = 0; i < 40; i++) others.push_back(pin(1 + i % 2));

	NPstdoutCapture out;
	out.start();
	data->io.ch.setNumber = 1;
	npChLoadSet(data);
	startClock();
	// another thread takes bindings away as a loader deleting nodes would
	std::atomic<bool> done(false);
	std::atomic<int> removed(0);
	std::thread remover([&] {
		for (int i = 0; !done.load(); i++) {
			npChUnsubscribeNode(others[(size_t)i % others.size()], data);
			removed++;
			std::this_thread::yield();
		}
	});
	int bad = 0, moved = 0, sinceLoad = 0, loads = 0;
	// reloads follow the rows shown, not the ticks: on a busy machine the loader may not
	// have read a row between two reloads, and a waiting tick gives it the time to. The
	// remover is waited for too, the player going on meanwhile: on one processor the whole
	// loop can pass before it first runs, and then nothing was removed while it played.
	auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
	for (int i = 0; (moved < 1500 || removed.load() < 100)
			&& std::chrono::steady_clock::now() < giveUp; i++) {
		if (sinceLoad == 75) {
			loads++;
			data->io.ch.setNumber = 1 + loads % 2;
			npChLoadSet(data);	// mid-file for the longer set: the loader drops it
			startClock();
			sinceLoad = 0;
		}
		if (i % 40 == 0) npChSubscribeNode(others[(size_t)i % others.size()], data);
		int before = data->io.ch.readIndex;
		int row = tick();
		// a load just begun resets the row to the one before row 0; nothing is shown yet
		if (row == before || row == kNPchRowMax - 1) {
			usleep(100);
			continue;
		}
		moved++;
		sinceLoad++;
		int value = (int)watched->translate.x;
		int set = value / 100000;
		if ((set != 1 && set != 2) || value % 100000 != row || watched->color_index != value
			|| watched->scale.y != (float)value * 10.0f)
			bad++;
		if (i % 7 == 0) std::this_thread::yield();
	}
	done = true;
	remover.join();
	npChLoaderStop(data->io.ch.loader);
	out.stop();
	EXPECT_EQ(bad, 0);
	EXPECT_GE(moved, 1500);
	EXPECT_GT(loads, 10);
	EXPECT_GE(removed.load(), 100);
}

}	// namespace

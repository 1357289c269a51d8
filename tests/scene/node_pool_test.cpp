// The record pool: zeroed slots, reuse after free, ordinary blocks accepted, and
// allocation from several threads at once.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <set>
#include <thread>
#include <vector>
#include "scene/node_pool.h"
#include "scene/node.h"
#include "scene/tag.h"

TEST(NodePool, SlotsComeZeroedAgainAfterReuse)
{
	const size_t sizes[kNPpoolKinds] = {sizeof(NPnode), sizeof(NPtag)};
	for (int kind = 0; kind < kNPpoolKinds; kind++) {
		std::vector<unsigned char*> blocks;
		for (int i = 0; i < 64; i++) {
			unsigned char* b = (unsigned char*)npPoolAlloc(kind);
			ASSERT_NE(b, nullptr);
			for (size_t j = 0; j < sizes[kind]; j++) ASSERT_EQ(b[j], 0) << kind;
			memset(b, 0xAB, sizes[kind]);
			blocks.push_back(b);
		}
		for (unsigned char* b : blocks) npPoolFree(b);
		for (int i = 0; i < 64; i++) {
			unsigned char* b = (unsigned char*)npPoolAlloc(kind);
			for (size_t j = 0; j < sizes[kind]; j++) ASSERT_EQ(b[j], 0) << kind;
			npPoolFree(b);
		}
	}
	EXPECT_EQ(npPoolAlloc(-1), nullptr);
	EXPECT_EQ(npPoolAlloc(kNPpoolKinds), nullptr);
	npPoolFree(nullptr);
	npPoolFree(malloc(40));	// an ordinary block goes back to malloc
}

TEST(NodePool, ThreadsNeverShareASlot)
{
	const int kThreads = 4, kEach = 5000;
	std::vector<std::vector<void*>> got(kThreads);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++)
		threads.emplace_back([&, t] {
			for (int i = 0; i < kEach; i++) {
				void* b = npPoolAlloc(kNPpoolNode);
				got[t].push_back(b);
				// Frees 1667 of a thread's 5000 slots and keeps 3333, so 13332 addresses are
				// compared below.
				if (i % 3 == 0) {	// give some back while others take
					npPoolFree(got[t].back());
					got[t].pop_back();
				}
			}
		});
	for (std::thread& t : threads) t.join();
	std::set<void*> seen;
	for (auto& list : got)
		for (void* b : list) {
			ASSERT_NE(b, nullptr);
			EXPECT_TRUE(seen.insert(b).second);
		}
	for (auto& list : got)
		for (void* b : list) npPoolFree(b);
}

// After a large delete the pool's pages go back to the system, and what is handed out next
// is zeroed as fresh slots are.
TEST(NodePool, AFreedTopGoesBackToTheSystem)
{
	const int kSlots = 20000;
	std::vector<unsigned char*> blocks;
	for (int i = 0; i < kSlots; i++) {
		unsigned char* b = (unsigned char*)npPoolAlloc(kNPpoolNode);
		ASSERT_NE(b, nullptr);
		memset(b, 0xCD, sizeof(NPnode));
		blocks.push_back(b);
	}
	for (unsigned char* b : blocks) npPoolFree(b);
	int64_t given = npPoolTrim();
#if !defined(__SANITIZE_ADDRESS__)
	// the slots freed last were the newest: all but a page's worth of them is returned
	EXPECT_GE(given, (int64_t)(kSlots - 64) * (int64_t)sizeof(NPnode));
#else
	(void)given;	// sanitizer builds take records from malloc
#endif
	for (int i = 0; i < kSlots; i++) {
		unsigned char* b = (unsigned char*)npPoolAlloc(kNPpoolNode);
		ASSERT_NE(b, nullptr);
		for (size_t j = 0; j < sizeof(NPnode); j++) ASSERT_EQ(b[j], 0) << i;
		blocks[i] = b;
	}
	for (unsigned char* b : blocks) npPoolFree(b);
}

// A tree as deep as the node limit: one chain of every node the limit leaves beside the
// default scene moves with the frame (in walk order), is written parent first, reads back
// into the same table, and is deleted. A walk that called itself per level would run out of
// thread stack a few tens of thousands of levels down, sooner under AddressSanitizer.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "core/data.h"
#include "data/csv_node_table.h"
#include "data/file_load.h"
#include "scene/node_id_map.h"
#include "scene/node_motion.h"
#include "tests/support.h"

namespace {

#if defined(__SANITIZE_THREAD__)
#define NP_TEST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NP_TEST_THREAD_SANITIZER 1
#endif
#endif

// Offset of the first byte where two files differ, -1 when they are the same, -2 when one
// cannot be read. Read in pieces: each table is over half a gigabyte.
long npFirstDifference(const std::string& a, const std::string& b)
{
	FILE* fa = fopen(a.c_str(), "rb");
	FILE* fb = fopen(b.c_str(), "rb");
	long result = -2;
	if (fa && fb) {
		static char ba[1 << 20], bb[1 << 20];
		long at = 0;
		result = -1;
		for (;;) {
			size_t na = fread(ba, 1, sizeof ba, fa), nb = fread(bb, 1, sizeof bb, fb);
			size_t n = na < nb ? na : nb;
			if (memcmp(ba, bb, n) != 0) {
				size_t k = 0;
				while (ba[k] == bb[k]) k++;
				result = at + (long)k;
				break;
			}
			if (na != nb) {
				result = at + (long)n;
				break;
			}
			if (na == 0) break;
			at += (long)n;
		}
	}
	if (fa) fclose(fa);
	if (fb) fclose(fb);
	return result;
}

std::string npWriteQuietly(NPdata* data, const std::string& path, int* result)
{
	NPstdoutCapture out;
	out.start();
	*result = npWriteNodeFile(path.c_str(), data);
	return out.stop();
}

}  // namespace

TEST(NPdeepTree, ChainAsDeepAsTheNodeLimitMovesIsWrittenReadBackAndDeleted)
{
	NPdata* data = npTestData(true);
	const int scene = data->map.nodeCount;
	const int firstId = npNodeIdLast() + 1;
	int length = kNPnodeMax - firstId;	// every id that is left
#ifdef NP_TEST_THREAD_SANITIZER
	// the threads' hand-offs are the same at any depth; a chain of the full limit takes minutes
	// under ThreadSanitizer, and this one is still several times deeper than a walk calling
	// itself per level could go (the wide build's limit is smaller still)
	if (length > 200000) length = 200000;
#endif
	ASSERT_LE(scene + length, kNPnodeMax);
	std::vector<NPnode*> chain;
	chain.reserve((size_t)length);
	NPnode* at = nullptr;
	for (int level = 0; level < length; level++) {
		at = npNodeNew(data, at, kNPnodePin);
		ASSERT_NE(at, nullptr) << "level " << level;
		at->rotate_rate.y = 1.0f;
		chain.push_back(at);
	}
	EXPECT_EQ(data->map.nodeCount, scene + length);
	EXPECT_EQ(chain.back()->branch_level, length - 1);

	// three nodes on cube parents pass the cube's edge and report their new facet: the walk
	// takes children before their parents, so the deepest reports first
	const int marked[] = {10, length / 2, length - 1};
	for (int level : marked) {
		chain[(size_t)level - 1]->topo = kNPtopoCube;
		chain[(size_t)level]->translate = {179.5f, 0.0f, 0.0f};
		chain[(size_t)level]->translate_rate.x = 1.0f;
	}
	std::string lines;
	for (int frame = 1; frame <= 2; frame++) {
		NPstdoutCapture out;
		out.start();
		npNodeUpdate(data);
		lines += out.stop();
		int wrong = 0;
		for (NPnode* n : chain) wrong += n->rotate.y != (float)frame;
		ASSERT_EQ(wrong, 0) << "nodes that missed frame " << frame;
	}
	std::vector<int> reported;
	for (const char* p = strstr(lines.c_str(), "id: "); p; p = strstr(p + 1, "id: ")) {
		int id, facet;
		if (sscanf(p, "id: %d   facet: %d", &id, &facet) == 2) reported.push_back(id);
	}
	EXPECT_EQ(reported, (std::vector<int>{chain[(size_t)marked[2]]->id,
		chain[(size_t)marked[1]]->id, chain[(size_t)marked[0]]->id}));

	std::string dir = npTestTempDir();
	std::string first = dir + "/chain.csv", second = dir + "/again.csv";
	int written = 0;
	std::string log = npWriteQuietly(data, first, &written);
	EXPECT_EQ(written, 1);
	EXPECT_NE(log.find("Bytes Written: "), std::string::npos) << log.substr(0, 2000);

	// two lines for every node would flood the test's output: the burst limit drops them
	data->map.nodeRootIndex = kNPnodeRootUser;
	data->io.msgLimitCount = 6;
	npNodeDelete(data, chain[0]);
	data->io.msgLimitCount = 0;
	EXPECT_EQ(data->map.nodeCount, scene);
	EXPECT_EQ(data->map.nodeRootCount, kNPnodeRootUser);
	int named = 0;
	for (int id = firstId; id < kNPnodeMax; id++) named += data->map.nodeID[id] != nullptr;
	EXPECT_EQ(named, 0) << "ids still naming deleted nodes";
	chain.clear();

	// a fresh scene hands out the same ids again, so the table written after reading it back
	// must be the very same file
	npTestFree(data);
	data = npTestData(false);
	{
		NPstdoutCapture out;
		out.start();
		npLoadFile(first.c_str(), data);
		npTestWaitLoads();
		log = out.stop();
	}
	ASSERT_EQ(npLoadRunning(), 0) << "the load did not finish";
	npMapApplyStaged(data);	// the rows for the cameras and the grid
	EXPECT_EQ(data->map.orphanCount, 0) << "every row came after its parent";
	ASSERT_EQ(data->map.nodeCount, scene + length) << log.substr(0, 2000);
	int wrong = 0, levels = 0;
	for (NPnode* n = data->map.nodeRoot[kNPnodeRootUser]; n;
		n = n->child_count > 0 ? npNodeChild(n, 0) : nullptr, levels++)
		wrong += n->branch_level != levels || n->id != firstId + levels || n->child_count > 1;
	EXPECT_EQ(levels, length);
	EXPECT_EQ(wrong, 0);
	log = npWriteQuietly(data, second, &written);
	EXPECT_EQ(written, 1);
	EXPECT_EQ(npFirstDifference(first, second), -1) << "the table read back is written differently";

	unlink(first.c_str());
	unlink(second.c_str());
	rmdir(dir.c_str());
	npTestFree(data);
}
